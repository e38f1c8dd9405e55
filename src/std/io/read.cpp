// The generic reading operations: read to the end, read a string, read exactly, read until a
// delimiter. Each checks the count a reader returns against what it was offered, since a larger
// count would expose bytes the reader never wrote (or make the loop run past the buffer).
#include <cstring>

#include <tavo/io/traits.hpp>
#include <tavo/str/utf8.hpp>

namespace tavo::inline TAVO_ABI::io {

void detail::overlong_read(usize n, usize offered) {
  TAVO_PANIC("a reader reported {} bytes read into a buffer of {} bytes", n, offered);
}

namespace {

// Sets the array's length back to what holds data on every way out, including panics, so bytes
// exposed to the reader but never filled do not become part of it.
struct Guard {
  Vec<std::uint8_t>& buf;
  usize len;
  ~Guard() { buf.set_len(len); }
};

} // namespace

namespace detail {

Result<usize> read_to_end_with(ReadFn read, void* self, Initializer init, Vec<std::uint8_t>& buf) {
  const usize start = buf.len();
  Guard g{buf, start};
  for (;;) {
    if (g.len == buf.len()) {
      // Grow only a full buffer: room reserved by the caller (a file's size) is used as it is.
      if (buf.capacity() == buf.len()) buf.reserve(32);
      const usize cap = buf.capacity();
      buf.set_len(cap);
      init.initialize(std::span<std::uint8_t>(buf.data() + g.len, cap - g.len));
    }
    const std::span<std::uint8_t> spare(buf.data() + g.len, buf.len() - g.len);
    auto r = read(self, spare);
    if (r.is_ok()) {
      const usize n = r.value_unchecked();
      if (n == 0) return g.len - start;
      if (n > spare.size()) detail::overlong_read(n, spare.size());
      g.len += n;
    } else if (r.error_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(r).error_unchecked());
    }
  }
}

Result<usize> append_to_string(String& buf, AppendFn op, void* ctx) {
  Vec<std::uint8_t>& bytes = buf.as_mut_vec();
  // Until the new bytes are checked, a panic inside `op` must not leave them in the string.
  Guard g{bytes, bytes.len()};
  const usize old = g.len;
  auto r = op(ctx, bytes);
  if (str::run_utf8_validation(bytes.data() + old, bytes.len() - old)) {
    if (r.is_err()) return r;
    return Err(Error(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
  }
  g.len = bytes.len();
  return r;
}

} // namespace detail

Result<usize> Read::read_vectored(std::span<IoSliceMut> bufs) {
  for (const IoSliceMut& b : bufs)
    if (!b.is_empty()) return read(b.as_span());
  return read(std::span<std::uint8_t>());
}

Result<usize> Read::read_to_end(Vec<std::uint8_t>& buf) {
  auto read_fn = [](void* self, std::span<std::uint8_t> b) -> Result<usize> {
    return static_cast<Read*>(self)->read(b);
  };
  return detail::read_to_end_with(read_fn, this, initializer(), buf);
}

Result<usize> Read::read_to_string(String& buf) {
  auto op = [](void* self, Vec<std::uint8_t>& bytes) -> Result<usize> {
    return static_cast<Read*>(self)->read_to_end(bytes);
  };
  return detail::append_to_string(buf, op, this);
}

Result<void> Read::read_exact(std::span<std::uint8_t> buf) {
  while (!buf.empty()) {
    auto r = read(buf);
    if (r.is_ok()) {
      const usize n = r.value_unchecked();
      if (n == 0) break;
      if (n > buf.size()) detail::overlong_read(n, buf.size());
      buf = buf.subspan(n);
    } else if (r.error_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(r).error_unchecked());
    }
  }
  if (!buf.empty()) return Err(Error(ErrorKind::UnexpectedEof, "failed to fill whole buffer"));
  return {};
}

Result<usize> BufRead::read_until(std::uint8_t delim, Vec<std::uint8_t>& buf) {
  usize total = 0;
  for (;;) {
    usize used;
    bool done;
    {
      auto avail = fill_buf();
      if (avail.is_err()) {
        if (avail.error_unchecked().kind() == ErrorKind::Interrupted) continue;
        return Err(std::move(avail).error_unchecked());
      }
      const std::span<const std::uint8_t> a = avail.value_unchecked();
      const void* hit = a.empty() ? nullptr : std::memchr(a.data(), delim, a.size());
      if (hit != nullptr) {
        used = static_cast<usize>(static_cast<const std::uint8_t*>(hit) - a.data()) + 1;
        done = true;
      } else {
        used = a.size();
        done = used == 0;
      }
      buf.extend_from_slice(a.first(used));
    }
    consume(used);
    total += used;
    if (done) return total;
  }
}

Result<usize> BufRead::read_line(String& buf) {
  auto op = [](void* self, Vec<std::uint8_t>& bytes) -> Result<usize> {
    return static_cast<BufRead*>(self)->read_until('\n', bytes);
  };
  return detail::append_to_string(buf, op, this);
}

} // namespace tavo::io
