// The Mach-O reader: thin and universal files, load commands, LC_UUID, LC_SYMTAB and the
// sections of the __DWARF segment.
#include <algorithm>

#include "symbolize/object.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {
namespace {

// Finds the 64-bit image inside a Mach-O file and turns its load commands into an Object.
// macho_find_header comes first and returns the slice that the other functions take as their
// header; file offsets in the commands count from the start of that slice. macho_uuid and
// parse_macho both walk the commands through each_command, and parse_macho then reads symbols and
// DWARF sections from the ranges it noted on the way. The results are views into the input, apart
// from the copied UUID, so the mapping must outlive them.
constexpr u32 MH_MAGIC = 0xfeedface, MH_CIGAM = 0xcefaedfe;
constexpr u32 MH_MAGIC_64 = 0xfeedfacf, MH_CIGAM_64 = 0xcffaedfe;
constexpr u32 FAT_MAGIC = 0xcafebabe, FAT_CIGAM = 0xbebafeca;
constexpr u32 FAT_MAGIC_64 = 0xcafebabf, FAT_CIGAM_64 = 0xbfbafeca;
constexpr u32 CPU_TYPE_X86_64 = 0x01000007;
constexpr u32 LC_SEGMENT_64 = 0x19, LC_SYMTAB = 0x2, LC_UUID = 0x1b;
constexpr u8 N_STAB = 0xe0, N_TYPE = 0x0e, N_EXT = 0x01;
constexpr u32 S_ZEROFILL = 1, S_GB_ZEROFILL = 12, S_THREAD_LOCAL_ZEROFILL = 18;

u32 magic(Bytes d) noexcept {
  return Reader(d).u32_();
}

// Calls f(cmd, bytes of the whole command) for each load command; false when the list is
// malformed or f returns false.
template <class F>
bool each_command(Bytes header, F&& f) {
  Reader h(header);
  h.seek(16);
  const u32 ncmds = h.u32_();
  const u32 sizeofcmds = h.u32_();
  Bytes cmds;
  // 32 is the size of the 64-bit header, so at, as passed to f, counts from the end of the header.
  if (!h.ok() || !sub(header, 32, sizeofcmds, cmds)) return false;
  Reader r(cmds);
  for (u32 i = 0; i < ncmds; ++i) {
    const usize at = r.pos();
    const u32 cmd = r.u32_();
    const u32 size = r.u32_();
    // size includes its own 8-byte prefix; a size of 0 would leave the reader on the same command.
    if (!r.ok() || size < 8) return false;
    Bytes body;
    if (!sub(cmds, at, size, body)) return false;
    if (!f(cmd, body, at)) return false;
    r.seek(at + size);
  }
  return true;
}

} // namespace

Bytes macho_find_header(Bytes file) noexcept {
  const u32 m = magic(file);
  Bytes slice;
  if (m == MH_MAGIC_64 || m == MH_CIGAM_64 || m == MH_MAGIC || m == MH_CIGAM) {
    slice = file;
  } else if (m == FAT_MAGIC || m == FAT_CIGAM || m == FAT_MAGIC_64 || m == FAT_CIGAM_64) {
    const bool wide = m == FAT_MAGIC_64 || m == FAT_CIGAM_64;
    Reader r(file, true);
    r.skip(4);
    const u32 n = r.u32_();
    bool found = false;
    // Entries take 20 bytes, or 32 in the wide form, which has 64-bit offset and size and a
    // trailing reserved word. The first x86-64 entry wins.
    for (u32 i = 0; i < n && r.ok() && !found; ++i) {
      const u32 cpu = r.u32_();
      r.u32_();
      const u64 off = wide ? r.u64_() : r.u32_();
      const u64 size = wide ? r.u64_() : r.u32_();
      r.u32_();
      if (wide) r.u32_();
      if (!r.ok()) return {};
      if (cpu == CPU_TYPE_X86_64) {
        if (!sub(file, off, size, slice)) return {};
        found = true;
      }
    }
    if (!found) return {};
  } else {
    return {};
  }
  if (slice.size() < 32 || reinterpret_cast<uintptr_t>(slice.data()) % 4 != 0) return {};
  const u32 sm = magic(slice);
  // Thin 32-bit files get this far and are refused here, as is a slice whose own magic is not
  // 64-bit.
  if (sm != MH_MAGIC_64 && sm != MH_CIGAM_64) return {};
  return slice;
}

bool macho_is_swapped(Bytes header) noexcept {
  // Relies on macho_find_header having let through only the two 64-bit magics.
  return magic(header) != MH_MAGIC_64;
}

bool macho_uuid(Bytes header, std::optional<std::array<u8, 16>>& uuid) noexcept {
  uuid.reset();
  // If the command is repeated, the last one wins. A later malformed command gives false with uuid
  // already set, so check the result first.
  return each_command(header, [&](u32 cmd, Bytes body, usize) {
    if (cmd == LC_UUID) {
      if (body.size() < 24) return false;
      std::array<u8, 16> u;
      std::memcpy(u.data(), body.data() + 8, 16);
      uuid = u;
    }
    return true;
  });
}

bool macho_section_matches(Bytes rec, const char* want) noexcept {
  const Bytes name = rec.subspan(0, std::min<usize>(rec.size(), 16));
  // A name that fills all 16 bytes has no terminator.
  const void* z = std::memchr(name.data(), 0, name.size());
  const Bytes n = z ? name.subspan(0, usize(static_cast<const u8*>(z) - name.data())) : name;
  if (bytes_eq(n, want)) return true;
  const usize wl = std::strlen(want);
  if (n.size() < 2 || n[0] != '_' || n[1] != '_' || wl < 1 || want[0] != '.') return false;
  // "__" + the name after the dot, as it would be stored: cut to the 16 bytes of the record.
  const usize full = 2 + (wl - 1);
  const usize stored = std::min<usize>(full, 16);
  // Comparing lengths first keeps a prefix from matching. ".debug_str_offsets" would need 19
  // bytes, so it is stored as the 16-byte "__debug_str_offs"; ".debug_str" needs 11 and does not
  // match that record.
  if (n.size() != stored) return false;
  return std::memcmp(n.data() + 2, want + 1, stored - 2) == 0;
}

bool parse_macho(Bytes header, Object& out) {
  // Fields are read in native order, so a swapped image is refused.
  if (magic(header) != MH_MAGIC_64) return false;
  out.data = header;
  Bytes dwarf_records;
  bool have_dwarf = false;
  Bytes symtab_cmd;
  const bool ok = each_command(header, [&](u32 cmd, Bytes body, usize at) {
    if (cmd == LC_SEGMENT_64) {
      if (at % 8 != 0 || body.size() < 72) return false;
      Reader r(body);
      r.seek(8);
      const Bytes segname = r.bytes(16);
      r.seek(64);
      const u32 nsects = r.u32_();
      if (std::memcmp(segname.data(), "__DWARF\0", 8) == 0) {
        // The 80-byte section records follow the 72-byte segment command. If they do not fit, the
        // DWARF is skipped but the symbols are still read.
        have_dwarf = sub(body, 72, u64(nsects) * 80, dwarf_records);
      }
    } else if (cmd == LC_SYMTAB) {
      if (at % 4 != 0 || body.size() < 24) return false;
      symtab_cmd = body;
    } else if (cmd == LC_UUID && body.size() >= 24) {
      std::array<u8, 16> u;
      std::memcpy(u.data(), body.data() + 8, 16);
      out.uuid = u;
    }
    return true;
  });
  if (!ok) return false;
  if (!symtab_cmd.empty()) {
    Reader r(symtab_cmd);
    r.seek(8);
    const u32 symoff = r.u32_(), nsyms = r.u32_(), stroff = r.u32_(), strsize = r.u32_();
    Bytes syms, strs;
    if (!sub(header, symoff, u64(nsyms) * 16, syms) || !sub(header, stroff, strsize, strs))
      return false;
    // The range check above has bounded nsyms by the size of the image, so a corrupt count cannot
    // ask for a huge reservation.
    out.syms.reserve(nsyms);
    for (u32 i = 0; i < nsyms; ++i) {
      Reader e(syms.subspan(usize(i) * 16, 16));
      const u32 strx = e.u32_();
      // Type 0x0f is a public symbol and 0x0e the same kind but local. N_TYPE bits of 0 mean
      // undefined: the symbol has no address in this image.
      const u8 type = e.u8_();
      e.skip(3);
      const u64 value = e.u64_();
      // Debugger entries (N_STAB) carry file names and times, not code addresses.
      if ((type & N_STAB) != 0 || (type & N_TYPE) == 0) continue;
      Bytes name = str_at(strs, strx);
      // C-level names carry a leading underscore in Mach-O symbol tables.
      if (!name.empty() && name[0] == '_') name = name.subspan(1);
      if (name.empty()) continue;
      out.syms.push(Sym{name, value, (type & N_EXT) == 0});
    }
    // search_symtab depends on this order.
    sort_symbols(out.syms);
  }
  if (have_dwarf) {
    struct Want {
      const char* name;
      Bytes DwarfSections::*field;
    };
    static constexpr Want WANT[] = {
        {".debug_abbrev", &DwarfSections::abbrev},
        {".debug_addr", &DwarfSections::addr},
        {".debug_info", &DwarfSections::info},
        {".debug_line", &DwarfSections::line},
        {".debug_line_str", &DwarfSections::line_str},
        {".debug_ranges", &DwarfSections::ranges},
        {".debug_rnglists", &DwarfSections::rnglists},
        {".debug_str", &DwarfSections::str},
        {".debug_str_offsets", &DwarfSections::str_offsets},
    };
    for (usize i = 0; i + 80 <= dwarf_records.size(); i += 80) {
      Reader r(dwarf_records.subspan(i, 80));
      const Bytes sectname = r.bytes(16);
      // Skips the segment name and the address; the data is located by file offset.
      r.skip(16 + 8);
      const u64 size = r.u64_();
      const u32 offset = r.u32_();
      r.skip(12);
      const u32 flags = r.u32_();
      for (const Want& w : WANT) {
        if (!macho_section_matches(sectname, w.name)) continue;
        const u32 kind = flags & 0xff;
        Bytes data;
        // Zero-fill sections occupy no bytes in the file, so their offset must not be followed;
        // the field stays empty.
        if (kind != S_ZEROFILL && kind != S_GB_ZEROFILL && kind != S_THREAD_LOCAL_ZEROFILL)
          sub(header, offset, size, data);
        out.dwarf.*w.field = data;
        break;
      }
    }
  }
  return true;
}

} // namespace tavo::symbolize::detail
