// The file module beside the C++ standard library: fs::read of a 100 MiB file (page cache) vs
// std::ifstream reading it into a buffer sized from its length; listing 10^5 entries vs
// std::filesystem::directory_iterator (names and types of every entry); walking a tree of 10^5
// entries (10 x 10 directories of 1000 files) vs std::filesystem::recursive_directory_iterator
// (names and types again); fs::copy of 1 GiB vs
// std::filesystem::copy_file (overwriting an existing destination; every run starts with the
// files written back); fs::metadata vs stat().
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavo/fs.hpp>
#include <tavo/fs/walk.hpp>

namespace {

namespace sfs = std::filesystem;

// Declared ahead because the two functions need each other: scratch() registers this one to run at
// exit, and its body asks scratch() for the path.
void remove_scratch();

// Made once and removed when the program ends, so that repetitions run in any order (scripts/bench
// interleaves them) share the files instead of writing them again.
std::string scratch() {
  static std::string dir = [] {
    // mkdtemp overwrites the six X's in place, so the template must be a writable array and not a
    // string literal. The finished name is then copied into the string that outlives this lambda.
    char tmpl[] = "/tmp/tavo_fs_bench_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    return std::string(tmpl);
  }();
  // Registered after `dir` is made, so it runs before `dir` is destroyed.
  [[maybe_unused]] static const int removed_at_exit = std::atexit(remove_scratch);
  return dir;
}

void remove_scratch() {
  // The error_code overload reports a failure instead of throwing; an exception leaving an exit
  // handler would terminate the program.
  std::error_code ec;
  sfs::remove_all(scratch(), ec);
}

// Returns the path of a scratch file of exactly `size` bytes, writing it only if needed. Both
// sides of a pair pass the same name and size, so they read the same file. Any failure aborts, as
// there would be nothing valid to measure.
std::string make_file(const char* name, std::size_t size) {
  const std::string path = scratch() + "/" + name;
  struct stat st;
  // Only the size is compared, not the content. The directory is new to this process, so a file
  // found here under this name comes from an earlier call.
  if (::stat(path.c_str(), &st) == 0 && std::size_t(st.st_size) == size) return path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::string chunk(1 << 20, '\0');
  // The multiplication and remainder come before the addition, so the text runs a, h, o, v, c and
  // so on: i = 4 gives 28 % 26 = 2, a 'c'. As 7 and 26 share no factor, all 26 letters appear
  // before the pattern repeats.
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = char('a' + i * 7 % 26);
  // The last write is cut to what remains: 100 MiB takes 100 full chunks, while a 4096-byte file
  // takes one write of 4096 bytes from the 1 MiB chunk.
  for (std::size_t n = 0; n < size; n += chunk.size())
    if (std::fwrite(chunk.data(), 1, std::min(chunk.size(), size - n), f) == 0) std::abort();
  // On the medium before any timing starts, so that the first side measured does not pay for
  // writing the input back.
  if (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0) std::abort();
  std::fclose(f);
  return path;
}

// Writes back what an earlier copy left dirty, so neither side of the copy pair is slowed down by
// the other's output.
void flush_copies(const benchmark::State&) {
  // These names must match the destinations used in fs_copy_tavo and fs_copy_std.
  for (const char* name : {"copy_dst_tavo", "copy_dst_std"}) {
    const std::string path = scratch() + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing destination is normal: it does not exist before the first copy, and each copy
    // benchmark unlinks its own after its loop.
    if (fd == -1) continue;
    (void)::fsync(fd);
    ::close(fd);
  }
}

// Called inside the timed loops, so building the path counts towards the tavo side. The strings
// passed in are locals declared before the loop and outlive each call.
tavo::path::Path P(const std::string& s) {
  return tavo::path::Path(std::string_view(s));
}

constexpr std::size_t READ_SIZE = std::size_t(100) << 20;

void fs_read_tavo(benchmark::State& st) {
  const std::string path = make_file("read", READ_SIZE);
  for (auto _ : st) {
    auto r = tavo::fs::read(P(path));
    // The length is checked as well as the error, so a read that stops early cannot pass as a fast
    // one.
    if (r.is_err() || r.value().len() != READ_SIZE) st.SkipWithError("short read");
    benchmark::DoNotOptimize(r.value().data());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * READ_SIZE));
}

void fs_read_ifstream(benchmark::State& st) {
  const std::string path = make_file("read", READ_SIZE);
  for (auto _ : st) {
    // Opening with `ate` puts the position at the end, so tellg() gives the file's length;
    // seekg(0) then goes back before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto size = std::size_t(in.tellg());
    in.seekg(0);
    // new char[size] without an initializer leaves the bytes unset. A std::vector or std::string
    // of this size would first fill 100 MiB with zeros and add that to the peer's time.
    std::unique_ptr<char[]> buf(new char[size]);
    in.read(buf.get(), std::streamsize(size));
    if (std::size_t(in.gcount()) != READ_SIZE) st.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.get());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * READ_SIZE));
}

constexpr int ENTRIES = 100000;

std::string make_listing() {
  const std::string dir = scratch() + "/list";
  std::error_code ec;
  // The directory's existence alone means the listing is complete: it is made by this process, and
  // a failure while filling it ends the program.
  if (sfs::exists(dir, ec)) return dir;
  sfs::create_directory(dir);
  for (int i = 0; i < ENTRIES; ++i) {
    const std::string p = dir + "/entry_" + std::to_string(i);
    // The files stay empty, since the listing benchmarks use only names and types.
    std::FILE* f = std::fopen(p.c_str(), "w");
    if (!f) std::abort();
    std::fclose(f);
  }
  return dir;
}

void fs_list_tavo(benchmark::State& st) {
  const std::string dir = make_listing();
  for (auto _ : st) {
    // Adding up name lengths and regular files makes each side obtain both the name and the type
    // of every entry. The file count also proves that the listing was complete.
    std::size_t files = 0, bytes = 0;
    auto rd = tavo::fs::read_dir(P(dir));
    for (auto& e : rd.value()) {
      const tavo::fs::DirEntry& entry = e.value();
      bytes += entry.name().len();
      files += entry.file_type().value().is_file();
    }
    if (files != ENTRIES) st.SkipWithError("wrong count");
    benchmark::DoNotOptimize(bytes);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations()) * ENTRIES);
}

void fs_list_std(benchmark::State& st) {
  const std::string dir = make_listing();
  for (auto _ : st) {
    std::size_t files = 0, bytes = 0;
    for (const sfs::directory_entry& e : sfs::directory_iterator(dir)) {
      bytes += e.path().filename().native().size();
      files += e.is_regular_file();
    }
    if (files != ENTRIES) st.SkipWithError("wrong count");
    benchmark::DoNotOptimize(bytes);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations()) * ENTRIES);
}

// 10 directories of 10 directories of 1000 files: 100,000 files and 110 directories below the root.
constexpr int TREE_FILES = 100000;
// The 110 are 10 dir_ directories plus 10 * 10 sub_ directories, which gives 100,110 entries. The
// root itself is not counted.
constexpr int TREE_ENTRIES = TREE_FILES + 110;

std::string make_tree() {
  const std::string dir = scratch() + "/tree";
  std::error_code ec;
  if (sfs::exists(dir, ec)) return dir;
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b) {
      // For a = 3 and b = 7 this is dir_3/sub_7. create_directories also makes the missing
      // parents, so the first pass creates the tree's root too.
      const std::string sub = dir + "/dir_" + std::to_string(a) + "/sub_" + std::to_string(b);
      sfs::create_directories(sub);
      for (int i = 0; i < 1000; ++i) {
        const std::string p = sub + "/file_" + std::to_string(i);
        std::FILE* f = std::fopen(p.c_str(), "w");
        if (!f) std::abort();
        std::fclose(f);
      }
    }
  return dir;
}

void fs_walk_tavo(benchmark::State& st) {
  const std::string dir = make_tree();
  for (auto _ : st) {
    std::size_t files = 0, entries = 0, bytes = 0;
    // min_depth(1) leaves out the root, which recursive_directory_iterator does not yield either.
    // With the root included, the count would be 100,111 and the check below would fail.
    for (const auto& r : tavo::fs::walk_dir(P(dir)).min_depth(1)) {
      const tavo::fs::WalkEntry& e = r.value();
      bytes += e.file_name().len();
      files += e.file_type().is_file();
      ++entries;
    }
    if (files != TREE_FILES || entries != TREE_ENTRIES) st.SkipWithError("wrong count");
    benchmark::DoNotOptimize(bytes);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations()) * TREE_ENTRIES);
}

void fs_walk_std(benchmark::State& st) {
  const std::string dir = make_tree();
  for (auto _ : st) {
    std::size_t files = 0, entries = 0, bytes = 0;
    // The default options do not follow directory symlinks, and an error throws instead of ending
    // the walk quietly.
    for (const sfs::directory_entry& e : sfs::recursive_directory_iterator(dir)) {
      bytes += e.path().filename().native().size();
      files += e.is_regular_file();
      ++entries;
    }
    if (files != TREE_FILES || entries != TREE_ENTRIES) st.SkipWithError("wrong count");
    benchmark::DoNotOptimize(bytes);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations()) * TREE_ENTRIES);
}

constexpr std::size_t COPY_SIZE = std::size_t(1) << 30;

void fs_copy_tavo(benchmark::State& st) {
  const std::string src = make_file("copy_src", COPY_SIZE);
  // Each side has its own destination, so neither one overwrites the other's file. It is unlinked
  // after the loop, which gives back 1 GiB before the next benchmark runs.
  const std::string dst = scratch() + "/copy_dst_tavo";
  for (auto _ : st) {
    auto r = tavo::fs::copy(P(src), P(dst));
    if (r.is_err() || r.value() != COPY_SIZE) st.SkipWithError("copy failed");
  }
  ::unlink(dst.c_str());
  st.SetBytesProcessed(std::int64_t(st.iterations() * COPY_SIZE));
}

void fs_copy_std(benchmark::State& st) {
  const std::string src = make_file("copy_src", COPY_SIZE);
  const std::string dst = scratch() + "/copy_dst_std";
  for (auto _ : st) {
    std::error_code ec;
    // Without overwrite_existing, every iteration after the first would fail, as the destination
    // stays in place until the loop ends. copy_file returns true only if it copied, so this one
    // test covers errors too.
    if (!sfs::copy_file(src, dst, sfs::copy_options::overwrite_existing, ec))
      st.SkipWithError("copy failed");
  }
  ::unlink(dst.c_str());
  st.SetBytesProcessed(std::int64_t(st.iterations() * COPY_SIZE));
}

void fs_metadata_tavo(benchmark::State& st) {
  // The file is made before the loop, so only the metadata query is timed. Its content is never
  // read.
  const std::string path = make_file("meta", 4096);
  for (auto _ : st) {
    auto m = tavo::fs::metadata(P(path));
    benchmark::DoNotOptimize(m.value().len());
  }
}

void fs_metadata_stat(benchmark::State& st) {
  const std::string path = make_file("meta", 4096);
  for (auto _ : st) {
    struct stat s;
    if (::stat(path.c_str(), &s) != 0) st.SkipWithError("stat failed");
    benchmark::DoNotOptimize(s.st_size);
  }
}

} // namespace

BENCHMARK(fs_read_tavo)->Name("fs_read_100mib/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(fs_read_ifstream)->Name("fs_read_100mib/peer_ifstream")->Unit(benchmark::kMillisecond);
BENCHMARK(fs_list_tavo)->Name("fs_list_1e5/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(fs_list_std)->Name("fs_list_1e5/peer_std")->Unit(benchmark::kMillisecond);
BENCHMARK(fs_walk_tavo)->Name("fs_walk_1e5/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(fs_walk_std)->Name("fs_walk_1e5/peer_std")->Unit(benchmark::kMillisecond);
// The fixed count keeps a run at four copies, 4 GiB written, instead of letting the library pick a
// number. Setup runs before the run and outside the timing, not between the iterations.
BENCHMARK(fs_copy_tavo)
    ->Name("fs_copy_1gib/tavo")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Setup(flush_copies);
BENCHMARK(fs_copy_std)
    ->Name("fs_copy_1gib/peer_std")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Setup(flush_copies);
BENCHMARK(fs_metadata_tavo)->Name("fs_metadata/tavo");
BENCHMARK(fs_metadata_stat)->Name("fs_metadata/peer_stat");
