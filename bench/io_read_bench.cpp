// Reading a 256 MiB file (in the page cache) to its end: FileDesc::read_to_end into a Vec, from
// empty (growing by doubling) and pre-sized as fs::read sizes it (file size + 1), beside fread
// into a pre-sized buffer and std::ifstream::read into a pre-sized buffer. Each iteration opens
// the file, allocates its buffer and frees it again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavo/io.hpp>

namespace {

constexpr std::size_t FILE_SIZE = std::size_t(256) << 20;
std::string dir, path;

void make_file(const benchmark::State&) {
  if (!path.empty()) return;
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

void remove_file(const benchmark::State&) {
  // Each benchmark removes it after its last run; the next one makes it again.
  if (path.empty()) return;
  unlink(path.c_str());
  rmdir(dir.c_str());
  path.clear();
}

void read_to_end(benchmark::State& st, bool sized) {
  for (auto _ : st) {
    tavo::io::FileDesc fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    tavo::Vec<std::uint8_t> buf;
    if (sized) {
      struct stat s;
      buf.reserve_exact(fstat(fd.raw(), &s) == 0 ? std::size_t(s.st_size) + 1 : 0);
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
  BENCHMARK(fn)->Name(name)->Setup(make_file)->Teardown(remove_file)->Unit(benchmark::kMillisecond)
IO_BENCH(read_to_end_grow_tavo, "read_to_end_256m/tavo");
IO_BENCH(peer_fread, "read_to_end_256m/peer_fread");
IO_BENCH(peer_ifstream, "read_to_end_256m/peer_ifstream");
IO_BENCH(read_to_end_sized_tavo, "read_to_end_sized_256m/tavo");
IO_BENCH(peer_fread, "read_to_end_sized_256m/peer_fread");
IO_BENCH(peer_ifstream, "read_to_end_sized_256m/peer_ifstream");
