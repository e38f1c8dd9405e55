// The other end of the process tests, one mode per argument:
//   flood N     N bytes to each of stdout ("o"...) and stderr ("e"...), in interleaved 4 KiB writes
//   env         the environment, one entry a line
//   stdin       the number of bytes read from standard input to its end
//   sigpipe     writes to standard output until a write fails (exit 42) or SIGPIPE ends it
//   sleep       waits for a signal
//   pwd         the working directory
//   spawn P     spawns and waits for /bin/true through the library (P = fork forces fork + exec)
//   spawn-group P  the same in a new process group
//   closed-std P  with 0-2 closed, output() of "sh -c 'echo out; echo err >&2'" with standard
//               input inherited; exit 0 when both streams came back intact (P as for spawn)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "std/seams.hpp"
#include <tavo/process.hpp>

extern "C" char** environ;

namespace {

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "flood" && argc == 3) {
    const size_t total = std::strtoul(argv[2], nullptr, 10);
    char o[4096], e[4096];
    std::memset(o, 'o', sizeof o);
    std::memset(e, 'e', sizeof e);
    for (size_t done = 0; done < total;) {
      const size_t n = total - done < sizeof o ? total - done : sizeof o;
      if (!write_all(1, o, n) || !write_all(2, e, n)) return 3;
      done += n;
    }
    return 0;
  }
  if (mode == "env") {
    for (char** p = environ; *p; ++p) std::printf("%s\n", *p);
    return 0;
  }
  if (mode == "stdin") {
    char buf[4096];
    size_t total = 0;
    for (;;) {
      const ssize_t n = read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += static_cast<size_t>(n);
    }
    std::printf("%zu\n", total);
    return 0;
  }
  if (mode == "sigpipe") {
    char buf[512] = {};
    for (;;)
      if (write(1, buf, sizeof buf) < 0 && errno != EINTR) return 42;
  }
  if (mode == "sleep") {
    for (;;) pause();
  }
  if (mode == "pwd") {
    char buf[4096];
    if (getcwd(buf, sizeof buf) == nullptr) return 3;
    std::printf("%s\n", buf);
    return 0;
  }
  if (mode == "spawn-group" && argc == 3) {
    tavo::process::detail::force_fork_path(std::strcmp(argv[2], "fork") == 0);
    auto s = tavo::process::Command("/bin/true").process_group(0).status();
    return s.is_ok() && s.value().success() ? 0 : 1;
  }
  if (mode == "spawn" && argc == 3) {
    tavo::process::detail::force_fork_path(std::strcmp(argv[2], "fork") == 0);
    auto s = tavo::process::Command("/bin/true").status();
    return s.is_ok() && s.value().success() ? 0 : 1;
  }
  if (mode == "closed-std" && argc == 3) {
    tavo::process::detail::force_fork_path(std::strcmp(argv[2], "fork") == 0);
    close(0);
    close(1);
    close(2);
    // Standard input inherited (closed), so the first pipe would take 0 and 1.
    auto r = tavo::process::Command("/bin/sh")
                 .args({"-c", "echo out; echo err >&2"})
                 .std_in(tavo::process::Stdio::inherit())
                 .output();
    if (r.is_err()) return 1;
    const auto& o = r.value();
    auto same = [](const tavo::Vec<std::uint8_t>& v, const char* s) {
      return v.len() == std::strlen(s) && std::memcmp(v.data(), s, v.len()) == 0;
    };
    return o.status.success() && same(o.std_out, "out\n") && same(o.std_err, "err\n") ? 0 : 1;
  }
  return 2;
}
