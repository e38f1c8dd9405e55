// Loaded images as the resolver sees them: the address ranges of their segments, the bias to
// their stated addresses, and what identifies their file (build id or UUID, and the least size
// the file must have), read from the image in memory.
#pragma once

#include <tavo/vec.hpp>

#include "symbolize/bytes.hpp"
#include "symbolize/resolve.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {

struct LibrarySegment {
  u64 stated_virtual_memory_address;
  u64 len;
};

struct Library {
  Vec<char> name; // NUL-terminated
  Vec<LibrarySegment> segments;
  u64 bias = 0;
  bool macho = false;
  Vec<u8> id;            // GNU build id (ELF) or LC_UUID (Mach-O); empty when the image has none
  u64 min_file_size = 0; // the end of the furthest file range a segment maps
};

// The image's description, or none when its header is missing or malformed.
bool native_library(const char* name, const void* header, std::intptr_t slide, Library& out);

} // namespace tavo::symbolize::detail
