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
#include <tavo/iter.hpp>
#include <tavo/string.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::io {

/// The capacity of buffered streams made without an explicit capacity: 8192 bytes.
inline constexpr usize DEFAULT_BUF_SIZE = 8192;

/// Text as the bytes that a writer takes.
inline std::span<const std::uint8_t> as_bytes(Str s) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.len()};
}

class Read;
class BufRead;
/// At most a given number of bytes of a borrowed reader: `Take<Read>` and `Take<BufRead>`, made
/// by `Read::take` and `BufRead::take`.
template <class R>
class Take;
template <class B>
class Lines;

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

  /// A reader of at most `limit` more bytes of this one, which it borrows (this reader must
  /// outlive it): once the limit is reached it reads 0 bytes, the end; the bytes after the limit
  /// stay in this reader.
  Take<Read> take(std::uint64_t limit) & noexcept;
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

  /// As Read::take, itself buffered: read_line and lines() on it stop at the limit too, so
  /// `r.take(4096).read_line(line)` reads a line of at most 4096 bytes (a longer one comes
  /// without its newline, and the rest stays in `r`).
  Take<BufRead> take(std::uint64_t limit) & noexcept;
  /// The rest of the stream's lines, each without its "\n" or "\r\n" (a last line without a
  /// newline is one too), as an iterator of io::Result<String> borrowing this reader. An error
  /// (InvalidData "stream did not contain valid UTF-8" for a line that is not UTF-8, or the
  /// stream's own) is yielded once and ends the iteration.
  Lines<BufRead> lines() & noexcept;
};

namespace detail {
// The limit shared by both forms of Take.
class TakeLimit {
 public:
  explicit TakeLimit(std::uint64_t limit) noexcept : limit_(limit) {}
  /// The bytes still allowed.
  std::uint64_t limit() const noexcept { return limit_; }
  /// Allows `limit` more bytes from here on.
  void set_limit(std::uint64_t limit) noexcept { limit_ = limit; }

 protected:
  usize cap(usize n) const noexcept { return limit_ < n ? static_cast<usize>(limit_) : n; }
  // One read of `inner`, cut at the limit, which it lowers by what was read.
  template <class R>
  Result<usize> read_capped(R& inner, std::span<std::uint8_t> buf) {
    if (limit_ == 0) return usize(0);
    auto n = inner.read(buf.first(cap(buf.size())));
    if (n.is_ok()) limit_ -= *n;
    return n;
  }
  std::uint64_t limit_;
};
} // namespace detail

/// At most a given number of bytes of a borrowed reader (Read::take).
template <>
class Take<Read> final : public Read, public detail::TakeLimit {
 public:
  /// At most `limit` bytes of `inner`, which must outlive it.
  Take(Read& inner, std::uint64_t limit) noexcept : TakeLimit(limit), inner_(&inner) {}
  /// The inner reader.
  Read& get_ref() const noexcept { return *inner_; }
  Result<usize> read(std::span<std::uint8_t> buf) override { return read_capped(*inner_, buf); }
  Initializer initializer() const override { return inner_->initializer(); }

 private:
  Read* inner_;
};

/// At most a given number of bytes of a borrowed buffered reader (BufRead::take); its buffer is
/// the inner reader's, cut at the limit.
template <>
class Take<BufRead> final : public BufRead, public detail::TakeLimit {
 public:
  /// At most `limit` bytes of `inner`, which must outlive it.
  Take(BufRead& inner, std::uint64_t limit) noexcept : TakeLimit(limit), inner_(&inner) {}
  /// The inner reader.
  BufRead& get_ref() const noexcept { return *inner_; }
  Result<usize> read(std::span<std::uint8_t> buf) override { return read_capped(*inner_, buf); }
  Initializer initializer() const override { return inner_->initializer(); }
  Result<std::span<const std::uint8_t>> fill_buf() override {
    if (limit_ == 0) return std::span<const std::uint8_t>();
    auto b = inner_->fill_buf();
    if (b.is_err()) return b;
    return b->first(cap(b->size()));
  }
  void consume(usize n) override {
    n = cap(n);
    limit_ -= n;
    inner_->consume(n);
  }

 private:
  BufRead* inner_;
};

/// The lines of a borrowed buffered reader (BufRead::lines).
template <class B>
class Lines : public iter::NextRange<Lines<B>, Result<String>> {
 public:
  /// The lines of `reader`, which must outlive it.
  explicit Lines(B& reader) noexcept : r_(&reader) {}
  /// The next line without its newline (and a "\r" before it), or its error (which ends the
  /// lines), or none at the end.
  std::optional<Result<String>> next() {
    if (done_) return std::nullopt;
    String line;
    auto n = r_->read_line(line);
    if (n.is_err()) {
      done_ = true;
      return Result<String>(Err(std::move(n).error_unchecked()));
    }
    if (*n == 0) {
      done_ = true;
      return std::nullopt;
    }
    const Str s = line.as_str();
    if (s.len() > 0 && s.byte(s.len() - 1) == '\n') {
      line.truncate(s.len() - 1);
      if (s.len() > 1 && s.byte(s.len() - 2) == '\r') line.truncate(s.len() - 2);
    }
    return Result<String>(std::move(line));
  }

 private:
  B* r_;
  bool done_ = false;
};

inline Take<Read> Read::take(std::uint64_t limit) & noexcept {
  return Take<Read>(*this, limit);
}
inline Take<BufRead> BufRead::take(std::uint64_t limit) & noexcept {
  return Take<BufRead>(*this, limit);
}
inline Lines<BufRead> BufRead::lines() & noexcept {
  return Lines<BufRead>(*this);
}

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
