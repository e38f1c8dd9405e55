// libFuzzer harness for the ELF reader and the DWARF resolver over it: edits of this program's
// own file (headers, section table, symbols, debug sections) must give fewer symbols, never a
// crash or a read outside the file.
// smoke-inputs: 2000
#include <cstdint>

#include "object_support.hpp"
#include "symbolize/dwarf/context.hpp"
#include "symbolize/object.hpp"

namespace sd = tavo::symbolize::detail;

__attribute__((noinline)) int elf_fuzz_marker(int x) {
  return x * 3;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> base = tavo::fuzz::read_file("/proc/self/exe");
  // Addresses inside the program's functions, from the unedited file.
  static const std::vector<std::uint64_t> addrs = [] {
    std::vector<std::uint64_t> out;
    sd::Object o;
    sd::Stash stash;
    if (sd::parse_elf(base, o, stash))
      for (size_t i = 0; i < o.syms.size() && out.size() < 6; i += 1 + o.syms.size() / 6)
        out.push_back(o.syms[i].addr + 1);
    return out;
  }();
  tavo::fuzz::Edits edits(base, data, size);
  sd::Object o;
  sd::Stash stash;
  if (!sd::parse_elf(edits.bytes(), o, stash)) return 0;
  for (const sd::Sym& s : o.syms) (void)s.name.size();
  (void)o.search_symtab(0x1000);
  sd::dwarf::Context cx(o.dwarf);
  tavo::Vec<sd::dwarf::FrameInfo> frames;
  for (std::uint64_t a : addrs) {
    frames.set_len(0);
    cx.find_frames(a, frames);
    for (const auto& f : frames) {
      if (f.name) (void)f.name->size();
      if (f.file) (void)f.file->size();
    }
  }
  return elf_fuzz_marker(0);
}
