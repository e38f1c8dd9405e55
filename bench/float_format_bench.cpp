// Formatting one float into a fixed-size buffer: libtavo's write_to beside {fmt}'s format_to_n,
// std::to_chars and snprintf. Shortest forms ("{}", "{:e}") of random doubles and floats, and
// the exact forms with precision 6 and 17 ("{:.6}", "{:.17}", "{:.6e}", "{:.17e}").
//
// Display never switches to exponential notation, so its values have ordinary magnitudes
// (a random significand times 10^-8 .. 10^16); the exponent forms also take random bit patterns.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <tavo/fmt.hpp>

#include "support.hpp"

using namespace tavo::literals;

namespace {

using tavo::bench::FixedSink;

// Times one float conversion per iteration, with a template for each library that takes the float
// type, the output form and the kind of input as parameters. The inputs are drawn before the timed
// loop from a fixed seed, so the libraries compared under one name convert the same sequence. The
// form is a compile-time choice, which leaves a single formatting call in each loop. The macros at
// the end tie the templates into groups, one for shortest output and one for fixed precision,
// where the set of peers differs.
constexpr std::size_t N = 1024; // a power of two: the index wraps with a mask

enum class Values { Ordinary, Bits };

// Returns N finite numbers. The generator restarts from the same seed on each call, so equal
// arguments give equal data.
template <class F>
std::vector<F> values(Values kind) {
  std::mt19937_64 rng(42);
  std::vector<F> v(N);
  for (F& x : v) {
    if (kind == Values::Bits) {
      // Random bits can spell NaN or infinity, which print as words instead of digits, so those
      // are redrawn. Negative and subnormal values stay in.
      do {
        if constexpr (sizeof(F) == 8)
          x = std::bit_cast<double>(rng());
        else
          x = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
      } while (!std::isfinite(x));
    } else {
      // Keeps 53 random bits, as many as a double holds exactly, and scales them into [0, 1).
      double sig = double(rng() >> 11) / double(std::uint64_t(1) << 53);
      // The draw 0..24 less 8 gives exponents -8..16: a significand of 0.5 with a draw of 10
      // becomes 0.5 * 10^2 = 50.
      x = static_cast<F>(sig * std::pow(10.0, int(rng() % 25) - 8));
    }
  }
  return v;
}

enum class Form { Shortest, ShortestExp, Fixed6, Fixed17, Exp6, Exp17 };

template <class F, Form K, Values V>
void bm_tavo(benchmark::State& st) {
  auto data = values<F>(V);
  FixedSink sink;
  std::size_t i = 0;
  for (auto _ : st) {
    F v = data[i++ & (N - 1)];
    // Emptied each time, so that one result does not follow another into the fixed buffer.
    sink.clear();
    tavo::fmt::Result r;
    if constexpr (K == Form::Shortest)
      r = tavo::fmt::write_to(sink, "{}"_f, v);
    else if constexpr (K == Form::ShortestExp)
      r = tavo::fmt::write_to(sink, "{:e}"_f, v);
    else if constexpr (K == Form::Fixed6)
      r = tavo::fmt::write_to(sink, "{:.6}"_f, v);
    else if constexpr (K == Form::Fixed17)
      r = tavo::fmt::write_to(sink, "{:.17}"_f, v);
    else if constexpr (K == Form::Exp6)
      r = tavo::fmt::write_to(sink, "{:.6e}"_f, v);
    else
      r = tavo::fmt::write_to(sink, "{:.17e}"_f, v);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(sink.data());
  }
}

template <class F, Form K, Values V>
void bm_fmt(benchmark::State& st) {
  auto data = values<F>(V);
  // Ample for the longest fixed form: below 10^16 there are at most 16 digits, a point and 17
  // decimals, 34 characters.
  char buf[160];
  std::size_t i = 0;
  for (auto _ : st) {
    F v = data[i++ & (N - 1)];
    // Both shortest forms use "{}", under which fmt itself picks plain or exponent notation by
    // magnitude.
    if constexpr (K == Form::Shortest || K == Form::ShortestExp)
      benchmark::DoNotOptimize(fmt::format_to_n(buf, sizeof buf, "{}", v));
    else if constexpr (K == Form::Fixed6)
      benchmark::DoNotOptimize(fmt::format_to_n(buf, sizeof buf, "{:.6f}", v));
    else if constexpr (K == Form::Fixed17)
      benchmark::DoNotOptimize(fmt::format_to_n(buf, sizeof buf, "{:.17f}", v));
    else if constexpr (K == Form::Exp6)
      benchmark::DoNotOptimize(fmt::format_to_n(buf, sizeof buf, "{:.6e}", v));
    else
      benchmark::DoNotOptimize(fmt::format_to_n(buf, sizeof buf, "{:.17e}", v));
    benchmark::DoNotOptimize(buf);
  }
}

template <class F, Form K, Values V>
void bm_to_chars(benchmark::State& st) {
  auto data = values<F>(V);
  char buf[160];
  std::size_t i = 0;
  for (auto _ : st) {
    F v = data[i++ & (N - 1)];
    // Without a format argument to_chars writes whichever of plain and exponent notation is
    // shorter. Naming a format but no precision still gives the shortest digits that read back to
    // the same value.
    if constexpr (K == Form::Shortest)
      benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v));
    else if constexpr (K == Form::ShortestExp)
      benchmark::DoNotOptimize(
          std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific));
    else if constexpr (K == Form::Fixed6)
      benchmark::DoNotOptimize(
          std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6));
    else if constexpr (K == Form::Fixed17)
      benchmark::DoNotOptimize(
          std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 17));
    else if constexpr (K == Form::Exp6)
      benchmark::DoNotOptimize(
          std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6));
    else
      benchmark::DoNotOptimize(
          std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 17));
    benchmark::DoNotOptimize(buf);
  }
}

template <class F, Form K, Values V>
void bm_snprintf(benchmark::State& st) {
  auto data = values<F>(V);
  char buf[160];
  std::size_t i = 0;
  // Any form not named here falls through to "%.17e", so this template suits the four precision
  // forms only; printf has no shortest conversion.
  const char* format = K == Form::Fixed6    ? "%.6f"
                       : K == Form::Fixed17 ? "%.17f"
                       : K == Form::Exp6    ? "%.6e"
                                            : "%.17e";
  for (auto _ : st) {
    // A float would be promoted to double on its way through the variadic call anyway.
    double v = data[i++ & (N - 1)];
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, format, v));
    benchmark::DoNotOptimize(buf);
  }
}

} // namespace

// The part before the slash is shared, which pairs the results of one case. The last line has no
// semicolon; the use supplies it.
#define TAVO_FLOAT_SHORTEST(name, F, form, vals)                                                   \
  BENCHMARK(bm_tavo<F, Form::form, Values::vals>)->Name(#name "/tavo");                            \
  BENCHMARK(bm_to_chars<F, Form::form, Values::vals>)->Name(#name "/peer_to_chars");               \
  BENCHMARK(bm_fmt<F, Form::form, Values::vals>)->Name(#name "/peer_fmt")

TAVO_FLOAT_SHORTEST(float_f64_shortest, double, Shortest, Ordinary);
TAVO_FLOAT_SHORTEST(float_f32_shortest, float, Shortest, Ordinary);
// Bit patterns go with the exponent form alone: in plain notation a double near 1.8e308 takes 309
// digits.
TAVO_FLOAT_SHORTEST(float_f64_shortest_exp_bits, double, ShortestExp, Bits);
TAVO_FLOAT_SHORTEST(float_f32_shortest_exp_bits, float, ShortestExp, Bits);
#undef TAVO_FLOAT_SHORTEST

// Fixes the type to double and the inputs to ordinary magnitudes, and adds snprintf as a peer.
#define TAVO_FLOAT_EXACT(name, form)                                                               \
  BENCHMARK(bm_tavo<double, Form::form, Values::Ordinary>)->Name(#name "/tavo");                   \
  BENCHMARK(bm_snprintf<double, Form::form, Values::Ordinary>)->Name(#name "/peer_snprintf");      \
  BENCHMARK(bm_to_chars<double, Form::form, Values::Ordinary>)->Name(#name "/peer_to_chars");      \
  BENCHMARK(bm_fmt<double, Form::form, Values::Ordinary>)->Name(#name "/peer_fmt")

TAVO_FLOAT_EXACT(float_f64_fixed6, Fixed6);
TAVO_FLOAT_EXACT(float_f64_fixed17, Fixed17);
TAVO_FLOAT_EXACT(float_f64_exp6, Exp6);
TAVO_FLOAT_EXACT(float_f64_exp17, Exp17);
#undef TAVO_FLOAT_EXACT
