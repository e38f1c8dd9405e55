// layer: std
// Buffered streams. BufReader reads ahead into a fixed block; BufWriter collects writes in a
// fixed block (it never reallocates) and hands them on when it fills; LineWriter hands on every
// completed line at once and keeps only the partial last line. LineWriterShim is the line logic
// itself, a view over a BufWriter (standard output uses it directly). Requests at least as large
// as the buffer bypass it, so a bulk transfer is copied once.
//
// The wrappers are templates over the inner stream's type (any io::Read / io::Write), holding it
// by value; the logic itself is compiled once, in the library, over the io::Read / io::Write
// interface. A count larger than what was offered, from an inner stream, panics. BufWriter's
// destructor flushes once and drops any error, unless a call into the inner writer panicked
// (the bytes are then left unwritten); a BufReader's unread bytes are dropped with it. None of
// them locks: a caller that shares one between threads provides the exclusion.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io {

namespace detail {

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

} // namespace detail

template <class R>
class BufReader final : public BufRead {
  static_assert(std::is_base_of_v<Read, R>, "BufReader wraps an io::Read");

 public:
  // DEFAULT_BUF_SIZE bytes of buffer.
  explicit BufReader(R inner) : BufReader(DEFAULT_BUF_SIZE, std::move(inner)) {}
  static BufReader with_capacity(usize capacity, R inner) {
    return BufReader(capacity, std::move(inner));
  }
  BufReader(BufReader&&) = default;
  BufReader& operator=(BufReader&&) = default;

  Result<usize> read(std::span<std::uint8_t> buf) override { return core_.read(inner_, buf); }
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override {
    return core_.read_vectored(inner_, bufs);
  }
  bool is_read_vectored() const override { return inner_.is_read_vectored(); }
  // A bypassing read hands the caller's buffer to the inner reader, so its rule applies.
  Initializer initializer() const override { return inner_.initializer(); }
  Result<std::span<const std::uint8_t>> fill_buf() override { return core_.fill_buf(inner_); }
  void consume(usize n) override { core_.consume(n); }

  // The unread buffered bytes.
  std::span<const std::uint8_t> buffer() const noexcept { return core_.buffer(); }
  usize capacity() const noexcept { return core_.capacity(); }
  const R& get_ref() const noexcept { return inner_; }
  // Reading from the inner reader directly skips what is buffered.
  R& get_mut() noexcept { return inner_; }
  // The inner reader; buffered bytes are lost.
  R into_inner() && { return std::move(inner_); }

  // BufReader { reader: .., buffer: 3/8192 }
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    auto s = f.debug_struct("BufReader");
    detail::debug_inner(s, "reader", inner_);
    return s.field("buffer", detail::BufferFill{core_.buffer().size(), core_.capacity()}).finish();
  }

 private:
  BufReader(usize capacity, R inner)
      : inner_(std::move(inner)), core_(capacity, inner_.initializer()) {}
  R inner_;
  detail::BufReaderCore core_;
};

template <class W>
class LineWriterShim;

template <class W>
class BufWriter final : public Write {
  static_assert(std::is_base_of_v<Write, W>, "BufWriter wraps an io::Write");

 public:
  // DEFAULT_BUF_SIZE bytes of buffer.
  explicit BufWriter(W inner) : BufWriter(DEFAULT_BUF_SIZE, std::move(inner)) {}
  static BufWriter with_capacity(usize capacity, W inner) {
    return BufWriter(capacity, std::move(inner));
  }
  // The moved-from writer is left without an inner writer: it has nothing to flush.
  BufWriter(BufWriter&& other) : inner_(std::move(other.inner_)), core_(std::move(other.core_)) {
    other.inner_.reset();
  }
  // What this writer held is flushed first, as its destructor would.
  BufWriter& operator=(BufWriter&& other) {
    if (this != &other) {
      if (inner_) core_.flush_on_drop(*inner_);
      inner_.reset();
      if (other.inner_) inner_.emplace(std::move(*other.inner_));
      other.inner_.reset();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  // The buffered bytes are written once more, unless an inner write panicked; errors are lost
  // (flush first to see them).
  ~BufWriter() noexcept(false) override {
    if (inner_) core_.flush_on_drop(*inner_);
  }

  Result<usize> write(std::span<const std::uint8_t> buf) override {
    return core_.write(inner(), buf);
  }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    return core_.write_all(inner(), buf);
  }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    return core_.write_vectored(inner(), bufs);
  }
  bool is_write_vectored() const override { return get_ref().is_write_vectored(); }
  // Writes the buffer out, then flushes the inner writer.
  Result<void> flush() override { return core_.flush(inner()); }

  Result<void> flush_buf() { return core_.flush_buf(inner()); }
  usize write_to_buf(std::span<const std::uint8_t> buf) noexcept { return core_.write_to_buf(buf); }
  std::span<const std::uint8_t> buffer() const noexcept { return core_.buffer(); }
  usize capacity() const noexcept { return core_.capacity(); }
  const W& get_ref() const {
    if (!inner_) detail::buf_writer_inner_taken();
    return *inner_;
  }
  // Writing to the inner writer directly overtakes what is buffered.
  W& get_mut() { return inner(); }
  // Flushes the buffer and gives the inner writer; on a failed flush, the error, and the
  // buffered bytes are dropped with this writer.
  Result<W> into_inner() && {
    auto r = core_.flush_buf(inner());
    if (r.is_err()) return Err(std::move(r).error_unchecked());
    W w = std::move(*inner_);
    inner_.reset();
    return w;
  }

  // BufWriter { writer: .., buffer: 3/8192 }
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    auto s = f.debug_struct("BufWriter");
    if (inner_) {
      detail::debug_inner(s, "writer", *inner_);
    } else {
      s.field("writer", detail::Elided{});
    }
    return s.field("buffer", detail::BufferFill{core_.buffer().size(), core_.capacity()}).finish();
  }

 private:
  friend class LineWriterShim<W>;
  BufWriter(usize capacity, W inner) : inner_(std::move(inner)), core_(capacity) {}
  W& inner() {
    if (!inner_) detail::buf_writer_inner_taken();
    return *inner_;
  }
  std::optional<W> inner_;
  detail::BufWriterCore core_;
};

// The line logic over a BufWriter it does not own: everything up to and including the last
// newline of a write goes to the inner writer at once (joined with what was buffered), the rest
// is buffered. The count of `write` says how much was taken; the rest is the caller's to write
// again.
template <class W>
class LineWriterShim final : public Write {
 public:
  explicit LineWriterShim(BufWriter<W>& buffer) noexcept : buffer_(buffer) {}

  Result<usize> write(std::span<const std::uint8_t> buf) override {
    return detail::line_write(buffer_.core_, buffer_.inner(), buf);
  }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    return detail::line_write_all(buffer_.core_, buffer_.inner(), buf);
  }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    return detail::line_write_vectored(buffer_.core_, buffer_.inner(), bufs);
  }
  bool is_write_vectored() const override { return buffer_.is_write_vectored(); }
  Result<void> flush() override { return buffer_.flush(); }
  Result<void> write_fmt(const fmt::Arguments& args) override {
    return detail::line_write_fmt(buffer_.core_, buffer_.inner(), args);
  }
  // Flushes the buffer when it ends with a newline.
  Result<void> flush_if_completed_line() {
    return detail::flush_if_completed_line(buffer_.core_, buffer_.inner());
  }

  std::span<const std::uint8_t> buffered() const noexcept { return buffer_.buffer(); }
  W& inner_mut() { return buffer_.inner(); }

 private:
  BufWriter<W>& buffer_;
};

template <class W>
class LineWriter final : public Write {
 public:
  // 1024 bytes of buffer.
  explicit LineWriter(W inner) : LineWriter(1024, std::move(inner)) {}
  static LineWriter with_capacity(usize capacity, W inner) {
    return LineWriter(capacity, std::move(inner));
  }
  LineWriter(LineWriter&&) = default;
  LineWriter& operator=(LineWriter&&) = default;

  Result<usize> write(std::span<const std::uint8_t> buf) override { return shim().write(buf); }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    return shim().write_all(buf);
  }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    return shim().write_vectored(bufs);
  }
  bool is_write_vectored() const override { return inner_.is_write_vectored(); }
  Result<void> flush() override { return inner_.flush(); }
  Result<void> write_fmt(const fmt::Arguments& args) override { return shim().write_fmt(args); }

  LineWriterShim<W> shim() noexcept { return LineWriterShim<W>(inner_); }
  BufWriter<W>& buf_writer() noexcept { return inner_; }
  const W& get_ref() const { return inner_.get_ref(); }
  W& get_mut() { return inner_.get_mut(); }
  Result<W> into_inner() && { return std::move(inner_).into_inner(); }

  // LineWriter { writer: .., buffer: 3/1024 }
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    auto s = f.debug_struct("LineWriter");
    detail::debug_inner(s, "writer", inner_.get_ref());
    return s.field("buffer", detail::BufferFill{inner_.buffer().size(), inner_.capacity()})
        .finish();
  }

 private:
  LineWriter(usize capacity, W inner)
      : inner_(BufWriter<W>::with_capacity(capacity, std::move(inner))) {}
  BufWriter<W> inner_;
};

} // namespace tavo::io
