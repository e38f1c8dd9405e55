// layer: std
/// \file
/// \brief Buffered streams: `BufReader`, `BufWriter` and `LineWriter`.
///
/// `BufReader` reads ahead into a fixed block; `BufWriter` collects writes in a fixed block (it
/// never reallocates) and hands them on when it fills; `LineWriter` hands on every completed line
/// at once and keeps only the partial last line. Requests at least as large as the buffer bypass
/// it, so a bulk transfer is copied once.
///
/// The wrappers are templates over the inner stream's type (any `io::Read` / `io::Write`),
/// holding it by value; the logic itself is compiled once, in the library, over the interfaces.
/// A count larger than what was offered, from an inner stream, panics. `BufWriter`'s destructor
/// flushes once and drops any error, unless a call into the inner writer panicked (the bytes are
/// then left unwritten); a `BufReader`'s unread bytes are dropped with it. None of them locks:
/// a caller that shares one between threads provides the exclusion.
///
/// Example (examples/doc/io_buffered.cpp):
/// \include io_buffered.cpp
///
/// For compiled code, after the user API: `LineWriterShim`, the line logic itself as a view over
/// a `BufWriter` (standard output uses it directly).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include <tavo/detail/buffered.hpp>
#include <tavo/detail/try.hpp>
#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io {

/// A reader that reads ahead from `R` into a fixed block. Move-only; the moved-from reader keeps
/// a moved-from `R` and an empty buffer.
template <class R>
class BufReader final : public BufRead {
  static_assert(std::is_base_of_v<Read, R>, "BufReader wraps an io::Read");

 public:
  // DEFAULT_BUF_SIZE bytes of buffer.
  /// Over `inner`, with `DEFAULT_BUF_SIZE` (8192) bytes of buffer.
  explicit BufReader(R inner) : BufReader(DEFAULT_BUF_SIZE, std::move(inner)) {}
  /// Over `inner`, with `capacity` bytes of buffer.
  static BufReader with_capacity(usize capacity, R inner) {
    return BufReader(capacity, std::move(inner));
  }
  /// Takes over `o`'s reader and buffer.
  BufReader(BufReader&&) = default;
  /// \copydoc BufReader(BufReader&&)
  BufReader& operator=(BufReader&&) = default;

  Result<usize> read(std::span<std::uint8_t> buf) override { return core_.read(inner_, buf); }
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override {
    return core_.read_vectored(inner_, bufs);
  }
  bool is_read_vectored() const override { return inner_.is_read_vectored(); }
  /// A bypassing read hands the caller's buffer to the inner reader, so its rule applies.
  Initializer initializer() const override { return inner_.initializer(); }
  Result<std::span<const std::uint8_t>> fill_buf() override { return core_.fill_buf(inner_); }
  void consume(usize n) override { core_.consume(n); }

  /// The unread buffered bytes; valid until the next call.
  std::span<const std::uint8_t> buffer() const noexcept { return core_.buffer(); }
  /// The size of the block.
  usize capacity() const noexcept { return core_.capacity(); }
  /// The inner reader.
  const R& get_ref() const noexcept { return inner_; }
  /// The inner reader; reading from it directly skips what is buffered.
  R& get_mut() noexcept { return inner_; }
  /// The inner reader, taken out; the buffered bytes are lost.
  R into_inner() && { return std::move(inner_); }

  /// `BufReader { reader: .., buffer: 3/8192 }` (the reader's own Debug form when it has one).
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

/// A writer that collects writes to `W` in a fixed block. Move-only: the moved-from writer is left
/// without an inner writer and has nothing to flush; using it panics with "called
/// `Option::unwrap()` on a `None` value".
template <class W>
class BufWriter final : public Write {
  static_assert(std::is_base_of_v<Write, W>, "BufWriter wraps an io::Write");

 public:
  /// Over `inner`, with `DEFAULT_BUF_SIZE` (8192) bytes of buffer.
  explicit BufWriter(W inner) : BufWriter(DEFAULT_BUF_SIZE, std::move(inner)) {}
  /// Over `inner`, with `capacity` bytes of buffer.
  static BufWriter with_capacity(usize capacity, W inner) {
    return BufWriter(capacity, std::move(inner));
  }
  /// Takes over `other`'s writer and buffered bytes.
  BufWriter(BufWriter&& other) : inner_(std::move(other.inner_)), core_(std::move(other.core_)) {
    other.inner_.reset();
  }
  /// Flushes what this writer held (as its destructor would), then takes over `other`'s.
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
  /// Writes the buffered bytes once more, unless an inner write panicked; errors are lost (flush
  /// first to see them).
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
  /// Writes the buffer out, then flushes the inner writer.
  Result<void> flush() override { return core_.flush(inner()); }

  /// Writes the buffer out (retrying `Interrupted`), without flushing the inner writer; a write
  /// that takes nothing fails with `WriteZero` "failed to write the buffered data". Whatever
  /// happens, the bytes written leave the buffer.
  Result<void> flush_buf() { return core_.flush_buf(inner()); }
  /// Appends what fits, never calling the inner writer; the count taken.
  usize write_to_buf(std::span<const std::uint8_t> buf) noexcept { return core_.write_to_buf(buf); }
  /// The buffered bytes; valid until the next call.
  std::span<const std::uint8_t> buffer() const noexcept { return core_.buffer(); }
  /// The size of the block.
  usize capacity() const noexcept { return core_.capacity(); }
  /// The inner writer.
  const W& get_ref() const {
    if (!inner_) detail::buf_writer_inner_taken();
    return *inner_;
  }
  /// The inner writer; writing to it directly overtakes what is buffered.
  W& get_mut() { return inner(); }
  /// Flushes the buffer and gives the inner writer; on a failed flush, the error, and the buffered
  /// bytes are dropped with this writer.
  Result<W> into_inner() && {
    TAVO_TRY(core_.flush_buf(inner()));
    W w = std::move(*inner_);
    inner_.reset();
    return w;
  }

  /// `BufWriter { writer: .., buffer: 3/8192 }`.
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

/// A writer that hands on every completed line at once and buffers the partial last line.
/// Move-only, as `BufWriter`.
template <class W>
class LineWriter final : public Write {
 public:
  /// Over `inner`, with 1024 bytes of buffer.
  explicit LineWriter(W inner) : LineWriter(1024, std::move(inner)) {}
  /// Over `inner`, with `capacity` bytes of buffer.
  static LineWriter with_capacity(usize capacity, W inner) {
    return LineWriter(capacity, std::move(inner));
  }
  /// Takes over `o`'s writer and buffered bytes.
  LineWriter(LineWriter&&) = default;
  /// Flushes what this writer held, then takes over `o`'s.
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

  /// The line logic over this writer's buffer.
  LineWriterShim<W> shim() noexcept { return LineWriterShim<W>(inner_); }
  /// The `BufWriter` underneath.
  BufWriter<W>& buf_writer() noexcept { return inner_; }
  /// The inner writer.
  const W& get_ref() const { return inner_.get_ref(); }
  /// The inner writer; writing to it directly overtakes what is buffered.
  W& get_mut() { return inner_.get_mut(); }
  /// Flushes the buffer and gives the inner writer, as `BufWriter::into_inner`.
  Result<W> into_inner() && { return std::move(inner_).into_inner(); }

  /// `LineWriter { writer: .., buffer: 3/1024 }`.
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

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// @{

/// The line logic over a `BufWriter` it does not own: everything up to and including the last
/// newline of a write goes to the inner writer at once (joined with what was buffered), the rest is
/// buffered. The count of `write` says how much was taken; the rest is the caller's to write
/// again. The `BufWriter` must outlive it.
template <class W>
class LineWriterShim final : public Write {
 public:
  /// A view over `buffer`.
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
  /// Flushes the buffer when it ends with a newline.
  Result<void> flush_if_completed_line() {
    return detail::flush_if_completed_line(buffer_.core_, buffer_.inner());
  }

  /// The buffered bytes.
  std::span<const std::uint8_t> buffered() const noexcept { return buffer_.buffer(); }
  /// The inner writer.
  W& inner_mut() { return buffer_.inner(); }

 private:
  BufWriter<W>& buffer_;
};

/// @}

} // namespace tavo::io
