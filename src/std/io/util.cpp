// Repeat's reads and io::copy.
#include <cstring>

#include <tavo/detail/try.hpp>
#include <tavo/io/util.hpp>

namespace tavo::inline TAVO_ABI::io {

// The source has no end, so the whole buffer is always filled. An empty span may hold a null
// pointer, which memset must not be given.
Result<usize> Repeat::read(std::span<std::uint8_t> buf) {
  if (!buf.empty()) std::memset(buf.data(), byte_, buf.size());
  return buf.size();
}

Result<usize> Repeat::read_vectored(std::span<IoSliceMut> bufs) {
  usize n = 0;
  for (const IoSliceMut& b : bufs) {
    if (!b.is_empty()) std::memset(b.data(), byte_, b.len());
    n += b.len();
  }
  return n;
}

// A read of 0 bytes ends the copy. Interrupted is retried only for reads, because the default
// write_all retries its own writes.
Result<std::uint64_t> copy(Read& reader, Write& writer) {
  std::uint8_t buf[DEFAULT_BUF_SIZE];
  reader.initializer().initialize(buf);
  std::uint64_t written = 0;
  for (;;) {
    auto r = reader.read(buf);
    if (r.is_err()) {
      if (r.error_unchecked().kind() == ErrorKind::Interrupted) continue;
      return Err(std::move(r).error_unchecked());
    }
    const usize n = r.value_unchecked();
    if (n == 0) return written;
    // Must come before the span is built, which would otherwise reach past buf.
    if (n > sizeof buf)
      TAVO_PANIC("a reader reported {} bytes read into a buffer of {} bytes", n, sizeof buf);
    TAVO_TRY(writer.write_all(std::span<const std::uint8_t>(buf, n)));
    written += n;
  }
}

} // namespace tavo::io
