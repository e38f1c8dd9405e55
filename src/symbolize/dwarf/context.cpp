// Units, abbreviations and entries: the address index over units, the lazy decoding of a unit's
// functions and inlined calls, and the lookup that turns an address into frames.
#include <algorithm>

#include "symbolize/dwarf/forms.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail::dwarf {

// In a dense table code n sits at index n - 1, so code 3 is abbrevs[2]; code 0 is refused first
// because the subtraction would wrap. Other tables are sorted by code and searched by halves. Null
// means that the code is not declared.
const Abbrev* AbbrevTable::find(u64 code) const noexcept {
  if (dense) {
    if (code == 0 || code > abbrevs.size()) return nullptr;
    return &abbrevs[usize(code - 1)];
  }
  const Abbrev* it = std::lower_bound(abbrevs.begin(), abbrevs.end(), code,
                                      [](const Abbrev& a, u64 c) { return a.code < c; });
  return it != abbrevs.end() && it->code == code ? it : nullptr;
}

namespace {

bool parse_abbrevs(Bytes section, u64 offset, AbbrevTable& t) {
  t.offset = offset;
  if (offset >= section.size()) return false;
  Reader r(section.subspan(usize(offset)));
  for (;;) {
    const u64 code = r.uleb();
    if (!r.ok()) return false;
    if (code == 0) break;
    Abbrev a{code, u16(r.uleb()), r.u8_() != 0, u32(t.attrs.size()), 0, -1, -1, false};
    for (;;) {
      const u64 name = r.uleb(), form = r.uleb();
      std::int64_t ic = 0;
      if (form == DW_FORM_implicit_const) ic = r.sleb();
      if (!r.ok()) return false;
      if (name == 0 && form == 0) break;
      if (name == DW_AT_low_pc || name == DW_AT_ranges) a.has_code = true;
      t.attrs.push(AttrSpec{u16(name), u16(form), ic});
      ++a.nattrs;
    }
    if (a.code != t.abbrevs.size() + 1) t.dense = false;
    t.abbrevs.push(a);
  }
  if (!t.dense)
    std::sort(t.abbrevs.begin(), t.abbrevs.end(),
              [](const Abbrev& a, const Abbrev& b) { return a.code < b.code; });
  return true;
}

// The attributes of one entry that the resolver cares about.
struct Entry {
  const Abbrev* abbrev = nullptr;
  Value low_pc, high_pc, ranges, name, linkage, origin, spec, call_file, call_line, call_column;
  Value stmt_list, comp_dir, str_offsets_base, addr_base, rnglists_base;
};

// Reads the entry at r (which must be positioned on its code). False on malformed data; a null
// abbrev with true is the end of a sibling list.
bool read_entry(Reader& r, const Unit& u, const AbbrevTable& t, Entry& e) noexcept {
  const u64 code = r.uleb();
  if (!r.ok()) return false;
  e = Entry{};
  if (code == 0) return true;
  const Abbrev* a = t.find(code);
  if (!a) return false;
  e.abbrev = a;
  for (u32 i = 0; i < a->nattrs; ++i) {
    const AttrSpec& spec = t.attrs[a->first_attr + i];
    Value v;
    if (!read_value(r, spec.form, spec.implicit_const, u, v)) return false;
    switch (spec.name) {
    case DW_AT_low_pc: e.low_pc = v; break;
    case DW_AT_high_pc: e.high_pc = v; break;
    case DW_AT_ranges: e.ranges = v; break;
    case DW_AT_name: e.name = v; break;
    case DW_AT_linkage_name:
    case DW_AT_MIPS_linkage_name: e.linkage = v; break;
    case DW_AT_abstract_origin: e.origin = v; break;
    case DW_AT_specification: e.spec = v; break;
    case DW_AT_call_file: e.call_file = v; break;
    case DW_AT_call_line: e.call_line = v; break;
    case DW_AT_call_column: e.call_column = v; break;
    case DW_AT_stmt_list: e.stmt_list = v; break;
    case DW_AT_comp_dir: e.comp_dir = v; break;
    case DW_AT_str_offsets_base: e.str_offsets_base = v; break;
    case DW_AT_addr_base:
    case DW_AT_GNU_addr_base: e.addr_base = v; break;
    case DW_AT_rnglists_base: e.rnglists_base = v; break;
    default: break;
    }
  }
  return true;
}

// Packs what the size of a form can depend on into one number: version 4 with 8-byte addresses and
// 4-byte offsets gives 0x040804.
u32 shape_of(const Unit& u) noexcept {
  return u32(u.version) << 16 | u32(u.addr_size) << 8 | u.offset_size;
}

// Computes the fixed sizes of a table's entries for a unit shape.
void prepare(AbbrevTable& t, const Unit& u) {
  t.shape = shape_of(u);
  for (Abbrev& a : t.abbrevs) {
    std::int32_t size = 0;
    a.sibling = -1;
    for (u32 i = 0; i < a.nattrs; ++i) {
      const AttrSpec& spec = t.attrs[a.first_attr + i];
      if (spec.name == DW_AT_sibling && a.sibling < 0) a.sibling = std::int32_t(i);
      const int n = fixed_form_size(spec.form, u);
      if (n < 0 || size < 0)
        size = -1;
      else
        size += n;
    }
    a.fixed_size = size;
  }
}

// Passes over an entry's attributes without decoding them, noting DW_AT_sibling's target.
bool skip_entry(Reader& r, const Unit& u, const AbbrevTable& t, const Abbrev& a,
                u64* sibling) noexcept {
  if (a.fixed_size >= 0 && (a.sibling < 0 || !sibling) && t.shape == shape_of(u)) {
    r.skip(u32(a.fixed_size));
    return r.ok();
  }
  for (u32 i = 0; i < a.nattrs; ++i) {
    const AttrSpec& spec = t.attrs[a.first_attr + i];
    if (sibling && std::int32_t(i) == a.sibling) {
      Value v;
      if (!read_value(r, spec.form, spec.implicit_const, u, v)) return false;
      if (v.kind == Value::Ref) *sibling = v.u;
      continue;
    }
    if (!skip_value(r, spec.form, u)) return false;
  }
  return true;
}

u64 uvalue(const Value& v) noexcept {
  return v.u;
}
bool is_constant(const Value& v) noexcept {
  return v.kind == Value::Udata || v.kind == Value::Sdata;
}

// The code ranges of an entry, appended to out.
void entry_ranges(const Entry& e, const Unit& u, const DwarfSections& s, Vec<Range>& out) {
  if (e.ranges.kind != Value::None) {
    const usize before = out.size();
    // A list that fails midway is dropped whole, while ranges that were in out before the call
    // stay.
    if (!read_ranges(e.ranges, u, s, out)) out.set_len(before);
    return;
  }
  const auto low = value_address(e.low_pc, u, s);
  if (!low) return;
  u64 high;
  // A constant high_pc is a length, not an address: low 0x1000 with constant 0x40 covers [0x1000,
  // 0x1040).
  if (is_constant(e.high_pc)) {
    high = *low + uvalue(e.high_pc);
  } else if (const auto h = value_address(e.high_pc, u, s)) {
    high = *h;
  } else {
    return;
  }
  // Drops empty and inverted ranges, including those where adding the length wrapped around.
  if (*low < high) out.push({*low, high});
}

// Ranges sorted by begin get the greatest end up to each: a backward scan for the ranges that
// hold an address stops where no earlier range reaches it.
template <class R>
void set_reach(Vec<R>& index) noexcept {
  u64 reach = 0;
  for (R& r : index) reach = r.reach = std::max(reach, r.end);
}

} // namespace

const AbbrevTable* Context::abbrev_table(u64 offset) {
  for (const AbbrevTable& t : abbrev_tables_)
    if (t.offset == offset) return &t;
  return nullptr;
}

// Relies on units_ being in section order, which build_index gives by appending as it reads. The
// last unit starting at or before die is the only candidate, and its bounds are checked because
// skipped units leave gaps.
Unit* Context::unit_at(u64 die) noexcept {
  Unit* it = std::upper_bound(units_.begin(), units_.end(), die,
                              [](u64 d, const Unit& u) { return d < u.offset; });
  if (it == units_.begin()) return nullptr;
  --it;
  return die >= it->die_offset && die < it->end ? it : nullptr;
}

void Context::build_index() {
  indexed_ = true;
  Reader r(s_.info);
  Vec<Range> ranges;
  while (r.remaining() >= 11) {
    Unit u;
    u.offset = r.pos();
    u64 len = r.u32_();
    if (len == DWARF64_LENGTH_ESCAPE) {
      len = r.u64_();
      u.offset_size = 8;
    } else if (len >= RESERVED_LENGTHS) {
      break;
    }
    if (!r.ok() || len > r.remaining()) break;
    u.end = r.pos() + len;
    u.version = r.u16_();
    u64 abbrev_off;
    if (u.version >= 5) {
      u.unit_type = r.u8_();
      u.addr_size = r.u8_();
      abbrev_off = r.uint(u.offset_size);
      if (u.unit_type == DW_UT_type || u.unit_type == DW_UT_split_type)
        r.skip(8 + u.offset_size); // type signature, type offset
      else if (u.unit_type == DW_UT_skeleton || u.unit_type == DW_UT_split_compile)
        r.skip(8); // unit id
    } else {
      u.unit_type = DW_UT_compile;
      abbrev_off = r.uint(u.offset_size);
      u.addr_size = r.u8_();
    }
    const u64 next = u.end;
    u.die_offset = r.pos();
    r.seek(next);
    if (u.version < 2 || u.version > 5 || (u.addr_size != 4 && u.addr_size != 8) ||
        u.die_offset > u.end)
      continue;
    if (u.unit_type != DW_UT_compile && u.unit_type != DW_UT_partial &&
        u.unit_type != DW_UT_skeleton)
      continue; // no code in type units
    u32 table = 0;
    for (; table < abbrev_tables_.size(); ++table)
      if (abbrev_tables_[table].offset == abbrev_off) break;
    if (table == abbrev_tables_.size()) {
      AbbrevTable t;
      if (!parse_abbrevs(s_.abbrev, abbrev_off, t)) continue;
      prepare(t, u);
      abbrev_tables_.push(std::move(t));
    }
    u.abbrevs = table;

    Reader d(s_.info.subspan(0, usize(u.end)));
    d.seek(u.die_offset);
    Entry e;
    if (!read_entry(d, u, abbrev_tables_[table], e) || !e.abbrev) continue;
    const u16 tag = e.abbrev->tag;
    if (tag != DW_TAG_compile_unit && tag != DW_TAG_partial_unit && tag != DW_TAG_skeleton_unit)
      continue;
    // The bases first: the unit's own strings and addresses may be given through them.
    if (e.str_offsets_base.kind != Value::None) {
      u.str_offsets_base = e.str_offsets_base.u;
      u.has_str_offsets_base = true;
    }
    if (e.addr_base.kind != Value::None) {
      u.addr_base = e.addr_base.u;
      u.has_addr_base = true;
    }
    if (e.rnglists_base.kind != Value::None) {
      u.rnglists_base = e.rnglists_base.u;
      u.has_rnglists_base = true;
    }
    if (const auto low = value_address(e.low_pc, u, s_)) u.base_address = *low;
    if (e.stmt_list.kind == Value::SecOffset || e.stmt_list.kind == Value::Udata)
      u.stmt_list = e.stmt_list.u;
    if (const auto n = value_string(e.name, u, s_)) u.name = *n;
    if (const auto c = value_string(e.comp_dir, u, s_)) u.comp_dir = *c;
    ranges.set_len(0);
    entry_ranges(e, u, s_, ranges);
    const u32 index = u32(units_.size());
    units_.push(std::move(u));
    if (ranges.is_empty()) {
      // A unit that states no ranges: index it by the ranges of its functions.
      parse_funcs(*units_.last());
      for (const Unit::FuncRange& f : units_.last()->func_index)
        unit_index_.push({f.begin, f.end, 0, index});
    } else {
      for (const Range& rg : ranges) unit_index_.push({rg.begin, rg.end, 0, index});
    }
  }
  std::sort(unit_index_.begin(), unit_index_.end(),
            [](const UnitRange& a, const UnitRange& b) { return a.begin < b.begin; });
  set_reach(unit_index_);
}

void Context::parse_funcs(Unit& u) {
  u.funcs_done = true;
  const AbbrevTable& t = abbrev_tables_[u.abbrevs];
  Reader r(s_.info.subspan(0, usize(u.end)));
  r.seek(u.die_offset);
  // Per nesting level: the node that encloses it (function or inlined call), or -1.
  struct Level {
    std::int64_t node; // index in funcs (depth 0) or inlines + funcs.size() marker
    bool is_inline;
    u32 func;
    u32 depth;
  };
  Vec<Level> stack;
  stack.push({-1, false, 0, 0});
  Vec<Node> inlines;
  Entry e;
  while (!stack.is_empty() && r.remaining() > 0) {
    const u64 off = r.pos();
    const u64 code = r.uleb();
    if (!r.ok()) break;
    if (code == 0) {
      stack.set_len(stack.size() - 1);
      continue;
    }
    const Abbrev* a = t.find(code);
    if (!a) break;
    const u16 tag = a->tag;
    const Level parent = *stack.last();
    const bool code_entry = tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
    if (!code_entry || !a->has_code) {
      // Enumerations and function types cannot hold code: their children are passed over in
      // one step when the producer recorded where their siblings start. Every other entry is
      // walked into: g++ puts the code of a local class's functions (a lambda's call operator
      // and static invoker among them) inside the class entry inside the enclosing function,
      // and a function's entry may stand in a lexical block, a namespace or another class.
      const bool codeless = tag == DW_TAG_enumeration_type || tag == DW_TAG_subroutine_type;
      u64 sibling = 0;
      if (!skip_entry(r, u, t, *a, codeless ? &sibling : nullptr)) break;
      if (a->children) {
        if (codeless && sibling > r.pos() && sibling <= u.end)
          r.seek(sibling);
        else if (tag == DW_TAG_subprogram)
          stack.push({-1, false, 0, 0}); // declared or abstract
        else
          stack.push(parent);
      }
      continue;
    }
    r.seek(off);
    if (!read_entry(r, u, t, e) || !e.abbrev) break;
    Level child = parent;
    if (tag == DW_TAG_subprogram || parent.node >= 0) {
      const u32 first = u32(u.ranges.size());
      entry_ranges(e, u, s_, u.ranges);
      const u32 n = u32(u.ranges.size()) - first;
      if (n > 0) {
        Node node{off, 0, 0, first, n, 0, 0, 0};
        if (tag == DW_TAG_subprogram) {
          node.func = u32(u.funcs.size());
          u.funcs.push(node);
          child = {std::int64_t(node.func), false, node.func, 0};
        } else {
          node.func = parent.func;
          node.depth = parent.depth + 1;
          node.call_file = e.call_file.kind == Value::None ? 0 : e.call_file.u;
          node.call_line = u32(e.call_line.u);
          node.call_column = u32(e.call_column.u);
          inlines.push(node);
          child = {std::int64_t(inlines.size() - 1), true, node.func, node.depth};
        }
      } else if (tag == DW_TAG_subprogram) {
        child = {-1, false, 0, 0}; // an abstract or declared function: nothing inside runs here
      }
    }
    if (a->children) stack.push(child);
  }
  std::stable_sort(inlines.begin(), inlines.end(),
                   [](const Node& a, const Node& b) { return a.func < b.func; });
  u.inlines = std::move(inlines);
  u.inline_start.reserve(u.funcs.size() + 1);
  usize k = 0;
  for (u32 f = 0; f <= u.funcs.size(); ++f) {
    while (k < u.inlines.size() && u.inlines[k].func < f) ++k;
    u.inline_start.push(u32(k));
  }
  for (const Node& f : u.funcs)
    for (u32 i = 0; i < f.nranges; ++i) {
      const Range& rg = u.ranges[f.first_range + i];
      u.func_index.push({rg.begin, rg.end, 0, f.func});
    }
  // Among ranges that begin together the later entry comes last, so that it is met first: a
  // function's entry stands before those nested in its range.
  std::sort(u.func_index.begin(), u.func_index.end(),
            [](const Unit::FuncRange& a, const Unit::FuncRange& b) {
              return a.begin < b.begin || (a.begin == b.begin && a.func < b.func);
            });
  set_reach(u.func_index);
}

// die is a section offset and may lie in another unit. *linkage is only ever set to true, so the
// caller must start it as false.
std::optional<Bytes> Context::name_of(Unit& unit, u64 die, bool* linkage) {
  // Linkage names first, following DW_AT_abstract_origin and DW_AT_specification links, then plain
  // names.
  std::optional<Bytes> plain;
  Unit* u = &unit;
  // The limit ends the walk when references form a cycle.
  for (int hops = 0; hops < 16; ++hops) {
    if (die < u->die_offset || die >= u->end) {
      u = unit_at(die);
      // The target lies in no indexed unit; a plain name found earlier is still returned.
      if (!u) break;
    }
    Reader r(s_.info.subspan(0, usize(u->end)));
    r.seek(die);
    Entry e;
    if (!read_entry(r, *u, abbrev_tables_[u->abbrevs], e) || !e.abbrev) break;
    if (const auto l = value_string(e.linkage, *u, s_)) {
      if (linkage) *linkage = true;
      return l;
    }
    // The first plain name met is kept, the one nearest to the starting entry, while the walk goes
    // on for a linkage name.
    if (!plain)
      if (const auto n = value_string(e.name, *u, s_)) plain = n;
    const Value& next = e.origin.kind == Value::Ref ? e.origin : e.spec;
    if (next.kind != Value::Ref) break;
    die = next.u;
  }
  return plain;
}

bool Context::find_frames(u64 addr, Vec<FrameInfo>& out) {
  if (!indexed_) build_index();
  // Units whose ranges contain addr; ranges are few per unit, so scan back from the last start
  // at or below addr while earlier ranges may still reach it.
  const UnitRange* end = std::upper_bound(unit_index_.begin(), unit_index_.end(), addr,
                                          [](u64 a, const UnitRange& r) { return a < r.begin; });
  Unit* covering = nullptr;
  for (const UnitRange* it = end; it != unit_index_.begin();) {
    --it;
    if (addr >= it->reach) break;
    if (addr >= it->end) continue;
    Unit& u = units_[it->unit];
    if (!covering) covering = &u;
    if (!u.funcs_done) parse_funcs(u);
    const Unit::FuncRange* fend =
        std::upper_bound(u.func_index.begin(), u.func_index.end(), addr,
                         [](u64 a, const Unit::FuncRange& r) { return a < r.begin; });
    const Node* func = nullptr;
    u64 range_begin = 0;
    // The range with the greatest begin that holds addr: code nested in another function's
    // range is the inner function's.
    for (const Unit::FuncRange* f = fend; f != u.func_index.begin();) {
      --f;
      if (addr >= f->reach) break;
      if (addr < f->end) {
        func = &u.funcs[f->func];
        range_begin = f->begin;
        break;
      }
    }
    if (!func) continue;
    // The chain of inlined calls at addr, outermost first.
    Vec<const Node*> chain;
    chain.push(func);
    for (u32 i = u.inline_start[func->func]; i < u.inline_start[func->func + 1]; ++i) {
      const Node& n = u.inlines[i];
      if (n.depth != chain.size()) continue;
      for (u32 k = 0; k < n.nranges; ++k) {
        const Range& rg = u.ranges[n.first_range + k];
        if (addr >= rg.begin && addr < rg.end) {
          chain.push(&n);
          break;
        }
      }
    }
    if (!u.lines_done) parse_lines(u);
    auto file_name = [&](u64 index) -> std::optional<Bytes> {
      if (index >= u.lines.files.size()) return std::nullopt;
      return Bytes(u.lines.files[usize(index)].as_slice());
    };
    // Innermost first: its location is the line table's; each outer frame's location is the
    // call site recorded on the frame inside it.
    for (usize level = chain.size(); level-- > 0;) {
      FrameInfo fi;
      fi.name = name_of(u, chain[level]->die, level == 0 ? &fi.linkage_name : nullptr);
      if (level == 0) fi.range_begin = range_begin;
      if (level + 1 == chain.size()) {
        if (const Row* row = u.lines.find(addr)) {
          fi.file = file_name(row->file);
          fi.line = row->line;
          if (row->column) fi.column = row->column;
        }
      } else {
        const Node* inner = chain[level + 1];
        fi.file = file_name(inner->call_file);
        if (inner->call_line) fi.line = inner->call_line;
        if (inner->call_column) fi.column = inner->call_column;
      }
      out.push(fi);
    }
    return true;
  }
  if (!covering) return false;
  // Code of the unit with no function entry: the line table alone.
  if (!covering->lines_done) parse_lines(*covering);
  const Row* row = covering->lines.find(addr);
  if (!row) return false;
  FrameInfo fi;
  if (row->file < covering->lines.files.size())
    fi.file = Bytes(covering->lines.files[row->file].as_slice());
  fi.line = row->line;
  if (row->column) fi.column = row->column;
  out.push(fi);
  return true;
}

} // namespace tavo::symbolize::detail::dwarf
