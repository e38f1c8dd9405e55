// libFuzzer harness for the Mach-O reader: a thin image and a universal file made from this
// program's own symbols and DWARF sections (load commands, LC_UUID, LC_SYMTAB, the __DWARF
// segment), edited by the input, must give fewer symbols, never a crash.
// smoke-inputs: 2000
#include <cstdint>
#include <cstring>

#include "object_support.hpp"
#include "symbolize/dwarf/context.hpp"
#include "symbolize/object.hpp"

namespace sd = tavo::symbolize::detail;

namespace {

template <class T>
void put(std::vector<std::uint8_t>& out, size_t at, T v) {
  std::memcpy(out.data() + at, &v, sizeof v);
}
// The universal header is big-endian whatever the byte order of the images inside it, hence a
// separate writer.
void put_be32(std::vector<std::uint8_t>& out, size_t at, std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                             std::uint8_t(v)};
  std::memcpy(out.data() + at, b, 4);
}

struct Bases {
  std::vector<std::uint8_t> thin, fat;
  std::vector<std::uint64_t> addrs;
};

// Returns empty images if this program's own ELF cannot be parsed. Load commands are reserved
// first and filled through offsets, not pointers, because `m` reallocates as it grows.
Bases make() {
  Bases b;
  const std::vector<std::uint8_t> self = tavo::fuzz::read_file("/proc/self/exe");
  sd::Object elf;
  sd::Stash stash;
  if (!sd::parse_elf(self, elf, stash)) return b;
  const sd::Bytes sections[] = {elf.dwarf.abbrev,   elf.dwarf.addr,     elf.dwarf.info,
                                elf.dwarf.line,     elf.dwarf.line_str, elf.dwarf.ranges,
                                elf.dwarf.rnglists, elf.dwarf.str,      elf.dwarf.str_offsets};
  // Paired with `sections` by index. The count 9 is repeated in `cmds`, the segment's command
  // size, its section count and the loop below, so they must change together.
  const char* names[] = {"__debug_abbrev",   "__debug_addr",     "__debug_info",
                         "__debug_line",     "__debug_line_str", "__debug_ranges",
                         "__debug_rnglists", "__debug_str",      "__debug_str_offs"};
  const size_t nsyms = std::min<size_t>(elf.syms.size(), 64);
  const size_t cmds = 72 + 24 + 24 + 72 + 9 * 80;
  std::vector<std::uint8_t>& m = b.thin;
  m.resize(32 + cmds);
  put<std::uint32_t>(m, 0, 0xfeedfacf);
  put<std::uint32_t>(m, 4, 0x01000007);
  put<std::uint32_t>(m, 12, 6); // MH_DYLIB
  put<std::uint32_t>(m, 16, 4);
  put<std::uint32_t>(m, 20, std::uint32_t(cmds));
  size_t at = 32;
  put<std::uint32_t>(m, at, 0x19);
  put<std::uint32_t>(m, at + 4, 72);
  std::memcpy(m.data() + at + 8, "__TEXT", 6);
  put<std::uint64_t>(m, at + 32, 1 << 24);
  at += 72;
  put<std::uint32_t>(m, at, 0x1b);
  put<std::uint32_t>(m, at + 4, 24);
  for (int i = 0; i < 16; ++i) m[at + 8 + i] = std::uint8_t(i * 7 + 1);
  at += 24;
  // Only reserved here: the offsets and sizes it needs are known once the symbols and strings are
  // laid out.
  const size_t symtab_cmd = at;
  at += 24;
  const size_t dwarf_cmd = at;
  put<std::uint32_t>(m, at, 0x19);
  put<std::uint32_t>(m, at + 4, 72 + 9 * 80);
  std::memcpy(m.data() + at + 8, "__DWARF", 7);
  put<std::uint32_t>(m, at + 64, 9);
  // Symbols and their strings, then the sections.
  const size_t symoff = m.size();
  m.resize(symoff + nsyms * 16);
  // The leading zero byte makes string offset 0 the empty name, so real names start at 1.
  std::vector<std::uint8_t> strs{0};
  for (size_t i = 0; i < nsyms; ++i) {
    // Spreads the sample over the whole table: with 1000 symbols and 64 slots, slot 1 takes symbol
    // 15 and slot 63 takes symbol 984.
    const sd::Sym& s = elf.syms[i * elf.syms.size() / nsyms];
    put<std::uint32_t>(m, symoff + i * 16, std::uint32_t(strs.size()));
    m[symoff + i * 16 + 4] = 0x0f;
    m[symoff + i * 16 + 5] = 1;
    put<std::uint64_t>(m, symoff + i * 16 + 8, s.addr);
    strs.push_back('_');
    strs.insert(strs.end(), s.name.begin(), s.name.end());
    strs.push_back(0);
    // With 64 symbols, slots 0, 8, 16, 24, 32 and 40 supply the lookup addresses, each one byte
    // past the symbol's start.
    if (b.addrs.size() < 6 && i % 8 == 0) b.addrs.push_back(s.addr + 1);
  }
  const size_t stroff = m.size();
  m.insert(m.end(), strs.begin(), strs.end());
  put<std::uint32_t>(m, symtab_cmd, 2);
  put<std::uint32_t>(m, symtab_cmd + 4, 24);
  put<std::uint32_t>(m, symtab_cmd + 8, std::uint32_t(symoff));
  put<std::uint32_t>(m, symtab_cmd + 12, std::uint32_t(nsyms));
  put<std::uint32_t>(m, symtab_cmd + 16, std::uint32_t(stroff));
  put<std::uint32_t>(m, symtab_cmd + 20, std::uint32_t(strs.size()));
  for (int i = 0; i < 9; ++i) {
    const size_t rec = dwarf_cmd + 72 + size_t(i) * 80;
    // The name field is 16 bytes and needs no terminator when full, as with `__debug_str_offs`;
    // shorter names keep the zeros left by `resize`.
    std::memcpy(m.data() + rec, names[i], std::strlen(names[i]));
    std::memcpy(m.data() + rec + 16, "__DWARF", 7);
    // Counted from the start of the thin image, so it still holds when that image is embedded at
    // 4096.
    const size_t off = m.size();
    m.insert(m.end(), sections[i].begin(), sections[i].end());
    put<std::uint64_t>(m, rec + 40, sections[i].size());
    put<std::uint32_t>(m, rec + 48, std::uint32_t(off));
  }
  // A universal file: an arm64 entry, then the x86-64 one at 4096.
  b.fat.assign(4096, 0);
  put_be32(b.fat, 0, 0xcafebabe);
  put_be32(b.fat, 4, 2);
  put_be32(b.fat, 8, 0x0100000c);
  // This entry's slice is bytes 8 to 15, inside the entry table itself, so no image lies there.
  put_be32(b.fat, 16, 8);
  put_be32(b.fat, 20, 8);
  put_be32(b.fat, 28, 0x01000007);
  put_be32(b.fat, 36, 4096);
  put_be32(b.fat, 40, std::uint32_t(m.size()));
  b.fat.insert(b.fat.end(), m.begin(), m.end());
  return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bases bases = make();
  // The length's parity picks the image while the same bytes encode the edits: 4 bytes give a cut
  // of the thin one, 9 a cut and one patch of the universal one.
  std::vector<std::uint8_t>& base = (size & 1) ? bases.fat : bases.thin;
  // Must precede `Edits`, which takes a remainder by a value derived from the base's size.
  if (base.empty()) return 0;
  // Patches the shared base in place. Declared before everything derived from its bytes, it is
  // destroyed after them and undoes the patches on every return path.
  tavo::fuzz::Edits edits(base, data, size);
  const sd::Bytes h = sd::macho_find_header(edits.bytes());
  if (h.empty()) return 0;
  std::optional<std::array<std::uint8_t, 16>> uuid;
  (void)sd::macho_uuid(h, uuid);
  if (sd::macho_is_swapped(h)) return 0;
  sd::Object o;
  if (!sd::parse_macho(h, o)) return 0;
  for (const sd::Sym& s : o.syms) (void)s.name.size();
  sd::dwarf::Context cx(o.dwarf);
  tavo::Vec<sd::dwarf::FrameInfo> frames;
  // These addresses come from the unedited symbols, so lookups stay aimed at real code even when
  // the symbol table is damaged.
  for (std::uint64_t a : bases.addrs) {
    frames.set_len(0);
    cx.find_frames(a, frames);
  }
  return 0;
}
