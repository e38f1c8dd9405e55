// Parsed object files (ELF and Mach-O): the symbol table, the DWARF sections and the identity
// of the file (build id or UUID), all borrowing from the file's mapping.
#pragma once

#include <array>
#include <optional>

#include <tavo/vec.hpp>

#include "symbolize/bytes.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {

// Owned buffers that live as long as a mapping: decompressed sections.
struct Stash {
  Vec<Vec<u8>> buffers;
  std::span<u8> allocate(usize n) {
    buffers.push(Vec<u8>::from_elem(0, n));
    return buffers.last()->as_mut_slice();
  }
};

struct Sym {
  Bytes name;
  u64 addr;
  // A local symbol: visible only inside its file. Compilers and assemblers put local aliases
  // beside public names (g++'s "f.localalias", glibc's "__libc_start_main_alias_1"); at one
  // address the public name is the one to show.
  bool local = false;
};

// The order of Object::syms: by address, and at one address the public names first (in table
// order among themselves).
TAVO_API void sort_symbols(Vec<Sym>& syms);

// The nine DWARF sections the line resolver reads; a missing one is empty.
struct DwarfSections {
  Bytes abbrev, addr, info, line, line_str, ranges, rnglists, str, str_offsets;
  bool has_info() const noexcept { return !info.empty(); }
};

struct Object {
  Bytes data;
  Vec<Sym> syms; // sorted by sort_symbols
  DwarfSections dwarf;
  // ELF: the GNU build id (empty when none) and the .gnu_debuglink file name and checksum.
  Bytes build_id;
  Bytes debuglink;
  u32 debuglink_crc = 0;
  // Mach-O: the LC_UUID, when present.
  std::optional<std::array<u8, 16>> uuid;

  // The symbol at addr, or else the last one below it (the first of those at its address, so a
  // public name before a local alias); none when no symbol is at or below addr.
  TAVO_API const Sym* search_symtab(u64 addr) const noexcept;
};

// ELF (64-bit little-endian). False when the header or the section table is malformed; damaged
// sections and symbols are left out.
TAVO_API bool parse_elf(Bytes data, Object& out, Stash& stash);
// The GNU build id in a run of ELF notes (a PT_NOTE segment or SHT_NOTE section), or empty.
Bytes elf_note_build_id(Bytes notes) noexcept;

// The bytes of the thin 64-bit Mach-O image within a file: the file itself, or the x86-64 slice
// of a universal file. Empty when there is none.
TAVO_API Bytes macho_find_header(Bytes file) noexcept;
// Whether a header returned by macho_find_header is byte-swapped (foreign endian).
TAVO_API bool macho_is_swapped(Bytes header) noexcept;
// The LC_UUID of a thin 64-bit header. False on malformed load commands; uuid unset when absent.
TAVO_API bool macho_uuid(Bytes header, std::optional<std::array<u8, 16>>& uuid) noexcept;
// A native 64-bit Mach-O image: the __DWARF sections and LC_SYMTAB. False when malformed.
TAVO_API bool parse_macho(Bytes header, Object& out);
// Whether a Mach-O section record name (up to 16 bytes) stands for the DWARF section `want`
// (".debug_info" and so on), names cut to 16 bytes included.
bool macho_section_matches(Bytes record_name, const char* want) noexcept;

inline bool is_elf(Bytes d) noexcept {
  return d.size() >= 4 && d[0] == 0x7f && d[1] == 'E' && d[2] == 'L' && d[3] == 'F';
}

// CRC-32 (the IEEE polynomial), as .gnu_debuglink records it.
u32 crc32(Bytes data) noexcept;

} // namespace tavo::symbolize::detail
