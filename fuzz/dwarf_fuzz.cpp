// libFuzzer harness for the DWARF reader alone: the input is split into the nine sections
// (each prefixed by a 16-bit length), so units, abbreviations, forms, range lists and line
// programs of any shape reach the decoder; lookups must never crash or read outside them.
#include <cstdint>

#include "symbolize/dwarf/context.hpp"

namespace sd = tavo::symbolize::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sd::Bytes in(data, size);
  sd::Bytes parts[9];
  for (sd::Bytes& p : parts) {
    if (in.size() < 2) break;
    const size_t n = std::min<size_t>(in[0] | size_t(in[1]) << 8, in.size() - 2);
    p = in.subspan(2, n);
    in = in.subspan(2 + n);
  }
  sd::DwarfSections s;
  s.info = parts[0];
  s.abbrev = parts[1];
  s.line = parts[2];
  s.str = parts[3];
  s.line_str = parts[4];
  s.ranges = parts[5];
  s.rnglists = parts[6];
  s.addr = parts[7];
  s.str_offsets = parts[8];
  sd::dwarf::Context cx(s);
  tavo::Vec<sd::dwarf::FrameInfo> frames;
  for (std::uint64_t a : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(0x10),
                          std::uint64_t(0x1000), ~std::uint64_t(0)}) {
    frames.set_len(0);
    cx.find_frames(a, frames);
  }
  return 0;
}
