// Reading the language-specific data area (LSDA) that the compiler emits for each function with
// landing pads: the DWARF pointer encodings, LEB128, and the call-site search that tells the
// personality routine what a frame does at a given instruction address.
#pragma once

#include <cstdint>
#include <optional>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::unwind {

// DWARF exception-header pointer encodings.
inline constexpr std::uint8_t DW_EH_PE_omit = 0xFF;
inline constexpr std::uint8_t DW_EH_PE_absptr = 0x00;
inline constexpr std::uint8_t DW_EH_PE_uleb128 = 0x01;
inline constexpr std::uint8_t DW_EH_PE_udata2 = 0x02;
inline constexpr std::uint8_t DW_EH_PE_udata4 = 0x03;
inline constexpr std::uint8_t DW_EH_PE_udata8 = 0x04;
inline constexpr std::uint8_t DW_EH_PE_sleb128 = 0x09;
inline constexpr std::uint8_t DW_EH_PE_sdata2 = 0x0A;
inline constexpr std::uint8_t DW_EH_PE_sdata4 = 0x0B;
inline constexpr std::uint8_t DW_EH_PE_sdata8 = 0x0C;
inline constexpr std::uint8_t DW_EH_PE_pcrel = 0x10;
inline constexpr std::uint8_t DW_EH_PE_textrel = 0x20;
inline constexpr std::uint8_t DW_EH_PE_datarel = 0x30;
inline constexpr std::uint8_t DW_EH_PE_funcrel = 0x40;
inline constexpr std::uint8_t DW_EH_PE_aligned = 0x50;
inline constexpr std::uint8_t DW_EH_PE_indirect = 0x80;

// What a frame does for an exception passing the instruction address `ip`.
struct FrameAction {
  enum Kind : std::uint8_t { NoAction, RunCleanup, CatchAt, TerminateUnwind };
  Kind kind = NoAction;
  usize landing_pad = 0;
  friend bool operator==(const FrameAction&, const FrameAction&) = default;
};

// What the parser may ask of the unwinder, only when an encoding needs it. `load` reads the
// 8-byte value at an address (the indirect encodings); tests and the fuzz harness replace it.
struct FrameContext {
  usize ip = 0;
  usize function_start = 0;
  void* unwinder = nullptr;
  usize (*text_base)(void* unwinder) = nullptr;
  usize (*data_base)(void* unwinder) = nullptr;
  std::optional<usize> (*load)(usize address) = nullptr;
};

// A read position in an LSDA. A real LSDA carries no length, so `end` is the top of the address
// space there; a caller holding a buffer of known size bounds the reader with it, and any read
// past `end` is a parse error.
struct TAVO_API LsdaReader {
  usize pos;
  usize end;

  static LsdaReader unbounded(const void* p) noexcept {
    return {reinterpret_cast<usize>(p), ~usize{0}};
  }
  static LsdaReader bounded(const void* p, usize len) noexcept {
    const usize start = reinterpret_cast<usize>(p);
    return {start, start + len};
  }
  bool has(usize n) const noexcept { return pos <= end && end - pos >= n; }
  std::optional<std::uint8_t> read_u8() noexcept;
  // n = 1, 2, 4 or 8 bytes, unaligned, little-endian, zero-extended.
  std::optional<std::uint64_t> read_le(unsigned n) noexcept;
  std::optional<std::uint64_t> read_uleb128() noexcept;
  std::optional<std::int64_t> read_sleb128() noexcept;
};

// Reads one value in `encoding`; nullopt is a parse error.
TAVO_API std::optional<usize> read_encoded_pointer(LsdaReader& r, const FrameContext& cx,
                                                   std::uint8_t encoding) noexcept;

// The action for cx.ip in the LSDA read from `r` (a null LSDA is `NoAction`); nullopt is a
// parse error.
TAVO_API std::optional<FrameAction> find_eh_action(const void* lsda, LsdaReader r,
                                                   const FrameContext& cx) noexcept;

// The default `load`: the value in memory at the address.
TAVO_API std::optional<usize> load_from_memory(usize address) noexcept;

} // namespace tavo::unwind
