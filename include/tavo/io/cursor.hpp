// layer: std
/// \file
/// \brief `Cursor`: a byte array with a position, as a reader, a writer and a seekable stream.
///
/// Over a `Vec<u8>` (owned, or borrowed as `Vec<u8>&`) writes overwrite from the position and
/// extend the array as needed (zero-filling any gap), so they never write short. Over a mutable
/// span writes stop at its end; over a const span there are none. All cursors read from the
/// position (reading past the end gives 0 bytes) and seek; a seek before the start, or past
/// 2^64 - 1, fails with `InvalidInput` "invalid seek to a negative or overflowing position".
///
/// Example (examples/doc/io_buffered.cpp):
/// \include io_buffered.cpp
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include <tavo/detail/cursor.hpp>
#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io {

/// A byte array with a position. `T` is `Vec<u8>`, `Vec<u8>&`, `std::span<u8>` or
/// `std::span<const u8>` (the deduction guide picks it: a `Vec` lvalue is borrowed, a `Vec` rvalue
/// owned). Writable cursors are also an `io::Write`: `write` at the position, `write_vectored`
/// each slice in turn (a fixed cursor stops at the first one it cannot take whole), `flush` does
/// nothing.
template <class T>
class Cursor final : public BufRead,
                     public Seek,
                     public std::conditional_t<detail::cursor_writes<T>,
                                               detail::CursorWrite<Cursor<T>>, detail::NoWrite> {
  static_assert(detail::cursor_grows<T> || std::is_same_v<T, std::span<std::uint8_t>> ||
                    std::is_same_v<T, std::span<const std::uint8_t>>,
                "a Cursor holds a Vec<u8>, a Vec<u8>&, or a span of bytes");

 public:
  /// At position 0 over `inner`.
  explicit Cursor(T inner) noexcept : inner_(std::forward<T>(inner)) {}

  /// The array, taken out.
  T into_inner() && noexcept { return std::forward<T>(inner_); }
  /// The array.
  const std::remove_reference_t<T>& get_ref() const noexcept { return inner_; }
  /// The array; changing its length leaves the position as it is.
  std::remove_reference_t<T>& get_mut() noexcept { return inner_; }
  /// The position (it may lie past the end).
  std::uint64_t position() const noexcept { return pos_; }
  /// Moves the position, past the end too.
  void set_position(std::uint64_t pos) noexcept { pos_ = pos; }

  /// Copies from the position on (from min(position, length)); the count.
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

  /// `Cursor { inner: [..], pos: 0 }`, the array as a list of its bytes.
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

/// Deduces the cursor's array: a `Vec` lvalue is borrowed, a `Vec` rvalue owned, a span copied.
template <class T>
Cursor(T&&) -> Cursor<detail::cursor_of<T>>;

} // namespace tavo::io
