// The ELF reader: section headers, .symtab (else .dynsym), the DWARF sections (zlib-compressed
// ones too, in both the SHF_COMPRESSED and the older .zdebug form), the build id and the
// .gnu_debuglink record.
#include <elf.h>

#include <algorithm>

#include "symbolize/inflate.hpp"
#include "symbolize/object.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {
namespace {

// A 64-bit section header in native form, with its fields in file order: 64 bytes in all.
// read_shdr depends on that order.
struct Shdr {
  u32 name, type;
  u64 flags, addr, offset, size;
  u32 link, info;
  u64 addralign, entsize;
};

bool read_shdr(Bytes data, u64 off, Shdr& s) noexcept {
  Bytes b;
  if (!sub(data, off, 64, b)) return false;
  Reader r(b);
  s.name = r.u32_();
  s.type = r.u32_();
  s.flags = r.u64_();
  s.addr = r.u64_();
  s.offset = r.u64_();
  s.size = r.u64_();
  s.link = r.u32_();
  s.info = r.u32_();
  s.addralign = r.u64_();
  s.entsize = r.u64_();
  return r.ok();
}

// The contents of a section, decompressed when needed; empty when damaged or absent from the file.
Bytes section_data(Bytes data, const Shdr& s, bool zdebug, Stash& stash) {
  // Such a section takes no space in the file, so its offset and size do not describe bytes that
  // could be read.
  if (s.type == SHT_NOBITS) return {};
  Bytes raw;
  if (!sub(data, s.offset, s.size, raw)) return {};
  if (s.flags & SHF_COMPRESSED) {
    Reader r(raw);
    const u32 type = r.u32_();
    r.u32_();
    const u64 size = r.u64_();
    r.u64_();
    // The size comes from the file and is allocated before anything is inflated, so it is capped
    // at 4 GiB.
    if (!r.ok() || type != ELFCOMPRESS_ZLIB || size > (u64(1) << 32)) return {};
    std::span<u8> out = stash.allocate(usize(size));
    if (!zlib_inflate(r.rest(), out)) return {};
    return out;
  }
  if (zdebug) {
    // The older form starts with 12 bytes: the magic and an 8-byte size, which is big-endian
    // unlike the ELF fields around it.
    if (raw.size() < 12 || std::memcmp(raw.data(), "ZLIB", 4) != 0) return {};
    Reader r(raw.subspan(4), true);
    const u64 size = r.u64_();
    if (size > (u64(1) << 32)) return {};
    std::span<u8> out = stash.allocate(usize(size));
    if (!zlib_inflate(raw.subspan(12), out)) return {};
    return out;
  }
  // An uncompressed section is a view into data, while the decompressed ones above lie in the
  // stash; both must outlive the result.
  return raw;
}

void read_symbols(Bytes data, const Shdr& symtab, const Shdr& strtab, Vec<Sym>& out) {
  Bytes syms, strs;
  if (!sub(data, symtab.offset, symtab.size, syms) || !sub(data, strtab.offset, strtab.size, strs))
    return;
  const usize n = syms.size() / 24;
  out.reserve(n);
  // Entry 0 of an ELF symbol table is a reserved null symbol.
  for (usize i = 1; i < n; ++i) {
    Reader r(syms.subspan(i * 24, 24));
    const u32 name = r.u32_();
    const u8 info = r.u8_();
    r.u8_();
    const u16 shndx = r.u16_();
    const u64 value = r.u64_();
    // The type is the low four bits of info and the binding the high four: 0x12 is a global
    // function.
    const unsigned type = ELF64_ST_TYPE(info);
    // Undefined symbols have their definition elsewhere, and absolute values are not addresses
    // within a section.
    if (shndx == SHN_UNDEF || shndx == SHN_ABS) continue;
    // Untyped symbols stay in because assembly labels often carry no type. Section, file and
    // thread-local symbols are dropped.
    if (type != STT_FUNC && type != STT_GNU_IFUNC && type != STT_OBJECT && type != STT_NOTYPE)
      continue;
    const Bytes nm = str_at(strs, name);
    if (nm.empty()) continue;
    out.push(Sym{nm, value, ELF64_ST_BIND(info) == STB_LOCAL});
  }
}

} // namespace

Bytes elf_note_build_id(Bytes notes) noexcept {
  Reader r(notes);
  while (r.remaining() >= 12) {
    const u32 namesz = r.u32_();
    const u32 descsz = r.u32_();
    const u32 type = r.u32_();
    const Bytes name = r.bytes(namesz);
    // Pads to a multiple of four: a size of 5 skips 3 bytes, and the outer remainder turns 4 into
    // 0 for a size that is already aligned.
    r.skip((4 - namesz % 4) % 4);
    const Bytes desc = r.bytes(descsz);
    r.skip((4 - descsz % 4) % 4);
    if (!r.ok()) break;
    // The four compared bytes include the name's terminating zero.
    if (type == NT_GNU_BUILD_ID && namesz == 4 && std::memcmp(name.data(), "GNU", 4) == 0)
      return desc;
  }
  return {};
}

// Reads the section headers, then takes debug sections, build id and debug link in one pass, and
// the symbols last. Fields of out may already be set when a damaged section table makes it return
// false.
bool parse_elf(Bytes data, Object& out, Stash& stash) {
  if (data.size() < 64 || !is_elf(data)) return false;
  if (data[EI_CLASS] != ELFCLASS64 || data[EI_DATA] != ELFDATA2LSB) return false;
  Reader h(data);
  h.seek(0x28);
  const u64 shoff = h.u64_();
  h.seek(0x3a);
  const u16 shentsize = h.u16_();
  u64 shnum = h.u16_();
  u64 shstrndx = h.u16_();
  if (!h.ok()) return false;
  out.data = data;
  if (shoff == 0) return true; // no section table: nothing to find, not an error
  if (shentsize < 64) return false;
  Shdr first;
  if (!read_shdr(data, shoff, first)) return false;
  // A section count or name-table index too large for its 16-bit header field is kept in section 0
  // instead, in size and link.
  if (shnum == 0) shnum = first.size;
  if (shstrndx == SHN_XINDEX) shstrndx = first.link;
  // Dividing avoids an overflowing product and bounds the allocation below. A 1000-byte file with
  // its table at 360 has room for 640 / 64 = 10 headers.
  if (shnum > (data.size() - std::min<u64>(shoff, data.size())) / shentsize) return false;
  Vec<Shdr> shdrs = Vec<Shdr>::with_capacity(usize(shnum));
  for (u64 i = 0; i < shnum; ++i) {
    Shdr s;
    if (!read_shdr(data, shoff + i * shentsize, s)) return false;
    shdrs.push(s);
  }
  Bytes shstr;
  if (shstrndx < shnum)
    sub(data, shdrs[usize(shstrndx)].offset, shdrs[usize(shstrndx)].size, shstr);

  const Shdr* symtab = nullptr;
  const Shdr* dynsym = nullptr;
  struct Want {
    const char* name;
    Bytes DwarfSections::*field;
  };
  static constexpr Want WANT[] = {
      {"abbrev", &DwarfSections::abbrev},
      {"addr", &DwarfSections::addr},
      {"info", &DwarfSections::info},
      {"line", &DwarfSections::line},
      {"line_str", &DwarfSections::line_str},
      {"ranges", &DwarfSections::ranges},
      {"rnglists", &DwarfSections::rnglists},
      {"str", &DwarfSections::str},
      {"str_offsets", &DwarfSections::str_offsets},
  };
  for (const Shdr& s : shdrs) {
    // The first table of each type wins. The pointers stay valid because shdrs no longer grows.
    if (s.type == SHT_SYMTAB) symtab = symtab ? symtab : &s;
    if (s.type == SHT_DYNSYM) dynsym = dynsym ? dynsym : &s;
    const Bytes name = str_at(shstr, s.name);
    if (s.type == SHT_NOTE && out.build_id.empty()) {
      Bytes notes;
      if (sub(data, s.offset, s.size, notes)) out.build_id = elf_note_build_id(notes);
    }
    if (bytes_eq(name, ".gnu_debuglink")) {
      Bytes b;
      if (sub(data, s.offset, s.size, b)) {
        Reader r(b);
        const Bytes file = r.cstr();
        // The name and its zero are padded to four bytes before the checksum: 9 characters take 10
        // bytes, so 2 more are skipped and the checksum is at 12.
        r.skip((4 - (file.size() + 1) % 4) % 4);
        const u32 crc = r.u32_();
        if (r.ok() && !file.empty()) {
          out.debuglink = file;
          out.debuglink_crc = crc;
        }
      }
    }
    bool zdebug = false;
    Bytes rest;
    if (name.size() > 7 && std::memcmp(name.data(), ".debug_", 7) == 0) {
      rest = name.subspan(7);
    } else if (name.size() > 8 && std::memcmp(name.data(), ".zdebug_", 8) == 0) {
      rest = name.subspan(8);
      zdebug = true;
    } else {
      continue;
    }
    for (const Want& w : WANT) {
      // A damaged section yields empty bytes, so a later one of the same name can still fill the
      // field.
      if (bytes_eq(rest, w.name) && (out.dwarf.*w.field).empty()) {
        out.dwarf.*w.field = section_data(data, s, zdebug, stash);
        break;
      }
    }
  }
  const Shdr* table = symtab ? symtab : dynsym;
  // For a symbol table, link is the index of its string table.
  if (table && table->link < shdrs.size()) read_symbols(data, *table, shdrs[table->link], out.syms);
  sort_symbols(out.syms);
  return true;
}

void sort_symbols(Vec<Sym>& syms) {
  // Among symbols at one address, non-local ones come first; the stable sort keeps table order
  // otherwise. search_symtab needs this order.
  std::stable_sort(syms.begin(), syms.end(), [](const Sym& a, const Sym& b) {
    return a.addr != b.addr ? a.addr < b.addr : (!a.local && b.local);
  });
}

const Sym* Object::search_symtab(u64 addr) const noexcept {
  const Sym* it = std::upper_bound(syms.begin(), syms.end(), addr,
                                   [](u64 a, const Sym& s) { return a < s.addr; });
  if (it == syms.begin()) return nullptr;
  --it;
  // Steps back to the first symbol at this address, which is a non-local one if there is any.
  // Symbol sizes are not kept, so addr may lie well past the symbol's end.
  const u64 at = it->addr;
  while (it != syms.begin() && (it - 1)->addr == at) --it;
  return it;
}

u32 crc32(Bytes data) noexcept {
  // Built once, on the first call: each entry is the remainder for one byte value, taken lowest
  // bit first.
  static const auto table = [] {
    std::array<u32, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
      u32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  u32 c = 0xffffffffu;
  for (u8 b : data) c = table[(c ^ b) & 0xff] ^ (c >> 8);
  // The final inversion undoes the initial one for empty input, which gives 0.
  return c ^ 0xffffffffu;
}

} // namespace tavo::symbolize::detail
