// layer: std
/// \file
/// \brief Scatter/gather slices (`IoSlice`, `IoSliceMut`), `SeekFrom`, and `Initializer`.
///
/// The slices are laid out as the platform's `struct iovec` (base, then length), so an array of
/// them goes to readv/writev as it is. They borrow their bytes: the memory must outlive them.
/// `Initializer` is a reader's statement of whether the buffers handed to its read must be
/// zeroed first.
///
/// Example (examples/doc/io_buffered.cpp):
/// \include io_buffered.cpp
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include <tavo/fmt.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::io {

namespace detail {
struct IovecLayout;
}

/// A read-only byte region for gathered writes; a trivially copyable view.
class IoSlice {
 public:
  /// Empty.
  constexpr IoSlice() noexcept = default;
  /// The bytes of `s`.
  constexpr explicit IoSlice(std::span<const std::uint8_t> s) noexcept
      : base_(s.data()), len_(s.size()) {}
  /// The bytes of the text.
  explicit IoSlice(Str s) noexcept
      : base_(reinterpret_cast<const std::uint8_t*>(s.data())), len_(s.len()) {}

  /// The first byte.
  constexpr const std::uint8_t* data() const noexcept { return base_; }
  /// The number of bytes.
  constexpr usize len() const noexcept { return len_; }
  /// \copydoc len
  constexpr usize size() const noexcept { return len_; }
  /// Whether there are no bytes.
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  /// Alias of is_empty(), for standard algorithms and matchers.
  constexpr bool empty() const noexcept { return len_ == 0; }
  /// The bytes as a span.
  constexpr std::span<const std::uint8_t> as_span() const noexcept { return {base_, len_}; }

  /// Consumes `n` bytes from the front of the list: drops the slices `n` covers entirely and moves
  /// the start of the next one forward by the rest. Panics at the caller's position with "advancing
  /// IoSlice beyond its length" when `n` exceeds what the slices hold.
  static void advance(std::span<IoSlice>& slices, usize n, TAVO_CALLER_PARAMS) {
    advance_at(slices, n, TAVO_CALLER);
  }
  /// `advance`, panicking at `loc`.
  TAVO_API static void advance_at(std::span<IoSlice>& slices, usize n, const Location& loc);

  /// The list of its bytes: `[104, 105]`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend struct detail::IovecLayout;
  const std::uint8_t* base_ = nullptr;
  usize len_ = 0;
};

/// A writable byte region for scattered reads; a trivially copyable view.
class IoSliceMut {
 public:
  /// Empty.
  constexpr IoSliceMut() noexcept = default;
  /// The bytes of `s`.
  constexpr explicit IoSliceMut(std::span<std::uint8_t> s) noexcept
      : base_(s.data()), len_(s.size()) {}

  /// The first byte.
  constexpr std::uint8_t* data() const noexcept { return base_; }
  /// The number of bytes.
  constexpr usize len() const noexcept { return len_; }
  /// \copydoc len
  constexpr usize size() const noexcept { return len_; }
  /// Whether there are no bytes.
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  /// Alias of is_empty(), for standard algorithms and matchers.
  constexpr bool empty() const noexcept { return len_ == 0; }
  /// The bytes as a span.
  constexpr std::span<std::uint8_t> as_span() const noexcept { return {base_, len_}; }

  /// As `IoSlice::advance`, with the same panic.
  static void advance(std::span<IoSliceMut>& slices, usize n, TAVO_CALLER_PARAMS) {
    advance_at(slices, n, TAVO_CALLER);
  }
  /// `advance`, panicking at `loc`.
  TAVO_API static void advance_at(std::span<IoSliceMut>& slices, usize n, const Location& loc);

  /// The list of its bytes: `[104, 105]`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend struct detail::IovecLayout;
  std::uint8_t* base_ = nullptr;
  usize len_ = 0;
};

/// Where a seek goes: an offset from the start, or a signed distance from the end or from the
/// current position.
class SeekFrom {
 public:
  /// The three origins.
  enum class Tag : std::uint8_t { Start, End, Current };

  // NOLINTBEGIN(readability-identifier-naming): named after the variants they make
  /// `offset` bytes from the start.
  static constexpr SeekFrom Start(std::uint64_t offset) noexcept {
    return SeekFrom(Tag::Start, offset);
  }
  /// `delta` bytes from the end (negative: before it).
  static constexpr SeekFrom End(std::int64_t delta) noexcept {
    return SeekFrom(Tag::End, static_cast<std::uint64_t>(delta));
  }
  /// `delta` bytes from the current position.
  static constexpr SeekFrom Current(std::int64_t delta) noexcept {
    return SeekFrom(Tag::Current, static_cast<std::uint64_t>(delta));
  }
  // NOLINTEND(readability-identifier-naming)

  /// The origin.
  constexpr Tag tag() const noexcept { return tag_; }
  /// The offset of `Start`.
  constexpr std::uint64_t offset() const noexcept { return bits_; }
  /// The distance of `End` and `Current`.
  constexpr std::int64_t delta() const noexcept { return static_cast<std::int64_t>(bits_); }

  /// The same origin and distance.
  friend constexpr bool operator==(SeekFrom a, SeekFrom b) noexcept {
    return a.tag_ == b.tag_ && a.bits_ == b.bits_;
  }
  /// `Start(4)`, `End(-2)`, `Current(0)`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr SeekFrom(Tag t, std::uint64_t bits) noexcept : bits_(bits), tag_(t) {}
  std::uint64_t bits_;
  Tag tag_;
};

/// Whether a reader needs the spare capacity of a buffer zeroed before its read sees it. Readers
/// over descriptors never look at the bytes they overwrite, so they skip it.
class Initializer {
 public:
  /// Buffers are zeroed first (the safe default).
  static constexpr Initializer zeroing() noexcept { return Initializer(true); }
  /// No zeroing: for readers that only ever write into the buffer they are given.
  static constexpr Initializer nop() noexcept { return Initializer(false); }

  /// Whether buffers are zeroed.
  constexpr bool should_initialize() const noexcept { return zero_; }
  /// Zeroes `buf` if this initializer asks for it.
  void initialize(std::span<std::uint8_t> buf) const noexcept {
    if (zero_ && !buf.empty()) std::memset(buf.data(), 0, buf.size());
  }
  /// `Initializer(true)`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr explicit Initializer(bool zero) noexcept : zero_(zero) {}
  bool zero_;
};

} // namespace tavo::io
