// libFuzzer harness for float formatting. The input's first 8 bytes are a double, the next 4 a
// float, the next 2 a precision (0..1100, mostly below 40). Invariants: the shortest Display, Debug
// and LowerExp texts read back through strtod/strtof as the same bits and have as many significant
// digits as std::to_chars's shortest form; the exact forms agree with glibc's exact %.*e and %.*f
// (apart from the sign of -0, glibc's exponent spelling and the tie 0.5 at precision 0, which
// rounds up here).
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tavo/fmt.hpp>

using namespace tavo::literals;

namespace {

struct Sink : tavo::fmt::Write {
  std::string out;
  tavo::fmt::Result write_str(tavo::Str s) override {
    out.append(s.data(), s.len());
    return {};
  }
};

template <tavo::fmt::detail::Lit S, class... A>
std::string render(tavo::fmt::Template<S> t, const A&... a) {
  Sink s;
  if (tavo::fmt::write_to(s, t, a...).is_err()) std::abort();
  return s.out;
}

[[noreturn]] void fail(const char* what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "%s: got \"%s\", want \"%s\"\n", what, got.c_str(), want.c_str());
  std::abort();
}

// Significant digits and exponent of "[-]d[.ddd](e|E)[+-]dd".
std::string sci_digits(const std::string& s, int* exp) {
  std::string d;
  std::size_t i = s[0] == '-' ? 1 : 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i)
    if (s[i] != '.') d += s[i];
  *exp = std::atoi(s.c_str() + i + 1);
  return d;
}

std::string glibc(const char* format, int precision, double v) {
  int n = std::snprintf(nullptr, 0, format, precision, v);
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::snprintf(buf.data(), buf.size(), format, precision, v);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

template <class F>
void check_shortest(F v) {
  const char* kind = sizeof(F) == 8 ? "f64" : "f32";
  auto read = [](const std::string& s) {
    if constexpr (sizeof(F) == 8)
      return std::bit_cast<std::uint64_t>(std::strtod(s.c_str(), nullptr));
    else
      return std::bit_cast<std::uint32_t>(std::strtof(s.c_str(), nullptr));
  };
  auto bits = [](F x) {
    if constexpr (sizeof(F) == 8)
      return std::bit_cast<std::uint64_t>(x);
    else
      return std::bit_cast<std::uint32_t>(x);
  };
  std::string forms[] = {render("{}"_f, v), render("{:?}"_f, v), render("{:e}"_f, v)};
  if (std::isnan(v)) {
    for (const std::string& s : forms)
      if (s != "NaN") fail(kind, s, "NaN");
    return;
  }
  // Only Debug keeps the sign of zero.
  for (int i = 0; i < 3; ++i) {
    auto want = bits(i != 1 && v == 0 ? F(0) : v);
    if (read(forms[i]) != want) fail(kind, forms[i], "the same bits back");
  }
  if (std::isinf(v) || v == 0) return;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  int e1, e2;
  std::string theirs = sci_digits(std::string(buf, r.ptr), &e1);
  std::string ours = sci_digits(forms[2], &e2);
  if (ours.size() != theirs.size() || e1 != e2) fail(kind, forms[2], std::string(buf, r.ptr));
}

void check_exact(double v, int precision) {
  if (!std::isfinite(v)) return;
  int e1, e2;
  std::string ours = render("{:.*e}"_f, static_cast<tavo::usize>(precision), v);
  std::string theirs = glibc("%.*e", precision, v);
  if (sci_digits(ours, &e1) != sci_digits(theirs, &e2) || e1 != e2 ||
      (v != 0 && (ours[0] == '-') != (theirs[0] == '-')))
    fail("exp", ours, theirs);
  std::string fixed = render("{:.*}"_f, static_cast<tavo::usize>(precision), v);
  std::string want = glibc("%.*f", precision, v);
  if (v == 0 && want[0] == '-') want.erase(0, 1);
  if (precision == 0 && std::fabs(v) == 0.5) want = v < 0 ? "-1" : "1";
  if (fixed != want) fail("fixed", fixed, want);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t in[14] = {};
  std::memcpy(in, data, size < sizeof in ? size : sizeof in);
  std::uint64_t b64;
  std::uint32_t b32;
  std::uint16_t p16;
  std::memcpy(&b64, in, 8);
  std::memcpy(&b32, in + 8, 4);
  std::memcpy(&p16, in + 12, 2);
  double d = std::bit_cast<double>(b64);
  check_shortest(d);
  check_shortest(std::bit_cast<float>(b32));
  // Mostly short precisions, which run through every fast path; one input in eight goes long.
  check_exact(d, (p16 & 7) == 0 ? (p16 >> 3) % 1101 : (p16 >> 3) % 40);
  return 0;
}
