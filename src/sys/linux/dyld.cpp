// The image list on Linux: dl_iterate_phdr is read once into a fixed
// snapshot: the main program's empty name becomes the executable's path, and each image's header
// is its ELF header as mapped (the loadable segment at file offset 0). The vDSO is listed like
// any image; it has no file, so nothing can be resolved from it.
#include "sys/macos/dyld.hpp"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

namespace {

struct Image {
  const char* name;
  const void* header;
  std::intptr_t slide;
};

struct Snapshot {
  Image* images = nullptr;
  std::uint32_t count = 0;
};

char* copy_string(const char* s) noexcept {
  const usize n = std::strlen(s);
  char* p = static_cast<char*>(std::malloc(n + 1));
  if (p) std::memcpy(p, s, n + 1);
  return p;
}

// The executable's path, as the main program's name; "" if it cannot be read.
char* executable_path() noexcept {
  usize cap = 256;
  for (;;) {
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return nullptr;
    const ssize_t n = ::readlink("/proc/self/exe", buf, cap);
    if (n < 0) {
      std::free(buf);
      return copy_string("");
    }
    if (usize(n) < cap) {
      buf[n] = '\0';
      return buf;
    }
    std::free(buf);
    cap *= 2;
  }
}

int count_one(dl_phdr_info*, size_t, void* data) noexcept {
  ++*static_cast<std::uint32_t*>(data);
  return 0;
}

struct Fill {
  Snapshot* snap;
  std::uint32_t capacity;
};

int fill_one(dl_phdr_info* info, size_t, void* data) noexcept {
  Fill& f = *static_cast<Fill*>(data);
  if (f.snap->count == f.capacity) return 1;
  const void* header = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && ph.p_offset == 0) {
      header = reinterpret_cast<const void*>(info->dlpi_addr + ph.p_vaddr);
      break;
    }
  }
  const bool main_program = f.snap->count == 0 && info->dlpi_name && info->dlpi_name[0] == '\0';
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  Image& img = f.snap->images[f.snap->count++];
  img.name = main_program ? executable_path() : copy_string(name);
  img.header = header;
  img.slide = static_cast<std::intptr_t>(info->dlpi_addr);
  return 0;
}

Snapshot build() noexcept {
  Snapshot snap;
  std::uint32_t n = 0;
  dl_iterate_phdr(count_one, &n);
  // Room for a few images loaded between the two walks.
  const std::uint32_t capacity = n + 8;
  snap.images = static_cast<Image*>(std::calloc(capacity, sizeof(Image)));
  if (!snap.images) return snap;
  Fill f{&snap, capacity};
  dl_iterate_phdr(fill_one, &f);
  return snap;
}

const Snapshot& snapshot() noexcept {
  static const Snapshot snap = build();
  return snap;
}

} // namespace

std::uint32_t _dyld_image_count() noexcept {
  return snapshot().count;
}
const char* _dyld_get_image_name(std::uint32_t i) noexcept {
  const Snapshot& s = snapshot();
  return i < s.count ? s.images[i].name : nullptr;
}
const void* _dyld_get_image_header(std::uint32_t i) noexcept {
  const Snapshot& s = snapshot();
  return i < s.count ? s.images[i].header : nullptr;
}
std::intptr_t _dyld_get_image_vmaddr_slide(std::uint32_t i) noexcept {
  const Snapshot& s = snapshot();
  return i < s.count ? s.images[i].slide : 0;
}

} // namespace tavo::sys::macos
