// The LSDA reader: pointer encodings, LEB128 and the call-site table search.
#include "unwind/lsda.hpp"

#include <cstring>

namespace tavo::inline TAVO_ABI::unwind {

// Decodes exception tables value by value to find what a frame does at a given instruction
// address. find_eh_action reads the header, then walks the call-site records, decoding their
// offsets with read_encoded_pointer, which relies on the fixed-width and LEB128 readers.
// Successful reads advance the reader's position, so fields must be read in table order, even
// those whose value is unused. A read past the end yields nullopt, which callers pass up as a
// parse error.
std::optional<std::uint8_t> LsdaReader::read_u8() noexcept {
  if (!has(1)) return std::nullopt;
  const std::uint8_t b = *reinterpret_cast<const std::uint8_t*>(pos);
  pos += 1;
  return b;
}

std::optional<std::uint64_t> LsdaReader::read_le(unsigned n) noexcept {
  if (!has(n)) return std::nullopt;
  std::uint8_t bytes[8] = {};
  std::memcpy(bytes, reinterpret_cast<const void*>(pos), n);
  pos += n;
  std::uint64_t v = 0;
  // Starts from the last byte, so the result doesn't depend on host byte order: bytes 34 12 give
  // 0x12, then 0x1234.
  for (unsigned i = n; i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

std::optional<std::uint64_t> LsdaReader::read_uleb128() noexcept {
  std::uint64_t result = 0;
  unsigned shift = 0;
  for (;;) {
    const auto b = read_u8();
    if (!b) return std::nullopt;
    // A group past bit 63 cannot be stored: shifting by 64 or more is undefined.
    if (shift > 63) return std::nullopt;
    // Low groups come first: bytes 80 02 give 0, then 2 << 7 = 256.
    result |= static_cast<std::uint64_t>(*b & 0x7F) << shift;
    shift += 7;
    if ((*b & 0x80) == 0) return result;
  }
}

std::optional<std::int64_t> LsdaReader::read_sleb128() noexcept {
  std::uint64_t result = 0;
  unsigned shift = 0;
  std::uint8_t b = 0;
  for (;;) {
    const auto next = read_u8();
    if (!next) return std::nullopt;
    if (shift > 63) return std::nullopt;
    b = *next;
    result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) == 0) break;
  }
  // Bit 0x40 of the last byte is the sign: the single byte 7F gives 0x7F, and filling from bit 7
  // up makes it -1. After ten groups shift is 70, so there is nothing left to fill.
  if (shift < 64 && (b & 0x40) != 0) result |= ~std::uint64_t{0} << shift;
  return static_cast<std::int64_t>(result);
}

std::optional<usize> load_from_memory(usize address) noexcept {
  usize v;
  std::memcpy(&v, reinterpret_cast<const void*>(address), sizeof v);
  return v;
}

std::optional<usize> read_encoded_pointer(LsdaReader& r, const FrameContext& cx,
                                          std::uint8_t encoding) noexcept {
  if (encoding == DW_EH_PE_omit) return std::nullopt;
  if (encoding == DW_EH_PE_aligned) {
    // Rounds up to a multiple of 8, so 0x1001 becomes 0x1008; near the top of the address space
    // the sum wraps, which the next test catches.
    const usize aligned = (r.pos + 7) & ~usize{7};
    if (aligned < r.pos) return std::nullopt;
    r.pos = aligned;
    return r.read_le(8);
  }
  // Saved before the read moves pos, because pc-relative values count from their own first byte.
  const usize value_start = r.pos;
  std::optional<std::uint64_t> v;
  switch (encoding & 0x0F) {
  case DW_EH_PE_absptr:
  case DW_EH_PE_udata8:
  case DW_EH_PE_sdata8: v = r.read_le(8); break;
  case DW_EH_PE_uleb128: v = r.read_uleb128(); break;
  case DW_EH_PE_udata2: v = r.read_le(2); break;
  case DW_EH_PE_udata4: v = r.read_le(4); break;
  case DW_EH_PE_sleb128:
    if (auto s = r.read_sleb128()) v = static_cast<std::uint64_t>(*s);
    break;
  case DW_EH_PE_sdata2:
    if (auto u = r.read_le(2))
      v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(*u)));
    break;
  case DW_EH_PE_sdata4:
    if (auto u = r.read_le(4))
      v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(*u)));
    break;
  default: return std::nullopt;
  }
  if (!v) return std::nullopt;
  usize base = 0;
  switch (encoding & 0x70) {
  case DW_EH_PE_absptr: break;
  case DW_EH_PE_pcrel: base = value_start; break;
  case DW_EH_PE_textrel:
    if (cx.text_base == nullptr) return std::nullopt;
    base = cx.text_base(cx.unwinder);
    break;
  case DW_EH_PE_datarel:
    if (cx.data_base == nullptr) return std::nullopt;
    base = cx.data_base(cx.unwinder);
    break;
  case DW_EH_PE_funcrel:
    if (cx.function_start == 0) return std::nullopt;
    base = cx.function_start;
    break;
  default: return std::nullopt;
  }
  // A sign-extended -16 at base 0x1000 thus gives 0xFF0.
  usize result = base + static_cast<usize>(*v); // wraps, as address arithmetic does
  if (encoding & DW_EH_PE_indirect) {
    const auto loaded = (cx.load ? cx.load : load_from_memory)(result);
    if (!loaded) return std::nullopt;
    result = *loaded;
  }
  return result;
}

std::optional<FrameAction> find_eh_action(const void* lsda, LsdaReader r,
                                          const FrameContext& cx) noexcept {
  if (lsda == nullptr) return FrameAction{};
  const auto lpad_enc = r.read_u8();
  if (!lpad_enc) return std::nullopt;
  usize lpad_base = cx.function_start;
  if (*lpad_enc != DW_EH_PE_omit) {
    const auto base = read_encoded_pointer(r, cx, *lpad_enc);
    if (!base) return std::nullopt;
    lpad_base = *base;
  }
  const auto ttype_enc = r.read_u8();
  if (!ttype_enc) return std::nullopt;
  // The type table offset is read only to step over it.
  if (*ttype_enc != DW_EH_PE_omit && !r.read_uleb128()) return std::nullopt;
  const auto cs_enc = r.read_u8();
  const auto cs_len = cs_enc ? r.read_uleb128() : std::nullopt;
  if (!cs_len) return std::nullopt;
  // Compares with the bytes left rather than adding to pos, which could overflow on a huge length.
  if (*cs_len > r.end - r.pos) return std::nullopt;
  // Records are read within the stated length: a record that runs past it is malformed, and
  // must not take its fields from the action table that follows.
  LsdaReader table{r.pos, r.pos + static_cast<usize>(*cs_len)};
  while (table.pos < table.end) {
    const auto start = read_encoded_pointer(table, cx, *cs_enc);
    if (!start) return std::nullopt;
    const auto len = read_encoded_pointer(table, cx, *cs_enc);
    if (!len) return std::nullopt;
    const auto pad = read_encoded_pointer(table, cx, *cs_enc);
    if (!pad) return std::nullopt;
    const auto action = table.read_uleb128();
    if (!action) return std::nullopt;
    // The table is sorted by start address.
    if (cx.ip < cx.function_start + *start) return FrameAction{};
    if (cx.ip < cx.function_start + *start + *len) {
      // Tested before lpad_base is added, since the sum would hide the zero that means no landing
      // pad.
      if (*pad == 0) return FrameAction{};
      const usize lpad = lpad_base + *pad;
      // Any nonzero action counts as a catch; the action and type tables are not consulted.
      return FrameAction{*action == 0 ? FrameAction::RunCleanup : FrameAction::CatchAt, lpad};
    }
  }
  // No record covers ip, or the table is empty: the frame does nothing.
  return FrameAction{};
}

} // namespace tavo::unwind
