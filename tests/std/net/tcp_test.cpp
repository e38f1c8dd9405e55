// TCP over loopback: connecting, accepting and the stream operations; refused and timed-out
// connects (a listener with a full backlog); an interrupted connect that is waited for;
// time-outs, options and the Debug forms; name lookup and every address-like input, with the
// fixed messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <pthread.h>

#include "std/blocking_support.hpp"
#include <tavo/time.hpp>

#include "std/net/net_support.hpp"

namespace tavo::net {
namespace {

using namespace test;

SocketAddr loopback(std::uint16_t port = 0) {
  return SocketAddr(IpAddr(Ipv4Addr::LOCALHOST), port);
}

struct Connected {
  TcpListener listener = TcpListener::bind(loopback()).unwrap();
  SocketAddr addr = listener.local_addr().unwrap();
  TcpStream client = TcpStream::connect(addr).unwrap();
  std::pair<TcpStream, SocketAddr> accepted = listener.accept().unwrap();
  TcpStream& server = accepted.first;
};

TEST(TcpStream, ConnectAcceptReadWrite) {
  Connected c;
  EXPECT_EQ(c.accepted.second, c.client.local_addr().unwrap());
  EXPECT_EQ(c.client.peer_addr().unwrap(), c.addr);
  ASSERT_TRUE(c.client.write_all(bytes("hello world")).is_ok());
  std::uint8_t buf[32];
  EXPECT_EQ(c.server.peek(std::span(buf, 5)).unwrap(), 5u);
  EXPECT_EQ(c.server.read_exact(std::span(buf, 11)).is_ok(), true);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 11), "hello world");

  io::IoSlice out[] = {io::IoSlice(Str("ab")), io::IoSlice(Str("cd"))};
  EXPECT_EQ(c.server.write_vectored(out).unwrap(), 4u);
  std::uint8_t x[1], y[3];
  io::IoSliceMut in[] = {io::IoSliceMut(x), io::IoSliceMut(y)};
  usize got = 0;
  while (got < 4) got += c.client.read_vectored(in).unwrap();
  EXPECT_EQ(x[0], 'a');

  // Shutting down the write half gives the peer the end of the stream.
  ASSERT_TRUE(c.client.shutdown(Shutdown::Write).is_ok());
  EXPECT_EQ(c.server.read(buf).unwrap(), 0u);
  EXPECT_TRUE(c.client.flush().is_ok());
}

TEST(TcpStream, OptionsRoundTrip) {
  Connected c;
  ASSERT_TRUE(c.client.set_nodelay(true).is_ok());
  EXPECT_TRUE(c.client.nodelay().unwrap());
  ASSERT_TRUE(c.client.set_nodelay(false).is_ok());
  EXPECT_FALSE(c.client.nodelay().unwrap());
  ASSERT_TRUE(c.client.set_ttl(42).is_ok());
  EXPECT_EQ(c.client.ttl().unwrap(), 42u);
  EXPECT_FALSE(c.client.take_error().unwrap().has_value());
  ASSERT_TRUE(c.listener.set_ttl(7).is_ok());
  EXPECT_EQ(c.listener.ttl().unwrap(), 7u);

  ASSERT_TRUE(c.client.set_nonblocking(true).is_ok());
  std::uint8_t buf[4];
  EXPECT_EQ(c.client.read(buf).error().kind(), io::ErrorKind::WouldBlock);
  ASSERT_TRUE(c.client.set_nonblocking(false).is_ok());
  EXPECT_EQ(fcntl(c.client.as_raw_fd(), F_GETFL) & O_NONBLOCK, 0);

  auto clone = c.client.try_clone().unwrap();
  EXPECT_NE(clone.as_raw_fd(), c.client.as_raw_fd());
  EXPECT_TRUE(is_cloexec(clone.as_raw_fd()));
  ASSERT_TRUE(clone.write_all(bytes("z")).is_ok());
  EXPECT_EQ(c.server.read(buf).unwrap(), 1u);

  auto six = TcpListener::bind(SocketAddr(IpAddr(Ipv6Addr::LOCALHOST), 0));
  if (six.is_ok()) {
    EXPECT_EQ(failure(six.value().only_v6()), "ok");
  }
}

TEST(TcpStream, TimeoutsCheckedSetAndHonoured) {
  Connected c;
  EXPECT_EQ(failure(c.client.set_read_timeout(time::Duration::ZERO)),
            "InvalidInput: cannot set a 0 duration timeout");
  EXPECT_EQ(failure(c.client.set_write_timeout(time::Duration::ZERO)),
            "InvalidInput: cannot set a 0 duration timeout");
  EXPECT_FALSE(c.client.read_timeout().unwrap().has_value());
  ASSERT_TRUE(c.client.set_read_timeout(time::Duration::make(1, 500'000'000)).is_ok());
  EXPECT_EQ(c.client.read_timeout().unwrap(), time::Duration::make(1, 500'000'000));
  ASSERT_TRUE(c.client.set_read_timeout(std::nullopt).is_ok());
  EXPECT_FALSE(c.client.read_timeout().unwrap().has_value());
  // Far beyond what the system counts: clamped, not refused (Linux then waits without limit).
  EXPECT_EQ(failure(c.client.set_write_timeout(time::Duration::MAX)), "ok");

  // Below a microsecond becomes a microsecond (not 0, which would mean no time-out); the system
  // rounds it up to its own tick. With nothing to read, the read gives up instead of waiting for
  // ever: that it returns at all is the behaviour.
  ASSERT_TRUE(c.client.set_read_timeout(time::Duration::from_nanos(1)).is_ok());
  const auto t = c.client.read_timeout().unwrap();
  ASSERT_TRUE(t.has_value());
  EXPECT_GE(*t, time::Duration::from_micros(1));
  std::uint8_t buf[4];
  EXPECT_EQ(c.client.read(buf).error().kind(), io::ErrorKind::WouldBlock);
}

TEST(TcpStream, RefusedAndTimedOutConnects) {
  ClosedPort closed;
  const std::uint16_t port = closed.port;
  EXPECT_EQ(TcpStream::connect(loopback(port)).error().kind(), io::ErrorKind::ConnectionRefused);
  EXPECT_EQ(TcpStream::connect_timeout(loopback(port), time::Duration::from_secs(5)).error().kind(),
            io::ErrorKind::ConnectionRefused);

  // A full backlog never answers: the time-out ends the connect, not before its deadline.
  FullBacklog full;
  const time::Instant start = time::Instant::now();
  auto r = TcpStream::connect_timeout(full.addr(), time::Duration::from_millis(200));
  const time::Duration took = start.elapsed();
  EXPECT_EQ(failure(r), "TimedOut: connection timed out");
  EXPECT_GE(took, time::Duration::from_millis(200));
  EXPECT_EQ(failure(TcpStream::connect_timeout(full.addr(), time::Duration::ZERO)),
            "InvalidInput: cannot set a 0 duration timeout");
}

TEST(TcpStream, InterruptedConnectIsWaitedFor) {
  TAVO_SKIP_WITHOUT_SYSCALL_STATE();
  // The connect blocks on a full backlog. Once the thread is seen inside connect, a signal ends
  // the call with EINTR while the connection is still pending. Calling connect again is not the
  // answer (macOS fails it with EALREADY; Linux waits inside it again): the library waits for the
  // pending connection with poll, so that is where the thread is seen next. Then room is made
  // and the connect completes once the retransmitted SYN gets through.
  FullBacklog full;
  InterruptingSignal sig(SIGUSR1);
  const int before = InterruptingSignal::hits().load();
  io::Result<TcpStream> result = Err(io::Error(io::ErrorKind::Other, "not run"));
  tavo::test::ObservedThread t([&] { result = TcpStream::connect(full.addr()); });
  ASSERT_TRUE(t.wait_blocked_in({SYS_connect})) << failure(result);
  pthread_kill(t.thread.native_handle(), SIGUSR1);
  while (InterruptingSignal::hits().load() == before) std::this_thread::yield();
  // The handler has run, so the first connect has returned: any call seen now is a new one.
  const std::optional<long> next = t.wait_blocked_in({SYS_poll, SYS_ppoll, SYS_connect});
  // Make room: accept the filler's connection.
  const int accepted = accept(full.fd, nullptr, nullptr);
  EXPECT_GE(accepted, 0);
  t.join();
  close(accepted);
  EXPECT_TRUE(next == SYS_poll || next == SYS_ppoll)
      << "after EINTR the thread was "
      << (next ? "in system call " + std::to_string(*next)
               : "not blocked again: " + failure(result));
  EXPECT_EQ(InterruptingSignal::hits().load() - before, 1);
  EXPECT_EQ(failure(result), "ok");
}

TEST(TcpListener, ReuseAddressAndIncoming) {
  std::uint16_t port;
  {
    Connected c;
    port = c.addr.port();
    // Closing the accepted side first leaves a connection in TIME_WAIT on this port.
  }
  auto again = TcpListener::bind(loopback(port));
  EXPECT_EQ(failure(again), "ok");
  auto& l = again.value();
  auto a = TcpStream::connect(loopback(port)).unwrap();
  auto b = TcpStream::connect(loopback(port)).unwrap();
  int n = 0;
  for (auto& s : l.incoming()) {
    EXPECT_TRUE(s.is_ok());
    EXPECT_TRUE(is_cloexec(s.value().as_raw_fd()));
    if (++n == 2) break;
  }
  auto in = l.incoming();
  EXPECT_EQ(debug(in),
            "Incoming { listener: TcpListener { addr: 127.0.0.1:" + std::to_string(port) +
                ", fd: " + std::to_string(l.as_raw_fd()) + " } }");
  // Binding where another listener is: AddrInUse, and nothing leaked.
  const int fds = open_fd_count();
  EXPECT_EQ(TcpListener::bind(loopback(port)).error().kind(), io::ErrorKind::AddrInUse);
  EXPECT_EQ(open_fd_count(), fds);
}

TEST(TcpStream, DebugForms) {
  Connected c;
  const std::string local = display(c.client.local_addr().unwrap());
  EXPECT_EQ(debug(c.client), "TcpStream { addr: " + local + ", peer: " + display(c.addr) +
                                 ", fd: " + std::to_string(c.client.as_raw_fd()) + " }");
  EXPECT_EQ(debug(c.listener), "TcpListener { addr: " + display(c.addr) +
                                   ", fd: " + std::to_string(c.listener.as_raw_fd()) + " }");
  // Addresses that cannot be read are left out.
  TcpStream closed{io::FileDesc(-1)};
  EXPECT_EQ(debug(closed), "TcpStream { fd: -1 }");
  EXPECT_EQ(debug(Shutdown::Read) + debug(Shutdown::Write) + debug(Shutdown::Both),
            "ReadWriteBoth");
  // A descriptor of another family has no IP address: "invalid argument".
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  close(pair[1]);
  TcpStream other{io::FileDesc(pair[0])};
  EXPECT_EQ(failure(other.local_addr()), "InvalidInput: invalid argument");
}

TEST(ToSocketAddrs, EveryInputAndItsMessages) {
  auto addrs = [](auto&& in) {
    auto r = to_socket_addrs(in);
    std::string s;
    if (r.is_err()) return failure(r);
    for (usize i = 0; i < r.value().len(); ++i) s += (i ? " " : "") + display(r.value()[i]);
    return s;
  };
  EXPECT_EQ(addrs(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 5)), "1.2.3.4:5");
  EXPECT_EQ(addrs(SocketAddrV6(Ipv6Addr::LOCALHOST, 5, 1, 2)), "[::1%2]:5");
  EXPECT_EQ(addrs(std::pair(Ipv4Addr(1, 2, 3, 4), 80)), "1.2.3.4:80");
  EXPECT_EQ(addrs(std::pair(Ipv6Addr::LOCALHOST, 80)), "[::1]:80");
  EXPECT_EQ(addrs(std::pair(IpAddr(Ipv6Addr::LOCALHOST), std::uint16_t(1))), "[::1]:1");
  EXPECT_EQ(addrs(std::pair("10.0.0.1", 7)), "10.0.0.1:7");
  EXPECT_EQ(addrs(std::pair("fe80::1", 7)), "[fe80::1]:7");
  EXPECT_EQ(addrs(std::pair("127.0.0.1", 70000)), "InvalidInput: invalid port value");
  EXPECT_EQ(addrs("1.2.3.4:9"), "1.2.3.4:9");
  EXPECT_EQ(addrs("[::1]:9"), "[::1]:9");
  EXPECT_EQ(addrs(String::from("[::1]:9")), "[::1]:9");
  const SocketAddr list[] = {loopback(1), loopback(2)};
  EXPECT_EQ(addrs(std::span<const SocketAddr>(list)), "127.0.0.1:1 127.0.0.1:2");
  EXPECT_EQ(addrs("localhost"), "InvalidInput: invalid socket address");
  EXPECT_EQ(addrs("localhost:99999"), "InvalidInput: invalid port value");
  EXPECT_EQ(addrs("localhost:-1"), "InvalidInput: invalid port value");
  // Looked up: every result carries the port.
  auto local = to_socket_addrs("localhost:80");
  ASSERT_TRUE(local.is_ok()) << failure(local);
  ASSERT_GT(local.value().len(), 0u);
  for (usize i = 0; i < local.value().len(); ++i) {
    EXPECT_EQ(local.value()[i].port(), 80);
    EXPECT_TRUE(local.value()[i].ip().is_loopback());
  }
  auto lh = LookupHost::lookup("localhost", 443).unwrap();
  EXPECT_EQ(lh.port(), 443);
  int n = 0;
  for (const SocketAddr& a : lh) {
    EXPECT_EQ(a.port(), 443);
    EXPECT_TRUE(a.ip().is_loopback());
    ++n;
  }
  EXPECT_GT(n, 0);
  EXPECT_FALSE(lh.next().has_value()) << "walked to the end";
  EXPECT_EQ(failure(LookupHost::lookup(Str(std::string_view("local\0host", 10)), 1)),
            "InvalidInput: data provided contains a nul byte");
}

TEST(ToSocketAddrs, NumericFormsTheParserRefusesNeverReachTheResolver) {
  // The resolver reads these as 8.0.0.1, 127.0.0.1, 127.0.0.1, 127.0.0.1.
  for (const char* host : {"010.0.0.1", "0x7f.0.0.1", "127.1", "2130706433", "127.0.0.01"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(failure(to_socket_addrs(std::pair(host, 80))),
              "InvalidInput: invalid IP address syntax");
    EXPECT_EQ(failure(to_socket_addrs(Str(std::string(host) + ":80"))),
              "InvalidInput: invalid IP address syntax");
    EXPECT_EQ(failure(TcpStream::connect(std::pair(host, 80))),
              "InvalidInput: invalid IP address syntax");
  }
}

TEST(ToSocketAddrs, LookupFailuresAndEmptyInputs) {
  setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);
  auto r = to_socket_addrs("no-such-host.invalid:80");
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), io::ErrorKind::Other);
  EXPECT_EQ(display(r.error()).rfind("failed to lookup address information: ", 0), 0u)
      << display(r.error());
  // A host longer than any name (its C string is built on the heap) fails the same way.
  auto long_name = LookupHost::lookup(Str(std::string(300, 'a')), 1);
  ASSERT_TRUE(long_name.is_err());
  EXPECT_EQ(display(long_name.error()).rfind("failed to lookup address information: ", 0), 0u)
      << display(long_name.error());
  EXPECT_EQ(failure(TcpStream::connect(std::span<const SocketAddr>())),
            "InvalidInput: could not resolve to any addresses");
  EXPECT_EQ(failure(TcpListener::bind(std::span<const SocketAddr>())),
            "InvalidInput: could not resolve to any addresses");
  // Every address is tried in order; the first that works is kept.
  ClosedPort closed;
  const std::uint16_t closed_port = closed.port;
  auto l = TcpListener::bind(loopback()).unwrap();
  const SocketAddr tries[] = {loopback(closed_port), l.local_addr().unwrap()};
  auto s = TcpStream::connect(std::span<const SocketAddr>(tries));
  ASSERT_EQ(failure(s), "ok");
  EXPECT_EQ(s.value().peer_addr().unwrap(), tries[1]);
  const SocketAddr only_closed[] = {loopback(closed_port)};
  EXPECT_EQ(TcpStream::connect(std::span<const SocketAddr>(only_closed)).error().kind(),
            io::ErrorKind::ConnectionRefused)
      << "the last attempt's error";
}

} // namespace
} // namespace tavo::net
