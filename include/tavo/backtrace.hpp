// layer: std
// Stack traces of the current thread: walking the stack, printing a live trace in the library's
// short or full layout, and Backtrace, which records raw frames now and resolves names, files
// and lines on its first formatting. Walking and resolving hold one process-wide printing lock;
// a callback that panics during a walk aborts the process ("cannot panic during the backtrace
// function").
#pragma once

#include <cstdint>

#include <tavo/config.hpp>
#include <tavo/fmt.hpp>
#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::backtrace {

enum class PrintFmt : std::uint8_t { Short, Full };

// Frames shown at most by the short layout of a live trace, plus one.
inline constexpr usize MAX_NB_FRAMES = 100;

// A frame of a stack walk: live (valid only inside the walk's callback) or a copy of its three
// values. On this platform the symbol address is the instruction address.
class TAVO_API Frame {
 public:
  static Frame cloned(usize ip, usize sp, usize symbol_address) noexcept;
  static Frame raw(void* unwind_context) noexcept;
  usize ip() const noexcept;
  usize sp() const noexcept;
  usize symbol_address() const noexcept { return ip(); }
  // A copy that outlives the walk.
  Frame clone() const noexcept;
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  void* context_ = nullptr;
  usize ip_ = 0;
  usize sp_ = 0;
};

// Walks the stack from the caller outward, calling back once per frame until it returns false.
using TraceCallback = bool (*)(const Frame& frame, void* context);
TAVO_API void trace(TraceCallback callback, void* context);
template <class F>
void trace(F&& f) {
  trace([](const Frame& fr,
           void* c) -> bool { return (*static_cast<std::remove_reference_t<F>*>(c))(fr); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// The live trace as the panic report prints it: "stack backtrace:", the frames, then in the
// short layout a closing note. The short layout shows only the program's frames between the
// short-backtrace markers: it starts at the function that panicked and ends at the main function
// (or a thread's routine), leaving out the panic and start-up machinery at both ends (functions
// tagged TAVO_MACHINERY, inlined ones included, and the runtime's C-level entries).
struct TAVO_API DisplayBacktrace {
  PrintFmt format;
  fmt::Result fmt_display(fmt::Formatter& f) const;
};

// Under the printing lock, writes the live trace to w. Write errors are returned.
TAVO_API io::Result<void> print(io::Write& w, PrintFmt format);

enum class BacktraceStatus : std::uint8_t { Unsupported, Disabled, Captured };
TAVO_API fmt::Result fmt_debug(const BacktraceStatus& s, fmt::Formatter& f);

namespace detail {
struct Captured;
}

// A recorded stack trace. Display: "{}" the frames from the capturing function's caller on
// (short layout, without the walk and the capture), "{:#}" all frames in the full layout; an
// inlined call shares its frame's number on a continuation line. Debug: "Backtrace [{ fn: .., file:
// .., line: .. }, ..]".
class TAVO_API Backtrace {
 public:
  // Records a trace when the environment asks for one (TAVO_LIB_BACKTRACE, else TAVO_BACKTRACE,
  // not "0"; read once per process), else a disabled backtrace.
  static Backtrace capture();
  // Records a trace regardless of the environment.
  static Backtrace force_capture();
  static Backtrace disabled() noexcept;

  Backtrace(Backtrace&& o) noexcept;
  Backtrace& operator=(Backtrace&& o) noexcept;
  Backtrace(const Backtrace&) = delete;
  Backtrace& operator=(const Backtrace&) = delete;
  ~Backtrace();

  BacktraceStatus status() const noexcept { return status_; }
  // Panics with the slice-index message if the first frame to show lies past the end.
  fmt::Result fmt_display(fmt::Formatter& f) const;
  fmt::Result fmt_debug(fmt::Formatter& f) const;
  // The recorded frames (0 unless captured).
  usize frame_count() const noexcept;

 private:
  Backtrace(BacktraceStatus s, detail::Captured* c) noexcept : status_(s), captured_(c) {}
  static Backtrace create(usize entry);
  friend struct detail::Captured;

  BacktraceStatus status_;
  detail::Captured* captured_ = nullptr;
};

} // namespace tavo::backtrace
