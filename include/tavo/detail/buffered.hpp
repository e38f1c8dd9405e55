// layer: std
// The logic of tavo/io/buffered.hpp's streams, compiled once in the library over the io::Read /
// io::Write interfaces: the block and positions of a BufReader, the buffer of a BufWriter, the
// line logic of LineWriterShim, and their Debug pieces.
#pragma once

#include <cstdint>
#include <span>

#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io::detail {

// "called `Option::unwrap()` on a `None` value": the inner writer was taken out.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void buf_writer_inner_taken();

// "3/8192" in a Debug form: bytes held out of the capacity.
struct BufferFill {
  usize used, capacity;
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
};

// ".." in a Debug form, for an inner stream without one.
struct Elided {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str(".."); }
};

template <class T>
void debug_inner(fmt::DebugStruct& s, Str name, const T& inner) {
  if constexpr (fmt::detail::HasDebug<T>) {
    s.field(name, inner);
  } else {
    s.field(name, Elided{});
  }
}

// The block, the positions and the operations of a BufReader, over the reader they serve.
class TAVO_API BufReaderCore {
 public:
  BufReaderCore(usize capacity, Initializer init);

  Result<usize> read(Read& inner, std::span<std::uint8_t> buf);
  Result<usize> read_vectored(Read& inner, std::span<IoSliceMut> bufs);
  Result<std::span<const std::uint8_t>> fill_buf(Read& inner);
  void consume(usize n) noexcept { pos_ = pos_ + n < cap_ ? pos_ + n : cap_; }
  void discard_buffer() noexcept { pos_ = cap_ = 0; }
  std::span<const std::uint8_t> buffer() const noexcept {
    return {buf_.data() + pos_, cap_ - pos_};
  }
  usize capacity() const noexcept { return buf_.len(); }

 private:
  Vec<std::uint8_t> buf_; // length = capacity, set once
  usize pos_ = 0;
  usize cap_ = 0;
};

// The buffer and the panicked flag of a BufWriter, and its operations over the writer.
class TAVO_API BufWriterCore {
 public:
  explicit BufWriterCore(usize capacity);

  // Hands the whole buffer on, retrying Interrupted; a 0-byte write fails with WriteZero
  // ("failed to write the buffered data"). Whatever happens, the bytes written leave the buffer
  // and the rest move to its front, in order.
  Result<void> flush_buf(Write& inner);
  // Appends what fits, never calling the writer; the count taken.
  usize write_to_buf(std::span<const std::uint8_t> buf) noexcept {
    const usize room = capacity_ - buf_.len();
    const usize n = buf.size() < room ? buf.size() : room;
    if (n > 0) {
      __builtin_memcpy(buf_.data() + buf_.len(), buf.data(), n);
      buf_.set_len(buf_.len() + n);
    }
    return n;
  }
  Result<usize> write(Write& inner, std::span<const std::uint8_t> buf);
  Result<void> write_all(Write& inner, std::span<const std::uint8_t> buf);
  Result<usize> write_vectored(Write& inner, std::span<const IoSlice> bufs);
  Result<void> flush(Write& inner);
  // The destructor's flush: skipped after a panicked inner write, errors dropped.
  void flush_on_drop(Write& inner);

  std::span<const std::uint8_t> buffer() const noexcept { return buf_.as_slice(); }
  usize capacity() const noexcept { return capacity_; }
  bool panicked() const noexcept { return panicked_; }

 private:
  Vec<std::uint8_t> buf_;
  usize capacity_;
  bool panicked_ = false;
};

// The line logic of LineWriterShim, over a BufWriter's core and its inner writer.
TAVO_API Result<usize> line_write(BufWriterCore& b, Write& inner,
                                  std::span<const std::uint8_t> buf);
TAVO_API Result<void> line_write_all(BufWriterCore& b, Write& inner,
                                     std::span<const std::uint8_t> buf);
TAVO_API Result<usize> line_write_vectored(BufWriterCore& b, Write& inner,
                                           std::span<const IoSlice> bufs);
TAVO_API Result<void> flush_if_completed_line(BufWriterCore& b, Write& inner);
// write_fmt with every piece going through line_write_all (short pieces without a newline are
// appended directly, which is what line_write_all would do with them).
TAVO_API Result<void> line_write_fmt(BufWriterCore& b, Write& inner, const fmt::Arguments& args);

} // namespace tavo::io::detail
