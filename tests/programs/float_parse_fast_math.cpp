// The float parser's common case as a caller built with -ffast-math -mrecip compiles it in
// (CMake builds this program so): under those flags a division may become an approximate
// reciprocal, so the exact case must not divide. Short decimals with a negative power of ten,
// from text made at run time, against strtod/strtof bit for bit; prints the first few
// differences and exits 1 if there are any.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <tavo/num.hpp>

namespace {

template <class F>
int differences(std::mt19937_64& rng, int count) {
  // Up to the digits of an exact significand, 1 to 10 of them after the point.
  const int max_digits = sizeof(F) == 8 ? 15 : 7;
  int bad = 0;
  for (int i = 0; i < count; ++i) {
    std::string s(1 + rng() % static_cast<unsigned>(max_digits), '0');
    for (char& c : s) c = static_cast<char>('0' + rng() % 10);
    tavo::usize point = rng() % s.size();
    s.insert(point, ".");
    if (rng() % 4 == 0) s += "e-" + std::to_string(rng() % 10);
    F got;
    F want;
    if constexpr (sizeof(F) == 8) {
      got = tavo::num::parse_f64(tavo::Str(std::string_view(s))).unwrap();
      want = std::strtod(s.c_str(), nullptr);
    } else {
      got = tavo::num::parse_f32(tavo::Str(std::string_view(s))).unwrap();
      want = std::strtof(s.c_str(), nullptr);
    }
    if (std::memcmp(&got, &want, sizeof(F)) != 0 && bad++ < 5)
      std::printf("%s %s: got %a, want %a\n", sizeof(F) == 8 ? "f64" : "f32", s.c_str(),
                  double(got), double(want));
  }
  return bad;
}

} // namespace

int main() {
  std::mt19937_64 rng(5);
  int bad = differences<double>(rng, 200000) + differences<float>(rng, 200000);
  std::printf("differences: %d\n", bad);
  return bad == 0 ? 0 : 1;
}
