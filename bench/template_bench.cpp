// Expanding a short template with three arguments (text, an integer with a width, a hexadecimal
// integer) into a fixed-size buffer: libtavo's engine beside {fmt}'s format_to.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstring>
#include <random>
#include <vector>

#include <tavo/fmt.hpp>

using namespace tavo::literals;

namespace {

// A fixed-size sink, rewound for each expansion.
class FixedSink final : public tavo::fmt::Write {
 public:
  tavo::fmt::Result write_str(tavo::Str s) override {
    if (s.len() > sizeof buf_ - len_) return tavo::fmt::Error{};
    std::memcpy(buf_ + len_, s.data(), s.len());
    len_ += s.len();
    return {};
  }
  void clear() { len_ = 0; }
  const char* data() const { return buf_; }

 private:
  char buf_[256];
  tavo::usize len_ = 0;
};

struct Row {
  const char* name;
  int count;
  unsigned flags;
};

std::vector<Row> rows() {
  static const char* names[] = {"box", "crate", "pallet", "envelope", "bag"};
  std::mt19937 rng(7);
  std::vector<Row> v(1024);
  for (auto& r : v) r = {names[rng() % 5], int(rng() % 100000) - 500, unsigned(rng())};
  return v;
}

void template3_tavo(benchmark::State& st) {
  auto data = rows();
  FixedSink sink;
  tavo::usize i = 0;
  for (auto _ : st) {
    const Row& r = data[i++ & 1023];
    sink.clear();
    auto res =
        tavo::fmt::write_to(sink, "{} has {:>5} items ({:#x})\n"_f, r.name, r.count, r.flags);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(sink.data());
  }
}

void template3_fmt(benchmark::State& st) {
  auto data = rows();
  char buf[256];
  tavo::usize i = 0;
  for (auto _ : st) {
    const Row& r = data[i++ & 1023];
    auto res =
        fmt::format_to_n(buf, sizeof buf, "{} has {:>5} items ({:#x})\n", r.name, r.count, r.flags);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(buf);
  }
}

} // namespace

BENCHMARK(template3_tavo)->Name("template3/tavo");
BENCHMARK(template3_fmt)->Name("template3/peer_fmt");
