// WTF-8: decoding code points (surrogates included), joining surrogate pairs on append, the
// boundary checks of slicing, and the Debug and Display forms.
#include <tavo/chars.hpp>
#include <tavo/detail/try.hpp>
#include <tavo/ffi/wtf8.hpp>
#include <tavo/str/escape.hpp>

namespace tavo::inline TAVO_ABI::ffi {

namespace {

using namespace tavo::literals;

// The lead surrogate encoded by the three bytes ending the buffer, if any.
std::optional<std::uint32_t> final_lead_surrogate(const Vec<u8>& b) {
  const usize n = b.len();
  // Lead surrogates U+D800 to U+DBFF encode as ED, A0 to AF, then a continuation byte. For ED A0
  // BD the next line gives 0xD000 | 0x20 << 6 | 0x3D = 0xD83D.
  if (n < 3 || b[n - 3] != 0xED || b[n - 2] < 0xA0 || b[n - 2] > 0xAF) return std::nullopt;
  return 0xD000u | (std::uint32_t(b[n - 2] & 0x3F) << 6) | (b[n - 1] & 0x3F);
}

// The trail surrogate encoded by the first three bytes, if any.
std::optional<std::uint32_t> initial_trail_surrogate(std::span<const u8> b) {
  // B0 to BF as second byte means a trail surrogate. No upper bound is tested, because a
  // continuation byte ends at BF.
  if (b.size() < 3 || b[0] != 0xED || b[1] < 0xB0) return std::nullopt;
  return 0xD000u | (std::uint32_t(b[1] & 0x3F) << 6) | (b[2] & 0x3F);
}

std::uint32_t decode_pair(std::uint32_t lead, std::uint32_t trail) {
  // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10 | 0x200) = 0x1F600.
  return 0x10000 + (((lead - 0xD800) << 10) | (trail - 0xDC00));
}

[[noreturn]] TAVO_COLD void slice_fail(Wtf8 s, usize begin, usize end, const Location& loc) {
  panicking::panic_with<"index {} and/or {} in `{:?}` do not lie on character boundary">(loc, begin,
                                                                                         end, s);
}

} // namespace

fmt::Result fmt_debug(const CodePoint& c, fmt::Formatter& f) {
  return fmt::write_to(f, "U+{:04X}"_f, c.to_u32());
}

std::optional<CodePoint> Wtf8::CodePoints::next() noexcept {
  if (rest_.n_ == 0) return std::nullopt;
  usize w;
  const char32_t c = str::detail::decode_utf8(rest_.p_, rest_.n_, w);
  rest_ = Wtf8(rest_.p_ + w, rest_.n_ - w);
  return CodePoint::from_u32_unchecked(c);
}

std::optional<usize> Wtf8::next_surrogate(usize from) const noexcept {
  const u8* p = as_bytes().data();
  // Bytes can be scanned without decoding, since in well-formed input ED occurs only as a lead
  // byte. A second byte below A0 belongs to U+D000 to U+D7FF, which are ordinary characters. The
  // bound keeps all three bytes of a hit inside the slice.
  for (usize i = from; i + 2 < n_; ++i) {
    if (p[i] == 0xED && p[i + 1] >= 0xA0) return i;
  }
  return std::nullopt;
}

Wtf8 Wtf8::slice_at(usize begin, usize end, const Location& loc) const {
  // Checked first, so that end - begin below cannot wrap around.
  if (begin > end) panicking::panic("assertion failed: begin <= end", loc);
  if (!is_code_point_boundary(begin) || !is_code_point_boundary(end))
    slice_fail(*this, begin, end, loc);
  return Wtf8(p_ + begin, end - begin);
}

string::CowStr Wtf8::to_string_lossy() const {
  std::optional<usize> s = next_surrogate(0);
  if (!s) return string::CowStr::borrowed(Str::from_utf8_unchecked(p_, n_));
  // A surrogate and U+FFFD both take three bytes, so the result is exactly n_ bytes long.
  String out = String::with_capacity(n_);
  usize pos = 0;
  while (s) {
    out.push_str(Str::from_utf8_unchecked(p_ + pos, *s - pos));
    out.push(U'\uFFFD');
    pos = *s + 3;
    s = next_surrogate(pos);
  }
  out.push_str(Str::from_utf8_unchecked(p_ + pos, n_ - pos));
  return string::CowStr::owned(std::move(out));
}

fmt::Result fmt_debug(const Wtf8& s, fmt::Formatter& f) {
  auto escaped = [&](usize from, usize to) -> fmt::Result {
    // Callers pass only ranges between surrogates, and those are valid UTF-8.
    Str rest = Str::from_utf8_unchecked(s.p_ + from, to - from);
    while (!rest.is_empty()) {
      chars::EscapeDebug e = chars::escape_debug(str::detail::next_code_point(rest));
      while (auto c = e.next()) TAVO_TRY(f.write_char(*c));
    }
    return {};
  };
  TAVO_TRY(f.write_char(U'"'));
  usize pos = 0;
  while (std::optional<usize> at = s.next_surrogate(pos)) {
    TAVO_TRY(escaped(pos, *at));
    const CodePoint c = *Wtf8(s.p_ + *at, 3).code_points().next();
    TAVO_TRY(fmt::write_to(f.sink(), "\\u{{{:x}}}"_f, c.to_u32()));
    pos = *at + 3;
  }
  TAVO_TRY(escaped(pos, s.n_));
  return f.write_char(U'"');
}

fmt::Result fmt_display(const Wtf8& s, fmt::Formatter& f) {
  std::optional<usize> at = s.next_surrogate(0);
  // Only text free of surrogates goes through pad; otherwise the pieces are written one after
  // another with write_str.
  if (!at) return f.pad(Str::from_utf8_unchecked(s.p_, s.n_));
  usize pos = 0;
  while (at) {
    TAVO_TRY(f.write_str(Str::from_utf8_unchecked(s.p_ + pos, *at - pos)));
    TAVO_TRY(f.write_char(U'\uFFFD'));
    pos = *at + 3;
    at = s.next_surrogate(pos);
  }
  return f.write_str(Str::from_utf8_unchecked(s.p_ + pos, s.n_ - pos));
}

// ---- Wtf8Buf ---------------------------------------------------------------------------------

Wtf8Buf Wtf8Buf::from_wide(std::span<const char16_t> units) {
  // A lower bound on the length: each unit yields at least one byte, and up to three outside a
  // pair.
  Wtf8Buf b = with_capacity(units.size());
  for (usize i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    // A lead followed directly by a trail becomes one code point and uses up both units. Any other
    // surrogate is stored alone in three bytes, so no joinable pair is left in the buffer.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      b.push_code_point_unchecked(decode_pair(u, units[i + 1]));
      ++i;
    } else {
      b.push_code_point_unchecked(u);
    }
  }
  return b;
}

// Does not look at the bytes before it, so the caller must already have joined a trail with a
// preceding lead.
void Wtf8Buf::push_code_point_unchecked(std::uint32_t c) {
  char buf[4];
  const usize n = str::detail::encode_utf8(c, buf);
  bytes_.extend_from_slice(std::span<const u8>(reinterpret_cast<const u8*>(buf), n));
}

void Wtf8Buf::push(CodePoint c) {
  const std::uint32_t v = c.to_u32();
  // Only a trail can complete a pair with what is already stored. The lead's three bytes are then
  // replaced by the four of the joined code point.
  if (v >= 0xDC00 && v <= 0xDFFF) {
    if (std::optional<std::uint32_t> lead = final_lead_surrogate(bytes_)) {
      bytes_.truncate(bytes_.len() - 3);
      push_code_point_unchecked(decode_pair(*lead, v));
      return;
    }
  }
  push_code_point_unchecked(v);
}

void Wtf8Buf::push_wtf8(Wtf8 s) {
  std::span<const u8> b = s.as_bytes();
  // Both sides are already joined inside, so only the seam can form a new pair: ED A0 BD followed
  // by ED B8 80 becomes F0 9F 98 80.
  if (std::optional<std::uint32_t> lead = final_lead_surrogate(bytes_)) {
    if (std::optional<std::uint32_t> trail = initial_trail_surrogate(b)) {
      bytes_.truncate(bytes_.len() - 3);
      push_code_point_unchecked(decode_pair(*lead, *trail));
      b = b.subspan(3);
    }
  }
  bytes_.extend_from_slice(b);
}

void Wtf8Buf::truncate_at(usize new_len, const Location& loc) {
  // A length at or past the end leaves the buffer unchanged, without a boundary check.
  if (new_len >= bytes_.len()) return;
  if (!as_slice().is_code_point_boundary(new_len))
    panicking::panic("assertion failed: is_code_point_boundary(self, new_len)", loc);
  bytes_.truncate(new_len);
}

tavo::Result<String, Wtf8Buf> Wtf8Buf::into_string() && {
  // Surrogates are all that separates WTF-8 from UTF-8, so this search replaces a full validation.
  // On failure the caller gets the buffer back.
  if (as_slice().next_surrogate(0)) return Err(std::move(*this));
  return String::from_utf8_unchecked(std::move(bytes_));
}

String Wtf8Buf::into_string_lossy() && {
  // U+FFFD takes three bytes, like a surrogate, so the replacement is in place.
  usize pos = 0;
  while (std::optional<usize> at = as_slice().next_surrogate(pos)) {
    bytes_[*at] = 0xEF;
    bytes_[*at + 1] = 0xBF;
    bytes_[*at + 2] = 0xBD;
    pos = *at + 3;
  }
  return String::from_utf8_unchecked(std::move(bytes_));
}

} // namespace tavo::ffi
