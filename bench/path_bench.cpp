// The components of 10^6 paths, from their text: Path::components beside std::filesystem::path
// (which parses when it is built, so building it is part of the work). Each side counts the
// components and their bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <tavo/path.hpp>

namespace {

// The list is built on the first call only, and both benchmarks fetch it before their timed loops,
// so building it is never measured. The fixed seed gives both sides the same paths.
const std::vector<std::string>& paths() {
  static const std::vector<std::string> v = [] {
    const char* pieces[] = {
        "usr",  "lib",  "x86_64-linux-gnu", "libtavo.so", "src",     "..",   ".",
        "home", "user", "projects",         "a.tar.gz",   "include", "tavo", "path.hpp"};
    std::mt19937 rng(42);
    std::vector<std::string> out;
    out.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
      // An odd draw starts the path at the root. Pieces are joined by single slashes, so no path
      // has a doubled or trailing separator, but "." and ".." do turn up.
      std::string p = rng() % 2 ? "/" : "";
      const int n = 1 + int(rng() % 7);
      for (int k = 0; k < n; ++k) {
        if (k) p += "/";
        p += pieces[rng() % std::size(pieces)];
      }
      out.push_back(std::move(p));
    }
    return out;
  }();
  return v;
}

void path_components_tavo(benchmark::State& st) {
  const auto& v = paths();
  for (auto _ : st) {
    std::size_t count = 0, bytes = 0;
    for (const std::string& s : v) {
      for (const tavo::path::Component& c : tavo::path::Path(std::string_view(s)).components()) {
        ++count;
        bytes += c.as_os_str().len();
      }
    }
    // Handing over the totals keeps the optimiser from dropping the walk that computes them.
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(bytes);
  }
  // An item is one path, not one component.
  st.SetItemsProcessed(std::int64_t(st.iterations() * v.size()));
}
void path_components_std(benchmark::State& st) {
  const auto& v = paths();
  for (auto _ : st) {
    std::size_t count = 0, bytes = 0;
    for (const std::string& s : v) {
      const std::filesystem::path p(s);
      // The root directory counts as an element here: "/usr/lib" yields "/", "usr" and "lib",
      // adding 3 to the count and 7 to the bytes.
      for (const std::filesystem::path& c : p) {
        ++count;
        bytes += c.native().size();
      }
    }
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(bytes);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations() * v.size()));
}
BENCHMARK(path_components_tavo)->Name("path_components/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(path_components_std)->Name("path_components/peer_std")->Unit(benchmark::kMillisecond);

} // namespace
