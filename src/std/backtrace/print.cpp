// Printing traces: symbol names, file names, the layout of one entry, and the live trace of the
// panic report with its short-backtrace markers.
#include <string_view>

#include <tavo/env.hpp>
#include <tavo/path.hpp>
#include <tavo/str/ops.hpp>
#include <tavo/str/utf8.hpp>

#include "std/backtrace/printing.hpp"

// Returns a failed formatting result from the enclosing function.
#define BT_TRY(expr)                                                                               \
  do {                                                                                             \
    auto bt_try_r_ = (expr);                                                                       \
    if (!bt_try_r_.is_ok()) return bt_try_r_;                                                      \
  } while (0)

namespace tavo::inline TAVO_ABI::backtrace {

using namespace tavo::literals;

sync::StaticMutex LOCK;

namespace detail {

std::optional<Vec<std::uint8_t>> current_dir() {
  io::Result<path::PathBuf> dir = env::current_dir();
  // Any failure becomes an empty result, and output_filename then prints absolute paths
  // unshortened.
  if (dir.is_err()) return std::nullopt;
  return std::move(dir).value().into_os_string().into_vec();
}

fmt::Result output_filename(fmt::Formatter& f, Bytes file, PrintFmt format,
                            const std::optional<Vec<std::uint8_t>>& cwd) {
  if (format == PrintFmt::Short && !file.empty() && file[0] == '/' && cwd) {
    const path::Path p(ffi::OsStr::from_bytes(file));
    if (auto rest = p.strip_prefix(path::Path(ffi::OsStr::from_bytes(cwd->as_slice())));
        rest.is_ok()) {
      if (auto s = str::from_utf8(std::move(rest).unwrap().as_bytes()); s.is_ok())
        return fmt::write_to(f, ".{}{}"_f, Str("/"), std::move(s).unwrap());
    }
  }
  return fmt::write_to(f, "{}"_f, str::Utf8Lossy::from_bytes(file));
}

namespace {
bool has(Bytes name, std::string_view part) noexcept {
  return std::string_view(reinterpret_cast<const char*>(name.data()), name.size()).find(part) !=
         std::string_view::npos;
}
} // namespace

ShortRole short_role(Bytes name) noexcept {
  if (has(name, "__tavo_begin_short_backtrace")) return ShortRole::BeginMarker;
  if (has(name, "__tavo_end_short_backtrace")) return ShortRole::EndMarker;
  // TAVO_MACHINERY's tag, mangled or demangled.
  if (has(name, "B14tavo_machinery") || has(name, "[abi:tavo_machinery]"))
    return ShortRole::Machinery;
  std::string_view base(reinterpret_cast<const char*>(name.data()), name.size());
  base = base.substr(0, base.find('.'));
  if (base == "tavo_begin_unwind" || base == "tavo_panic" || base.starts_with("__tavo_"))
    return ShortRole::Machinery;
  return ShortRole::Other;
}

// Width of "0x" plus two digits per pointer byte: 2 + 2 * 8 = 18 with 8-byte pointers.
constexpr usize HEX_WIDTH = 2 + 2 * sizeof(void*);

fmt::Result BacktraceFmt::FrameFmt::print_raw_with_column(usize ip, const SymbolName* name,
                                                          std::optional<Bytes> file,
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

namespace {

// One frame's symbols as the short layout sees them, innermost first.
struct FrameRoles {
  u32 count = 0;
  u64 machinery = 0; // bit i: symbol i is machinery (a marker counts too); only the first 64
  i32 begin = -1;    // the first begin-marker symbol, or -1
  i32 end = -1;      // the first end-marker symbol, or -1
  bool hidden(u32 i) const noexcept { return i < 64 && ((machinery >> i) & 1) != 0; }
};

FrameRoles frame_roles(usize ip) {
  FrameRoles r;
  symbolize::resolve(ip, [&r](const symbolize::Symbol& s) {
    const u32 i = r.count++;
    if (!s.name) return;
    const detail::ShortRole role = detail::short_role(*s.name);
    if (role == detail::ShortRole::Other) return;
    if (i < 64) r.machinery |= u64(1) << i;
    if (role == detail::ShortRole::BeginMarker && r.begin < 0) r.begin = i32(i);
    if (role == detail::ShortRole::EndMarker && r.end < 0) r.end = i32(i);
  });
  return r;
}

// A place between two symbols of the walk: before symbol `sym` of frame `frame`.
struct Pos {
  usize frame;
  u32 sym;
  bool operator<=(const Pos& o) const noexcept {
    return frame < o.frame || (frame == o.frame && sym <= o.sym);
  }
};

// The short layout. It shows the symbols from the first one past the innermost end marker to
// the last one before the begin marker, less the machinery at both ends:
//   - inward, every frame whose outermost symbol is machinery (a panic entry point, with what
//     is inlined into it), then the machinery inlined innermost into the frame that panicked
//     (Vec::operator[], unwrap, the panic macro's helpers);
//   - outward, the machinery symbols just inside the begin marker (the runtime's and a
//     thread's start-up functions).
// Machinery elsewhere (a library function calling back into the program) is shown. The stack is
// walked once for the frames' addresses and each frame is resolved twice: once to place the two
// ends, once to print.
fmt::Result print_short(detail::BacktraceFmt& bt) {
  // At most MAX_NB_FRAMES + 1 frames are examined.
  usize ips[MAX_NB_FRAMES + 1];
  usize n = 0;
  trace([&](const Frame& frame) {
    if (n > MAX_NB_FRAMES) return false;
    ips[n++] = frame.ip();
    return true;
  });
  FrameRoles roles[MAX_NB_FRAMES + 1];
  std::optional<Pos> end_marker, begin_marker;
  usize resolved = 0;
  for (; resolved < n && !begin_marker; ++resolved) {
    const FrameRoles& r = roles[resolved] = frame_roles(ips[resolved]);
    if (!end_marker && r.end >= 0) end_marker = Pos{resolved, u32(r.end)};
    if (end_marker && r.begin >= 0 &&
        (resolved > end_marker->frame || r.begin > i32(end_marker->sym)))
      begin_marker = Pos{resolved, u32(r.begin)};
  }
  if (!end_marker) return {};

  Pos first{end_marker->frame, end_marker->sym + 1};
  if (first.sym >= roles[first.frame].count) first = Pos{first.frame + 1, 0};
  while (first.frame < resolved) {
    const FrameRoles& r = roles[first.frame];
    if (first.sym == 0 && r.count > 0 && r.hidden(r.count - 1)) {
      first = Pos{first.frame + 1, 0};
      continue;
    }
    while (first.sym < r.count && r.hidden(first.sym)) ++first.sym;
    break;
  }

  // Exclusive: the begin marker, or past the last frame examined.
  Pos last = begin_marker ? *begin_marker : Pos{resolved, 0};
  while (begin_marker && first <= last && !(last.frame == first.frame && last.sym == first.sym)) {
    if (last.sym > 0) {
      if (!roles[last.frame].hidden(last.sym - 1)) break;
      --last.sym;
    } else {
      const FrameRoles& prev = roles[last.frame - 1];
      if (prev.count == 0) break;
      last = Pos{last.frame - 1, prev.count};
    }
  }

  fmt::Result result{};
  for (usize f = first.frame; f < resolved && f <= last.frame && result.is_ok(); ++f) {
    const u32 lo = f == first.frame ? first.sym : 0;
    const u32 hi = f == last.frame ? last.sym : UINT32_MAX;
    const FrameRoles& r = roles[f];
    if (r.count == 0) {
      if (lo == 0 && hi > 0) {
        auto ff = bt.frame();
        result =
            ff.print_raw_with_column(ips[f], nullptr, std::nullopt, std::nullopt, std::nullopt);
      }
      continue;
    }
    u32 i = 0;
    symbolize::resolve(ips[f], [&](const symbolize::Symbol& s) {
      const u32 k = i++;
      if (k < lo || k >= hi || !result.is_ok()) return;
      // A marker met in the middle (a nested runtime) is left out, the code around it shown.
      if (s.name && detail::short_role(*s.name) >= detail::ShortRole::BeginMarker) return;
      std::optional<detail::SymbolName> name;
      if (s.name) name.emplace(*s.name);
      auto ff = bt.frame();
      result = ff.print_raw_with_column(ips[f], name ? &*name : nullptr, s.file, s.line, s.column);
    });
  }
  return result;
}

fmt::Result print_full(detail::BacktraceFmt& bt) {
  fmt::Result result{};
  trace([&](const Frame& frame) -> bool {
    bool hit = false;
    symbolize::resolve(frame.ip(), [&](const symbolize::Symbol& s) {
      hit = true;
      if (!result.is_ok()) return;
      std::optional<detail::SymbolName> name;
      if (s.name) name.emplace(*s.name);
      auto ff = bt.frame();
      result =
          ff.print_raw_with_column(frame.ip(), name ? &*name : nullptr, s.file, s.line, s.column);
    });
    if (!hit && result.is_ok()) {
      auto ff = bt.frame();
      result =
          ff.print_raw_with_column(frame.ip(), nullptr, std::nullopt, std::nullopt, std::nullopt);
    }
    return result.is_ok();
  });
  return result;
}

} // namespace

fmt::Result DisplayBacktrace::fmt_display(fmt::Formatter& f) const {
  const std::optional<Vec<std::uint8_t>> cwd = detail::current_dir();
  BT_TRY(f.write_str("stack backtrace:\n"));
  detail::BacktraceFmt bt(f, format, &cwd);
  BT_TRY(format == PrintFmt::Short ? print_short(bt) : print_full(bt));
  if (format == PrintFmt::Short)
    BT_TRY(f.write_str("note: Some details are omitted, run with `TAVO_BACKTRACE=full` for a "
                       "verbose backtrace.\n"));
  return {};
}

io::Result<void> print(io::Write& w, PrintFmt format) {
  auto guard = lock();
  return io::write_to(w, "{}"_f, DisplayBacktrace{format});
}

} // namespace tavo::backtrace
