// Reading a 256 MiB file (in the page cache) to its end, in two forms, each beside peers doing the
// same: read_to_end_grow_256m, FileDesc::read_to_end into an empty Vec (growing by doubling),
// beside fread into a realloc'd buffer doubled when full and into a std::vector resized the same
// way; read_to_end_sized_256m, the Vec pre-sized as fs::read sizes it (file size + 1), beside
// fread and std::ifstream::read into buffers sized from the file's length. Each iteration opens
// the file, allocates its buffer and frees it again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavo/io.hpp>

namespace {

constexpr std::size_t FILE_SIZE = std::size_t(256) << 20;
std::string dir, path;

void remove_file() {
  unlink(path.c_str());
  rmdir(dir.c_str());
}

// Made by the first run and removed when the program ends, so that repetitions run in any order
// (scripts/bench interleaves them) share one file.
void make_file(const benchmark::State&) {
  if (!path.empty()) return;
  std::atexit(remove_file);
  char tmpl[] = "/tmp/tavo_bench_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  dir = tmpl;
  path = dir + "/data";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::string chunk(1 << 20, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = char('a' + i * 7 % 26);
  for (std::size_t n = 0; n < FILE_SIZE; n += chunk.size())
    if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) std::abort();
  std::fclose(f);
}

void read_to_end(benchmark::State& st, bool sized) {
  for (auto _ : st) {
    tavo::io::FileDesc fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    tavo::Vec<std::uint8_t> buf;
    if (sized) {
      struct stat s;
      buf.reserve_exact(fstat(fd.as_raw_fd(), &s) == 0 ? std::size_t(s.st_size) + 1 : 0);
    }
    auto n = fd.read_to_end(buf);
    if (!n || n.value() != FILE_SIZE) st.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * FILE_SIZE));
}

void read_to_end_grow_tavo(benchmark::State& st) {
  read_to_end(st, false);
}
void read_to_end_sized_tavo(benchmark::State& st) {
  read_to_end(st, true);
}

// Growing peers: the buffer doubles when full, as a Vec does, and each read fills the free tail.
void peer_fread_realloc(benchmark::State& st) {
  for (auto _ : st) {
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    std::size_t len = 0, cap = 32;
    char* buf = static_cast<char*>(std::malloc(cap));
    for (;;) {
      if (len == cap) buf = static_cast<char*>(std::realloc(buf, cap *= 2));
      const std::size_t n = std::fread(buf + len, 1, cap - len, f);
      if (n == 0) break;
      len += n;
    }
    std::fclose(f);
    if (len != FILE_SIZE) st.SkipWithError("short read");
    benchmark::DoNotOptimize(buf);
    std::free(buf);
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * FILE_SIZE));
}

// std::vector's resize also zeroes the new room: that is what growing a vector costs.
void peer_vector_fread(benchmark::State& st) {
  for (auto _ : st) {
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    std::vector<char> buf;
    std::size_t len = 0;
    for (;;) {
      if (len == buf.size()) buf.resize(std::max<std::size_t>(32, buf.size() * 2));
      const std::size_t n = std::fread(buf.data() + len, 1, buf.size() - len, f);
      if (n == 0) break;
      len += n;
    }
    std::fclose(f);
    buf.resize(len);
    if (len != FILE_SIZE) st.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * FILE_SIZE));
}

void peer_fread(benchmark::State& st) {
  for (auto _ : st) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::unique_ptr<char[]> buf(new char[std::size_t(size)]);
    if (std::fread(buf.get(), 1, std::size_t(size), f) != FILE_SIZE) st.SkipWithError("short read");
    std::fclose(f);
    benchmark::DoNotOptimize(buf.get());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * FILE_SIZE));
}

void peer_ifstream(benchmark::State& st) {
  for (auto _ : st) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamsize size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::unique_ptr<char[]> buf(new char[std::size_t(size)]);
    in.read(buf.get(), size);
    if (in.gcount() != std::streamsize(FILE_SIZE)) st.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.get());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * FILE_SIZE));
}

} // namespace

#define IO_BENCH(fn, name)                                                                         \
  BENCHMARK(fn)->Name(name)->Setup(make_file)->Unit(benchmark::kMillisecond)
IO_BENCH(read_to_end_grow_tavo, "read_to_end_grow_256m/tavo");
IO_BENCH(peer_fread_realloc, "read_to_end_grow_256m/peer_fread_realloc");
IO_BENCH(peer_vector_fread, "read_to_end_grow_256m/peer_vector_fread");
IO_BENCH(read_to_end_sized_tavo, "read_to_end_sized_256m/tavo");
IO_BENCH(peer_fread, "read_to_end_sized_256m/peer_fread");
IO_BENCH(peer_ifstream, "read_to_end_sized_256m/peer_ifstream");
