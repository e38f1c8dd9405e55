// DWARF constants (tags, attributes, forms) and the reading of one attribute value.
#pragma once

#include "symbolize/dwarf/context.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail::dwarf {

enum : u16 {
  DW_TAG_enumeration_type = 0x04,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_subroutine_type = 0x15,
  DW_TAG_partial_unit = 0x3c,
  DW_TAG_skeleton_unit = 0x4a,
  DW_TAG_subprogram = 0x2e,
  DW_TAG_inlined_subroutine = 0x1d,
};

// Unit types of a version 5 unit header; older units are all compile units.
enum : u8 {
  DW_UT_compile = 0x01,
  DW_UT_type = 0x02,
  DW_UT_partial = 0x03,
  DW_UT_skeleton = 0x04,
  DW_UT_split_compile = 0x05,
  DW_UT_split_type = 0x06,
};

// The first word of a unit's length: this one says a 64-bit length follows, and from the
// reserved range up none is defined.
inline constexpr u32 DWARF64_LENGTH_ESCAPE = 0xffffffff;
inline constexpr u32 RESERVED_LENGTHS = 0xfffffff0;

enum : u16 {
  DW_AT_sibling = 0x01,
  DW_AT_name = 0x03,
  DW_AT_stmt_list = 0x10,
  DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12,
  DW_AT_comp_dir = 0x1b,
  DW_AT_abstract_origin = 0x31,
  DW_AT_specification = 0x47,
  DW_AT_ranges = 0x55,
  DW_AT_call_column = 0x57,
  DW_AT_call_file = 0x58,
  DW_AT_call_line = 0x59,
  DW_AT_linkage_name = 0x6e,
  DW_AT_str_offsets_base = 0x72,
  DW_AT_addr_base = 0x73,
  DW_AT_rnglists_base = 0x74,
  DW_AT_MIPS_linkage_name = 0x2007,
  DW_AT_GNU_ranges_base = 0x2132,
  DW_AT_GNU_addr_base = 0x2133,
};

enum : u16 {
  DW_FORM_addr = 0x01,
  DW_FORM_block2 = 0x03,
  DW_FORM_block4 = 0x04,
  DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06,
  DW_FORM_data8 = 0x07,
  DW_FORM_string = 0x08,
  DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c,
  DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e,
  DW_FORM_udata = 0x0f,
  DW_FORM_ref_addr = 0x10,
  DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12,
  DW_FORM_ref4 = 0x13,
  DW_FORM_ref8 = 0x14,
  DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
  DW_FORM_sec_offset = 0x17,
  DW_FORM_exprloc = 0x18,
  DW_FORM_flag_present = 0x19,
  DW_FORM_strx = 0x1a,
  DW_FORM_addrx = 0x1b,
  DW_FORM_ref_sup4 = 0x1c,
  DW_FORM_strp_sup = 0x1d,
  DW_FORM_data16 = 0x1e,
  DW_FORM_line_strp = 0x1f,
  DW_FORM_ref_sig8 = 0x20,
  DW_FORM_implicit_const = 0x21,
  DW_FORM_loclistx = 0x22,
  DW_FORM_rnglistx = 0x23,
  DW_FORM_ref_sup8 = 0x24,
  DW_FORM_strx1 = 0x25,
  DW_FORM_strx2 = 0x26,
  DW_FORM_strx3 = 0x27,
  DW_FORM_strx4 = 0x28,
  DW_FORM_addrx1 = 0x29,
  DW_FORM_addrx2 = 0x2a,
  DW_FORM_addrx3 = 0x2b,
  DW_FORM_addrx4 = 0x2c,
  DW_FORM_GNU_addr_index = 0x1f01,
  DW_FORM_GNU_str_index = 0x1f02,
  DW_FORM_GNU_ref_alt = 0x1f20,
  DW_FORM_GNU_strp_alt = 0x1f21,
};

// A decoded attribute value. `u` holds the integer, offset, index or (for references) the
// section offset of the target; `block` holds inline strings and blocks.
struct Value {
  enum Kind : u8 {
    None,
    Udata,
    Sdata,
    Addr,
    AddrIndex,
    Str,
    StrOffset,
    LineStrOffset,
    StrIndex,
    Ref,
    SecOffset,
    RngListIndex,
    Block,
    Flag,
    Other
  };
  Kind kind = None;
  u64 u = 0;
  Bytes block;
};

// Reads one value of `form` for unit u; false when the data is cut short or the form unknown.
bool read_value(Reader& r, u16 form, std::int64_t implicit_const, const Unit& u, Value& v) noexcept;

// The size of a form whose encoding has a fixed length for unit u, or -1.
int fixed_form_size(u16 form, const Unit& u) noexcept;
// Skips one value of `form`; false when the data is cut short or the form unknown.
bool skip_value(Reader& r, u16 form, const Unit& u) noexcept;

// The string a value names (inline, .debug_str, .debug_line_str or through the string-offsets
// table), or none.
std::optional<Bytes> value_string(const Value& v, const Unit& u, const DwarfSections& s) noexcept;
// The address a value names (directly or through the address table), or none.
std::optional<u64> value_address(const Value& v, const Unit& u, const DwarfSections& s) noexcept;
// Appends the ranges of a DW_AT_ranges value; false when the list is malformed.
bool read_ranges(const Value& v, const Unit& u, const DwarfSections& s, Vec<Range>& out);

} // namespace tavo::symbolize::detail::dwarf
