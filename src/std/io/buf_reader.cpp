// BufReader's block and positions: reads are served from the block, refilled with one inner read
// of the whole block when it runs dry; a read at least as large as the block, while it is empty,
// goes straight to the inner reader.
#include <cstring>

#include <tavo/detail/try.hpp>
#include <tavo/io/buffered.hpp>

namespace tavo::inline TAVO_ABI::io::detail {

fmt::Result BufferFill::fmt_debug(fmt::Formatter& f) const {
  using namespace tavo::literals;
  return fmt::write_to(f, "{}/{}"_f, used, capacity);
}

BufReaderCore::BufReaderCore(usize capacity, Initializer init)
    : buf_(Vec<std::uint8_t>::with_capacity(capacity)) {
  // The block's bytes are only ever read after the inner reader wrote them; zero them only for
  // a reader that says it may look at them.
  buf_.set_len(capacity);
  init.initialize(buf_.as_mut_slice());
}

Result<std::span<const std::uint8_t>> BufReaderCore::fill_buf(Read& inner) {
  if (pos_ >= cap_) {
    auto r = TAVO_TRY(inner.read(buf_.as_mut_slice()));
    const usize n = r;
    if (n > buf_.len()) overlong_read(n, buf_.len());
    cap_ = n;
    pos_ = 0;
  }
  return buffer();
}

Result<usize> BufReaderCore::read(Read& inner, std::span<std::uint8_t> buf) {
  if (pos_ == cap_ && buf.size() >= buf_.len()) {
    discard_buffer();
    auto r = inner.read(buf);
    if (r.is_ok() && r.value_unchecked() > buf.size())
      overlong_read(r.value_unchecked(), buf.size());
    return r;
  }
  auto avail = TAVO_TRY(fill_buf(inner));
  const std::span<const std::uint8_t> a = avail;
  const usize n = a.size() < buf.size() ? a.size() : buf.size();
  if (n == 1) {
    buf[0] = a[0];
  } else if (n > 0) {
    std::memcpy(buf.data(), a.data(), n);
  }
  consume(n);
  return n;
}

Result<usize> BufReaderCore::read_vectored(Read& inner, std::span<IoSliceMut> bufs) {
  usize total = 0;
  for (const IoSliceMut& b : bufs) total += b.len();
  if (pos_ == cap_ && total >= buf_.len()) {
    discard_buffer();
    auto r = inner.read_vectored(bufs);
    if (r.is_ok() && r.value_unchecked() > total) overlong_read(r.value_unchecked(), total);
    return r;
  }
  auto avail = TAVO_TRY(fill_buf(inner));
  std::span<const std::uint8_t> a = avail;
  usize copied = 0;
  for (const IoSliceMut& b : bufs) {
    if (a.empty()) break;
    const usize n = a.size() < b.len() ? a.size() : b.len();
    if (n > 0) std::memcpy(b.data(), a.data(), n);
    a = a.subspan(n);
    copied += n;
  }
  consume(copied);
  return copied;
}

} // namespace tavo::io::detail
