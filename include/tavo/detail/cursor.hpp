// layer: std
// The pieces of tavo/io/cursor.hpp's Cursor that do not depend on its byte array: the seek and the
// growing write, compiled in the library, and the Write side that writable cursors inherit.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io {

template <class T>
class Cursor;

namespace detail {

template <class T>
inline constexpr bool cursor_grows = std::is_same_v<std::remove_reference_t<T>, Vec<std::uint8_t>>;
template <class T>
inline constexpr bool cursor_writes = cursor_grows<T> || std::is_same_v<T, std::span<std::uint8_t>>;

TAVO_API Result<std::uint64_t> cursor_seek(std::uint64_t pos, std::uint64_t len, SeekFrom to);
// Writes at pos into a growable array (the vec_write rule); returns buf.size().
TAVO_API usize vec_write(std::uint64_t& pos, Vec<std::uint8_t>& vec,
                         std::span<const std::uint8_t> buf);

struct NoWrite {};

// The Write side of writable cursors.
template <class C>
class CursorWrite : public io::Write {
 public:
  Result<usize> write(std::span<const std::uint8_t> buf) override {
    return static_cast<C*>(this)->write_at_pos(buf);
  }
  // Each slice in turn; a fixed cursor stops at the first one it cannot take whole.
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    usize total = 0;
    for (const IoSlice& b : bufs) {
      const usize n = static_cast<C*>(this)->write_at_pos(b.as_span());
      total += n;
      if (n < b.len()) break;
    }
    return total;
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
};

} // namespace detail

} // namespace tavo::io
