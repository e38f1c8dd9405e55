// Printing: 10^6 short formatted lines ("crate has   417 items (0x1c2a)") through standard
// output, with descriptor 1 pointed at a file, at a pipe that a second thread drains, or at
// /dev/null (where the system call costs least, so the library's own work shows most). Ours is
// tavo::println (line-buffered: one write per line); the same-semantics peer is printf on a
// line-buffered stdout (setvbuf _IOLBF), beside fmt::print and std::cout << ... << '\n' on the
// same stream. And BufWriter over a descriptor taking many small writes, beside fwrite on a
// fully buffered FILE of the same buffer size, both to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <tavo/io.hpp>

#include "support.hpp"

namespace {

using namespace tavo::literals;
using tavo::usize;

constexpr int LINES = 1000000;

enum class Target { File, Pipe, Null };

// Points descriptor 1 at a file or a drained pipe for the life of the object; stdio's stdout is
// made line-buffered, as a terminal would have it.
class Redirect {
 public:
  explicit Redirect(Target t) {
    std::fflush(stdout);
    (void)tavo::io::std_out().flush();
    saved_ = dup(1);
    int fd;
    if (t == Target::Null) {
      fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else if (t == Target::File) {
      char path[] = "/tmp/tavo_bench_stdio_XXXXXX";
      fd = mkstemp(path);
      unlink(path);
    } else {
      int p[2];
      if (pipe(p) != 0) std::abort();
      fd = p[1];
      reader_ = std::thread([r = p[0]] {
        static char buf[1 << 16];
        while (read(r, buf, sizeof buf) > 0) {
        }
        close(r);
      });
    }
    if (fd < 0 || dup2(fd, 1) != 1) std::abort();
    close(fd);
    file_ = t == Target::File;
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  }
  // Each iteration starts from an empty file.
  void rewind() {
    if (file_) {
      if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) std::abort();
    }
  }
  ~Redirect() {
    std::fflush(stdout);
    (void)tavo::io::std_out().flush();
    dup2(saved_, 1);
    close(saved_);
    if (reader_.joinable()) reader_.join();
  }

 private:
  int saved_;
  bool file_ = false;
  std::thread reader_;
};

template <class Print>
void print_lines(benchmark::State& st, Target t, Print print) {
  const auto rows = tavo::bench::rows();
  Redirect r(t);
  for (auto _ : st) {
    st.PauseTiming();
    r.rewind();
    st.ResumeTiming();
    for (int i = 0; i < LINES; ++i) print(rows[usize(i) & 1023]);
  }
  st.SetItemsProcessed(st.iterations() * LINES);
}

void print_tavo(benchmark::State& st, Target t) {
  print_lines(st, t, [](const tavo::bench::Row& r) {
    tavo::println("{} has {:>5} items ({:#x})"_f, r.name, r.count, r.flags);
  });
}
void print_printf(benchmark::State& st, Target t) {
  print_lines(st, t, [](const tavo::bench::Row& r) {
    std::printf("%s has %5d items (%#x)\n", r.name, r.count, r.flags);
  });
}
void print_fmt(benchmark::State& st, Target t) {
  print_lines(st, t, [](const tavo::bench::Row& r) {
    fmt::print("{} has {:>5} items ({:#x})\n", r.name, r.count, r.flags);
  });
}
void print_cout(benchmark::State& st, Target t) {
  print_lines(st, t, [](const tavo::bench::Row& r) {
    std::cout << r.name << " has " << std::setw(5) << r.count << " items (" << std::showbase
              << std::hex << r.flags << std::dec << std::noshowbase << ')' << '\n';
  });
}

// ---- BufWriter of small writes ---------------------------------------------------------------

constexpr usize SMALL_WRITES = 1 << 16;

const std::string& pieces() {
  // Writes of 1 to 16 bytes.
  static const std::string text = [] {
    std::string s;
    for (int i = 0; i < 4096; ++i) s += char('a' + i % 26);
    return s;
  }();
  return text;
}

void bufwriter_tavo(benchmark::State& st) {
  const std::string& text = pieces();
  auto w = tavo::io::BufWriter<tavo::io::FileDesc>(
      tavo::io::FileDesc(open("/dev/null", O_WRONLY | O_CLOEXEC)));
  usize bytes = 0;
  for (auto _ : st) {
    for (usize i = 0, at = 0; i < SMALL_WRITES; ++i) {
      const usize n = 1 + (i & 15);
      if (at + n > text.size()) at = 0;
      if (w.write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + at, n))
              .is_err())
        std::abort();
      at += n;
      bytes += n;
    }
  }
  st.SetBytesProcessed(std::int64_t(bytes));
}

void bufwriter_fwrite(benchmark::State& st) {
  const std::string& text = pieces();
  std::FILE* f = std::fopen("/dev/null", "we");
  std::setvbuf(f, nullptr, _IOFBF, tavo::io::DEFAULT_BUF_SIZE);
  usize bytes = 0;
  for (auto _ : st) {
    for (usize i = 0, at = 0; i < SMALL_WRITES; ++i) {
      const usize n = 1 + (i & 15);
      if (at + n > text.size()) at = 0;
      if (std::fwrite(text.data() + at, 1, n, f) != n) std::abort();
      at += n;
      bytes += n;
    }
  }
  std::fclose(f);
  st.SetBytesProcessed(std::int64_t(bytes));
}

} // namespace

BENCHMARK_CAPTURE(print_tavo, file, Target::File)
    ->Name("print_lines_file/tavo")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_printf, file, Target::File)
    ->Name("print_lines_file/peer_printf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_fmt, file, Target::File)
    ->Name("print_lines_file/peer_fmt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_cout, file, Target::File)
    ->Name("print_lines_file/peer_cout")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_tavo, pipe, Target::Pipe)
    ->Name("print_lines_pipe/tavo")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_printf, pipe, Target::Pipe)
    ->Name("print_lines_pipe/peer_printf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_fmt, pipe, Target::Pipe)
    ->Name("print_lines_pipe/peer_fmt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_cout, pipe, Target::Pipe)
    ->Name("print_lines_pipe/peer_cout")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_tavo, null, Target::Null)
    ->Name("print_lines_devnull/tavo")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_printf, null, Target::Null)
    ->Name("print_lines_devnull/peer_printf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_fmt, null, Target::Null)
    ->Name("print_lines_devnull/peer_fmt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_cout, null, Target::Null)
    ->Name("print_lines_devnull/peer_cout")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bufwriter_tavo)->Name("bufwriter_small_writes/tavo");
BENCHMARK(bufwriter_fwrite)->Name("bufwriter_small_writes/peer_fwrite");
