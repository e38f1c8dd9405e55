// UDP over loopback: datagrams to and from addresses, connected sockets, peeking, time-outs,
// options, multicast membership on the loopback interface, and the fixed messages.
#include <gtest/gtest.h>

#include <net/if.h>

#include <tavo/time.hpp>

#include "std/net/net_support.hpp"

namespace tavo::net {
namespace {

using namespace test;

// Port 0 lets the system pick a free port, so a test must read the real one back with local_addr
// before it can send there.
SocketAddr loopback(std::uint16_t port = 0) {
  return SocketAddr(IpAddr(Ipv4Addr::LOCALHOST), port);
}

// The order matters: a sends by address first and is connected only later. Each datagram is
// received before the next step, because b's queue is shared by all the steps and a leftover would
// answer the wrong call.
TEST(UdpSocket, SendToRecvFromPeekAndConnect) {
  auto a = UdpSocket::bind(loopback()).unwrap();
  auto b = UdpSocket::bind("127.0.0.1:0").unwrap();
  const SocketAddr a_addr = a.local_addr().unwrap(), b_addr = b.local_addr().unwrap();
  EXPECT_EQ(a.send_to(bytes("ping"), b_addr).unwrap(), 4u);
  std::uint8_t buf[16];
  // Peeking leaves the datagram queued, so recv_from below must give the same length and sender.
  // Had the peek consumed it, recv_from would block, as b has no time-out.
  auto peeked = b.peek_from(buf).unwrap();
  EXPECT_EQ(peeked.first, 4u);
  EXPECT_EQ(peeked.second, a_addr);
  auto got = b.recv_from(buf).unwrap();
  EXPECT_EQ(got.first, 4u);
  EXPECT_EQ(got.second, a_addr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "ping");

  // Any address-like input: the first address it gives.
  EXPECT_EQ(a.send_to(bytes("x"), std::pair(Ipv4Addr::LOCALHOST, b_addr.port())).unwrap(), 1u);
  // Takes the one-byte datagram off the queue; left there, the later peek would give 1 instead of
  // 5.
  EXPECT_EQ(b.recv(buf).unwrap(), 1u);
  EXPECT_EQ(failure(a.send_to(bytes("x"), std::span<const SocketAddr>())),
            "InvalidInput: no addresses to send data to");

  // For UDP this sends nothing: it only fixes the peer, which send needs because it takes no
  // address.
  ASSERT_TRUE(a.connect(b_addr).is_ok());
  EXPECT_EQ(a.peer_addr().unwrap(), b_addr);
  EXPECT_EQ(a.send(bytes("hello")).unwrap(), 5u);
  EXPECT_EQ(b.peek(buf).unwrap(), 5u);
  // The two-byte buffer gets "he"; the other three bytes are dropped with the datagram and do not
  // come back in a later receive.
  EXPECT_EQ(b.recv(std::span(buf, 2)).unwrap(), 2u) << "a longer datagram is cut";
  // A failed connect keeps the earlier peer: the clone's peer_addr below still gives b_addr.
  EXPECT_EQ(failure(a.connect(std::span<const SocketAddr>())),
            "InvalidInput: could not resolve to any addresses");
  EXPECT_EQ(failure(UdpSocket::bind(std::span<const SocketAddr>())),
            "InvalidInput: could not resolve to any addresses");

  // The clone is a second descriptor for the same socket, so it has the peer without a connect of
  // its own.
  auto c = a.try_clone().unwrap();
  EXPECT_TRUE(is_cloexec(c.as_raw_fd()));
  EXPECT_EQ(c.peer_addr().unwrap(), b_addr);
  // Unlike the TCP form, this one shows no peer, even on a connected socket.
  EXPECT_EQ(debug(a), "UdpSocket { addr: " + display(a_addr) +
                          ", fd: " + std::to_string(a.as_raw_fd()) + " }");
}

TEST(UdpSocket, TimeoutsAndNonblocking) {
  auto s = UdpSocket::bind(loopback()).unwrap();
  EXPECT_EQ(failure(s.set_read_timeout(time::Duration::ZERO)),
            "InvalidInput: cannot set a 0 duration timeout");
  ASSERT_TRUE(s.set_read_timeout(time::Duration::from_millis(50)).is_ok());
  // Linux keeps socket time-outs in scheduler ticks: it may read back rounded up.
  EXPECT_GE(s.read_timeout().unwrap(), time::Duration::from_millis(50));
  // The wait runs in whole ticks from the current, partly gone one, so it may end up to a tick
  // (10 ms at the coarsest 100 Hz) before the time-out; never sooner.
  std::uint8_t buf[4];
  const time::Instant start = time::Instant::now();
  EXPECT_EQ(s.recv_from(buf).error().kind(), io::ErrorKind::WouldBlock);
  EXPECT_GE(start.elapsed(), time::Duration::from_millis(40));
  ASSERT_TRUE(s.set_write_timeout(time::Duration::from_secs(2)).is_ok());
  EXPECT_EQ(s.write_timeout().unwrap(), time::Duration::from_secs(2));
  ASSERT_TRUE(s.set_read_timeout(std::nullopt).is_ok());
  ASSERT_TRUE(s.set_nonblocking(true).is_ok());
  EXPECT_EQ(s.recv(buf).error().kind(), io::ErrorKind::WouldBlock);
  EXPECT_FALSE(s.take_error().unwrap().has_value());
}

TEST(UdpSocket, OptionsRoundTrip) {
  auto s = UdpSocket::bind(loopback()).unwrap();
  ASSERT_TRUE(s.set_broadcast(true).is_ok());
  EXPECT_TRUE(s.broadcast().unwrap());
  // Multicast loopback is on by default, so reading back false shows that the option really
  // changed.
  ASSERT_TRUE(s.set_multicast_loop_v4(false).is_ok());
  EXPECT_FALSE(s.multicast_loop_v4().unwrap());
  ASSERT_TRUE(s.set_multicast_ttl_v4(3).is_ok());
  EXPECT_EQ(s.multicast_ttl_v4().unwrap(), 3u);
  // The unicast TTL is a separate option from the multicast one set to 3 above.
  ASSERT_TRUE(s.set_ttl(9).is_ok());
  EXPECT_EQ(s.ttl().unwrap(), 9u);
  auto six = UdpSocket::bind(SocketAddr(IpAddr(Ipv6Addr::LOCALHOST), 0));
  if (six.is_ok()) {
    ASSERT_TRUE(six.value().set_multicast_loop_v6(false).is_ok());
    EXPECT_FALSE(six.value().multicast_loop_v6().unwrap());
  }
}

TEST(UdpSocket, MulticastMembershipOnLoopback) {
  auto s = UdpSocket::bind(SocketAddr(IpAddr(Ipv4Addr::UNSPECIFIED), 0)).unwrap();
  const Ipv4Addr group(239, 255, 17, 17);
  auto joined = s.join_multicast_v4(group, Ipv4Addr::LOCALHOST);
  ASSERT_EQ(failure(joined), "ok");
  // Joining twice is the system's EADDRINUSE; leaving twice its EADDRNOTAVAIL: the request
  // really reached the kernel with the group and interface in place.
  EXPECT_EQ(s.join_multicast_v4(group, Ipv4Addr::LOCALHOST).error().kind(),
            io::ErrorKind::AddrInUse);
  // One leave is enough, because the refused second join added no membership.
  EXPECT_TRUE(s.leave_multicast_v4(group, Ipv4Addr::LOCALHOST).is_ok());
  EXPECT_EQ(s.leave_multicast_v4(group, Ipv4Addr::LOCALHOST).error().kind(),
            io::ErrorKind::AddrNotAvailable);

  // The IPv4 half has already run at this point; the skip gives up only the IPv6 half.
  auto six = UdpSocket::bind(SocketAddr(IpAddr(Ipv6Addr::UNSPECIFIED), 0));
  if (six.is_err()) GTEST_SKIP() << "no IPv6";
  // IPv6 membership names the interface by index, not by address. Index 0 means the name was not
  // found, and passing it on would let the system choose the interface.
  const unsigned lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  const Ipv6Addr group6(0xff12, 0, 0, 0, 0, 0, 0, 0x1717);
  ASSERT_EQ(failure(six.value().join_multicast_v6(group6, lo)), "ok");
  EXPECT_TRUE(six.value().join_multicast_v6(group6, lo).is_err());
  EXPECT_TRUE(six.value().leave_multicast_v6(group6, lo).is_ok());
  EXPECT_TRUE(six.value().leave_multicast_v6(group6, lo).is_err());
}

} // namespace
} // namespace tavo::net
