// File mappings for the object readers: the descriptor is closed as soon as the file is mapped.
#include "symbolize/mmap.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavo::symbolize::detail {

Mmap& Mmap::operator=(Mmap&& o) noexcept {
  if (this != &o) {
    if (ptr_) ::munmap(ptr_, len_);
    ptr_ = o.ptr_;
    len_ = o.len_;
    o.ptr_ = nullptr;
    o.len_ = 0;
  }
  return *this;
}

Mmap::~Mmap() {
  if (ptr_) ::munmap(ptr_, len_);
}

Mmap Mmap::open(const char* path) noexcept {
  Mmap m;
  int fd;
  do fd = ::open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return m;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = ::mmap(nullptr, usize(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      m.ptr_ = p;
      m.len_ = usize(st.st_size);
    }
  }
  ::close(fd);
  return m;
}

} // namespace tavo::symbolize::detail
