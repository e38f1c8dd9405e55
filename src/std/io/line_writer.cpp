// LineWriterShim's line logic over a BufWriter: the text up to and including the last newline
// of a write goes to the inner writer (after whatever was buffered), the partial line after it
// is buffered. A write that holds no newline only buffers, except that a buffer ending with a
// completed line (left by an earlier short write) is flushed first.
#include <optional>

#include <tavo/io/buffered.hpp>

#include "sys/unix/memchr.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::io::detail {

namespace sys = tavo::sys::unix;

namespace {

constexpr std::uint8_t NL = '\n';

// Whether the bytes hold a newline. Template pieces and formatted values are mostly a few bytes
// long, where a call to the C library's search costs more than looking at them.
bool has_newline(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() > 16) return sys::memchr(NL, bytes).has_value();
  for (std::uint8_t c : bytes)
    if (c == NL) return true;
  return false;
}

usize total_len(std::span<const IoSlice> bufs) noexcept {
  usize n = 0;
  for (const IoSlice& b : bufs) n += b.len();
  return n;
}

} // namespace

Result<void> flush_if_completed_line(BufWriterCore& b, Write& inner) {
  const auto buffered = b.buffer();
  if (!buffered.empty() && buffered.back() == NL) return b.flush_buf(inner);
  return {};
}

Result<usize> line_write(BufWriterCore& b, Write& inner, std::span<const std::uint8_t> buf) {
  const auto last_nl = sys::memrchr(NL, buf);
  if (!last_nl) {
    TAVO_TRY(flush_if_completed_line(b, inner));
    return b.write(inner, buf);
  }
  const usize lines_len = *last_nl + 1;
  { TAVO_TRY(b.flush_buf(inner)); }
  const usize flushed = TAVO_TRY(inner.write(buf.first(lines_len)));
  if (flushed > lines_len) overlong_write(flushed, lines_len);
  if (flushed == 0) return usize(0);

  // What to buffer after a direct write of the lines: after a whole write, the partial last
  // line; after a short one, as much of the unwritten lines as fits, ending at a newline when
  // there is one within reach, so the buffer does not end in the middle of a line needlessly.
  std::span<const std::uint8_t> tail;
  if (flushed >= lines_len) {
    tail = buf.subspan(flushed);
  } else if (lines_len - flushed <= b.capacity()) {
    tail = buf.subspan(flushed, lines_len - flushed);
  } else {
    const auto scan = buf.subspan(flushed, b.capacity());
    const auto nl = sys::memrchr(NL, scan);
    tail = nl ? scan.first(*nl + 1) : scan;
  }
  return flushed + b.write_to_buf(tail);
}

Result<void> line_write_all(BufWriterCore& b, Write& inner, std::span<const std::uint8_t> buf) {
  const auto last_nl = sys::memrchr(NL, buf);
  if (!last_nl) {
    TAVO_TRY(flush_if_completed_line(b, inner));
    return b.write_all(inner, buf);
  }
  const auto lines = buf.first(*last_nl + 1);
  const auto tail = buf.subspan(*last_nl + 1);
  if (b.buffer().empty()) {
    TAVO_TRY(inner.write_all(lines));
  } else {
    // The lines join the buffered bytes, so one write carries both.
    TAVO_TRY(b.write_all(inner, lines));
    TAVO_TRY(b.flush_buf(inner));
  }
  return b.write_all(inner, tail);
}

Result<usize> line_write_vectored(BufWriterCore& b, Write& inner, std::span<const IoSlice> bufs) {
  if (!inner.is_write_vectored()) {
    // A writer that does not gather takes one slice per call anyway: treat the first non-empty
    // one as a plain write.
    for (const IoSlice& s : bufs)
      if (!s.is_empty()) return line_write(b, inner, s.as_span());
    return line_write(b, inner, std::span<const std::uint8_t>());
  }
  usize k = bufs.size();
  while (k > 0 && !sys::memchr(NL, bufs[k - 1].as_span())) --k;
  if (k == 0) {
    TAVO_TRY(flush_if_completed_line(b, inner));
    return b.write_vectored(inner, bufs);
  }
  // The slices up to and including the last one with a newline are the lines; the rest is the
  // tail to buffer.
  const auto lines = bufs.first(k);
  const auto tail = bufs.subspan(k);
  { TAVO_TRY(b.flush_buf(inner)); }
  const usize flushed = TAVO_TRY(inner.write_vectored(lines));
  const usize lines_len = total_len(lines);
  if (flushed > lines_len) overlong_write(flushed, lines_len);
  if (flushed == 0) return usize(0);
  if (flushed < lines_len) return flushed;
  usize buffered = 0;
  for (const IoSlice& s : tail) {
    if (s.is_empty()) continue;
    const usize n = b.write_to_buf(s.as_span());
    if (n == 0) break;
    buffered += n;
  }
  return flushed + buffered;
}

namespace {

// Formatted text into a line writer. Most pieces of a template are short and hold no newline:
// those are appended to the buffer here at once; every other piece takes the full write_all
// path. The writer's real error is kept aside while the format engine sees only fmt::Error.
class LineSink final : public fmt::Write {
 public:
  LineSink(BufWriterCore& b, io::Write& inner, const fmt::Arguments& args) noexcept
      : b_(b), inner_(inner) {
    const auto pieces = args.pieces();
    if (pieces.size() > args.args().size()) last_ = pieces.back();
  }
  fmt::Result write_str(Str s) override {
    const auto bytes = as_bytes(s);
    const auto held = b_.buffer();
    // What write_all would do with a piece that has no newline and fits: flush nothing (the
    // buffer does not end a line) and append.
    if (held.size() + bytes.size() < b_.capacity() && (held.empty() || held.back() != NL) &&
        !has_newline(bytes)) {
      (void)b_.write_to_buf(bytes);
      return {};
    }
    // The template's closing piece ending the line (println's "\n"), joining buffered text:
    // line_write_all would append it and flush the buffer. The flush is left to the caller,
    // after formatting has returned, so the write runs with fewer frames above it; nothing
    // else happens in between.
    if (s.data() == last_.data() && s.len() == last_.len() && !held.empty() && !bytes.empty() &&
        bytes.back() == NL && held.size() + bytes.size() <= b_.capacity()) {
      (void)b_.write_to_buf(bytes);
      flush_pending = true;
      return {};
    }
    auto r = line_write_all(b_, inner_, bytes);
    if (r.is_ok()) return {};
    error = std::move(r).error_unchecked();
    return fmt::Error{};
  }
  std::optional<Error> error;
  bool flush_pending = false;

 private:
  BufWriterCore& b_;
  io::Write& inner_;
  Str last_;
};

} // namespace

Result<void> line_write_fmt(BufWriterCore& b, Write& inner, const fmt::Arguments& args) {
  LineSink out(b, inner, args);
  if (fmt::write(out, args).is_ok()) {
    if (out.flush_pending) return b.flush_buf(inner);
    return {};
  }
  if (out.error) return Err(std::move(*out.error));
  return Err(Error(ErrorKind::Other, "formatter error"));
}

} // namespace tavo::io::detail
