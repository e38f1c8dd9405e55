// Printing traces: symbol names, file names, the layout of one entry, and the live trace of the
// panic report with its short-backtrace markers.
#include <tavo/env.hpp>
#include <tavo/path.hpp>
#include <tavo/str/ops.hpp>
#include <tavo/str/utf8.hpp>

#include "std/backtrace/printing.hpp"

// Returns a failed formatting result from the enclosing function.
#define BT_TRY(expr)              \
  do {                            \
    auto bt_try_r_ = (expr);      \
    if (!bt_try_r_.is_ok()) return bt_try_r_; \
  } while (0)

namespace tavo::backtrace {

using namespace tavo::literals;

sync::StaticMutex LOCK;

namespace detail {

std::optional<Vec<std::uint8_t>> current_dir() {
  io::Result<path::PathBuf> dir = env::current_dir();
  if (dir.is_err()) return std::nullopt;
  return std::move(dir).value().into_os_string().into_vec();
}

fmt::Result output_filename(fmt::Formatter& f, Bytes file, PrintFmt format,
                            const std::optional<Vec<std::uint8_t>>& cwd) {
  if (format == PrintFmt::Short && !file.empty() && file[0] == '/' && cwd) {
    const path::Path p(ffi::OsStr::from_bytes(file));
    if (auto rest = p.strip_prefix(path::Path(ffi::OsStr::from_bytes(cwd->as_slice()))); rest.is_ok()) {
      if (auto s = str::from_utf8(std::move(rest).unwrap().as_bytes()); s.is_ok())
        return fmt::write_to(f, ".{}{}"_f, Str("/"), std::move(s).unwrap());
    }
  }
  return fmt::write_to(f, "{}"_f, str::Utf8Lossy::from_bytes(file));
}

constexpr usize HEX_WIDTH = 2 + 2 * sizeof(void*);

fmt::Result BacktraceFmt::FrameFmt::print_raw_with_column(usize ip, const SymbolName* name, std::optional<Bytes> file,
                                                          std::optional<std::uint32_t> line,
                                                          std::optional<std::uint32_t> column) {
  fmt::Formatter& f = fmt_.f_;
  const bool full = fmt_.format_ == PrintFmt::Full;
  if (!full && ip == 0) return {};
  if (symbol_index_ == 0) {
    BT_TRY(fmt::write_to(f, "{:4}: "_f, fmt_.frame_index_));
    if (full) {
      char hex[2 + 16];
      usize n = 0;
      char digits[16];
      usize v = ip, k = 0;
      do {
        digits[k++] = "0123456789abcdef"[v & 15];
        v >>= 4;
      } while (v);
      hex[n++] = '0';
      hex[n++] = 'x';
      while (k) hex[n++] = digits[--k];
      for (usize pad = n; pad < HEX_WIDTH; ++pad) BT_TRY(f.write_str(" "));
      BT_TRY(f.write_str(Str::from_utf8_unchecked(hex, n)));
      BT_TRY(f.write_str(" - "));
    }
  } else {
    BT_TRY(f.write_str("      "));
    if (full) BT_TRY(f.write_str("                     "));
  }
  if (name) {
    BT_TRY(full ? fmt::write_to(f, "{}"_f, *name) : fmt::write_to(f, "{:#}"_f, *name));
  } else {
    BT_TRY(f.write_str("<unknown>"));
  }
  BT_TRY(f.write_str("\n"));
  if (file && line) {
    if (full) BT_TRY(f.write_str("                  "));
    BT_TRY(f.write_str("             at "));
    BT_TRY(output_filename(f, *file, fmt_.format_, *fmt_.cwd_));
    BT_TRY(fmt::write_to(f, ":{}"_f, *line));
    if (column) BT_TRY(fmt::write_to(f, ":{}"_f, *column));
    BT_TRY(f.write_str("\n"));
  }
  ++symbol_index_;
  return {};
}

} // namespace detail

fmt::Result DisplayBacktrace::fmt_display(fmt::Formatter& f) const {
  using detail::BacktraceFmt;
  const std::optional<Vec<std::uint8_t>> cwd = detail::current_dir();
  BT_TRY(f.write_str("stack backtrace:\n"));
  BacktraceFmt bt(f, format, &cwd);
  usize idx = 0;
  bool start = format != PrintFmt::Short;
  fmt::Result result{};
  struct Walk {
    BacktraceFmt& bt;
    usize& idx;
    bool& start;
    fmt::Result& result;
    PrintFmt format;
  } walk{bt, idx, start, result, format};
  trace([&walk](const Frame& frame) -> bool {
    if (walk.format == PrintFmt::Short && walk.idx > MAX_NB_FRAMES) return false;
    bool hit = false, stop = false;
    symbolize::resolve(frame.ip(), [&](const symbolize::Symbol& s) {
      hit = true;
      std::optional<detail::SymbolName> name;
      if (s.name) name.emplace(*s.name);
      if (walk.format == PrintFmt::Short && name) {
        if (const auto text = name->as_str()) {
          if (str::contains(*text, Str("__tavo_begin_short_backtrace"))) {
            stop = true;
            return;
          }
          if (str::contains(*text, Str("__tavo_end_short_backtrace"))) {
            walk.start = true;
            return;
          }
        }
      }
      if (walk.start && walk.result.is_ok()) {
        auto ff = walk.bt.frame();
        walk.result = ff.print_raw_with_column(frame.ip(), name ? &*name : nullptr, s.file, s.line, s.column);
      }
    });
    if (stop) return false;
    if (!hit && walk.start && walk.result.is_ok()) {
      auto ff = walk.bt.frame();
      walk.result = ff.print_raw_with_column(frame.ip(), nullptr, std::nullopt, std::nullopt, std::nullopt);
    }
    ++walk.idx;
    return walk.result.is_ok();
  });
  BT_TRY(result);
  if (format == PrintFmt::Short)
    BT_TRY(f.write_str("note: Some details are omitted, run with `TAVO_BACKTRACE=full` for a verbose backtrace.\n"));
  return {};
}

io::Result<void> print(io::Write& w, PrintFmt format) {
  auto guard = lock();
  return io::write_to(w, "{}"_f, DisplayBacktrace{format});
}

} // namespace tavo::backtrace
