// layer: std
/// \file
/// \brief Stack traces of the current thread: walking the stack (`trace`), printing a live trace
/// in the library's short or full layout (`print`, `DisplayBacktrace`), and `Backtrace`, which
/// records raw frames now and resolves names, files and lines on its first formatting.
///
/// Walking and resolving hold one process-wide printing lock; a callback that panics during a
/// walk aborts the process ("cannot panic during the backtrace function"). Symbol resolution
/// is in tavo/backtrace/resolve.hpp.
///
/// Example (examples/doc/backtrace.cpp):
/// \include backtrace.cpp
#pragma once

#include <cstdint>

#include <tavo/config.hpp>
#include <tavo/fmt.hpp>
#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::backtrace {

/// The two layouts of a printed trace: `Short` (the program's frames between the short-backtrace
/// markers) and `Full` (every frame).
enum class PrintFmt : std::uint8_t { Short, Full };

/// The most frames the short layout of a live trace shows, plus one.
inline constexpr usize MAX_NB_FRAMES = 100;

/// A frame of a stack walk: live (valid only inside the walk's callback) or a copy of its three
/// values. On this platform the symbol address is the instruction address.
class TAVO_API Frame {
 public:
  /// A copy holding the three values.
  static Frame cloned(usize ip, usize sp, usize symbol_address) noexcept;
  /// A live frame over the unwinder's context (for the walk itself).
  static Frame raw(void* unwind_context) noexcept;
  /// The instruction address (a return address, except in the innermost frame).
  usize ip() const noexcept;
  /// The stack pointer.
  usize sp() const noexcept;
  /// The symbol's address: the instruction address here.
  usize symbol_address() const noexcept { return ip(); }
  /// A copy that outlives the walk.
  Frame clone() const noexcept;
  /// The Debug form. Shows `Frame { ip: 0x.., symbol_address: 0x.. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  void* context_ = nullptr;
  usize ip_ = 0;
  usize sp_ = 0;
};

/// What `trace` calls once per frame; returning false ends the walk.
using TraceCallback = bool (*)(const Frame& frame, void* context);
/// Walks the stack outward, starting at `trace`'s own frame (the caller's come next), calling
/// `callback(frame, context)` once per frame until it returns false, under the printing lock. A
/// callback that panics aborts the process with "cannot panic during the backtrace function".
TAVO_API void trace(TraceCallback callback, void* context);
/// `trace` with any callable `f(const Frame&) -> bool`.
template <class F>
void trace(F&& f) {
  trace([](const Frame& fr,
           void* c) -> bool { return (*static_cast<std::remove_reference_t<F>*>(c))(fr); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

/// The live trace as the panic report prints it: "stack backtrace:", the frames, then in the short
/// layout a closing note. The short layout shows only the program's frames between the
/// short-backtrace markers: it starts at the function that panicked and ends at the main function
/// (or a thread's routine), leaving out the panic and start-up machinery at both ends (functions
/// tagged `TAVO_MACHINERY`, inlined ones included, and the runtime's C-level entries).
struct TAVO_API DisplayBacktrace {
  /// The layout.
  PrintFmt format;
  /// Walks and prints the trace of the formatting thread.
  fmt::Result fmt_display(fmt::Formatter& f) const;
};

/// Under the printing lock, writes the live trace to `w`. Write errors are returned.
TAVO_API io::Result<void> print(io::Write& w, PrintFmt format);

/// Whether a `Backtrace` holds frames: `Unsupported` (never here), `Disabled` (the environment did
/// not ask for one), `Captured`.
enum class BacktraceStatus : std::uint8_t { Unsupported, Disabled, Captured };
/// The variant's name.
TAVO_API fmt::Result fmt_debug(const BacktraceStatus& s, fmt::Formatter& f);

namespace detail {
struct Captured;
}

/// A recorded stack trace. Display: "{}" the frames from the capturing function's caller on (short
/// layout, without the walk and the capture), "{:#}" all frames in the full layout; an inlined call
/// shares its frame's number on a continuation line. Debug: `Backtrace [{ fn: .., file: .., line:
/// .. }, ..]`. Resolved once, on the first formatting, under its own lock. Move-only; a moved-from
/// backtrace is disabled.
class TAVO_API Backtrace {
 public:
  /// Records a trace when the environment asks for one (`TAVO_LIB_BACKTRACE`, else
  /// `TAVO_BACKTRACE`, not "0"; read once per process), else a disabled backtrace.
  static Backtrace capture();
  /// Records a trace regardless of the environment.
  static Backtrace force_capture();
  /// A backtrace with no frames, `Disabled`.
  static Backtrace disabled() noexcept;

  /// Takes over `o`'s frames; `o` is disabled.
  Backtrace(Backtrace&& o) noexcept;
  /// Frees this backtrace's frames and takes over `o`'s.
  Backtrace& operator=(Backtrace&& o) noexcept;
  Backtrace(const Backtrace&) = delete;
  Backtrace& operator=(const Backtrace&) = delete;
  /// Frees the frames.
  ~Backtrace();

  /// Whether it holds frames.
  BacktraceStatus status() const noexcept { return status_; }
  /// The frames (see above); panics with the slice-index message if the first frame to show lies
  /// past the end.
  fmt::Result fmt_display(fmt::Formatter& f) const;
  /// `Backtrace [{ fn: "main", file: "a.cpp", line: 3 }, ..]`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;
  /// The recorded frames (0 unless captured).
  usize frame_count() const noexcept;

 private:
  Backtrace(BacktraceStatus s, detail::Captured* c) noexcept : status_(s), captured_(c) {}
  static Backtrace create(usize entry);
  friend struct detail::Captured;

  BacktraceStatus status_;
  detail::Captured* captured_ = nullptr;
};

} // namespace tavo::backtrace
