// The resolver: the image list read once, the cache of open images in least-recently-used
// order, the choice of file for an image (its own, a separate ELF debug file, or a matching
// dSYM), and the walk from an address to its symbols.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <tavo/boxed.hpp>

#include "symbolize/dwarf/context.hpp"
#include "symbolize/library.hpp"
#include "symbolize/mmap.hpp"
#include "symbolize/object.hpp"
#include "sys/macos/dyld.hpp"

namespace tavo::inline TAVO_ABI::symbolize {
namespace detail {
namespace {

constexpr usize MAPPINGS_CACHE_SIZE = 4;

struct Mapping {
  Mmap map;
  Mmap debug_map;
  Stash stash;
  Object object;       // the image's own file
  Object debug_object; // a separate debug file or dSYM, when found
  bool has_debug = false;
  dwarf::Context dwarf;

  const Object& symbols() const noexcept {
    return has_debug && !debug_object.syms.is_empty() ? debug_object : object;
  }
  // A read from one of its files faulted (the file was cut short): part of what was read is
  // zeros, so nothing read since is trusted.
  bool damaged() const noexcept { return map.damaged() || debug_map.damaged(); }
};

struct Cache {
  Vec<Library> libraries;
  struct Entry {
    u32 library;
    Box<Mapping> mapping;
  };
  Vec<Entry> mappings; // most recently used first
};

Cache* MAPPINGS_CACHE = nullptr;
const ImageList* IMAGE_LIST = nullptr;
Vec<char> DEBUG_ROOT;

const char* debug_root() noexcept {
  return DEBUG_ROOT.is_empty() ? "/usr/lib/debug" : DEBUG_ROOT.data();
}

Vec<char> path_of(std::initializer_list<Bytes> parts) {
  Vec<char> p;
  for (Bytes b : parts)
    for (u8 c : b) p.push(char(c));
  p.push('\0');
  return p;
}

Bytes text(const char* s) noexcept {
  return {reinterpret_cast<const u8*>(s), std::strlen(s)};
}

Bytes parent_dir(const char* path) noexcept {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return {};
  return {reinterpret_cast<const u8*>(path), usize(slash - path)};
}

bool same(Bytes a, Bytes b) noexcept {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A separate ELF debug file: by build id under the debug root, else by .gnu_debuglink beside
// the image, in its .debug folder, or under the root. It must carry the image's build id (when
// both have one) and the recorded checksum (when found by link).
bool find_elf_debug_file(const Library& lib, Mapping& m) {
  const Bytes id = m.object.build_id;
  if (id.size() >= 2) {
    static constexpr char HEX[] = "0123456789abcdef";
    Vec<u8> hex;
    for (usize i = 0; i < id.size(); ++i) {
      hex.push(u8(HEX[id[i] >> 4]));
      hex.push(u8(HEX[id[i] & 15]));
      if (i == 0) hex.push('/');
    }
    const Vec<char> path =
        path_of({text(debug_root()), text("/.build-id/"), hex.as_slice(), text(".debug")});
    Mmap dm = Mmap::open(path.data());
    if (dm.is_mapped()) {
      Object o;
      if (parse_elf(dm.bytes(), o, m.stash) && same(o.build_id, id) && o.dwarf.has_info() &&
          !dm.damaged()) {
        m.debug_map = std::move(dm);
        m.debug_object = std::move(o);
        return true;
      }
    }
  }
  if (m.object.debuglink.empty()) return false;
  const Bytes dir = parent_dir(lib.name.data());
  const Bytes link = m.object.debuglink;
  const Vec<char> candidates[] = {
      path_of({dir, text("/"), link}),
      path_of({dir, text("/.debug/"), link}),
      path_of({text(debug_root()), dir, text("/"), link}),
  };
  for (const Vec<char>& path : candidates) {
    if (std::strcmp(path.data(), lib.name.data()) == 0) continue;
    Mmap dm = Mmap::open(path.data());
    if (!dm.is_mapped() || crc32(dm.bytes()) != m.object.debuglink_crc) continue;
    Object o;
    if (!parse_elf(dm.bytes(), o, m.stash) || !o.dwarf.has_info() || dm.damaged()) continue;
    if (!id.empty() && !o.build_id.empty() && !same(o.build_id, id)) continue;
    m.debug_map = std::move(dm);
    m.debug_object = std::move(o);
    return true;
  }
  return false;
}

bool build_elf(const Library& lib, Mapping& m) {
  if (!parse_elf(m.map.bytes(), m.object, m.stash)) return false;
  // A file rebuilt or cut short since the image was loaded describes other code.
  if (!lib.id.is_empty() && !same(m.object.build_id, lib.id.as_slice())) return false;
  if (m.map.bytes().size() < lib.min_file_size) return false;
  m.has_debug = find_elf_debug_file(lib, m);
  m.dwarf = dwarf::Context(m.has_debug ? m.debug_object.dwarf : m.object.dwarf);
  return true;
}

// A dSYM's DWARF file with the image's UUID, searched in `dir`. Unreadable or foreign entries
// are passed over.
bool load_dsym(const Vec<char>& dir, Bytes uuid, Mapping& m) {
  DIR* d = ::opendir(dir.data());
  if (!d) return false;
  bool found = false;
  while (!found) {
    errno = 0;
    const dirent* ent = ::readdir(d);
    if (!ent) break;
    if (ent->d_name[0] == '.') continue;
    const Vec<char> path = path_of({Bytes(reinterpret_cast<const u8*>(dir.data()), dir.size() - 1),
                                    text("/"), text(ent->d_name)});
    Mmap dm = Mmap::open(path.data());
    if (!dm.is_mapped()) continue;
    const Bytes h = macho_find_header(dm.bytes());
    std::optional<std::array<u8, 16>> id;
    if (h.empty() || macho_is_swapped(h) || !macho_uuid(h, id) || !id ||
        !same(Bytes(id->data(), 16), uuid))
      continue;
    Object o;
    if (!parse_macho(h, o) || dm.damaged()) continue;
    m.debug_map = std::move(dm);
    m.debug_object = std::move(o);
    found = true;
  }
  ::closedir(d);
  return found;
}

bool build_macho(const Library& lib, Mapping& m) {
  const Bytes h = macho_find_header(m.map.bytes());
  if (h.empty() || macho_is_swapped(h)) return false;
  std::optional<std::array<u8, 16>> uuid;
  if (!macho_uuid(h, uuid) || !uuid) return false;
  const Bytes id(uuid->data(), 16);
  if (!lib.id.is_empty() && !same(id, lib.id.as_slice())) return false;
  if (h.size() < lib.min_file_size) return false;
  // A dSYM beside the image: <dir>/<anything>.dSYM/Contents/Resources/DWARF/<file>. When the
  // folder cannot be listed or holds no match, the image's own tables serve.
  const Bytes dir = parent_dir(lib.name.data());
  if (!dir.empty()) {
    const Vec<char> dirz = path_of({dir});
    if (DIR* d = ::opendir(dirz.data())) {
      for (;;) {
        const dirent* ent = ::readdir(d);
        if (!ent) break;
        const usize n = std::strlen(ent->d_name);
        if (n < 5 || std::memcmp(ent->d_name + n - 5, ".dSYM", 5) != 0) continue;
        const Vec<char> dwarf_dir =
            path_of({dir, text("/"), text(ent->d_name), text("/Contents/Resources/DWARF")});
        if (load_dsym(dwarf_dir, id, m)) {
          m.has_debug = true;
          break;
        }
      }
      ::closedir(d);
    }
  }
  if (!parse_macho(h, m.object)) {
    if (!m.has_debug) return false;
  }
  m.dwarf = dwarf::Context(m.has_debug ? m.debug_object.dwarf : m.object.dwarf);
  return true;
}

Box<Mapping> new_mapping(const Library& lib) {
  Box<Mapping> m = make_box<Mapping>();
  m->map = Mmap::open(lib.name.data());
  if (!m->map.is_mapped()) return {};
  const bool ok = is_elf(m->map.bytes()) ? build_elf(lib, *m) : build_macho(lib, *m);
  if (!ok || m->damaged()) return {};
  return m;
}

Cache& cache() {
  if (!MAPPINGS_CACHE) {
    alignas(Cache) static unsigned char storage[sizeof(Cache)];
    Cache* c = new (storage) Cache;
    c->mappings.reserve(MAPPINGS_CACHE_SIZE);
    if (IMAGE_LIST) {
      for (u32 i = 0, n = IMAGE_LIST->count(); i < n; ++i) {
        Library lib;
        if (native_library(IMAGE_LIST->name(i), IMAGE_LIST->header(i), IMAGE_LIST->slide(i), lib))
          c->libraries.push(std::move(lib));
      }
    } else {
      for (u32 i = 0, n = sys::macos::_dyld_image_count(); i < n; ++i) {
        Library lib;
        if (native_library(sys::macos::_dyld_get_image_name(i),
                           sys::macos::_dyld_get_image_header(i),
                           sys::macos::_dyld_get_image_vmaddr_slide(i), lib))
          c->libraries.push(std::move(lib));
      }
    }
    MAPPINGS_CACHE = c;
  }
  return *MAPPINGS_CACHE;
}

Mapping* mapping_for_lib(Cache& c, u32 lib) {
  for (usize p = 0; p < c.mappings.size(); ++p) {
    if (c.mappings[p].library != lib) continue;
    if (c.mappings[p].mapping->damaged()) {
      // Opened anew: the size check refuses a file that is now too short for the image.
      (void)c.mappings.remove(p);
      break;
    }
    if (p != 0) std::rotate(c.mappings.begin(), c.mappings.begin() + p, c.mappings.begin() + p + 1);
    return c.mappings[0].mapping.get();
  }
  Box<Mapping> m = new_mapping(c.libraries[lib]);
  if (!m) return nullptr;
  if (c.mappings.size() == MAPPINGS_CACHE_SIZE) c.mappings.pop();
  c.mappings.insert(0, Cache::Entry{lib, std::move(m)});
  return c.mappings[0].mapping.get();
}

} // namespace
} // namespace detail

void resolve(usize addr, SymbolCallback callback, void* context) {
  using namespace detail;
  if (addr != 0) addr -= 1;
  Cache& c = cache();
  u32 index = 0;
  const Library* lib = nullptr;
  for (; index < c.libraries.size(); ++index) {
    const Library& l = c.libraries[index];
    for (const LibrarySegment& s : l.segments) {
      const u64 start = l.bias + s.stated_virtual_memory_address;
      if (addr >= start && addr - start < s.len) {
        lib = &l;
        break;
      }
    }
    if (lib) break;
  }
  if (!lib) return;
  const u64 svma = addr - lib->bias;
  Mapping* m = mapping_for_lib(c, index);
  if (!m) return;
  Vec<dwarf::FrameInfo> frames;
  m->dwarf.find_frames(svma, frames);
  // The symbol-table entry that names the outermost frame, or stands alone without frames.
  const Sym* sym = nullptr;
  if (frames.is_empty()) {
    sym = m->symbols().search_symtab(svma);
  } else if (const dwarf::FrameInfo& f = *frames.last(); !f.name || !f.linkage_name) {
    // A function known only by its plain name (or not at all) is named by the symbol table
    // when a symbol starts where its code does: the symbol's name is the qualified one.
    const Sym* s = m->symbols().search_symtab(svma);
    if (s && (!f.name || s->addr == f.range_begin)) sym = s;
  }
  // What is handed out is read once here, so that a fault on it comes before the check below.
  for (const dwarf::FrameInfo& f : frames) {
    if (f.name) touch(*f.name);
    if (f.file) touch(*f.file);
  }
  if (sym) touch(sym->name);
  if (m->damaged()) {
    // A file was cut short under the mapping. Only the image's own symbol table is still
    // trusted, and only when the fault was in a separate debug file; the mapping goes.
    frames.clear();
    sym = nullptr;
    if (!m->map.damaged()) {
      sym = m->object.search_symtab(svma);
      if (sym) touch(sym->name);
      if (m->map.damaged()) sym = nullptr;
    }
    if (sym) {
      Symbol s;
      s.kind = Symbol::Kind::Symtab;
      s.addr = usize(svma);
      s.name = sym->name;
      callback(s, context);
    }
    for (usize p = 0; p < c.mappings.size(); ++p)
      if (c.mappings[p].library == index) {
        (void)c.mappings.remove(p);
        break;
      }
    return;
  }
  if (!frames.is_empty()) {
    for (const dwarf::FrameInfo& f : frames) {
      Symbol s;
      s.kind = Symbol::Kind::Frame;
      s.addr = usize(svma);
      s.name = f.name;
      if (&f == frames.last() && sym) s.name = sym->name;
      s.file = f.file;
      s.line = f.line;
      s.column = f.column;
      callback(s, context);
    }
    return;
  }
  if (sym) {
    Symbol s;
    s.kind = Symbol::Kind::Symtab;
    s.addr = usize(svma);
    s.name = sym->name;
    callback(s, context);
  }
}

void set_image_list(const ImageList* list) {
  using namespace detail;
  if (MAPPINGS_CACHE) {
    MAPPINGS_CACHE->~Cache();
    MAPPINGS_CACHE = nullptr;
  }
  IMAGE_LIST = list;
}

void set_debug_root(const char* path) {
  using namespace detail;
  DEBUG_ROOT.set_len(0);
  if (path) DEBUG_ROOT = Vec<char>::from(std::span<const char>(path, std::strlen(path) + 1));
}

usize open_images(std::uint32_t* out, usize cap) {
  using namespace detail;
  if (!MAPPINGS_CACHE) return 0;
  usize n = 0;
  for (const Cache::Entry& e : MAPPINGS_CACHE->mappings) {
    if (n < cap) out[n] = e.library;
    ++n;
  }
  return n;
}

} // namespace tavo::symbolize
