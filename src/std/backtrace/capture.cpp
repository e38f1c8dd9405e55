// Recorded backtraces: raw frames now, symbols on the first formatting (under the backtrace's
// own mutex, then the printing lock), and the environment setting that decides capture().
#include <atomic>

#include <tavo/boxed.hpp>
#include <tavo/env.hpp>
#include <tavo/panic.hpp>
#include <tavo/sync/mutex.hpp>

#include "std/backtrace/printing.hpp"

namespace tavo::inline TAVO_ABI::backtrace {

using namespace tavo::literals;

namespace {

// 0: not read yet, 1: disabled, 2: enabled.
std::atomic<usize> ENABLED{0};

// The variable's value when it is set and valid text.
std::optional<bool> text_not_zero(ffi::OsStr name) {
  const std::optional<ffi::OsString> v = env::var_os(name);
  // An unset variable and one whose value is not valid text both give nothing, so capture_enabled
  // moves on to its next source instead of deciding from this one.
  if (!v || !v->as_os_str().to_str()) return std::nullopt;
  // The comparison is exact: "0" gives false, while "00" or "off" gives true.
  return *v != "0";
}

} // namespace

bool capture_enabled() {
  // Relaxed order is enough because the word guards no other data. Threads that race here may read
  // the environment more than once and store their own answers.
  const usize cached = ENABLED.load(std::memory_order_relaxed);
  if (cached != 0) return cached != 1;
  std::optional<bool> on = text_not_zero("TAVO_LIB_BACKTRACE");
  // Asked only when the first variable gave no answer: with TAVO_LIB_BACKTRACE at "0" and
  // TAVO_BACKTRACE at "1", capture stays off.
  if (!on) on = text_not_zero("TAVO_BACKTRACE");
  const bool enabled = on.value_or(false);
  // Maps false to 1 and true to 2, which keeps 0 free to mean that nothing has been read.
  ENABLED.store(usize(enabled) + 1, std::memory_order_relaxed);
  return enabled;
}

fmt::Result fmt_debug(const BacktraceStatus& s, fmt::Formatter& f) {
  switch (s) {
  case BacktraceStatus::Unsupported: return f.write_str("Unsupported");
  case BacktraceStatus::Disabled: return f.write_str("Disabled");
  case BacktraceStatus::Captured: return f.write_str("Captured");
  }
  return {};
}

namespace detail {

// A file name as the platform gives it: bytes here, 16-bit units on systems with wide paths.
struct BytesOrWide {
  bool wide = false;
  Vec<std::uint8_t> bytes;
  Vec<std::uint16_t> units;
};

struct BacktraceSymbol {
  std::optional<Vec<std::uint8_t>> name;
  std::optional<BytesOrWide> filename;
  std::optional<std::uint32_t> lineno;
};

struct BacktraceFrame {
  Frame frame;
  // Empty before resolution and also when the resolver found nothing; Capture::resolved tells the
  // two cases apart.
  Vec<BacktraceSymbol> symbols;
};

struct Capture {
  // Index into frames where the Short and Debug forms begin; the Full form starts at 0 regardless.
  usize actual_start = 0;
  bool resolved = false;
  Vec<BacktraceFrame> frames;

  // The caller must hold the mutex of the owning Captured, since this changes frames. The printing
  // lock is taken second. Backtrace::create takes that lock with no capture mutex held, so the two
  // are not taken in opposite orders.
  void resolve() {
    if (resolved) return;
    // Set before the work, so that a later formatting does not append the same symbols again.
    resolved = true;
    auto guard = lock();
    for (BacktraceFrame& fr : frames) {
      symbolize::resolve(fr.frame.ip(), [&](const symbolize::Symbol& s) {
        BacktraceSymbol sym;
        if (s.name) sym.name = Vec<std::uint8_t>::from(*s.name);
        if (s.file) {
          BytesOrWide f;
          f.bytes = Vec<std::uint8_t>::from(*s.file);
          sym.filename = std::move(f);
        }
        sym.lineno = s.line;
        fr.symbols.push(std::move(sym));
      });
    }
  }
};

struct Captured {
  // The mutex is what lets the const formatting methods fill in symbols, and it keeps two threads
  // from resolving the same capture at once.
  sync::Mutex<Capture> capture;
  explicit Captured(Capture c) : capture(std::move(c)) {}
};

fmt::Result file_display(fmt::Formatter& f, const BytesOrWide& b, PrintFmt format,
                         const std::optional<Vec<std::uint8_t>>& cwd) {
  if (b.wide) return f.write_str("<unknown>");
  return output_filename(f, b.bytes.as_slice(), format, cwd);
}

} // namespace detail

Backtrace Backtrace::disabled() noexcept {
  return Backtrace(BacktraceStatus::Disabled, nullptr);
}

// Inlined into capture and force_capture, so that the recorded stack starts at their callers'
// frames with no walker frames in between. `entry` is the capturing function's return address:
// the instruction address of its caller's frame, where the short display starts, so the walk
// and the capture itself are left out. (A function's own address never is a frame's
// instruction address, a return address always is.)
__attribute__((always_inline)) inline Backtrace Backtrace::create(usize entry) {
  detail::Capture c;
  c.frames.reserve(64); // most stacks fit: one allocation
  bool started = false;
  {
    auto guard = lock();
    detail::trace_here([&](const Frame& frame) {
      // frame.clone() by hand: the address read once, the copy built in place.
      const usize ip = frame.ip();
      c.frames.emplace_back(detail::BacktraceFrame{Frame::cloned(ip, frame.sp(), ip), {}});
      if (ip == entry && !started) {
        c.actual_start = c.frames.size() - 1;
        started = true;
      }
      return true;
    });
  }
  if (c.frames.is_empty()) return Backtrace(BacktraceStatus::Unsupported, nullptr);
  Box<detail::Captured> boxed = make_box<detail::Captured>(std::move(c));
  return Backtrace(BacktraceStatus::Captured, std::move(boxed).into_raw());
}

__attribute__((noinline)) Backtrace Backtrace::capture() {
  if (!capture_enabled()) return disabled();
  return create(reinterpret_cast<usize>(__builtin_return_address(0)));
}

__attribute__((noinline)) Backtrace Backtrace::force_capture() {
  return create(reinterpret_cast<usize>(__builtin_return_address(0)));
}

Backtrace::Backtrace(Backtrace&& o) noexcept : status_(o.status_), captured_(o.captured_) {
  // The source becomes Disabled along with losing its pointer: the formatters dereference
  // captured_ whenever the status is Captured, so the two fields must change together.
  o.captured_ = nullptr;
  o.status_ = BacktraceStatus::Disabled;
}

Backtrace& Backtrace::operator=(Backtrace&& o) noexcept {
  if (this != &o) {
    // Swapping hands the old capture to the source object, whose destructor frees it.
    std::swap(status_, o.status_);
    std::swap(captured_, o.captured_);
  }
  return *this;
}

Backtrace::~Backtrace() {
  if (captured_) Box<detail::Captured>::from_raw(captured_);
}

usize Backtrace::frame_count() const noexcept {
  if (!captured_) return 0;
  auto g = captured_->capture.lock();
  // A lock error gives 0 here, whereas the formatters unwrap it. Counting does not trigger symbol
  // resolution.
  return g.is_ok() ? (*std::move(g).unwrap()).frames.size() : 0;
}

fmt::Result Backtrace::fmt_display(fmt::Formatter& f) const {
  if (status_ == BacktraceStatus::Unsupported) return f.write_str("unsupported backtrace");
  if (status_ == BacktraceStatus::Disabled) return f.write_str("disabled backtrace");
  auto guard = captured_->capture.lock().unwrap();
  detail::Capture& c = *guard;
  c.resolve();
  const PrintFmt format = f.alternate() ? PrintFmt::Full : PrintFmt::Short;
  const usize first = format == PrintFmt::Full ? 0 : c.actual_start;
  if (first > c.frames.size())
    slice::index::slice_start_index_len_fail(first, c.frames.size(), TAVO_HERE());
  const std::span<const detail::BacktraceFrame> frames = c.frames.as_slice().subspan(first);
  const std::optional<Vec<std::uint8_t>> cwd = detail::current_dir();
  detail::BacktraceFmt bt(f, format, &cwd);
  for (const detail::BacktraceFrame& fr : frames) {
    auto ff = bt.frame();
    if (fr.symbols.is_empty()) {
      auto r = ff.print_raw_with_column(fr.frame.ip(), nullptr, std::nullopt, std::nullopt,
                                        std::nullopt);
      if (!r.is_ok()) return r;
      continue;
    }
    for (const detail::BacktraceSymbol& s : fr.symbols) {
      std::optional<detail::SymbolName> name;
      if (s.name) name.emplace(s.name->as_slice());
      std::optional<std::span<const std::uint8_t>> file;
      if (s.filename && !s.filename->wide) file = s.filename->bytes.as_slice();
      auto r = ff.print_raw_with_column(fr.frame.ip(), name ? &*name : nullptr, file, s.lineno,
                                        std::nullopt);
      if (!r.is_ok()) return r;
    }
  }
  return {};
}

namespace {

// One symbol in the Debug form: { fn: "..", file: "..", line: N }.
struct SymbolDebug {
  const detail::BacktraceSymbol* s;
  const std::optional<Vec<std::uint8_t>>* cwd;
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    auto r = f.write_str("{ ");
    if (!r.is_ok()) return r;
    if (s->name) {
      const detail::SymbolName name(s->name->as_slice());
      r = fmt::write_to(f, "fn: \"{:#}\""_f, name);
    } else {
      r = f.write_str("fn: <unknown>");
    }
    if (!r.is_ok()) return r;
    if (s->filename) {
      r = f.write_str(", file: \"");
      if (!r.is_ok()) return r;
      r = detail::file_display(f, *s->filename, PrintFmt::Short, *cwd);
      if (!r.is_ok()) return r;
      r = f.write_str("\"");
      if (!r.is_ok()) return r;
    }
    if (s->lineno) {
      r = fmt::write_to(f, ", line: {:?}"_f, *s->lineno);
      if (!r.is_ok()) return r;
    }
    return f.write_str(" }");
  }
};

} // namespace

fmt::Result Backtrace::fmt_debug(fmt::Formatter& f) const {
  if (status_ == BacktraceStatus::Unsupported) return f.write_str("<unsupported>");
  if (status_ == BacktraceStatus::Disabled) return f.write_str("<disabled>");
  auto guard = captured_->capture.lock().unwrap();
  detail::Capture& c = *guard;
  c.resolve();
  const std::optional<Vec<std::uint8_t>> cwd = detail::current_dir();
  auto r = f.write_str("Backtrace ");
  if (!r.is_ok()) return r;
  auto list = f.debug_list();
  if (c.actual_start > c.frames.size())
    slice::index::slice_start_index_len_fail(c.actual_start, c.frames.size(), TAVO_HERE());
  const std::span<const detail::BacktraceFrame> frames =
      c.frames.as_slice().subspan(c.actual_start);
  for (const detail::BacktraceFrame& fr : frames) {
    if (fr.frame.ip() == 0) continue;
    for (const detail::BacktraceSymbol& s : fr.symbols) list.entry(SymbolDebug{&s, &cwd});
  }
  return list.finish();
}

} // namespace tavo::backtrace
