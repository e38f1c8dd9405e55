// Address-to-symbol resolution over the loaded images: the image list (read once), a cache of
// the four most recently used open images, their debug information and symbol tables.
// Nothing here locks: callers hold the backtrace printing lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::symbolize {

using Bytes = std::span<const std::uint8_t>;

// One symbol at an address: a frame from debug information (one per inlined level, innermost
// first) or, without one, the nearest symbol-table entry at or below the address. `addr` is the
// address inside the image. Everything borrows from the cache and is valid only during the
// callback.
struct Symbol {
  enum class Kind : std::uint8_t { Frame, Symtab };
  Kind kind = Kind::Frame;
  usize addr = 0;
  std::optional<Bytes> name;
  std::optional<Bytes> file;
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
};

using SymbolCallback = void (*)(const Symbol&, void* context);

// Calls back once per symbol found for `addr`, a return address: 1 is subtracted first (unless
// it is 0) so that the address falls inside the call instruction.
TAVO_API void resolve(usize addr, SymbolCallback callback, void* context);

template <class F>
void resolve(usize addr, F&& f) {
  resolve(
      addr, [](const Symbol& s, void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(s); },
      const_cast<void*>(static_cast<const void*>(&f)));
}

// The list of images to resolve against, in load order. The default is the dynamic loader's.
class ImageList {
 public:
  virtual std::uint32_t count() const = 0;
  virtual const char* name(std::uint32_t i) const = 0;
  virtual const void* header(std::uint32_t i) const = 0;
  virtual std::intptr_t slide(std::uint32_t i) const = 0;

 protected:
  ~ImageList() = default;
};

// Replaces the image list (null: the loader's again) and drops the cache, so the next
// resolution reads the list anew. For tests and tools; not for use while resolving.
TAVO_API void set_image_list(const ImageList* list);
// Root of the separate debug files found by build id (default "/usr/lib/debug"); also searched
// for .gnu_debuglink files. Takes effect for images opened afterwards. The text is copied.
TAVO_API void set_debug_root(const char* path);
// The image indexes of the open mappings, most recently used first (at most four); for tests.
TAVO_API usize open_images(std::uint32_t* out, usize cap);

} // namespace tavo::symbolize
