// The generic writing operations: write everything (plain and gathered) and formatted writes,
// whose adaptor keeps the writer's real error aside while the format engine sees only fmt::Error.
#include <optional>

#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io {

void detail::overlong_write(usize n, usize offered) {
  TAVO_PANIC("a writer reported {} bytes written from a buffer of {} bytes", n, offered);
}

namespace {

Error write_zero() {
  return Error(ErrorKind::WriteZero, "failed to write whole buffer");
}

// A fmt::Error carries no cause, so write_str stores the writer's own error in the public field
// before it reports failure, and write_fmt picks it up there.
class Adaptor final : public fmt::Write {
 public:
  explicit Adaptor(io::Write& inner) noexcept : inner_(inner) {}
  fmt::Result write_str(Str s) override {
    auto r = inner_.write_all(as_bytes(s));
    if (r.is_ok()) return {};
    error = std::move(r).error_unchecked();
    return fmt::Error{};
  }
  std::optional<Error> error;

 private:
  io::Write& inner_;
};

} // namespace

// The default passes on just the first non-empty slice, so the count may fall short of the total
// and callers have to loop. When there is nothing to send it still calls write, with an empty
// buffer.
Result<usize> Write::write_vectored(std::span<const IoSlice> bufs) {
  for (const IoSlice& b : bufs)
    if (!b.is_empty()) return write(b.as_span());
  return write(std::span<const std::uint8_t>());
}

Result<void> Write::write_all(std::span<const std::uint8_t> buf) {
  while (!buf.empty()) {
    auto r = write(buf);
    if (r.is_ok()) {
      const usize n = r.value_unchecked();
      // Without this, a writer that accepts nothing would keep the loop running forever.
      if (n == 0) return Err(write_zero());
      if (n > buf.size()) detail::overlong_write(n, buf.size());
      buf = buf.subspan(n);
    } else if (r.error_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(r).error_unchecked());
    }
  }
  return {};
}

Result<void> Write::write_all_vectored(std::span<IoSlice>& bufs) {
  // Advancing by 0 drops leading empty slices. A list of only empty slices thus succeeds at once
  // instead of writing 0 bytes and failing with WriteZero.
  IoSlice::advance(bufs, 0);
  while (!bufs.empty()) {
    auto r = write_vectored(bufs);
    if (r.is_ok()) {
      if (r.value_unchecked() == 0) return Err(write_zero());
      // Panics when the count exceeds what the slices hold.
      IoSlice::advance(bufs, r.value_unchecked());
    } else if (r.error_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(r).error_unchecked());
    }
  }
  return {};
}

Result<void> Write::write_fmt(const fmt::Arguments& args) {
  Adaptor out(*this);
  if (fmt::write(out, args).is_ok()) return {};
  // A stored error came from the writer. If there is none, a value's own formatting failed.
  if (out.error) return Err(std::move(*out.error));
  return Err(Error(ErrorKind::Other, "formatter error"));
}

} // namespace tavo::io
