// A read-only private mapping of a whole file.
#pragma once

#include "symbolize/bytes.hpp"

namespace tavo::symbolize::detail {

class Mmap {
 public:
  Mmap() noexcept = default;
  Mmap(Mmap&& o) noexcept : ptr_(o.ptr_), len_(o.len_) { o.ptr_ = nullptr, o.len_ = 0; }
  Mmap& operator=(Mmap&& o) noexcept;
  Mmap(const Mmap&) = delete;
  Mmap& operator=(const Mmap&) = delete;
  ~Mmap();

  // Opens, sizes and maps the file at path (NUL-terminated); an empty or unreadable file gives
  // an empty Mmap.
  static Mmap open(const char* path) noexcept;

  bool is_mapped() const noexcept { return ptr_ != nullptr; }
  Bytes bytes() const noexcept { return {static_cast<const u8*>(ptr_), len_}; }

 private:
  void* ptr_ = nullptr;
  usize len_ = 0;
};

} // namespace tavo::symbolize::detail
