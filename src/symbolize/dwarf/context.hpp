// The DWARF reader and address-to-line resolver (versions 2 to 5). Units are indexed by their
// address ranges on first use; a unit's functions, inlined calls and line table are decoded only
// when a looked-up address falls inside it, and then kept.
#pragma once

#include <optional>

#include <tavo/vec.hpp>

#include "symbolize/bytes.hpp"
#include "symbolize/object.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail::dwarf {

struct Range {
  u64 begin, end;
};

// One frame at an address: raw function name bytes (linkage name when known) and location.
struct FrameInfo {
  std::optional<Bytes> name;
  std::optional<Bytes> file;
  std::optional<u32> line;
  std::optional<u32> column;
  // For the outermost frame: whether `name` is a linkage name, and the start of the function's
  // code range that holds the address (a symbol there names the same function).
  bool linkage_name = false;
  u64 range_begin = 0;
};

struct AttrSpec {
  u16 name;
  u16 form;
  std::int64_t implicit_const;
};

struct Abbrev {
  u64 code;
  u16 tag;
  bool children;
  u32 first_attr;
  u32 nattrs;
  // Bytes of all attributes when every form has a fixed size for the table's unit shape, else -1;
  // and the position of DW_AT_sibling among them (-1: none).
  std::int32_t fixed_size;
  std::int32_t sibling;
  bool has_code; // states an address (DW_AT_low_pc or DW_AT_ranges)
};

struct AbbrevTable {
  u64 offset = 0;
  u32 shape = 0;       // version, address and offset sizes the fixed sizes were computed for
  Vec<Abbrev> abbrevs; // indexed by code when dense, else sorted by code
  Vec<AttrSpec> attrs;
  bool dense = true;
  const Abbrev* find(u64 code) const noexcept;
};

struct Row {
  u64 addr;
  u32 file;
  u32 line;
  u32 column;
};

struct Sequence {
  u64 begin, end;
  u32 first_row, nrows;
};

struct LineTable {
  Vec<Row> rows;
  Vec<Sequence> sequences; // sorted by begin
  Vec<Vec<u8>> files;      // full paths, by file index
  // The row for addr (the last one at or below it within its sequence), or none.
  const Row* find(u64 addr) const noexcept;
};

// A subprogram with code, or an inlined call inside one.
struct Node {
  u64 die;   // section offset of the entry
  u32 func;  // index of the enclosing function node (itself for a function)
  u32 depth; // 0 for a function, 1 + the enclosing inline level for an inlined call
  u32 first_range, nranges;
  u64 call_file;
  u32 call_line, call_column;
};

struct Unit {
  u64 offset = 0, end = 0; // the unit in .debug_info, header included
  u64 die_offset = 0;      // its first entry
  u16 version = 0;
  u8 unit_type = 0;
  u8 addr_size = 8;
  u8 offset_size = 4;
  u32 abbrevs = 0; // index into Context::abbrev_tables_
  u64 base_address = 0;
  u64 str_offsets_base = 0, addr_base = 0, rnglists_base = 0;
  bool has_str_offsets_base = false, has_addr_base = false, has_rnglists_base = false;
  std::optional<u64> stmt_list;
  Bytes name, comp_dir;

  bool funcs_done = false;
  Vec<Node> funcs;       // functions (depth 0), in entry order
  Vec<Node> inlines;     // inlined calls, grouped by function
  Vec<u32> inline_start; // per function: first index in inlines (plus one final end entry)
  Vec<Range> ranges;
  struct FuncRange {
    u64 begin, end;
    u64 reach; // the greatest end of this range and every range before it in the index
    u32 func;
  };
  Vec<FuncRange> func_index; // sorted by begin

  bool lines_done = false;
  LineTable lines;
};

class TAVO_API Context {
 public:
  Context() = default;
  explicit Context(const DwarfSections& s) : s_(s) {}
  Context(Context&&) = default;
  Context& operator=(Context&&) = default;

  // Frames at addr, innermost first, appended to out. False when no unit covers addr.
  bool find_frames(u64 addr, Vec<FrameInfo>& out);

  // Internals shared by the decoding files.
  const DwarfSections& sections() const noexcept { return s_; }
  Vec<Unit>& units() noexcept { return units_; }
  const AbbrevTable* abbrev_table(u64 offset);
  Unit* unit_at(u64 die_offset) noexcept;

 private:
  void build_index();
  void parse_funcs(Unit& u);
  void parse_lines(Unit& u);
  std::optional<Bytes> name_of(Unit& u, u64 die, bool* linkage = nullptr);

  DwarfSections s_;
  bool indexed_ = false;
  Vec<Unit> units_;
  Vec<AbbrevTable> abbrev_tables_;
  struct UnitRange {
    u64 begin, end;
    u64 reach; // as in Unit::FuncRange
    u32 unit;
  };
  Vec<UnitRange> unit_index_; // sorted by begin
};

} // namespace tavo::symbolize::detail::dwarf
