// Line-number programs of DWARF 2 to 5: the header with its directory and file tables (v5 entry
// formats, .debug_line_str), and the state machine whose rows are kept per sequence.
#include <algorithm>

#include "symbolize/dwarf/forms.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail::dwarf {

const Row* LineTable::find(u64 addr) const noexcept {
  const Sequence* s = std::upper_bound(sequences.begin(), sequences.end(), addr,
                                       [](u64 a, const Sequence& q) { return a < q.begin; });
  // Sequences rarely overlap; a few steps back covers those that do.
  for (int steps = 0; s != sequences.begin() && steps < 16; ++steps) {
    --s;
    if (addr < s->end) {
      const Row* first = rows.begin() + s->first_row;
      const Row* last = first + s->nrows;
      const Row* it =
          std::upper_bound(first, last, addr, [](u64 a, const Row& r) { return a < r.addr; });
      return it == first ? nullptr : it - 1;
    }
  }
  return nullptr;
}

namespace {

bool absolute(Bytes p) noexcept {
  return !p.empty() && p[0] == '/';
}

void append(Vec<u8>& out, Bytes part) {
  if (part.empty()) return;
  if (absolute(part))
    out.set_len(0);
  else if (!out.is_empty() && *out.last() != '/')
    out.push('/');
  for (u8 b : part) out.push(b);
}

Vec<u8> join(Bytes comp_dir, Bytes dir, Bytes name) {
  Vec<u8> out;
  append(out, comp_dir);
  append(out, dir);
  append(out, name);
  return out;
}

struct Format {
  u64 type, form;
};

// One v5 directory or file entry: its path and directory index.
bool read_entry_v5(Reader& r, const Vec<Format>& formats, const Unit& u, const DwarfSections& s,
                   Bytes& path, u64& dir) {
  for (const Format& f : formats) {
    Value v;
    if (!read_value(r, u16(f.form), 0, u, v)) return false;
    if (f.type == 1) { // DW_LNCT_path
      if (const auto str = value_string(v, u, s)) path = *str;
    } else if (f.type == 2) { // DW_LNCT_directory_index
      dir = v.u;
    }
  }
  return true;
}

} // namespace

// Decodes the unit's line program; an error keeps the rows decoded so far.
void Context::parse_lines(Unit& u) {
  u.lines_done = true;
  if (!u.stmt_list || *u.stmt_list >= s_.line.size()) return;
  Reader r(s_.line.subspan(usize(*u.stmt_list)));
  unsigned offset_size = 4;
  u64 len = r.u32_();
  if (len == 0xffffffff) {
    len = r.u64_();
    offset_size = 8;
  }
  if (!r.ok() || len > r.remaining()) return;
  Reader p(r.bytes(len));
  const u16 version = p.u16_();
  if (version < 2 || version > 5) return;
  // Forms in the v5 tables use the line table's own sizes.
  Unit lu = u;
  lu.offset_size = u8(offset_size);
  lu.version = version;
  if (version >= 5) {
    lu.addr_size = p.u8_();
    p.u8_(); // segment selector size
  }
  const u64 header_length = p.uint(offset_size);
  const usize program_start = p.pos() + usize(std::min<u64>(header_length, p.remaining()));
  const u8 min_inst = p.u8_();
  if (version >= 4) p.u8_(); // maximum operations per instruction: VLIW only
  const bool default_is_stmt = p.u8_() != 0;
  (void)default_is_stmt;
  const std::int8_t line_base = std::int8_t(p.u8_());
  const u8 line_range = p.u8_();
  const u8 opcode_base = p.u8_();
  if (!p.ok() || line_range == 0 || opcode_base == 0) return;
  const Bytes std_lengths = p.bytes(opcode_base - 1);

  Vec<Vec<u8>>& files = u.lines.files;
  Vec<Bytes> dirs;
  if (version >= 5) {
    Vec<Format> dir_formats, file_formats;
    const u8 ndf = p.u8_();
    for (u8 i = 0; i < ndf; ++i) dir_formats.push({p.uleb(), p.uleb()});
    const u64 ndirs = p.uleb();
    for (u64 i = 0; i < ndirs && p.ok(); ++i) {
      Bytes path;
      u64 dir = 0;
      if (!read_entry_v5(p, dir_formats, lu, s_, path, dir)) return;
      dirs.push(path);
    }
    const u8 nff = p.u8_();
    for (u8 i = 0; i < nff; ++i) file_formats.push({p.uleb(), p.uleb()});
    const u64 nfiles = p.uleb();
    for (u64 i = 0; i < nfiles && p.ok(); ++i) {
      Bytes path;
      u64 dir = 0;
      if (!read_entry_v5(p, file_formats, lu, s_, path, dir)) return;
      // Directory 0 is the unit's own directory.
      files.push(join(u.comp_dir, dir < dirs.size() ? dirs[usize(dir)] : Bytes{}, path));
    }
  } else {
    dirs.push(u.comp_dir);
    for (;;) {
      const Bytes d = p.cstr();
      if (!p.ok() || d.empty()) break;
      dirs.push(d);
    }
    files.push(join(u.comp_dir, {}, u.name)); // index 0 stands for the unit's primary file
    for (;;) {
      const Bytes f = p.cstr();
      if (!p.ok() || f.empty()) break;
      const u64 dir = p.uleb();
      p.uleb();
      p.uleb();
      files.push(join(u.comp_dir, dir < dirs.size() && dir != 0 ? dirs[usize(dir)] : Bytes{}, f));
    }
  }
  if (!p.ok()) return;
  p.seek(program_start);

  Vec<Row>& rows = u.lines.rows;
  u64 addr = 0;
  u32 file = 1, line = 1, column = 0;
  u32 seq_start = u32(rows.size());
  auto emit = [&] { rows.push(Row{addr, file, line, column}); };
  auto end_sequence = [&] {
    // Rows of a sequence are in address order; the end row is kept as the sentinel.
    const u32 n = u32(rows.size()) - seq_start;
    if (n >= 2 && rows[seq_start].addr < addr) {
      std::stable_sort(rows.begin() + seq_start, rows.end(),
                       [](const Row& a, const Row& b) { return a.addr < b.addr; });
      u.lines.sequences.push(Sequence{rows[seq_start].addr, addr, seq_start, n - 1});
    }
    seq_start = u32(rows.size());
    addr = 0;
    file = 1;
    line = 1;
    column = 0;
  };
  while (p.remaining() > 0) {
    const u8 op = p.u8_();
    if (op >= opcode_base) {
      const unsigned adj = op - opcode_base;
      addr += u64(adj / line_range) * min_inst;
      line += u32(std::int64_t(line_base) + adj % line_range);
      emit();
    } else if (op == 0) {
      const u64 elen = p.uleb();
      if (!p.ok() || elen == 0 || elen > p.remaining()) break;
      const usize next = p.pos() + usize(elen);
      const u8 sub_op = p.u8_();
      if (sub_op == 1) { // DW_LNE_end_sequence
        emit();
        end_sequence();
      } else if (sub_op == 2) { // DW_LNE_set_address
        addr = p.uint(unsigned(std::min<u64>(elen - 1, 8)));
      }
      p.seek(next); // define_file (v2-4), set_discriminator and vendor opcodes are skipped
    } else {
      switch (op) {
      case 1: emit(); break;
      case 2: addr += p.uleb() * min_inst; break;
      case 3: line += u32(p.sleb()); break;
      case 4: file = u32(p.uleb()); break;
      case 5: column = u32(p.uleb()); break;
      case 6:
      case 7:
      case 10:
      case 11: break;
      case 8: addr += u64((255 - opcode_base) / line_range) * min_inst; break;
      case 9: addr += p.u16_(); break;
      default:
        for (u8 i = 0; i < std_lengths[op - 1]; ++i) p.uleb();
        break;
      }
    }
    if (!p.ok()) break;
  }
  rows.set_len(seq_start); // rows of an unfinished sequence
  std::sort(u.lines.sequences.begin(), u.lines.sequences.end(),
            [](const Sequence& a, const Sequence& b) { return a.begin < b.begin; });
}

} // namespace tavo::symbolize::detail::dwarf
