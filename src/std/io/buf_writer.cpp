// BufWriter's buffer: writes are collected until the next one would not fit, then the buffer is
// handed on (retrying Interrupted); writes at least as large as the buffer go straight through.
// The buffer is allocated once and never grows.
#include <cstring>

#include <tavo/detail/try.hpp>
#include <tavo/io/buffered.hpp>

namespace tavo::inline TAVO_ABI::io::detail {

// Collects small writes in one fixed buffer and passes them to an inner writer that the caller
// supplies with the call. The write methods share one pattern: flush when the new bytes do not
// fit, send input of at least the capacity directly, and copy anything smaller. flush_buf empties
// the buffer under a guard, and panicked_ tells flush_on_drop whether an inner write was cut off.
void buf_writer_inner_taken() {
  TAVO_PANIC("called `Option::unwrap()` on a `None` value");
}

namespace {

// Whatever way flush_buf leaves (success, error, panic), the bytes the inner writer accepted
// leave the buffer and the rest move to the front.
struct BufGuard {
  Vec<std::uint8_t>& buffer;
  usize written = 0;
  ~BufGuard() {
    if (written == 0) return;
    // With 10 bytes buffered and 4 written, the last 6 move to the front and the length becomes 6.
    // The ranges can overlap, hence memmove.
    const usize rest = buffer.len() - written;
    if (rest > 0) std::memmove(buffer.data(), buffer.data() + written, rest);
    buffer.set_len(rest);
  }
};

usize total_len(std::span<const IoSlice> bufs) noexcept {
  usize n = 0;
  for (const IoSlice& b : bufs) n += b.len();
  return n;
}

} // namespace

BufWriterCore::BufWriterCore(usize capacity)
    : buf_(Vec<std::uint8_t>::with_capacity(capacity)), capacity_(capacity) {
}

Result<void> BufWriterCore::flush_buf(Write& inner) {
  BufGuard g{buf_};
  const usize len = buf_.len();
  while (g.written < len) {
    panicked_ = true;
    auto r = inner.write(std::span<const std::uint8_t>(buf_.data() + g.written, len - g.written));
    panicked_ = false;
    if (r.is_ok()) {
      const usize n = r.value_unchecked();
      if (n == 0) return Err(Error(ErrorKind::WriteZero, "failed to write the buffered data"));
      if (n > len - g.written) overlong_write(n, len - g.written);
      g.written += n;
    } else if (r.error_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(r).error_unchecked());
    }
  }
  return {};
}

Result<usize> BufWriterCore::write(Write& inner, std::span<const std::uint8_t> buf) {
  if (buf_.len() + buf.size() > capacity_) {
    TAVO_TRY(flush_buf(inner));
  }
  if (buf.size() >= capacity_) {
    panicked_ = true;
    auto r = inner.write(buf);
    panicked_ = false;
    if (r.is_ok() && r.value_unchecked() > buf.size())
      overlong_write(r.value_unchecked(), buf.size());
    return r;
  }
  std::memcpy(buf_.data() + buf_.len(), buf.data(), buf.size());
  buf_.set_len(buf_.len() + buf.size());
  return buf.size();
}

Result<void> BufWriterCore::write_all(Write& inner, std::span<const std::uint8_t> buf) {
  if (buf_.len() + buf.size() > capacity_) {
    TAVO_TRY(flush_buf(inner));
  }
  if (buf.size() >= capacity_) {
    panicked_ = true;
    auto r = inner.write_all(buf);
    panicked_ = false;
    return r;
  }
  if (!buf.empty()) std::memcpy(buf_.data() + buf_.len(), buf.data(), buf.size());
  buf_.set_len(buf_.len() + buf.size());
  return {};
}

Result<usize> BufWriterCore::write_vectored(Write& inner, std::span<const IoSlice> bufs) {
  const usize total = total_len(bufs);
  if (buf_.len() + total > capacity_) {
    TAVO_TRY(flush_buf(inner));
  }
  if (total >= capacity_) {
    panicked_ = true;
    auto r = inner.write_vectored(bufs);
    panicked_ = false;
    if (r.is_ok() && r.value_unchecked() > total) overlong_write(r.value_unchecked(), total);
    return r;
  }
  for (const IoSlice& b : bufs) {
    if (b.is_empty()) continue;
    std::memcpy(buf_.data() + buf_.len(), b.data(), b.len());
    buf_.set_len(buf_.len() + b.len());
  }
  return total;
}

Result<void> BufWriterCore::flush(Write& inner) {
  TAVO_TRY(flush_buf(inner));
  return inner.flush();
}

// The result is dropped, so a caller who needs to know of a failure must call flush first.
void BufWriterCore::flush_on_drop(Write& inner) {
  if (!panicked_) (void)flush_buf(inner);
}

} // namespace tavo::io::detail
