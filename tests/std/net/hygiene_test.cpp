// Process-level socket behaviour: no write to a closed peer raises SIGPIPE in a program that
// leaves SIGPIPE at its default action (tests/programs/net_sigpipe.cpp), and descriptor hygiene:
// every socket the library makes is close-on-exec (none reaches a program started while they are
// open, tests/programs/net_fds.cpp), and failing operations leave no descriptor behind.
#include <gtest/gtest.h>

#include "std/net/net_support.hpp"
#include "std/process_support.hpp"

namespace tavo::net {
namespace {

using namespace test;

TEST(SocketProcess, NoSigpipeOnAnySocketKind) {
  const auto o = tavo::test::run_program("net_sigpipe", std::vector<std::string>());
  EXPECT_TRUE(WIFEXITED(o.status)) << "signal " << (WIFSIGNALED(o.status) ? WTERMSIG(o.status) : 0);
  EXPECT_EQ(o.out, "tcp write: BrokenPipe\n"
                   "tcp write_vectored: BrokenPipe\n"
                   "unix stream write: BrokenPipe\n"
                   "unix stream write_vectored: BrokenPipe\n"
                   "unix connected stream write: BrokenPipe\n"
                   "unix datagram send: BrokenPipe\n"
                   "udp send: ConnectionRefused\n"
                   "done\n");
}

// The descriptors a child would inherit now: those without close-on-exec, as net_fds lists them.
std::string inheritable_fds() {
  std::string out;
  for (int fd = 3; fd < 1024; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags != -1 && (flags & FD_CLOEXEC) == 0) out += std::to_string(fd) + "\n";
  }
  return out;
}

TEST(SocketHygiene, EverySocketIsCloseOnExec) {
  // Whatever the test runner itself left open is inherited anyway; none of ours may add to it.
  const std::string before = inheritable_fds();
  auto l = TcpListener::bind("127.0.0.1:0").unwrap();
  auto c = TcpStream::connect(l.local_addr().unwrap()).unwrap();
  auto a = l.accept().unwrap();
  auto t =
      TcpStream::connect_timeout(l.local_addr().unwrap(), time::Duration::from_secs(5)).unwrap();
  auto u = UdpSocket::bind("127.0.0.1:0").unwrap();
  auto [p, q] = local::UnixStream::pair().unwrap();
  auto [dp, dq] = local::UnixDatagram::pair().unwrap();
  auto du = local::UnixDatagram::unbound().unwrap();
  char dir[] = "/tmp/tavo_hyg_XXXXXX";
  const std::string path = std::string(mkdtemp(dir)) + "/s";
  auto ul = local::UnixListener::bind(Str(path)).unwrap();
  auto uc = local::UnixStream::connect(Str(path)).unwrap();
  auto ua = ul.accept().unwrap();
  auto lc = l.try_clone().unwrap();
  const int fds[] = {l.as_raw_fd(),        c.as_raw_fd(),  a.first.as_raw_fd(), t.as_raw_fd(),
                     u.as_raw_fd(),        p.as_raw_fd(),  q.as_raw_fd(),       dp.as_raw_fd(),
                     dq.as_raw_fd(),       du.as_raw_fd(), ul.as_raw_fd(),      uc.as_raw_fd(),
                     ua.first.as_raw_fd(), lc.as_raw_fd()};
  for (int fd : fds) EXPECT_TRUE(is_cloexec(fd)) << fd;
  // And a program started now inherits none of them.
  EXPECT_EQ(tavo::test::run_program("net_fds", std::vector<std::string>()).out, before);
  std::remove(path.c_str());
  std::remove(dir);
}

TEST(SocketHygiene, FailuresCloseWhatTheyOpened) {
  ClosedPort closed;
  const std::uint16_t closed_port = closed.port;
  auto busy = TcpListener::bind("127.0.0.1:0").unwrap();
  const SocketAddr busy_addr = busy.local_addr().unwrap();
  const int before = open_fd_count();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(TcpStream::connect(std::pair("127.0.0.1", closed_port)).is_err());
    EXPECT_TRUE(TcpStream::connect_timeout(SocketAddr(IpAddr(Ipv4Addr::LOCALHOST), closed_port),
                                           time::Duration::from_secs(2))
                    .is_err());
    EXPECT_TRUE(TcpListener::bind(busy_addr).is_err());
    EXPECT_TRUE(UdpSocket::bind("192.0.2.1:0").is_err()) << "not a local address";
    EXPECT_TRUE(local::UnixStream::connect("/nonexistent/tavo/socket").is_err());
    EXPECT_TRUE(local::UnixListener::bind("/nonexistent/tavo/socket").is_err());
    EXPECT_TRUE(local::UnixDatagram::bind("/nonexistent/tavo/socket").is_err());
    EXPECT_TRUE(LookupHost::lookup("010.1.1.1", 1).is_err());
  }
  EXPECT_EQ(open_fd_count(), before);
}

} // namespace
} // namespace tavo::net
