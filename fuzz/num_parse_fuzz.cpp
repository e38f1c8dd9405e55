// libFuzzer harness for number parsing. The first byte picks how the rest becomes text: as it
// is, or mapped onto the alphabet of numbers (digits, point, exponent letters, signs, and now
// and then another byte), so that most inputs are near-numbers. Invariants:
// - floats: whatever parse_f64/parse_f32 accept, strtod/strtof accept whole with the same bits;
//   the library's parser alone, without the common case compiled in, gives the same result;
//   on the alphabet of decimal literals, whatever strtod accepts whole is accepted; a finite
//   result printed shortest by std::to_chars reads back as the same bits;
// - integers: i64/u64 agree with strtoll/strtoull on the digits before the first invalid byte;
//   the 128-bit parsers agree with the 64-bit ones wherever those fit.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tavo/num.hpp>

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

template <class F>
void check_float(const std::string& text) {
  tavo::Str s{std::string_view(text)};
  auto r = [&] {
    if constexpr (sizeof(F) == 8)
      return tavo::num::parse_f64(s);
    else
      return tavo::num::parse_f32(s);
  }();
  // The library's parser alone (what the common case compiled in here declines goes to it)
  // gives the same result for every text.
  tavo::num::detail::Parsed<F> lib = [&] {
    if constexpr (sizeof(F) == 8)
      return tavo::num::detail::parse_f64(s);
    else
      return tavo::num::detail::parse_f32(s);
  }();
  if (r.is_err() ? lib.error != static_cast<std::uint8_t>(r.error().kind()) + 1
                 : lib.error != 0 || std::memcmp(&lib.value, &r.value(), sizeof(F)) != 0)
    fail("the library's parser alone differs", text);
  char* end = nullptr;
  F want = sizeof(F) == 8 ? F(std::strtod(text.c_str(), &end)) : F(std::strtof(text.c_str(), &end));
  // strtod of a float literal rounded to float would round twice: strtof is the oracle.
  if constexpr (sizeof(F) == 4) want = std::strtof(text.c_str(), &end);
  bool whole = end == text.c_str() + text.size() && !text.empty();
  if (r.is_err()) {
    bool literal_alphabet = text.find_first_not_of("0123456789.eE+-") == std::string::npos;
    if (literal_alphabet && whole) fail("rejected what strtod accepts", text);
    if (text.empty() != (r.error().kind() == tavo::num::FloatErrorKind::Empty))
      fail("wrong error kind", text);
    return;
  }
  F got = r.value();
  if (!whole) fail("accepted what strtod does not", text);
  if (std::isnan(got) || std::isnan(want)) {
    if (!std::isnan(got) || !std::isnan(want) || std::signbit(got) != std::signbit(want))
      fail("NaN differs", text);
    return;
  }
  if (std::memcmp(&got, &want, sizeof(F)) != 0) fail("differs from strtod", text);
  if (std::isfinite(got)) {
    char buf[64];
    char* e = std::to_chars(buf, buf + sizeof buf, got).ptr;
    std::string shortest(buf, e);
    auto back = sizeof(F) == 8
                    ? F(tavo::num::parse_f64(tavo::Str(std::string_view(shortest))).unwrap())
                    : F(tavo::num::parse_f32(tavo::Str(std::string_view(shortest))).unwrap());
    if (std::memcmp(&got, &back, sizeof(F)) != 0)
      fail("shortest form does not read back", shortest);
  }
}

bool is_digit_of(char c, int radix) {
  int d = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'a' && c <= 'z' ? c - 'a' + 10
          : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                 : 99;
  return d < radix;
}

template <class T>
std::string outcome(const tavo::Result<T, tavo::num::ParseIntError>& r) {
  using tavo::num::IntErrorKind;
  if (r.is_ok()) {
    if constexpr (sizeof(T) == 16) {
      // Only compared where a 64-bit type holds the value.
      return r.value() < 0 ? std::to_string(static_cast<long long>(r.value()))
                           : std::to_string(static_cast<unsigned long long>(r.value()));
    } else {
      return std::to_string(r.value());
    }
  }
  switch (r.error().kind()) {
  case IntErrorKind::Empty: return "Empty";
  case IntErrorKind::InvalidDigit: return "InvalidDigit";
  case IntErrorKind::PosOverflow: return "PosOverflow";
  case IntErrorKind::NegOverflow: return "NegOverflow";
  case IntErrorKind::Zero: return "Zero";
  }
  return "?";
}

template <class T>
std::string oracle(const std::string& text, int radix) {
  constexpr bool is_signed = std::is_signed_v<T>;
  if (text.empty()) return "Empty";
  std::size_t start = 0;
  bool neg = false;
  if (text[0] == '+')
    start = 1;
  else if (text[0] == '-' && is_signed)
    start = 1, neg = true;
  if (start == text.size()) return "InvalidDigit";
  std::size_t end = start;
  while (end < text.size() && is_digit_of(text[end], radix)) ++end;
  std::string prefix = text.substr(0, end);
  if (end > start) {
    errno = 0;
    std::string value;
    if constexpr (is_signed) {
      long long v = std::strtoll(prefix.c_str(), nullptr, radix);
      if (errno == ERANGE) return neg ? "NegOverflow" : "PosOverflow";
      value = std::to_string(v);
    } else {
      unsigned long long v = std::strtoull(prefix.c_str(), nullptr, radix);
      if (errno == ERANGE) return "PosOverflow";
      value = std::to_string(v);
    }
    if (end == text.size()) return value;
  }
  return "InvalidDigit";
}

void check_int(const std::string& text, int radix) {
  tavo::Str s{std::string_view(text)};
  auto u = radix == 10 ? tavo::num::from_str<std::uint64_t>(s)
                       : tavo::num::from_str_radix<std::uint64_t>(s, std::uint32_t(radix));
  auto i = tavo::num::from_str_radix<std::int64_t>(s, std::uint32_t(radix));
  if (outcome(u) != oracle<std::uint64_t>(text, radix)) fail("u64 differs from strtoull", text);
  if (outcome(i) != oracle<std::int64_t>(text, radix)) fail("i64 differs from strtoll", text);
  auto wide_u = tavo::num::from_str_radix<tavo::u128>(s, std::uint32_t(radix));
  auto wide_i = tavo::num::from_str_radix<tavo::i128>(s, std::uint32_t(radix));
  // Where the narrow type succeeds or fails for a reason other than its width, the wide one
  // says the same.
  if (u.is_ok() || u.error().kind() != tavo::num::IntErrorKind::PosOverflow)
    if (outcome(wide_u) != outcome(u)) fail("u128 differs from u64", text);
  bool narrow_overflow = i.is_err() && (i.error().kind() == tavo::num::IntErrorKind::PosOverflow ||
                                        i.error().kind() == tavo::num::IntErrorKind::NegOverflow);
  if (!narrow_overflow && outcome(wide_i) != outcome(i)) fail("i128 differs from i64", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text;
  std::uint8_t mode = data[0];
  if (mode & 1) {
    static const char alphabet[] = "0123456789012345678901234567890123456789..eE+-+-";
    for (std::size_t i = 1; i < size; ++i)
      text += data[i] >= 0xF0 ? static_cast<char>(data[i] & 0x7F)
                              : alphabet[data[i] % (sizeof alphabet - 1)];
  } else {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  if (text.find('\0') != std::string::npos) return 0; // strtod would stop there
  check_float<double>(text);
  check_float<float>(text);
  int radix = 2 + mode / 2 % 35;
  check_int(text, 10);
  check_int(text, radix);
  return 0;
}
