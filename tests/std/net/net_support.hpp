// Helpers of the socket tests: raw sockets the library would not make (a full backlog, a port
// that refuses), error checks by kind and text, and descriptor checks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <tavo/net.hpp>

#include "std/io/io_support.hpp"

namespace tavo::net::test {

using io::test::debug;
using io::test::display;

// The error's kind name and text, "Kind: text", for one comparison.
template <class T>
std::string failure(const io::Result<T>& r) {
  if (r.is_ok()) return "ok";
  return debug(r.error().kind()) + ": " + display(r.error());
}

inline std::span<const std::uint8_t> bytes(const char* s) {
  return {reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)};
}

inline bool is_cloexec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags != -1 && (flags & FD_CLOEXEC) != 0;
}

inline int open_fd_count() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// A loopback TCP listener whose accept queue is full, so that further connects hang in SYN-SENT:
// backlog 0 holds one connection, which `filler` makes.
struct FullBacklog {
  int fd = -1;
  int filler = -1;
  std::uint16_t port = 0;
  FullBacklog() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, 0), 0);
    socklen_t len = sizeof a;
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port = ntohs(a.sin_port);
    filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~FullBacklog() {
    close(filler);
    close(fd);
  }
  SocketAddr addr() const { return SocketAddr(IpAddr(Ipv4Addr::LOCALHOST), port); }
};

// A loopback TCP port that refuses connections: a socket bound to it that does not listen. It
// holds the port for as long as it lives (without SO_REUSEADDR, no other socket may bind it), so
// no other program can start listening there meanwhile, as it could on a port taken and closed.
struct ClosedPort {
  int fd = -1;
  std::uint16_t port = 0;
  ClosedPort() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port = ntohs(a.sin_port);
  }
  ~ClosedPort() { close(fd); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
};

// Installs a no-op handler without SA_RESTART, so a blocked call returns EINTR.
struct InterruptingSignal {
  struct sigaction old {};
  explicit InterruptingSignal(int sig) : sig_(sig) {
    struct sigaction sa {};
    sa.sa_handler = [](int) { hits().fetch_add(1); };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, &old);
  }
  ~InterruptingSignal() { sigaction(sig_, &old, nullptr); }
  static std::atomic<int>& hits() {
    static std::atomic<int> n{0};
    return n;
  }

 private:
  int sig_;
};

} // namespace tavo::net::test
