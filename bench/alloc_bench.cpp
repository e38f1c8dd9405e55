// The heap layer beside the C++ library and {fmt}: format() of a short three-argument template
// into a new string (vs fmt::format into a std::string), pushing 10^6 u64 into a Vec (vs
// std::vector::push_back), and appending text to a String (vs std::string).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <tavo/string.hpp>
#include <tavo/vec.hpp>

#include "support.hpp"

using namespace tavo::literals;

namespace {

using tavo::bench::Row;
using tavo::bench::rows;

// Starts with an argument and has short pieces: the estimate is 0, the string grows as it goes.
void format_short3_tavo(benchmark::State& st) {
  auto data = rows();
  tavo::usize i = 0;
  for (auto _ : st) {
    const Row& r = data[i++ & 1023];
    tavo::String s = tavo::format("{} has {:>5} items ({:#x})\n"_f, r.name, r.count, r.flags);
    benchmark::DoNotOptimize(s.data());
  }
}
void format_short3_fmt(benchmark::State& st) {
  auto data = rows();
  tavo::usize i = 0;
  for (auto _ : st) {
    const Row& r = data[i++ & 1023];
    std::string s = fmt::format("{} has {:>5} items ({:#x})\n", r.name, r.count, r.flags);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(format_short3_tavo)->Name("format_short3/tavo");
BENCHMARK(format_short3_fmt)->Name("format_short3/peer_fmt");

// Starts with text: the estimate (twice the pieces) holds the whole result.
void format_labelled3_tavo(benchmark::State& st) {
  auto data = rows();
  tavo::usize i = 0;
  for (auto _ : st) {
    const Row& r = data[i++ & 1023];
    tavo::String s = tavo::format("name={} count={} flags={:#x}"_f, r.name, r.count, r.flags);
    benchmark::DoNotOptimize(s.data());
  }
}
void format_labelled3_fmt(benchmark::State& st) {
  auto data = rows();
  tavo::usize i = 0;
  for (auto _ : st) {
    const Row& r = data[i++ & 1023];
    std::string s = fmt::format("name={} count={} flags={:#x}", r.name, r.count, r.flags);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(format_labelled3_tavo)->Name("format_labelled3/tavo");
BENCHMARK(format_labelled3_fmt)->Name("format_labelled3/peer_fmt");

constexpr std::uint64_t PUSHES = 1'000'000;

void vec_push_u64_tavo(benchmark::State& st) {
  for (auto _ : st) {
    tavo::Vec<std::uint64_t> v;
    for (std::uint64_t i = 0; i < PUSHES; ++i) v.push(i);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * PUSHES);
}
void vec_push_u64_std(benchmark::State& st) {
  for (auto _ : st) {
    std::vector<std::uint64_t> v;
    for (std::uint64_t i = 0; i < PUSHES; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * PUSHES);
}
BENCHMARK(vec_push_u64_tavo)->Name("vec_push_u64/tavo");
BENCHMARK(vec_push_u64_std)->Name("vec_push_u64/peer_std");

// The same pushes into room reserved up front: the loop alone, without the allocator's part
// (growth by realloc above, by allocate-copy-free in std::vector).
void vec_push_u64_reserved_tavo(benchmark::State& st) {
  for (auto _ : st) {
    tavo::Vec<std::uint64_t> v = tavo::Vec<std::uint64_t>::with_capacity(PUSHES);
    for (std::uint64_t i = 0; i < PUSHES; ++i) v.push(i);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * PUSHES);
}
void vec_push_u64_reserved_std(benchmark::State& st) {
  for (auto _ : st) {
    std::vector<std::uint64_t> v;
    v.reserve(PUSHES);
    for (std::uint64_t i = 0; i < PUSHES; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * PUSHES);
}
BENCHMARK(vec_push_u64_reserved_tavo)->Name("vec_push_u64_reserved/tavo");
BENCHMARK(vec_push_u64_reserved_std)->Name("vec_push_u64_reserved/peer_std");

// Words of 1 to 12 bytes and single characters, as a text builder appends them.
std::vector<std::string> words() {
  std::mt19937 rng(11);
  std::vector<std::string> w(4096);
  for (auto& s : w) s.assign(1 + rng() % 12, char('a' + rng() % 26));
  return w;
}

void string_append_tavo(benchmark::State& st) {
  const auto w = words();
  for (auto _ : st) {
    tavo::String s;
    for (const std::string& x : w) {
      s.push_str(tavo::Str(std::string_view(x)));
      s.push(U' ');
    }
    benchmark::DoNotOptimize(s.data());
  }
  st.SetItemsProcessed(st.iterations() * w.size());
}
void string_append_std(benchmark::State& st) {
  const auto w = words();
  for (auto _ : st) {
    std::string s;
    for (const std::string& x : w) {
      s.append(x);
      s.push_back(' ');
    }
    benchmark::DoNotOptimize(s.data());
  }
  st.SetItemsProcessed(st.iterations() * w.size());
}
BENCHMARK(string_append_tavo)->Name("string_append/tavo");
BENCHMARK(string_append_std)->Name("string_append/peer_std");

} // namespace
