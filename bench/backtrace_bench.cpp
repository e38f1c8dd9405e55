// Symbol resolution and stack capture beside their peers.
// - resolve_10k: 10^4 return addresses of a large -O2 -g shared object (the library's sources
//   built once more for this), resolved to functions, files and lines with inlined frames, from
//   a cold cache each time (files already in the page cache): ours in process, llvm-symbolizer
//   and addr2line as the processes a tool would run, given the same address list.
// - capture_50: recording a 50-frame stack: Backtrace::force_capture beside glibc backtrace().
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tavo/backtrace.hpp>

#include "symbolize/resolve.hpp"

namespace {

struct Subject final : tavo::symbolize::ImageList {
  std::string path = TAVO_BENCH_SUBJECT;
  void* map = nullptr;
  size_t len = 0;
  std::vector<unsigned long> addrs; // return addresses, as file addresses
  std::string list_file;

  Subject() {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    fstat(fd, &st);
    len = size_t(st.st_size);
    map = mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    // Every call's return address, then 10^4 of them spread evenly.
    std::vector<unsigned long> all;
    FILE* p = popen(("llvm-objdump-14 -d --no-show-raw-insn '" + path + "'").c_str(), "r");
    char line[1024];
    bool after_call = false;
    while (fgets(line, sizeof line, p)) {
      char* colon = nullptr;
      const unsigned long a = std::strtoul(line, &colon, 16);
      if (!colon || *colon != ':' || colon == line) continue;
      if (after_call) all.push_back(a);
      after_call = std::string(colon).find("\tcall") != std::string::npos;
    }
    pclose(p);
    for (size_t i = 0; i < 10000 && !all.empty(); ++i) addrs.push_back(all[i * all.size() / 10000]);
    list_file = "/tmp/tavo_bench_addrs_" + std::to_string(getpid());
    FILE* f = fopen(list_file.c_str(), "w");
    for (unsigned long a : addrs) fprintf(f, "0x%lx\n", a - 1);
    fclose(f);
  }
  ~Subject() { unlink(list_file.c_str()); }

  std::uint32_t count() const override { return 1; }
  const char* name(std::uint32_t) const override { return path.c_str(); }
  const void* header(std::uint32_t) const override { return map; }
  std::intptr_t slide(std::uint32_t) const override { return reinterpret_cast<std::intptr_t>(map); }
};

Subject& subject() {
  static Subject s;
  return s;
}

void resolve_10k_tavo(benchmark::State& state) {
  Subject& s = subject();
  size_t frames = 0;
  for (auto _ : state) {
    tavo::symbolize::set_image_list(&s); // a cold cache: the file is mapped and parsed again
    for (unsigned long a : s.addrs)
      tavo::symbolize::resolve(tavo::usize(s.slide(0)) + a,
                               [&](const tavo::symbolize::Symbol& sym) {
                                 frames += sym.line.value_or(0) != 0;
                                 benchmark::DoNotOptimize(sym.file);
                               });
  }
  tavo::symbolize::set_image_list(nullptr);
  state.counters["frames"] = double(frames) / double(state.iterations());
}

void run_tool(benchmark::State& state, const std::string& cmd) {
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("peer failed");
}

void resolve_10k_llvm(benchmark::State& state) {
  Subject& s = subject();
  run_tool(state, "llvm-symbolizer-14 --inlining --no-demangle --obj='" + s.path + "' < " +
                      s.list_file + " > /dev/null");
}

void resolve_10k_addr2line(benchmark::State& state) {
  Subject& s = subject();
  run_tool(state, "addr2line -i -f -e '" + s.path + "' < " + s.list_file + " > /dev/null");
}

// Runs the timing loop `depth` frames below the caller.
template <class F>
__attribute__((noinline)) void at_depth(int depth, F& f) {
  if (depth > 0) {
    at_depth(depth - 1, f);
    benchmark::ClobberMemory();
  } else {
    f();
  }
}

void capture_50_tavo(benchmark::State& state) {
  auto body = [&] {
    for (auto _ : state) {
      tavo::backtrace::Backtrace b = tavo::backtrace::Backtrace::force_capture();
      benchmark::DoNotOptimize(&b);
    }
  };
  at_depth(50 - 6, body);
}

void capture_50_glibc(benchmark::State& state) {
  auto body = [&] {
    for (auto _ : state) {
      void* frames[128];
      const int n = backtrace(frames, 128);
      benchmark::DoNotOptimize(n);
      benchmark::DoNotOptimize(frames);
    }
  };
  at_depth(50 - 6, body);
}

} // namespace

BENCHMARK(resolve_10k_tavo)->Name("resolve_10k/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(resolve_10k_llvm)
    ->Name("resolve_10k/peer_llvm_symbolizer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(resolve_10k_addr2line)->Name("resolve_10k/peer_addr2line")->Unit(benchmark::kMillisecond);
BENCHMARK(capture_50_tavo)->Name("capture_50/tavo");
BENCHMARK(capture_50_glibc)->Name("capture_50/peer_glibc");
