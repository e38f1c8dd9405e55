// A read-only private mapping of a whole file, guarded against the file shrinking under it.
//
// A file cut short on disk while it is mapped (an in-place copy over a rebuilt file does that)
// turns every read of the pages past its new end into SIGBUS. Every mapping made here is listed
// in a fixed table that a SIGSEGV/SIGBUS handler reads: a fault inside a listed mapping is
// mended by mapping zero pages from the faulting page to the end of the mapping, and the mapping
// is marked damaged. The read then goes on with zeros, which the parsers take as malformed data
// (as they would any bytes), and the resolver drops a damaged image and what it read from it.
// Any other fault goes to the handler that was installed before, or gets the default action.
#pragma once

#include "symbolize/bytes.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {

class Mmap {
 public:
  Mmap() noexcept = default;
  Mmap(Mmap&& o) noexcept : ptr_(o.ptr_), len_(o.len_), slot_(o.slot_) {
    o.ptr_ = nullptr, o.len_ = 0, o.slot_ = -1;
  }
  Mmap& operator=(Mmap&& o) noexcept;
  Mmap(const Mmap&) = delete;
  Mmap& operator=(const Mmap&) = delete;
  ~Mmap();

  // Opens, sizes and maps the file at path (NUL-terminated); an empty or unreadable file gives
  // an empty Mmap, and so does a full table of guarded mappings (an unguarded one could crash).
  static Mmap open(const char* path) noexcept;

  bool is_mapped() const noexcept { return ptr_ != nullptr; }
  Bytes bytes() const noexcept { return {static_cast<const u8*>(ptr_), len_}; }
  // Whether a read has faulted since the file was mapped: part of what was read is zeros.
  bool damaged() const noexcept;

 private:
  void release() noexcept;
  void* ptr_ = nullptr;
  usize len_ = 0;
  int slot_ = -1;
};

// Reads every page of `b` (a span inside some Mmap) once, so that a fault on them happens now,
// before the bytes are handed on.
void touch(Bytes b) noexcept;

// The number of mappings the guard table can hold at once.
inline constexpr usize GUARDED_MAPPINGS = 32;

} // namespace tavo::symbolize::detail
