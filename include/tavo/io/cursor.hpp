// layer: std
// Cursor: a byte array with a position. Over a Vec (owned, or borrowed as Vec&) writes overwrite
// from the position and extend the array as needed (zero-filling any gap), so they never write
// short. Over a fixed span writes stop at its end. All cursors read from the position and seek.
#pragma once

#include <cstdint>
#include <cstring>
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

template <class T>
class Cursor final : public BufRead,
                     public Seek,
                     public std::conditional_t<detail::cursor_writes<T>,
                                               detail::CursorWrite<Cursor<T>>, detail::NoWrite> {
  static_assert(detail::cursor_grows<T> || std::is_same_v<T, std::span<std::uint8_t>> ||
                    std::is_same_v<T, std::span<const std::uint8_t>>,
                "a Cursor holds a Vec<u8>, a Vec<u8>&, or a span of bytes");

 public:
  explicit Cursor(T inner) noexcept : inner_(std::forward<T>(inner)) {}

  T into_inner() && noexcept { return std::forward<T>(inner_); }
  const std::remove_reference_t<T>& get_ref() const noexcept { return inner_; }
  std::remove_reference_t<T>& get_mut() noexcept { return inner_; }
  std::uint64_t position() const noexcept { return pos_; }
  void set_position(std::uint64_t pos) noexcept { pos_ = pos; }

  // ---- reading: from min(position, length) on ----
  Result<usize> read(std::span<std::uint8_t> buf) override {
    const std::span<const std::uint8_t> rest = remaining();
    const usize n = rest.size() < buf.size() ? rest.size() : buf.size();
    if (n != 0) std::memcpy(buf.data(), rest.data(), n);
    pos_ += n;
    return n;
  }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<std::span<const std::uint8_t>> fill_buf() override { return remaining(); }
  void consume(usize n) override { pos_ += n; }

  // Cursor { inner: [..], pos: 0 }
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_struct("Cursor").field("inner", bytes_view()).field("pos", pos_).finish();
  }

  Result<std::uint64_t> seek(SeekFrom to) override {
    auto r = detail::cursor_seek(pos_, bytes().size(), to);
    if (r.is_ok()) pos_ = r.value_unchecked();
    return r;
  }

 private:
  friend class detail::CursorWrite<Cursor<T>>;

  std::span<const std::uint8_t> bytes() const noexcept {
    return std::span<const std::uint8_t>(inner_.data(), inner_.size());
  }
  // The bytes as a Debug-able list.
  struct BytesView {
    std::span<const std::uint8_t> b;
    fmt::Result fmt_debug(fmt::Formatter& f) const { return f.debug_list().entries(b).finish(); }
  };
  BytesView bytes_view() const noexcept { return {bytes()}; }
  std::span<const std::uint8_t> remaining() const noexcept {
    const std::span<const std::uint8_t> all = bytes();
    return pos_ < all.size() ? all.subspan(static_cast<usize>(pos_)) : all.last(0);
  }
  usize write_at_pos(std::span<const std::uint8_t> buf) {
    if constexpr (detail::cursor_grows<T>) {
      return detail::vec_write(pos_, inner_, buf);
    } else {
      const usize len = inner_.size();
      const usize at = pos_ < len ? static_cast<usize>(pos_) : len;
      const usize n = len - at < buf.size() ? len - at : buf.size();
      if (n != 0) std::memcpy(inner_.data() + at, buf.data(), n);
      pos_ = at + n;
      return n;
    }
  }

  T inner_;
  std::uint64_t pos_ = 0;
};

namespace detail {
// A Vec lvalue is borrowed, a Vec rvalue owned, a span copied.
template <class T>
using cursor_of = std::conditional_t<cursor_grows<T>, T, std::remove_cvref_t<T>>;
} // namespace detail

template <class T>
Cursor(T&&) -> Cursor<detail::cursor_of<T>>;

} // namespace tavo::io
