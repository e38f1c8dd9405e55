// layer: std
/// \file
/// \brief The stream interfaces: `Read`, `BufRead`, `Write` and `Seek`, with their generic
/// operations.
///
/// A reader supplies `read`, a writer `write` and `flush`; every other operation has a generic
/// form here (read to the end, read a string, read exactly, read up to a delimiter, write
/// everything, write formatted text) that a stream may replace with a faster one.
/// `tavo::io::Write` (bytes) is distinct from `tavo::fmt::Write` (text). An inner stream that
/// reports more bytes than it was offered makes the generic loops panic ("a writer reported {}
/// bytes written from a buffer of {} bytes", and the like for readers).
///
/// Destroying a stream may run a flush that calls user code, which may panic, so the destructors
/// are not `noexcept` (a stream whose destructor cannot panic, like `FileDesc`, says so).
///
/// Example (examples/doc/io_buffered.cpp):
/// \include io_buffered.cpp
#pragma once

#include <cstdint>
#include <span>

#include <tavo/fmt.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/slice.hpp>
#include <tavo/string.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::io {

/// The capacity of buffered streams made without an explicit capacity: 8192 bytes.
inline constexpr usize DEFAULT_BUF_SIZE = 8192;

/// Text as the bytes that a writer takes.
inline std::span<const std::uint8_t> as_bytes(Str s) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.len()};
}

// Destroying a stream may run a flush that calls user code, which may panic, so the destructors
// are not noexcept (a stream whose destructor cannot panic, like FileDesc, says so).
/// A source of bytes.
class TAVO_API Read {
 public:
  /// Destroys the stream (which may panic, see above).
  virtual ~Read() noexcept(false) = default;

  /// Reads into `buf`: the count (at most `buf.size()`), 0 only at the end of the stream or for an
  /// empty `buf`. `Interrupted` may reach the caller.
  virtual Result<usize> read(std::span<std::uint8_t> buf) = 0;
  /// Reads into the slices in order. Default: reads into the first non-empty slice.
  virtual Result<usize> read_vectored(std::span<IoSliceMut> bufs);
  /// Whether `read_vectored` really scatters (default false).
  virtual bool is_read_vectored() const { return false; }
  /// Whether buffers must be zeroed before `read` sees them. Default: zeroed.
  virtual Initializer initializer() const { return Initializer::zeroing(); }

  /// Appends everything up to the end of the stream; the count of bytes appended. Bytes read before
  /// an error stay in `buf`; `Interrupted` is retried.
  virtual Result<usize> read_to_end(Vec<std::uint8_t>& buf);
  /// As `read_to_end`, into a string: when the new bytes are not UTF-8, nothing is appended and the
  /// error is `InvalidData` "stream did not contain valid UTF-8".
  virtual Result<usize> read_to_string(String& buf);
  /// Fills `buf` completely, or fails with `UnexpectedEof` "failed to fill whole buffer" (what was
  /// read is then in `buf`, unspecified how much); `Interrupted` is retried.
  virtual Result<void> read_exact(std::span<std::uint8_t> buf);
};

/// A reader with its own buffer.
class TAVO_API BufRead : public Read {
 public:
  /// The buffered bytes, refilled from the inner stream when empty; empty at the end. The span is
  /// valid until the next call on the stream.
  virtual Result<std::span<const std::uint8_t>> fill_buf() = 0;
  /// Marks `n` bytes of what `fill_buf` gave as used.
  virtual void consume(usize n) = 0;

  /// Appends bytes up to and including `delim` (or up to the end); the count appended, 0 at the
  /// end.
  virtual Result<usize> read_until(std::uint8_t delim, Vec<std::uint8_t>& buf);
  /// `read_until` a newline (kept), checked as UTF-8 as `read_to_string` is.
  virtual Result<usize> read_line(String& buf);
};

/// A sink of bytes.
class TAVO_API Write {
 public:
  /// Destroys the stream (a buffered one flushes, which may panic).
  virtual ~Write() noexcept(false) = default;

  /// Writes some of `buf`: the count, at most `buf.size()`.
  virtual Result<usize> write(std::span<const std::uint8_t> buf) = 0;
  /// Writes from the slices in order. Default: writes the first non-empty slice.
  virtual Result<usize> write_vectored(std::span<const IoSlice> bufs);
  /// Whether `write_vectored` really gathers (default false).
  virtual bool is_write_vectored() const { return false; }
  /// Hands on whatever the stream buffers.
  virtual Result<void> flush() = 0;

  /// Writes all of `buf`; a write that takes nothing fails with `WriteZero` "failed to write whole
  /// buffer". `Interrupted` writes are retried.
  virtual Result<void> write_all(std::span<const std::uint8_t> buf);
  /// The same for slices; `bufs` is advanced past what was written, also when it fails.
  virtual Result<void> write_all_vectored(std::span<IoSlice>& bufs);
  /// Expands the template into this writer. Fails with the writer's own error, or with `Other`
  /// "formatter error" when a formatting operation failed.
  virtual Result<void> write_fmt(const fmt::Arguments& args);
};

/// A stream with a position.
class TAVO_API Seek {
 public:
  /// Destroys the stream.
  virtual ~Seek() noexcept(false) = default;
  /// Moves the position; the new position from the start of the stream. A position before the
  /// start is an `InvalidInput` error.
  virtual Result<std::uint64_t> seek(SeekFrom pos) = 0;
};

/// Expands a template into a byte writer, `io::write_to(w, "{} items\n"_f, n)`: the `write!` of C++
/// callers for streams.
template <fmt::detail::Lit S, class... A>
Result<void> write_to(Write& w, fmt::Template<S> t, const A&... a) {
  (void)t;
  auto b = fmt::Template<S>::bind(a...);
  return w.write_fmt(b.arguments());
}

/// Copies everything from `reader` to `writer` (retrying `Interrupted`); the count copied.
TAVO_API Result<std::uint64_t> copy(Read& reader, Write& writer);

namespace detail {
// The panics of an inner stream that reports more bytes than it was offered.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void overlong_write(usize n, usize offered);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void overlong_read(usize n, usize offered);
// The read-to-end loop over any read operation, shared by Read and FileDesc: reserves in steps
// that at least double the capacity and zeroes only when `init` asks for it.
using ReadFn = Result<usize> (*)(void* self, std::span<std::uint8_t> buf);
TAVO_API Result<usize> read_to_end_with(ReadFn read, void* self, Initializer init,
                                        Vec<std::uint8_t>& buf);
// Runs a byte operation on the string's bytes and keeps what it appended only if it is UTF-8.
using AppendFn = Result<usize> (*)(void* ctx, Vec<std::uint8_t>& bytes);
TAVO_API Result<usize> append_to_string(String& buf, AppendFn op, void* ctx);
} // namespace detail

} // namespace tavo::io
