// Reading an image's segments from its header in memory: Mach-O load commands (segments
// relative to the text segment) or ELF program headers (PT_LOAD, and the build id note).
#include "symbolize/library.hpp"

#include <elf.h>

#include <cstring>

#include "symbolize/object.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {
namespace {

// Describes a loaded image by walking the headers mapped in memory, without opening its file.
// native_library picks the ELF or Mach-O walker by the first four bytes; the walker fills in
// segments, bias, id and minimum file size, and the name is added only after it succeeds. The
// walkers append to the Library and may leave it partly filled on failure, so callers should pass
// a fresh one and drop it when the result is false.
constexpr u32 LC_SEGMENT = 0x1, LC_SEGMENT_64 = 0x19, LC_UUID = 0x1b;

bool macho_library(const u8* h, std::intptr_t slide, Library& out) {
  u32 magic;
  std::memcpy(&magic, h, 4);
  const bool wide = magic == 0xfeedfacf;
  if (!wide && magic != 0xfeedface) return false;
  u32 ncmds, sizeofcmds;
  std::memcpy(&ncmds, h + 16, 4);
  std::memcpy(&sizeofcmds, h + 20, 4);
  const usize hsize = wide ? 32 : 28;
  Reader r(Bytes(h + hsize, sizeofcmds));
  usize first_text = 0;
  bool text_at_zero = false;
  for (u32 i = 0; i < ncmds; ++i) {
    const usize at = r.pos();
    const u32 cmd = r.u32_();
    const u32 size = r.u32_();
    // size counts the 8 bytes just read, hence the + 8.
    if (!r.ok() || size < 8 || size > r.remaining() + 8) return false;
    // A reader over this command alone, so its fields cannot be taken from the next one.
    Reader c(Bytes(h + hsize + at, size));
    if ((cmd == LC_SEGMENT_64 && size >= 72) || (cmd == LC_SEGMENT && size >= 56)) {
      c.seek(8);
      const Bytes segname = c.bytes(16);
      const u64 vmaddr = wide ? c.u64_() : c.u32_();
      const u64 vmsize = wide ? c.u64_() : c.u32_();
      const u64 fileoff = wide ? c.u64_() : c.u32_();
      const u64 filesize = wide ? c.u64_() : c.u32_();
      if (std::memcmp(segname.data(), "__TEXT\0", 7) == 0) {
        first_text = out.segments.size();
        if (fileoff == 0 && filesize != 0) text_at_zero = true;
      }
      out.segments.push({vmaddr, vmsize});
      if (fileoff + filesize > out.min_file_size) out.min_file_size = fileoff + filesize;
    } else if (cmd == LC_UUID && size >= 24) {
      out.id = Vec<u8>::from(Bytes(h + hsize + at + 8, 16));
    } else if (cmd == LC_SEGMENT_64 || cmd == LC_SEGMENT) {
      return false;
    }
    r.seek(at + size);
  }
  // An image with no segment has nothing to find addresses in.
  if (out.segments.is_empty()) return false;
  out.bias = u64(slide);
  // Moves the base into the bias, leaving each stated address plus bias unchanged: a text segment
  // at 0x1000 with slide 0x4000 becomes address 0 with bias 0x5000. If no __TEXT was seen,
  // first_text is still 0 and the first segment is the base. Segments below the base wrap around,
  // and adding the bias wraps them back.
  if (!text_at_zero) {
    const u64 adjust = out.segments[first_text].stated_virtual_memory_address;
    for (LibrarySegment& s : out.segments) s.stated_virtual_memory_address -= adjust;
    out.bias += adjust;
  }
  out.macho = true;
  return true;
}

bool elf_library(const u8* h, std::intptr_t slide, Library& out) {
  if (h[EI_CLASS] != ELFCLASS64) return false;
  Elf64_Ehdr eh;
  std::memcpy(&eh, h, sizeof eh);
  if (eh.e_phentsize < sizeof(Elf64_Phdr)) return false;
  for (u32 i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    // Steps by the header's own entry size, which may be larger than Elf64_Phdr, and copies so
    // that alignment does not matter.
    std::memcpy(&ph, h + eh.e_phoff + usize(i) * eh.e_phentsize, sizeof ph);
    if (ph.p_type == PT_LOAD) {
      out.segments.push({ph.p_vaddr, ph.p_memsz});
      if (ph.p_offset + ph.p_filesz > out.min_file_size)
        out.min_file_size = ph.p_offset + ph.p_filesz;
    } else if (ph.p_type == PT_NOTE && out.id.is_empty()) {
      // The notes are read where they are loaded, at stated address plus slide. Further note
      // segments are tried only while no id has been found.
      const u8* notes = reinterpret_cast<const u8*>(std::intptr_t(ph.p_vaddr) + slide);
      out.id = Vec<u8>::from(elf_note_build_id(Bytes(notes, ph.p_filesz)));
    }
  }
  if (out.segments.is_empty()) return false;
  out.bias = u64(slide);
  return true;
}

} // namespace

bool native_library(const char* name, const void* header, std::intptr_t slide, Library& out) {
  if (!name || !header) return false;
  const u8* h = static_cast<const u8*>(header);
  const bool ok = is_elf(Bytes(h, 4)) ? elf_library(h, slide, out) : macho_library(h, slide, out);
  if (!ok) return false;
  const usize n = std::strlen(name);
  // n + 1 keeps the terminating NUL.
  out.name = Vec<char>::from(std::span<const char>(name, n + 1));
  return true;
}

} // namespace tavo::symbolize::detail
