// The pieces shared by live traces and recorded backtraces: the printing lock, symbol names and
// their two demangled forms, file names relative to the current directory, and the frame
// formatter that lays out one numbered entry.
#pragma once

#include <unwind.h>

#include <optional>

#include <tavo/backtrace.hpp>
#include <tavo/backtrace/resolve.hpp>
#include <tavo/sync/mutex.hpp>
#include <tavo/vec.hpp>

#include "symbolize/demangle.hpp"
#include "symbolize/resolve.hpp"

namespace tavo::inline TAVO_ABI::backtrace {

// Every walk and every resolution holds it: the resolver's caches are global and unlocked.
TAVO_API extern sync::StaticMutex LOCK;
inline sync::StaticMutexGuard lock() {
  return LOCK.lock();
}

// The capture setting, read from the environment once per process.
TAVO_API bool capture_enabled();

namespace detail {

using Bytes = std::span<const std::uint8_t>;

struct Walk {
  TraceCallback callback;
  void* context;
};
// The unwinder's per-frame callback: the callback of a Walk under an armed bomb.
TAVO_API _Unwind_Reason_Code trace_fn(_Unwind_Context* ctx, void* arg);

// trace() inlined into its caller, so that the walk adds no frame of its own (each frame walked
// costs an unwind-table lookup).
template <class F>
__attribute__((always_inline)) inline void trace_here(F&& f) {
  Walk w{[](const Frame& fr, void* c) -> bool {
           return (*static_cast<std::remove_reference_t<F>*>(c))(fr);
         },
         &f};
  _Unwind_Backtrace(trace_fn, &w);
}

using SymbolName = backtrace::SymbolName;

// What a symbol is to the short layout of a live trace. The markers bracket what it shows; the
// machinery is hidden where it stands next to them: the panic entry points between the end
// marker and the code that panicked, and the start-up code between the main function (or a
// thread's routine) and the begin marker.
enum class ShortRole : std::uint8_t { Other, Machinery, BeginMarker, EndMarker };
// By the raw symbol name (mangled, or the plain name of the debug information): the two marker
// routines; the machinery's C-level entries (tavo_begin_unwind, tavo_panic and the "__tavo_"
// routines, a clone suffix such as ".cold" allowed); and every name carrying the
// TAVO_MACHINERY tag.
TAVO_API ShortRole short_role(Bytes name) noexcept;

// The working directory, when it can be read.
std::optional<Vec<std::uint8_t>> current_dir();

// Prints a file name: in the short layout, an absolute path under the current directory as
// "./" and the rest; otherwise the path as lossy text.
fmt::Result output_filename(fmt::Formatter& f, Bytes file, PrintFmt format,
                            const std::optional<Vec<std::uint8_t>>& cwd);

class BacktraceFmt {
 public:
  BacktraceFmt(fmt::Formatter& f, PrintFmt format,
               const std::optional<Vec<std::uint8_t>>* cwd) noexcept
      : f_(f), format_(format), cwd_(cwd) {}
  fmt::Formatter& formatter() noexcept { return f_; }
  PrintFmt format() const noexcept { return format_; }
  usize frame_index() const noexcept { return frame_index_; }

  // One numbered entry; the second and later symbols written through it are continuation lines.
  class FrameFmt {
   public:
    explicit FrameFmt(BacktraceFmt& fmt) noexcept : fmt_(fmt) {}
    FrameFmt(const FrameFmt&) = delete;
    ~FrameFmt() { ++fmt_.frame_index_; }
    fmt::Result print_raw_with_column(usize ip, const SymbolName* name, std::optional<Bytes> file,
                                      std::optional<std::uint32_t> line,
                                      std::optional<std::uint32_t> column);

   private:
    BacktraceFmt& fmt_;
    usize symbol_index_ = 0;
  };
  FrameFmt frame() noexcept { return FrameFmt(*this); }

 private:
  fmt::Formatter& f_;
  PrintFmt format_;
  const std::optional<Vec<std::uint8_t>>* cwd_;
  usize frame_index_ = 0;
};

} // namespace detail
} // namespace tavo::backtrace
