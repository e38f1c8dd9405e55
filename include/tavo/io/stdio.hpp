// layer: std
/// \file
/// \brief The standard streams (`std_in()`, `std_out()`, `std_err()`), output capture and the
/// print functions (`print`, `println`, `eprint`, `eprintln`).
///
/// `std_in()`, `std_out()` and `std_err()` give handles to three process-wide streams, created on
/// first use and never destroyed: standard input is buffered (8192 bytes) behind a mutex;
/// standard output is line-buffered (1024 bytes: every completed line is written at once) behind
/// a reentrant lock; standard error is unbuffered behind a reentrant lock. Each call on a handle
/// takes the lock for that call; `lock()` holds it for a sequence. Holding a `StdoutLock`, a
/// thread may still print: the lock is reentrant. A nested write to standard output or error
/// while one is in progress on the same thread (a Display operation that prints to the stream it
/// is being printed to) panics with "already borrowed: BorrowMutError". A standard descriptor
/// closed by the program reads as empty and takes every write (`EBADF` is not an error).
///
/// At exit, standard output is flushed and made unbuffered, so later output is not lost; a
/// `StdoutLock` still held by another thread then keeps its buffered text (exit never waits for
/// it). (Spelled `std_in`, `std_out` and `std_err`: the C library defines `stdin`, `stdout` and
/// `stderr` as macros.)
///
/// `tavo::print`, `println`, `eprint` and `eprintln` take `"..."_f` templates, like
/// `fmt::write_to`, and print to standard output or error, or to the calling thread's capture
/// sink when one is installed (`set_print`, `set_panic`); a failed write panics with "failed
/// printing to stdout: {}" (or stderr).
///
/// Example (examples/doc/io_stdio.cpp):
/// \include io_stdio.cpp
///
/// For compiled code, after the user API: the print entry points `_print` and `_eprint`, and
/// `panic_output`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/boxed.hpp>
#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io {

namespace detail {
struct StdinState;
struct StdoutState;
struct StderrState;
} // namespace detail

/// Standard input held for a sequence of reads; a `BufRead` over its buffer. Move-only; a
/// moved-from lock holds nothing.
class TAVO_API StdinLock final : public BufRead {
 public:
  /// Takes over `other`'s hold.
  StdinLock(StdinLock&& other) noexcept;
  StdinLock& operator=(StdinLock&&) = delete;
  /// Releases the lock.
  ~StdinLock() noexcept(false) override;

  Result<usize> read(std::span<std::uint8_t> buf) override;
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<usize> read_to_end(Vec<std::uint8_t>& buf) override;
  Result<usize> read_to_string(String& buf) override;
  Result<std::span<const std::uint8_t>> fill_buf() override;
  void consume(usize n) override;
  Result<usize> read_until(std::uint8_t delim, Vec<std::uint8_t>& buf) override;
  Result<usize> read_line(String& buf) override;

  /// The Debug form. Shows `StdinLock { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend class Stdin;
  StdinLock() noexcept = default;
  alignas(8) unsigned char guard_[16];
  bool held_ = false;
};

/// A handle to standard input; each call takes the lock for that call. Copyable.
class TAVO_API Stdin final : public Read {
 public:
  /// Holds standard input for a sequence of reads. Reading goes on after a panic while the lock was
  /// held (the mutex is poisoned, the buffer is still consistent).
  StdinLock lock() const;
  /// Appends a line, newline included; 0 at the end of input. Input that is not UTF-8 fails with
  /// `InvalidData`, and nothing of that line is kept.
  Result<usize> read_line(String& buf) const;

  Result<usize> read(std::span<std::uint8_t> buf) override;
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<usize> read_to_end(Vec<std::uint8_t>& buf) override;
  Result<usize> read_to_string(String& buf) override;
  Result<void> read_exact(std::span<std::uint8_t> buf) override;

  /// 0.
  int as_raw_fd() const noexcept { return 0; }
  /// The Debug form. Shows `Stdin { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend TAVO_API Stdin std_in();
  explicit Stdin(detail::StdinState* s) noexcept : inner_(s) {}
  detail::StdinState* inner_;
};

/// Standard output held for a sequence of writes (line-buffered). Move-only; a moved-from lock
/// holds nothing.
class TAVO_API StdoutLock final : public Write {
 public:
  /// Takes over `other`'s hold.
  StdoutLock(StdoutLock&& other) noexcept;
  StdoutLock& operator=(StdoutLock&&) = delete;
  /// Releases the lock (the partial line stays buffered).
  ~StdoutLock() noexcept(false) override;

  Result<usize> write(std::span<const std::uint8_t> buf) override;
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;
  Result<void> write_all_vectored(std::span<IoSlice>& bufs) override;
  Result<void> write_fmt(const fmt::Arguments& args) override;

  /// The Debug form. Shows `StdoutLock { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend class Stdout;
  StdoutLock() noexcept = default;
  alignas(8) unsigned char guard_[8];
  bool held_ = false;
};

/// A handle to standard output; each call takes the lock for that call. Copyable.
class TAVO_API Stdout final : public Write {
 public:
  /// Holds standard output for a sequence of writes.
  StdoutLock lock() const;

  Result<usize> write(std::span<const std::uint8_t> buf) override;
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  /// Writes out the buffered partial line.
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;
  Result<void> write_all_vectored(std::span<IoSlice>& bufs) override;
  Result<void> write_fmt(const fmt::Arguments& args) override;

  /// 1.
  int as_raw_fd() const noexcept { return 1; }
  /// The Debug form. Shows `Stdout { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend TAVO_API Stdout std_out();
  explicit Stdout(detail::StdoutState* s) noexcept : inner_(s) {}
  detail::StdoutState* inner_;
};

/// Standard error held for a sequence of writes (unbuffered). Move-only; a moved-from lock holds
/// nothing.
class TAVO_API StderrLock final : public Write {
 public:
  /// Takes over `other`'s hold.
  StderrLock(StderrLock&& other) noexcept;
  StderrLock& operator=(StderrLock&&) = delete;
  /// Releases the lock.
  ~StderrLock() noexcept(false) override;

  Result<usize> write(std::span<const std::uint8_t> buf) override;
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;
  Result<void> write_all_vectored(std::span<IoSlice>& bufs) override;
  Result<void> write_fmt(const fmt::Arguments& args) override;

  /// The Debug form. Shows `StderrLock { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend class Stderr;
  StderrLock() noexcept = default;
  alignas(8) unsigned char guard_[8];
  bool held_ = false;
};

/// A handle to standard error; each call takes the lock for that call. Copyable.
class TAVO_API Stderr final : public Write {
 public:
  /// Holds standard error for a sequence of writes.
  StderrLock lock() const;

  Result<usize> write(std::span<const std::uint8_t> buf) override;
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;
  Result<void> write_all_vectored(std::span<IoSlice>& bufs) override;
  Result<void> write_fmt(const fmt::Arguments& args) override;

  /// 2.
  int as_raw_fd() const noexcept { return 2; }
  /// The Debug form. Shows `Stderr { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend TAVO_API Stderr std_err();
  explicit Stderr(detail::StderrState* s) noexcept : inner_(s) {}
  detail::StderrState* inner_;
};

/// Standard input: buffered (8192 bytes) behind a mutex.
TAVO_API Stdin std_in();
/// Standard output: line-buffered (1024 bytes) behind a reentrant lock.
TAVO_API Stdout std_out();
/// Standard error: unbuffered, behind a reentrant lock.
TAVO_API Stderr std_err();

/// A capture sink: a writer that may be moved to another thread and copied.
class TAVO_API LocalOutput : public Write {
 public:
  /// A new owned sink writing to the same place, for another thread.
  virtual Box<LocalOutput> clone_box() const = 0;
};

/// A thread's capture sink, or none.
using OutputSink = std::optional<Box<LocalOutput>>;

/// Installs `sink` as the calling thread's standard output for the print functions, or removes it
/// with `std::nullopt`; returns the previous sink after flushing it (a flush error is dropped).
/// Until some thread installs a sink, printing pays one relaxed load for the feature.
TAVO_API OutputSink set_print(OutputSink sink);
/// As `set_print`, for standard error: `eprint` and the panic report go there.
TAVO_API OutputSink set_panic(OutputSink sink);
/// Copies of the calling thread's two sinks (each empty where none is installed), to install in
/// another thread so its output goes to the same places.
TAVO_API std::pair<OutputSink, OutputSink> clone_io();

// The print functions' entry points, declared ahead of them (documented below).
TAVO_API void _print(const fmt::Arguments& args);
TAVO_API void _eprint(const fmt::Arguments& args);

namespace detail {
// The template with a newline appended: println's one piece per line.
template <usize N>
consteval fmt::detail::Lit<N + 1> with_newline(const fmt::detail::Lit<N>& lit) {
  char text[N + 1] = {};
  for (usize i = 0; i + 1 < N; ++i) text[i] = lit.s[i];
  text[N - 1] = '\n';
  return fmt::detail::Lit<N + 1>(text);
}
} // namespace detail

} // namespace tavo::io

namespace tavo::inline TAVO_ABI {

/// `print("{} items\n"_f, n)`: the expanded template to standard output (or the thread's capture
/// sink); panics with "failed printing to stdout: {}" when the write fails.
template <fmt::detail::Lit S, class... A>
void print(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  io::_print(b.arguments());
}
/// As `print`, with a newline after the template's text.
template <fmt::detail::Lit S, class... A>
void println(fmt::Template<S>, const A&... a) {
  tavo::print(fmt::Template<io::detail::with_newline(S)>{}, a...);
}
/// To standard error (or the thread's panic sink), unbuffered; panics with "failed printing to
/// stderr: {}" when the write fails.
template <fmt::detail::Lit S, class... A>
void eprint(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  io::_eprint(b.arguments());
}
/// As `eprint`, with a newline after the template's text.
template <fmt::detail::Lit S, class... A>
void eprintln(fmt::Template<S>, const A&... a) {
  tavo::eprint(fmt::Template<io::detail::with_newline(S)>{}, a...);
}

} // namespace tavo

namespace tavo::inline TAVO_ABI::io {

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The print entry points and the runtime's own error output.
/// @{

/// The entry point of `print`/`println`: the expanded template to the calling thread's capture
/// sink, or to standard output. A failed write panics with "failed printing to stdout: {}".
TAVO_API void _print(const fmt::Arguments& args);
/// The entry point of `eprint`/`eprintln`: to the thread's panic sink, or to standard error. A
/// failed write panics with "failed printing to stderr: {}".
TAVO_API void _eprint(const fmt::Arguments& args);
/// The unlocked, unbuffered standard error writer that the runtime's own messages use.
TAVO_API Write& panic_output();

/// @}

} // namespace tavo::io
