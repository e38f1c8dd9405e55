// The out-of-line parts of String: character edits that decode or encode UTF-8, the String sink,
// and format().
#include <cstring>

#include <tavo/string.hpp>

#include "core/unicode/utf8.hpp"

namespace tavo {

namespace {
bool is_scalar(char32_t c) {
  return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}
} // namespace

void String::push_encoded(char32_t c) {
  if (!is_scalar(c)) c = U'\uFFFD';
  char buf[4];
  const usize n = unicode::encode_utf8(c, buf);
  push_str(Str::from_utf8_unchecked(buf, n));
}

std::optional<char32_t> String::pop() noexcept {
  const usize n = len();
  if (n == 0) return std::nullopt;
  usize start = n - 1;
  while (start > 0 && (vec_.data()[start] & 0xC0) == 0x80) --start;
  usize clen;
  const char32_t c = unicode::decode_utf8_at(as_str(), start, clen);
  vec_.truncate(start);
  return c;
}

char32_t String::remove_at(usize idx, const Location& loc) {
  const Str s = as_str();
  if (!s.is_char_boundary(idx)) str::slice_error_fail(s, idx, s.len(), loc);
  if (idx == s.len()) panicking::panic("cannot remove a char from the end of a string", loc);
  usize clen;
  const char32_t c = unicode::decode_utf8_at(s, idx, clen);
  u8* p = vec_.data();
  std::memmove(p + idx, p + idx + clen, s.len() - idx - clen);
  vec_.set_len(s.len() - clen);
  return c;
}

void String::insert_bytes(usize idx, Str s) {
  const usize n = s.len();
  if (n == 0) return;
  const auto at = reinterpret_cast<std::uintptr_t>(s.data());
  const auto lo = reinterpret_cast<std::uintptr_t>(data());
  if (at >= lo && at < lo + len()) {
    // Text from this very string would move under the copy: take it aside first.
    const String copy(s);
    insert_bytes(idx, copy.as_str());
    return;
  }
  const usize old = len();
  vec_.reserve(n);
  u8* p = vec_.data();
  std::memmove(p + idx + n, p + idx, old - idx);
  std::memcpy(p + idx, s.data(), n);
  vec_.set_len(old + n);
}

void String::insert_char_at(usize idx, char32_t c, const Location& loc) {
  if (!as_str().is_char_boundary(idx))
    panicking::panic("assertion failed: self.is_char_boundary(idx)", loc);
  if (!is_scalar(c)) c = U'\uFFFD';
  char buf[4];
  const usize n = unicode::encode_utf8(c, buf);
  insert_bytes(idx, Str::from_utf8_unchecked(buf, n));
}

void String::insert_str_at(usize idx, Str s, const Location& loc) {
  if (!as_str().is_char_boundary(idx))
    panicking::panic("assertion failed: self.is_char_boundary(idx)", loc);
  insert_bytes(idx, s);
}

String String::split_off_at(usize at, const Location& loc) {
  if (!as_str().is_char_boundary(at))
    panicking::panic("assertion failed: self.is_char_boundary(at)", loc);
  return String::from_utf8_unchecked(vec_.split_off(at));
}

fmt::Result StringWriter::write_str(Str s) {
  s_->push_str(s);
  return {};
}

fmt::Result StringWriter::write_char(char32_t c) {
  s_->push(c);
  return {};
}

namespace fmt {

usize estimated_capacity(const Arguments& args) noexcept {
  usize total = 0;
  for (Str p : args.pieces()) total += p.len();
  if (args.args().empty()) return total;
  if (!args.pieces().empty() && args.pieces()[0].is_empty() && total < 16) return 0;
  usize doubled;
  if (__builtin_mul_overflow(total, usize(2), &doubled)) return 0;
  return doubled;
}

} // namespace fmt

String format(const fmt::Arguments& args) {
  String s = String::with_capacity(fmt::estimated_capacity(args));
  StringWriter w(s);
  if (fmt::write(w, args).is_err()) {
    static const fmt::Error error{};
    result::unwrap_failed("a formatting trait implementation returned an error",
                          fmt::debug_arg(error), TAVO_HERE());
  }
  return s;
}

} // namespace tavo
