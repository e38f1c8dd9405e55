// Attribute values: decoding every form of DWARF 2 to 5 (and the GNU split-debug forms), and
// resolving strings, addresses and range lists through the unit's bases.
#include "symbolize/dwarf/forms.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail::dwarf {

// Decodes the bytes into a kind and a number or block, and leaves string, address and range-list
// indexes unresolved. Only the unit's offset, version and sizes are used, so a value can be read
// before the unit's bases are known; value_string, value_address and read_ranges apply those
// later.
bool read_value(Reader& r, u16 form, std::int64_t implicit_const, const Unit& u,
                Value& v) noexcept {
  const u64 unit_base = u.offset;
  // The real form is stored in the data ahead of the value and may itself be indirect. Five levels
  // are followed; a sixth is refused, which bounds the loop on malformed input.
  for (int indirections = 0; form == DW_FORM_indirect; ++indirections) {
    if (indirections > 4) return false;
    form = u16(r.uleb());
  }
  switch (form) {
  case DW_FORM_addr: v = {Value::Addr, r.uint(u.addr_size), {}}; break;
  case DW_FORM_block1: v = {Value::Block, 0, r.bytes(r.u8_())}; break;
  case DW_FORM_block2: v = {Value::Block, 0, r.bytes(r.u16_())}; break;
  case DW_FORM_block4: v = {Value::Block, 0, r.bytes(r.u32_())}; break;
  case DW_FORM_block:
  case DW_FORM_exprloc: v = {Value::Block, 0, r.bytes(r.uleb())}; break;
  case DW_FORM_data1: v = {Value::Udata, r.u8_(), {}}; break;
  case DW_FORM_data2: v = {Value::Udata, r.u16_(), {}}; break;
  case DW_FORM_data4: v = {Value::Udata, r.u32_(), {}}; break;
  case DW_FORM_data8: v = {Value::Udata, r.u64_(), {}}; break;
  case DW_FORM_data16: v = {Value::Block, 0, r.bytes(16)}; break;
  case DW_FORM_sdata: v = {Value::Sdata, u64(r.sleb()), {}}; break;
  case DW_FORM_udata: v = {Value::Udata, r.uleb(), {}}; break;
  // The value comes from the abbreviation, so nothing is consumed from r.
  case DW_FORM_implicit_const: v = {Value::Sdata, u64(implicit_const), {}}; break;
  case DW_FORM_flag: v = {Value::Flag, r.u8_(), {}}; break;
  case DW_FORM_flag_present: v = {Value::Flag, 1, {}}; break;
  case DW_FORM_string: v = {Value::Str, 0, r.cstr()}; break;
  case DW_FORM_strp: v = {Value::StrOffset, r.uint(u.offset_size), {}}; break;
  case DW_FORM_line_strp: v = {Value::LineStrOffset, r.uint(u.offset_size), {}}; break;
  // The string lives in a supplementary file. Its offset is still consumed so that the next
  // attribute starts at the right byte, and kind Other makes value_string return none.
  case DW_FORM_strp_sup:
  case DW_FORM_GNU_strp_alt:
    r.uint(u.offset_size);
    v = {Value::Other, 0, {}};
    break;
  case DW_FORM_strx:
  case DW_FORM_GNU_str_index: v = {Value::StrIndex, r.uleb(), {}}; break;
  case DW_FORM_strx1: v = {Value::StrIndex, r.uint(1), {}}; break;
  case DW_FORM_strx2: v = {Value::StrIndex, r.uint(2), {}}; break;
  case DW_FORM_strx3: v = {Value::StrIndex, r.uint(3), {}}; break;
  case DW_FORM_strx4: v = {Value::StrIndex, r.uint(4), {}}; break;
  case DW_FORM_addrx:
  case DW_FORM_GNU_addr_index: v = {Value::AddrIndex, r.uleb(), {}}; break;
  case DW_FORM_addrx1: v = {Value::AddrIndex, r.uint(1), {}}; break;
  case DW_FORM_addrx2: v = {Value::AddrIndex, r.uint(2), {}}; break;
  case DW_FORM_addrx3: v = {Value::AddrIndex, r.uint(3), {}}; break;
  case DW_FORM_addrx4: v = {Value::AddrIndex, r.uint(4), {}}; break;
  // These references count from the unit's header. Adding the unit's offset gives a section
  // offset: 0x2d in a unit at 0x400 becomes 0x42d.
  case DW_FORM_ref1: v = {Value::Ref, unit_base + r.uint(1), {}}; break;
  case DW_FORM_ref2: v = {Value::Ref, unit_base + r.uint(2), {}}; break;
  case DW_FORM_ref4: v = {Value::Ref, unit_base + r.uint(4), {}}; break;
  case DW_FORM_ref8: v = {Value::Ref, unit_base + r.uint(8), {}}; break;
  case DW_FORM_ref_udata: v = {Value::Ref, unit_base + r.uleb(), {}}; break;
  // Already a section offset, so no base is added. DWARF 2 gave this form the size of an address,
  // later versions the size of an offset.
  case DW_FORM_ref_addr:
    v = {Value::Ref, r.uint(u.version <= 2 ? u.addr_size : u.offset_size), {}};
    break;
  // An 8-byte type signature, not an offset, so it must not be passed on as a Ref.
  case DW_FORM_ref_sig8:
    r.u64_();
    v = {Value::Other, 0, {}};
    break;
  case DW_FORM_ref_sup4:
    r.u32_();
    v = {Value::Other, 0, {}};
    break;
  case DW_FORM_ref_sup8:
    r.u64_();
    v = {Value::Other, 0, {}};
    break;
  case DW_FORM_GNU_ref_alt:
    r.uint(u.offset_size);
    v = {Value::Other, 0, {}};
    break;
  case DW_FORM_sec_offset: v = {Value::SecOffset, r.uint(u.offset_size), {}}; break;
  case DW_FORM_loclistx: v = {Value::Other, r.uleb(), {}}; break;
  case DW_FORM_rnglistx: v = {Value::RngListIndex, r.uleb(), {}}; break;
  default: return false;
  }
  // v may already be overwritten when this is false, so callers must go by the result and not by
  // v.
  return r.ok();
}

// Sizes must match what read_value consumes, because skip_value jumps by them without decoding.
// Address and offset forms depend on the unit, so a size computed for one unit holds only for
// units of the same version, address size and offset size.
int fixed_form_size(u16 form, const Unit& u) noexcept {
  switch (form) {
  case DW_FORM_addr: return u.addr_size;
  case DW_FORM_data1:
  case DW_FORM_ref1:
  case DW_FORM_flag:
  case DW_FORM_strx1:
  case DW_FORM_addrx1: return 1;
  case DW_FORM_data2:
  case DW_FORM_ref2:
  case DW_FORM_strx2:
  case DW_FORM_addrx2: return 2;
  case DW_FORM_strx3:
  case DW_FORM_addrx3: return 3;
  case DW_FORM_data4:
  case DW_FORM_ref4:
  case DW_FORM_strx4:
  case DW_FORM_addrx4:
  case DW_FORM_ref_sup4: return 4;
  case DW_FORM_data8:
  case DW_FORM_ref8:
  case DW_FORM_ref_sig8:
  case DW_FORM_ref_sup8: return 8;
  case DW_FORM_data16: return 16;
  // Zero is a real size here: the attribute takes no bytes in the entry. Callers must test for a
  // negative result, not for zero.
  case DW_FORM_flag_present:
  case DW_FORM_implicit_const: return 0;
  case DW_FORM_strp:
  case DW_FORM_line_strp:
  case DW_FORM_sec_offset:
  case DW_FORM_strp_sup:
  case DW_FORM_GNU_ref_alt:
  case DW_FORM_GNU_strp_alt: return u.offset_size;
  case DW_FORM_ref_addr: return u.version <= 2 ? u.addr_size : u.offset_size;
  // Blocks, strings, LEB128 numbers and indirect forms end up here, as do unknown forms;
  // skip_value tells them apart.
  default: return -1;
  }
}

bool skip_value(Reader& r, u16 form, const Unit& u) noexcept {
  const int n = fixed_form_size(form, u);
  if (n >= 0) {
    r.skip(unsigned(n));
    return r.ok();
  }
  switch (form) {
  // The length prefix is read first, as the argument, and the skip then starts just behind it.
  case DW_FORM_block1: r.skip(r.u8_()); break;
  case DW_FORM_block2: r.skip(r.u16_()); break;
  case DW_FORM_block4: r.skip(r.u32_()); break;
  case DW_FORM_block:
  case DW_FORM_exprloc: r.skip(r.uleb()); break;
  case DW_FORM_string: r.cstr(); break;
  case DW_FORM_sdata:
  case DW_FORM_udata:
  case DW_FORM_ref_udata:
  case DW_FORM_strx:
  case DW_FORM_addrx:
  case DW_FORM_loclistx:
  case DW_FORM_rnglistx:
  case DW_FORM_GNU_addr_index:
  case DW_FORM_GNU_str_index: r.uleb(); break;
  // The real form is known only from the data, so the value is decoded and dropped. That also
  // makes the implicit constant of 0 harmless.
  case DW_FORM_indirect: {
    Value v;
    return read_value(r, form, 0, u, v);
  }
  default: return false;
  }
  return r.ok();
}

namespace {

// Entry `index` of an offsets table at `base` (string offsets, range-list offsets).
std::optional<u64> table_entry(Bytes section, u64 base, u64 index, unsigned size) noexcept {
  // Keeps base + index * size from wrapping. With base 8 and size 4, index 2^62 would wrap round
  // to offset 8 and return entry 0 as if it were valid.
  if (index > (~u64(0) - base) / size) return std::nullopt;
  Bytes b;
  if (!sub(section, base + index * size, size, b)) return std::nullopt;
  return Reader(b).uint(size);
}

} // namespace

std::optional<Bytes> value_string(const Value& v, const Unit& u, const DwarfSections& s) noexcept {
  u64 off;
  switch (v.kind) {
  case Value::Str: return v.block;
  case Value::StrOffset: off = v.u; break;
  case Value::LineStrOffset:
    if (v.u >= s.line_str.size()) return std::nullopt;
    return str_at(s.line_str, v.u);
  case Value::StrIndex: {
    // Without the base attribute, the table of a DWARF 5 unit starts after its 8-byte header.
    const u64 base = u.has_str_offsets_base ? u.str_offsets_base : (u.version >= 5 ? 8 : 0);
    // The entry is itself an offset into .debug_str. In a DWARF 5 unit with 4-byte offsets and no
    // base attribute, index 3 is read at 8 + 3 * 4 = 20.
    const auto o = table_entry(s.str_offsets, base, v.u, u.offset_size);
    if (!o) return std::nullopt;
    off = *o;
    break;
  }
  default: return std::nullopt;
  }
  // Direct offsets and those fetched through the table meet here, so both get the same bounds
  // check.
  if (off >= s.str.size()) return std::nullopt;
  return str_at(s.str, off);
}

std::optional<u64> value_address(const Value& v, const Unit& u, const DwarfSections& s) noexcept {
  if (v.kind == Value::Addr) return v.u;
  if (v.kind != Value::AddrIndex) return std::nullopt;
  // Without a base attribute, entry 0 is taken to follow an 8-byte table header.
  const u64 base = u.has_addr_base ? u.addr_base : 8;
  return table_entry(s.addr, base, v.u, u.addr_size);
}

namespace {

// Walks a DWARF 5 range list until its end marker. Ranges found before a malformed entry stay in
// out even though the result is false.
bool read_rnglist(const Unit& u, const DwarfSections& s, u64 off, Vec<Range>& out) {
  Bytes list;
  // The clamp keeps the subtraction from wrapping when off lies past the section; the length is
  // then 0 and the list is refused.
  if (!sub(s.rnglists, off, s.rnglists.size() - std::min<u64>(off, s.rnglists.size()), list) ||
      list.empty())
    return false;
  Reader r(list);
  u64 base = u.base_address;
  auto addrx = [&](u64 index) -> std::optional<u64> {
    Value v{Value::AddrIndex, index, {}};
    return value_address(v, u, s);
  };
  // Caps the work at 1 << 20 entries; a list without an end marker by then counts as malformed.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    const u8 kind = r.u8_();
    if (!r.ok()) return false;
    switch (kind) {
    case 0: return true; // DW_RLE_end_of_list
    case 1: {            // base_addressx
      const auto a = addrx(r.uleb());
      if (!a) return false;
      base = *a;
      break;
    }
    case 2: { // startx_endx
      // Separate declarators are initialized left to right, so the start index is read before the
      // end index. Function arguments would not promise that order.
      const auto a = addrx(r.uleb()), b = addrx(r.uleb());
      if (!a || !b) return false;
      if (*a < *b) out.push({*a, *b});
      break;
    }
    case 3: { // startx_length
      const auto a = addrx(r.uleb());
      const u64 len = r.uleb();
      if (!a) return false;
      if (len) out.push({*a, *a + len});
      break;
    }
    case 4: { // offset_pair
      const u64 a = r.uleb(), b = r.uleb();
      // With base 0x1000, the pair 0x10, 0x30 gives 0x1010 to 0x1030. Empty or reversed pairs add
      // nothing.
      if (a < b) out.push({base + a, base + b});
      break;
    }
    // Changes the base only for the offset pairs that follow; ranges already appended keep their
    // addresses.
    case 5: base = r.uint(u.addr_size); break; // base_address
    case 6: {                                  // start_end
      const u64 a = r.uint(u.addr_size), b = r.uint(u.addr_size);
      if (a < b) out.push({a, b});
      break;
    }
    case 7: { // start_length
      const u64 a = r.uint(u.addr_size), len = r.uleb();
      if (len) out.push({a, a + len});
      break;
    }
    // The length of an unknown entry kind is unknown too, so the rest of the list cannot be
    // decoded.
    default: return false;
    }
    if (!r.ok()) return false;
  }
  return false;
}

bool read_ranges_v4(const Unit& u, const DwarfSections& s, u64 off, Vec<Range>& out) {
  if (off >= s.ranges.size()) return false;
  Reader r(s.ranges.subspan(usize(off)));
  // The largest address marks a base selection entry: 0xffffffff for 4-byte addresses. Eight bytes
  // are handled apart because shifting a 64-bit value by 64 is undefined.
  const u64 all_ones = u.addr_size == 8 ? ~u64(0) : (u64(1) << (8 * u.addr_size)) - 1;
  u64 base = u.base_address;
  for (;;) {
    const u64 a = r.uint(u.addr_size), b = r.uint(u.addr_size);
    if (!r.ok()) return false;
    // Two zeros end the list. An empty pair with other values does not; it is merely skipped
    // below.
    if (a == 0 && b == 0) return true;
    if (a == all_ones) {
      base = b;
      continue;
    }
    if (a < b) out.push({base + a, base + b});
  }
}

} // namespace

bool read_ranges(const Value& v, const Unit& u, const DwarfSections& s, Vec<Range>& out) {
  if (v.kind == Value::RngListIndex) {
    const u64 base = u.has_rnglists_base ? u.rnglists_base : 12;
    const auto rel = table_entry(s.rnglists, base, v.u, u.offset_size);
    // Table entries count from the base, not from the section start. With base 12 and 4-byte
    // offsets, index 1 is read at 16, and a value of 0x20 there puts the list at 44.
    return rel && read_rnglist(u, s, base + *rel, out);
  }
  // DWARF 2 and 3 have no section-offset form and store such offsets as plain data4 or data8,
  // hence Udata.
  if (v.kind != Value::SecOffset && v.kind != Value::Udata) return false;
  // The version picks the section as well as the encoding: .debug_rnglists from 5 on,
  // .debug_ranges before.
  if (u.version >= 5) return read_rnglist(u, s, v.u, out);
  return read_ranges_v4(u, s, v.u, out);
}

} // namespace tavo::symbolize::detail::dwarf
