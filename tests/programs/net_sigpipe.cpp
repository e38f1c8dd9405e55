// Writes to sockets whose peer has gone, with SIGPIPE at its default action (which would end the
// process): every socket kind and send path must fail with an error instead. Prints one line per
// case: "<case>: <error kind>".
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <poll.h>

#include <tavo/net.hpp>

using namespace tavo;
using namespace tavo::net;

namespace {

std::span<const std::uint8_t> data() {
  static const std::uint8_t block[4096] = {};
  return block;
}

template <class W>
void report(const char* name, int fd, W&& write_once) {
  // The first write after the peer closed may still be accepted: the peer's reset (or, for UDP,
  // the port's refusal) comes back after it. Wait for that to arrive, as an error or a hang-up
  // on the socket (poll reports both whatever it is asked), and write again.
  for (int i = 0; i < 200; ++i) {
    auto r = write_once();
    if (r.is_err()) {
      auto s = format("{}: {:?}\n"_f, name, r.error().kind());
      std::fwrite(s.data(), 1, s.len(), stdout);
      return;
    }
    pollfd p = {fd, 0, 0};
    while (poll(&p, 1, -1) == -1 && errno == EINTR) {
    }
  }
  std::printf("%s: no error\n", name);
}

} // namespace

int main() {
  using namespace tavo::literals;
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  {
    auto l = TcpListener::bind("127.0.0.1:0").unwrap();
    auto c = TcpStream::connect(l.local_addr().unwrap()).unwrap();
    { auto gone = l.accept().unwrap(); }
    report("tcp write", c.as_raw_fd(), [&] { return c.write(data()); });
  }
  {
    auto l = TcpListener::bind("127.0.0.1:0").unwrap();
    auto c = TcpStream::connect(l.local_addr().unwrap()).unwrap();
    { auto gone = l.accept().unwrap(); }
    auto clone = c.try_clone().unwrap();
    io::IoSlice s[] = {io::IoSlice(data()), io::IoSlice(data())};
    report("tcp write_vectored", clone.as_raw_fd(), [&] { return clone.write_vectored(s); });
  }
  {
    auto pair = local::UnixStream::pair().unwrap();
    auto& a = pair.first;
    { auto gone = std::move(pair.second); }
    report("unix stream write", a.as_raw_fd(), [&] { return a.write(data()); });
    io::IoSlice s[] = {io::IoSlice(data())};
    report("unix stream write_vectored", a.as_raw_fd(), [&] { return a.write_vectored(s); });
  }
  {
    char dir[] = "/tmp/tavo_sigpipe_XXXXXX";
    const std::string path = std::string(mkdtemp(dir)) + "/s";
    auto l = local::UnixListener::bind(Str(path)).unwrap();
    auto c = local::UnixStream::connect(Str(path)).unwrap();
    { auto gone = l.accept().unwrap(); }
    report("unix connected stream write", c.as_raw_fd(), [&] { return c.write(data()); });
    std::remove(path.c_str());
    std::remove(dir);
  }
  {
    auto pair = local::UnixDatagram::pair().unwrap();
    auto& a = pair.first;
    (void)a.shutdown(Shutdown::Write);
    report("unix datagram send", a.as_raw_fd(), [&] { return a.send(data()); });
  }
  {
    // Datagrams to a port nobody holds: the refusal comes back as an error, never a signal.
    SocketAddr closed;
    { closed = UdpSocket::bind("127.0.0.1:0").unwrap().local_addr().unwrap(); }
    auto u = UdpSocket::bind("127.0.0.1:0").unwrap();
    (void)u.connect(closed);
    report("udp send", u.as_raw_fd(), [&] { return u.send(data()); });
  }
  std::printf("done\n");
  return 0;
}
