// Formatting one integer with "{}" and "{:x}" into a fixed-size buffer, the way a caller does it:
// libtavo's write_to beside {fmt}'s format_to_n and std::to_chars (the digits alone, no
// template). Values have mixed digit lengths and cycle through a pre-generated array.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include <tavo/fmt.hpp>

#include "support.hpp"

using namespace tavo::literals;
using tavo::u128;

namespace {

using tavo::bench::FixedSink;

constexpr std::size_t N = 1024; // a power of two: the index wraps with a mask

// Random bits shifted right by a random amount, so that every digit length occurs.
template <class T>
std::vector<T> values() {
  std::mt19937_64 rng(42);
  std::vector<T> v(N);
  constexpr unsigned bits = sizeof(T) * 8;
  for (T& x : v) {
    u128 r = (u128(rng()) << 64) | rng();
    r >>= 128 - bits + rng() % bits;
    x = static_cast<T>(r);
    if constexpr (std::is_signed_v<T>)
      if (rng() & 1) x = static_cast<T>(0 - std::make_unsigned_t<T>(x));
  }
  return v;
}

enum class Form { Dec, Hex };

template <class T, Form F>
void bm_tavo(benchmark::State& st) {
  auto data = values<T>();
  FixedSink sink;
  std::size_t i = 0;
  for (auto _ : st) {
    T v = data[i++ & (N - 1)];
    sink.clear();
    tavo::fmt::Result r;
    if constexpr (F == Form::Dec)
      r = tavo::fmt::write_to(sink, "{}"_f, v);
    else
      r = tavo::fmt::write_to(sink, "{:x}"_f, v);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(sink.data());
  }
}

template <class T, Form F>
void bm_fmt(benchmark::State& st) {
  auto data = values<T>();
  char buf[128];
  std::size_t i = 0;
  for (auto _ : st) {
    T v = data[i++ & (N - 1)];
    // {fmt} prints a negative value's {:x} with a sign; ours shows the bits, so {fmt} gets them.
    if constexpr (F == Form::Dec)
      benchmark::DoNotOptimize(fmt::format_to_n(buf, sizeof buf, "{}", v));
    else if constexpr (std::is_signed_v<T>)
      benchmark::DoNotOptimize(
          fmt::format_to_n(buf, sizeof buf, "{:x}", std::make_unsigned_t<T>(v)));
    else
      benchmark::DoNotOptimize(fmt::format_to_n(buf, sizeof buf, "{:x}", v));
    benchmark::DoNotOptimize(buf);
  }
}

template <class T, Form F>
void bm_to_chars(benchmark::State& st) {
  auto data = values<T>();
  char buf[128];
  std::size_t i = 0;
  for (auto _ : st) {
    T v = data[i++ & (N - 1)];
    // {:x} of a signed value shows its bits, so to_chars gets the unsigned value.
    if constexpr (F == Form::Dec)
      benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v));
    else
      benchmark::DoNotOptimize(
          std::to_chars(buf, buf + sizeof buf, std::make_unsigned_t<T>(v), 16));
    benchmark::DoNotOptimize(buf);
  }
}

// The decimal digit routine alone (no template, no sink), beside to_chars doing the same job:
// the case names the routine; the "{}" cases above are what a caller sees.
template <class T>
void bm_digits_tavo(benchmark::State& st) {
  auto data = values<T>();
  char buf[32];
  std::size_t i = 0;
  for (auto _ : st) {
    T v = data[i++ & (N - 1)];
    benchmark::DoNotOptimize(tavo::fmt::num::dec_digits_u64(v, buf + sizeof buf));
    benchmark::DoNotOptimize(buf);
  }
}

template <class T>
void bm_digits_to_chars(benchmark::State& st) {
  auto data = values<T>();
  char buf[32];
  std::size_t i = 0;
  for (auto _ : st) {
    T v = data[i++ & (N - 1)];
    benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v));
    benchmark::DoNotOptimize(buf);
  }
}

} // namespace

BENCHMARK(bm_digits_tavo<std::uint32_t>)->Name("routine_dec_digits_u64_of_u32/tavo");
BENCHMARK(bm_digits_to_chars<std::uint32_t>)->Name("routine_dec_digits_u64_of_u32/peer_to_chars");
BENCHMARK(bm_digits_tavo<std::uint64_t>)->Name("routine_dec_digits_u64/tavo");
BENCHMARK(bm_digits_to_chars<std::uint64_t>)->Name("routine_dec_digits_u64/peer_to_chars");

#define TAVO_INT_BENCH(name, T, form)                                                              \
  BENCHMARK(bm_tavo<T, Form::form>)->Name("int_" #name "/tavo");                                   \
  BENCHMARK(bm_fmt<T, Form::form>)->Name("int_" #name "/peer_fmt");                                \
  BENCHMARK(bm_to_chars<T, Form::form>)->Name("int_" #name "/peer_to_chars")

TAVO_INT_BENCH(u32_dec, std::uint32_t, Dec);
TAVO_INT_BENCH(u64_dec, std::uint64_t, Dec);
TAVO_INT_BENCH(i64_dec, std::int64_t, Dec);
TAVO_INT_BENCH(u32_hex, std::uint32_t, Hex);
TAVO_INT_BENCH(u64_hex, std::uint64_t, Hex);
TAVO_INT_BENCH(i64_hex, std::int64_t, Hex);
#undef TAVO_INT_BENCH

// libstdc++ has no 128-bit to_chars in strict C++20 mode: {fmt} is the only peer here.
BENCHMARK(bm_tavo<u128, Form::Dec>)->Name("int_u128_dec/tavo");
BENCHMARK(bm_fmt<u128, Form::Dec>)->Name("int_u128_dec/peer_fmt");
BENCHMARK(bm_tavo<u128, Form::Hex>)->Name("int_u128_hex/tavo");
BENCHMARK(bm_fmt<u128, Form::Hex>)->Name("int_u128_hex/peer_fmt");
