// OS strings: UTF-8 checks, ASCII tests and case changes a machine word at a time, and the lossy
// Display and escaped Debug forms.
#include <cstring>

#include <tavo/chars.hpp>
#include <tavo/detail/try.hpp>
#include <tavo/ffi/os_str.hpp>
#include <tavo/str/escape.hpp>
#include <tavo/str/utf8.hpp>

namespace tavo::inline TAVO_ABI::ffi {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
constexpr std::uint64_t ONES = 0x0101010101010101ull;

std::uint64_t load(const u8* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The high bit of each byte of w that is an ASCII letter in [lo, hi]. Each byte's low seven bits
// plus a bias stays below 0x100, so no carry crosses into the next byte.
std::uint64_t in_range(std::uint64_t w, u8 lo, u8 hi) noexcept {
  const std::uint64_t seven = w & ~HIGH_BITS;
  const std::uint64_t ge_lo = seven + ONES * (0x80 - lo);
  const std::uint64_t gt_hi = seven + ONES * (0x7F - hi);
  return ~w & ge_lo & ~gt_hi & HIGH_BITS;
}

// Flips the case bit (0x20) of every byte in [lo, hi]: whole words where aligned, bytes around.
void flip_case(u8* p, usize n, u8 lo, u8 hi) noexcept {
  usize i = 0;
  auto byte = [&](usize k) {
    if (p[k] >= lo && p[k] <= hi) p[k] ^= 0x20;
  };
  while (i < n && (reinterpret_cast<std::uintptr_t>(p + i) & 7) != 0) byte(i++);
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = load(p + i);
    w ^= in_range(w, lo, hi) >> 2;
    std::memcpy(p + i, &w, 8);
  }
  while (i < n) byte(i++);
}

u8 ascii_lower(u8 b) noexcept {
  return b >= 'A' && b <= 'Z' ? u8(b | 0x20) : b;
}

} // namespace

std::optional<Str> OsStr::to_str() const noexcept {
  if (str::run_utf8_validation(as_bytes().data(), n_)) return std::nullopt;
  return Str::from_utf8_unchecked(p_, n_);
}

bool OsStr::is_ascii() const noexcept {
  const u8* p = as_bytes().data();
  usize i = 0;
  while (i < n_ && (reinterpret_cast<std::uintptr_t>(p + i) & 7) != 0)
    if (p[i++] & 0x80) return false;
  for (; i + 8 <= n_; i += 8)
    if (load(p + i) & HIGH_BITS) return false;
  while (i < n_)
    if (p[i++] & 0x80) return false;
  return true;
}

bool OsStr::eq_ignore_ascii_case(OsStr other) const noexcept {
  if (n_ != other.n_) return false;
  const u8* a = as_bytes().data();
  const u8* b = other.as_bytes().data();
  for (usize i = 0; i < n_; ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

void OsString::make_ascii_lowercase() noexcept {
  flip_case(inner_.data(), inner_.len(), 'A', 'Z');
}

void OsString::make_ascii_uppercase() noexcept {
  flip_case(inner_.data(), inner_.len(), 'a', 'z');
}

tavo::Result<String, OsString> OsString::into_string() && {
  if (str::run_utf8_validation(inner_.data(), inner_.len())) return Err(std::move(*this));
  return String::from_utf8_unchecked(std::move(inner_));
}

fmt::Result fmt_display(const OsStr& s, fmt::Formatter& f) {
  return fmt_display(str::Utf8Lossy::from_bytes(s.as_bytes()), f);
}

fmt::Result fmt_debug(const OsStr& s, fmt::Formatter& f) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  TAVO_TRY(f.write_char(U'"'));
  for (const str::Utf8LossyChunk& c : str::Utf8Lossy::from_bytes(s.as_bytes()).chunks()) {
    Str rest = c.valid;
    while (!rest.is_empty()) {
      chars::EscapeDebug e = chars::escape_debug(str::detail::next_code_point(rest));
      while (auto ch = e.next()) TAVO_TRY(f.write_char(*ch));
    }
    for (u8 b : c.broken) {
      const char esc[4] = {'\\', 'x', HEX[b >> 4], HEX[b & 15]};
      TAVO_TRY(f.write_str(Str::from_utf8_unchecked(esc, 4)));
    }
  }
  return f.write_char(U'"');
}

} // namespace tavo::ffi
