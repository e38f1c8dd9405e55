// layer: std
/// \file
/// \brief Symbol resolution: what an instruction address of this process names (`resolve`,
/// `Symbol`, `SymbolName`).
///
/// `resolve` finds the loaded image that holds the address and reports zero or more symbols: from
/// the image's debug information (its own DWARF, a separate debug file found by build id or
/// `.gnu_debuglink`, or a dSYM beside it with the same UUID) one per inlined call level,
/// innermost first, each with a function name, file, line and column where known; without debug
/// information for the address, the nearest symbol-table entry at or below it (a name only).
/// Every failure (an unknown address, an image loaded after the first resolution, an unreadable,
/// mismatched, malformed or cut-short file) means fewer symbols, never an error.
///
/// Example (examples/doc/backtrace.cpp):
/// \include backtrace.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include <tavo/backtrace.hpp>
#include <tavo/config.hpp>
#include <tavo/fmt.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::backtrace {

/// A symbol's raw name with its demangled forms. Display "{}" gives the demangled name (the
/// language's names with their hash segment, C++ names as the C++ runtime renders them), "{:#}" the
/// same without the hash segment; a name that does not demangle is shown as lossy text (valid UTF-8
/// runs as they are, each invalid sequence as U+FFFD). Debug "{:?}" quotes and escapes the
/// demangled form, or the raw name with each invalid byte as "\xNN". The bytes are borrowed: the
/// name is valid as long as they are.
class TAVO_API SymbolName {
 public:
  /// The name `bytes`, demangled now when it is a mangled name.
  explicit SymbolName(std::span<const std::uint8_t> bytes);
  /// The raw name.
  std::span<const std::uint8_t> as_bytes() const noexcept { return bytes_; }
  /// The demangled form, else the raw name when it is valid UTF-8; none otherwise.
  std::optional<Str> as_str() const noexcept;
  /// The demangled name ("{:#}": without the hash segment), else the raw name lossily.
  fmt::Result fmt_display(fmt::Formatter& f) const;
  /// The demangled form quoted, or the raw name with invalid bytes as "\xNN".
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  std::span<const std::uint8_t> bytes_;
  bool demangled_ = false;
  Vec<char> text_;          // the demangled form
  usize alternate_len_ = 0; // its length without the hash segment
};

namespace detail {
struct SymbolParts;
}

/// One symbol at an address, valid only during the callback that receives it.
class TAVO_API Symbol {
 public:
  Symbol(const Symbol&) = delete;
  Symbol& operator=(const Symbol&) = delete;

  /// The function's name (from debug information) or the symbol-table entry's name.
  std::optional<SymbolName> name() const;
  /// The address looked up, inside the image (as the image's files state it); debug-information
  /// symbols only.
  std::optional<usize> addr() const noexcept;
  /// The source file as recorded (bytes, not necessarily UTF-8); debug-information symbols with a
  /// location only.
  std::optional<std::span<const std::uint8_t>> filename_raw() const noexcept { return file_; }
  /// The line, where known.
  std::optional<std::uint32_t> lineno() const noexcept { return line_; }
  /// The column, where known.
  std::optional<std::uint32_t> colno() const noexcept { return column_; }
  /// The Debug form. Shows `Symbol { name: .., addr: .., lineno: .. }`, each field only when known.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend struct detail::SymbolParts;
  Symbol() noexcept = default;
  bool from_debug_info_ = false;
  usize addr_ = 0;
  std::optional<std::span<const std::uint8_t>> name_;
  std::optional<std::span<const std::uint8_t>> file_;
  std::optional<std::uint32_t> line_;
  std::optional<std::uint32_t> column_;
};

/// What `resolve` calls once per symbol found.
using ResolveCallback = void (*)(const Symbol& symbol, void* context);
/// Calls back once per symbol found for `addr`, taken as a return address: 1 is subtracted (unless
/// it is 0) so that it falls inside the call instruction. The images are read once, at the first
/// resolution (or trace print) of the process; at most four stay open. The lookup holds the
/// backtrace printing lock, the callbacks run after it is released, so a callback may walk,
/// print, resolve or panic.
TAVO_API void resolve(usize addr, ResolveCallback callback, void* context);
/// `resolve` of a frame of a walk: its instruction address.
inline void resolve(const Frame& frame, ResolveCallback callback, void* context) {
  resolve(frame.ip(), callback, context);
}

/// `resolve` with any callable `f(const Symbol&)`.
template <class F>
void resolve(usize addr, F&& f) {
  resolve(
      addr, [](const Symbol& s, void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(s); },
      const_cast<void*>(static_cast<const void*>(&f)));
}
/// `resolve` of a frame with any callable `f(const Symbol&)`.
template <class F>
void resolve(const Frame& frame, F&& f) {
  resolve(frame.ip(), static_cast<F&&>(f));
}

} // namespace tavo::backtrace
