// Bounds-checked reading of little- and big-endian binary data. A read past the end yields zero
// and marks the reader failed, so parsers of untrusted files check once per record instead of
// before every field.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::symbolize::detail {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using Bytes = std::span<const u8>;

// A sub-range [off, off + len) of data, or an empty span with ok = false when it does not fit.
inline bool sub(Bytes data, u64 off, u64 len, Bytes& out) noexcept {
  if (off > data.size() || len > data.size() - off) {
    out = {};
    return false;
  }
  out = data.subspan(usize(off), usize(len));
  return true;
}

inline bool bytes_eq(Bytes a, const char* s) noexcept {
  const usize n = std::strlen(s);
  return a.size() == n && (n == 0 || std::memcmp(a.data(), s, n) == 0);
}

class Reader {
 public:
  Reader() noexcept = default;
  explicit Reader(Bytes data, bool big_endian = false) noexcept : data_(data), big_(big_endian) {}

  bool ok() const noexcept { return ok_; }
  void fail() noexcept {
    ok_ = false;
    pos_ = data_.size();
  }
  usize pos() const noexcept { return pos_; }
  usize remaining() const noexcept { return data_.size() - pos_; }
  bool empty() const noexcept { return pos_ >= data_.size(); }
  Bytes data() const noexcept { return data_; }
  Bytes rest() const noexcept { return data_.subspan(pos_); }
  void seek(u64 p) noexcept {
    if (p > data_.size())
      fail();
    else
      pos_ = usize(p);
  }
  void skip(u64 n) noexcept {
    if (n > remaining())
      fail();
    else
      pos_ += usize(n);
  }

  u8 u8_() noexcept {
    if (remaining() < 1) return fail(), 0;
    return data_[pos_++];
  }
  u16 u16_() noexcept { return u16(uint(2)); }
  u32 u32_() noexcept { return u32(uint(4)); }
  u64 u64_() noexcept { return uint(8); }
  // An unsigned integer of n bytes (1 to 8) in the reader's byte order.
  u64 uint(unsigned n) noexcept {
    if (remaining() < n) return fail(), 0;
    u64 v = 0;
    const u8* p = data_.data() + pos_;
    if (big_)
      for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    else
      for (unsigned i = n; i-- > 0;) v = (v << 8) | p[i];
    pos_ += n;
    return v;
  }
  u64 uleb() noexcept {
    u64 v = 0;
    unsigned shift = 0;
    for (;;) {
      if (empty()) return fail(), 0;
      const u8 b = data_[pos_++];
      if (shift < 64) v |= u64(b & 0x7f) << shift;
      shift += 7;
      if (!(b & 0x80)) return v;
    }
  }
  std::int64_t sleb() noexcept {
    u64 v = 0;
    unsigned shift = 0;
    u8 b;
    do {
      if (empty()) return fail(), 0;
      b = data_[pos_++];
      if (shift < 64) v |= u64(b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    if (shift < 64 && (b & 0x40)) v |= ~u64(0) << shift;
    return std::int64_t(v);
  }
  // A NUL-terminated string (without the NUL); fails when no NUL is left.
  Bytes cstr() noexcept {
    const u8* p = data_.data() + pos_;
    const void* z = std::memchr(p, 0, remaining());
    if (!z) return fail(), Bytes{};
    const usize n = usize(static_cast<const u8*>(z) - p);
    pos_ += n + 1;
    return {p, n};
  }
  Bytes bytes(u64 n) noexcept {
    if (n > remaining()) return fail(), Bytes{};
    Bytes b = data_.subspan(pos_, usize(n));
    pos_ += usize(n);
    return b;
  }

 private:
  Bytes data_;
  usize pos_ = 0;
  bool big_ = false;
  bool ok_ = true;
};

// The NUL-terminated string at offset off of a string table, or empty when off is outside it or
// the string is not terminated.
inline Bytes str_at(Bytes table, u64 off) noexcept {
  if (off >= table.size()) return {};
  const u8* p = table.data() + off;
  const void* z = std::memchr(p, 0, table.size() - usize(off));
  if (!z) return {};
  return {p, usize(static_cast<const u8*>(z) - p)};
}

} // namespace tavo::symbolize::detail
