// IP and socket addresses: every classification predicate at the edges of its ranges, the
// conversions, ordering and equality (a V6 socket address orders without its flow label and scope
// id but compares equal only with them), the text forms against the C library's inet_ntop and
// Python's ipaddress on random addresses, padding, and the records handed to the system.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <tavo/hash_map.hpp>
#include <tavo/net.hpp>

#include "std/io/io_support.hpp"

namespace tavo::net {
namespace {

using io::test::debug;
using io::test::display;
using namespace tavo::literals;

// Parses the text or panics, so a mistyped address in a table stops the test instead of comparing
// the wrong value.
Ipv4Addr v4(const char* s) {
  return Ipv4Addr::from_str(s).unwrap();
}
Ipv6Addr v6(const char* s) {
  return Ipv6Addr::from_str(s).unwrap();
}

TEST(Ipv4Addr, Predicates) {
  // Letters: u unspecified, l loopback, p private, k link-local, s shared, i IETF protocol
  // assignment, b benchmarking, r reserved, m multicast, B broadcast, d documentation, g global.
  const struct {
    const char* addr;
    const char* yes;
  } cases[] = {
      {"0.0.0.0", "u"},         {"0.1.2.3", ""},           {"1.1.1.1", "g"},
      {"9.255.255.255", "g"},   {"10.0.0.0", "p"},         {"10.255.255.255", "p"},
      {"11.0.0.0", "g"},        {"100.63.255.255", "g"},   {"100.64.0.0", "s"},
      {"100.127.255.255", "s"}, {"100.128.0.0", "g"},      {"126.255.255.255", "g"},
      {"127.0.0.0", "l"},       {"127.255.255.255", "l"},  {"128.0.0.0", "g"},
      {"169.253.255.255", "g"}, {"169.254.0.0", "k"},      {"169.254.255.255", "k"},
      {"169.255.0.0", "g"},     {"172.15.255.255", "g"},   {"172.16.0.0", "p"},
      {"172.31.255.255", "p"},  {"172.32.0.0", "g"},       {"191.255.255.255", "g"},
      {"192.0.0.0", "i"},       {"192.0.0.8", "i"},        {"192.0.0.9", "ig"},
      {"192.0.0.10", "ig"},     {"192.0.0.11", "i"},       {"192.0.0.255", "i"},
      {"192.0.1.0", "g"},       {"192.0.2.0", "d"},        {"192.0.2.255", "d"},
      {"192.0.3.0", "g"},       {"192.167.255.255", "g"},  {"192.168.0.0", "p"},
      {"192.168.255.255", "p"}, {"192.169.0.0", "g"},      {"198.17.255.255", "g"},
      {"198.18.0.0", "b"},      {"198.19.255.255", "b"},   {"198.20.0.0", "g"},
      {"198.51.99.255", "g"},   {"198.51.100.0", "d"},     {"198.51.100.255", "d"},
      {"198.51.101.0", "g"},    {"203.0.112.255", "g"},    {"203.0.113.0", "d"},
      {"203.0.113.255", "d"},   {"203.0.114.0", "g"},      {"223.255.255.255", "g"},
      {"224.0.0.0", "mg"},      {"239.255.255.255", "mg"}, {"240.0.0.0", "r"},
      {"255.255.255.254", "r"}, {"255.255.255.255", "B"},
  };
  for (const auto& c : cases) {
    const Ipv4Addr a = v4(c.addr);
    const std::string yes = c.yes;
    auto want = [&](char letter) { return yes.find(letter) != std::string::npos; };
    SCOPED_TRACE(c.addr);
    EXPECT_EQ(a.is_unspecified(), want('u'));
    EXPECT_EQ(a.is_loopback(), want('l'));
    EXPECT_EQ(a.is_private(), want('p'));
    EXPECT_EQ(a.is_link_local(), want('k'));
    EXPECT_EQ(a.is_shared(), want('s'));
    EXPECT_EQ(a.is_ietf_protocol_assignment(), want('i'));
    EXPECT_EQ(a.is_benchmarking(), want('b'));
    EXPECT_EQ(a.is_reserved(), want('r'));
    EXPECT_EQ(a.is_multicast(), want('m'));
    EXPECT_EQ(a.is_broadcast(), want('B'));
    EXPECT_EQ(a.is_documentation(), want('d'));
    EXPECT_EQ(a.is_global(), want('g'));
    EXPECT_EQ(IpAddr(a).is_global(), want('g'));
    EXPECT_EQ(IpAddr(a).is_documentation(), want('d'));
  }
}

TEST(Ipv6Addr, Predicates) {
  // u unspecified, l loopback, m multicast, q unique local, k unicast link-local (/10),
  // K strict link-local (/64), s site-local, d documentation, U unicast global, g global.
  const struct {
    const char* addr;
    const char* yes;
  } cases[] = {
      {"::", "u"},
      {"::1", "l"},
      {"::2", "Ug"},
      {"1::", "Ug"},
      {"fbff:ffff::", "Ug"},
      {"fc00::", "q"},
      {"fdff:ffff::1", "q"},
      {"fe00::", "Ug"},
      {"fe7f:ffff::", "Ug"},
      {"fe80::", "kK"},
      {"fe80::1", "kK"},
      {"fe80:0:0:1::", "k"},
      {"fe80:1::", "k"},
      {"febf:ffff::", "k"},
      {"fec0::", "sUg"},
      {"feff:ffff::", "sUg"},
      {"ff00::1", "m"},
      {"ff01::1", "m"},
      {"ff05::1", "m"},
      {"ff0e::1", "mg"},
      {"ff1e::1", "mg"},
      {"ff0f::1", "m"},
      {"2001:db7:ffff::", "Ug"},
      {"2001:db8::", "d"},
      {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "d"},
      {"2001:db9::", "Ug"},
      {"::ffff:127.0.0.1", "Ug"},
  };
  for (const auto& c : cases) {
    const Ipv6Addr a = v6(c.addr);
    const std::string yes = c.yes;
    auto want = [&](char letter) { return yes.find(letter) != std::string::npos; };
    SCOPED_TRACE(c.addr);
    EXPECT_EQ(a.is_unspecified(), want('u'));
    EXPECT_EQ(a.is_loopback(), want('l'));
    EXPECT_EQ(a.is_multicast(), want('m'));
    EXPECT_EQ(a.is_unique_local(), want('q'));
    EXPECT_EQ(a.is_unicast_link_local(), want('k'));
    EXPECT_EQ(a.is_unicast_link_local_strict(), want('K'));
    EXPECT_EQ(a.is_unicast_site_local(), want('s'));
    EXPECT_EQ(a.is_documentation(), want('d'));
    EXPECT_EQ(a.is_unicast_global(), want('U'));
    // Multicast is global only with scope 14, the low four bits of the first group: ff0e::1 and
    // ff1e::1 qualify, ff05::1 and ff0f::1 do not. In the other rows is_global and
    // is_unicast_global agree.
    EXPECT_EQ(a.is_global(), want('g'));
    EXPECT_EQ(IpAddr(a).is_global(), want('g'));
    EXPECT_EQ(IpAddr(a).is_loopback(), want('l'));
  }
}

TEST(Ipv6Addr, MulticastScopes) {
  const std::pair<unsigned, const char*> named[] = {
      {1, "InterfaceLocal"}, {2, "LinkLocal"},         {3, "RealmLocal"}, {4, "AdminLocal"},
      {5, "SiteLocal"},      {8, "OrganizationLocal"}, {14, "Global"},
  };
  for (unsigned low = 0; low < 16; ++low) {
    // The 3 in 0xff30 sets flag bits beside the scope. They must not affect the result, which
    // depends on the low four bits alone: low = 14 gives ff3e::1, Global.
    const Ipv6Addr a(static_cast<std::uint16_t>(0xff30 | low), 0, 0, 0, 0, 0, 0, 1);
    const auto scope = a.multicast_scope();
    // Stays null for the nine values without a name, 0, 6, 7, 9 to 13 and 15, for which no scope
    // may be returned.
    const char* name = nullptr;
    for (const auto& n : named)
      if (n.first == low) name = n.second;
    SCOPED_TRACE(low);
    ASSERT_EQ(scope.has_value(), name != nullptr);
    if (name != nullptr) {
      EXPECT_EQ(debug(*scope), name);
    }
  }
  // The low bits are 14 again, but the address does not begin with ff, so it has no scope at all.
  EXPECT_FALSE(v6("fe0e::1").multicast_scope().has_value());
}

TEST(IpAddr, Conversions) {
  const Ipv4Addr a(1, 2, 3, 4);
  // The first octet is the most significant, whatever the byte order of the machine, so the
  // numeric order of to_bits is the order of the addresses.
  EXPECT_EQ(a.to_bits(), 0x01020304u);
  EXPECT_EQ(Ipv4Addr(0x01020304u), a);
  EXPECT_EQ(Ipv4Addr(std::array<std::uint8_t, 4>{1, 2, 3, 4}), a);
  EXPECT_EQ(a.octets()[3], 4);
  EXPECT_EQ(a.to_ipv6_compatible(), v6("::1.2.3.4"));
  EXPECT_EQ(a.to_ipv6_mapped(), v6("::ffff:1.2.3.4"));

  const Ipv6Addr b(0x2001, 0xdb8, 0, 0, 0, 0, 0, 0x1234);
  EXPECT_EQ(b.to_bits(), (u128(0x20010db8) << 96) | 0x1234);
  EXPECT_EQ(Ipv6Addr(b.to_bits()), b);
  EXPECT_EQ(Ipv6Addr(b.octets()), b);
  EXPECT_EQ(Ipv6Addr(b.segments()), b);
  EXPECT_EQ(b.octets()[0], 0x20);
  EXPECT_EQ(b.octets()[15], 0x34);

  EXPECT_EQ(v6("::ffff:1.2.3.4").to_ipv4(), a);
  EXPECT_EQ(v6("::ffff:1.2.3.4").to_ipv4_mapped(), a);
  EXPECT_EQ(v6("::1.2.3.4").to_ipv4(), a);
  EXPECT_FALSE(v6("::1.2.3.4").to_ipv4_mapped().has_value());
  EXPECT_EQ(v6("::").to_ipv4(), Ipv4Addr(0, 0, 0, 0));
  EXPECT_EQ(v6("::1").to_ipv4(), Ipv4Addr(0, 0, 0, 1));
  // The fifth group is 1 here, and in the next line the first one is, so the leading six groups
  // are neither all zero nor the mapped prefix.
  EXPECT_FALSE(v6("::1:0:1.2.3.4").to_ipv4().has_value());
  EXPECT_FALSE(v6("1::1.2.3.4").to_ipv4().has_value());

  EXPECT_TRUE(IpAddr(std::array<std::uint8_t, 4>{1, 2, 3, 4}).is_ipv4());
  EXPECT_TRUE(IpAddr(std::array<std::uint8_t, 16>{}).is_ipv6());
  EXPECT_EQ(IpAddr(std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1}), Ipv6Addr::LOCALHOST);
  EXPECT_EQ(IpAddr(a).as_v4(), a);
  EXPECT_FALSE(IpAddr(a).as_v6().has_value());
}

TEST(SocketAddr, AccessorsAndKindChanges) {
  SocketAddr s(IpAddr(Ipv4Addr(1, 2, 3, 4)), 80);
  ASSERT_TRUE(s.is_ipv4());
  EXPECT_EQ(s.port(), 80);
  s.set_port(443);
  s.set_ip(Ipv4Addr(5, 6, 7, 8));
  EXPECT_EQ(display(s), "5.6.7.8:443");
  // A V6 address on a V4 socket address keeps the port and makes it a V6 one.
  s.set_ip(v6("::1"));
  ASSERT_TRUE(s.is_ipv6());
  EXPECT_EQ(display(s), "[::1]:443");
  s.as_v6()->set_scope_id(7);
  s.as_v6()->set_flowinfo(9);
  s.set_ip(v6("::2"));
  EXPECT_EQ(s.as_v6()->scope_id(), 7u) << "same kind: only the address changes";
  s.set_ip(Ipv4Addr(1, 1, 1, 1));
  ASSERT_TRUE(s.is_ipv4());
  // Going through IPv4 dropped the scope id 7 and flow label 9; the new V6 address starts with
  // both at zero.
  s.set_ip(v6("::3"));
  EXPECT_EQ(s.as_v6()->scope_id(), 0u);
  EXPECT_EQ(s.as_v6()->flowinfo(), 0u);
  EXPECT_EQ(s.ip(), IpAddr(v6("::3")));
  // The lengths of sockaddr_in6 and sockaddr_in, 28 and 16 bytes, which system calls such as
  // connect expect beside the record.
  EXPECT_EQ(SocketAddr(IpAddr(v6("fe80::1")), 22).raw_len(), 28u);
  EXPECT_EQ(SocketAddr(IpAddr(Ipv4Addr::LOCALHOST), 22).raw_len(), 16u);
}

TEST(SocketAddr, OrderingAndEquality) {
  // Mixed comparisons: equal only for the same kind; every V4 before every V6.
  const IpAddr four(Ipv4Addr(255, 255, 255, 255));
  // The highest IPv4 address is set against the lowest IPv6 one, so the results below show that
  // the kind is compared before the value.
  const IpAddr six(Ipv6Addr::UNSPECIFIED);
  EXPECT_TRUE(four == Ipv4Addr::BROADCAST);
  EXPECT_TRUE(Ipv4Addr::BROADCAST == four);
  EXPECT_FALSE(four == Ipv6Addr::UNSPECIFIED);
  EXPECT_TRUE(IpAddr(Ipv4Addr::UNSPECIFIED) != Ipv6Addr::UNSPECIFIED);
  EXPECT_TRUE(four < six);
  EXPECT_TRUE(Ipv4Addr::BROADCAST < six);
  EXPECT_TRUE(six > Ipv4Addr(0, 0, 0, 0));
  EXPECT_TRUE(Ipv4Addr(1, 2, 3, 4) < Ipv4Addr(1, 2, 4, 0));
  EXPECT_TRUE(v6("1::ffff") < v6("2::"));
  // Groups compare from the left: the seventh is 0 against 1, so the ffff in the eighth does not
  // count.
  EXPECT_TRUE(v6("::ffff") < v6("::1:0"));

  const SocketAddrV4 a(Ipv4Addr(1, 2, 3, 4), 9), b(Ipv4Addr(1, 2, 3, 5), 1);
  EXPECT_TRUE(a < b) << "address first";
  EXPECT_TRUE(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 1) < a) << "then port";
  EXPECT_TRUE(a == SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 9));

  // x and y differ only in scope id, x and z only in flow label. Equality sees both fields,
  // ordering sees neither, so a comparison result of zero does not mean the addresses are equal.
  // An ordered container using < would treat x and y as one key.
  const SocketAddrV6 x(v6("fe80::1"), 80, 0, 1), y(v6("fe80::1"), 80, 0, 2),
      z(v6("fe80::1"), 80, 5, 1);
  EXPECT_NE(x, y);
  EXPECT_NE(x, z);
  EXPECT_FALSE(x < y);
  EXPECT_FALSE(y < x);
  EXPECT_TRUE((x <=> y) == 0) << "neither sorts before the other";
  EXPECT_EQ(x, SocketAddrV6(v6("fe80::1"), 80, 0, 1));
  EXPECT_TRUE(SocketAddrV6(v6("fe80::1"), 81, 0, 0) < SocketAddrV6(v6("fe80::2"), 1, 0, 0));
  EXPECT_TRUE(SocketAddrV6(v6("fe80::1"), 1, 9, 9) < SocketAddrV6(v6("fe80::1"), 2, 0, 0));
  EXPECT_TRUE(SocketAddr(b) < SocketAddr(x));
  EXPECT_FALSE(SocketAddr(x) == SocketAddr(y));
  EXPECT_FALSE(SocketAddr(x) < SocketAddr(y));
}

TEST(SocketAddr, MapKeys) {
  HashMap<SocketAddr, int> m;
  const SocketAddr a(SocketAddrV6(v6("fe80::1"), 80, 0, 1)),
      b(SocketAddrV6(v6("fe80::1"), 80, 0, 2));
  const SocketAddr c(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 80));
  m.insert(a, 1);
  m.insert(b, 2);
  m.insert(c, 3);
  // Equal to a in every field, so the insert replaces the value 1 by 4 and the map keeps three
  // entries.
  m.insert(SocketAddr(SocketAddrV6(v6("fe80::1"), 80, 0, 1)), 4);
  EXPECT_EQ(m.len(), 3u) << "the scope id tells two V6 keys apart";
  EXPECT_EQ(*m.get(a), 4);
  EXPECT_EQ(*m.get(b), 2);
  EXPECT_EQ(*m.get(SocketAddr(IpAddr(Ipv4Addr(1, 2, 3, 4)), 80)), 3);
  EXPECT_EQ(m.get(SocketAddr(IpAddr(Ipv4Addr(1, 2, 3, 4)), 81)), nullptr);
  HashMap<IpAddr, int> ips;
  ips.insert(IpAddr(Ipv4Addr::LOCALHOST), 1);
  ips.insert(IpAddr(Ipv4Addr::LOCALHOST.to_ipv6_mapped()), 2);
  EXPECT_EQ(ips.len(), 2u);
}

TEST(AddrText, FixedCases) {
  const std::pair<const char*, const char*> v6_cases[] = {
      {"::", "::"},
      {"::1", "::1"},
      {"::2", "::0.0.0.2"},
      {"::1:2", "::0.1.0.2"},
      {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
      {"::ffff:0:0", "::ffff:0.0.0.0"},
      {"::1:ffff:0:0", "::1:ffff:0:0"},
      {"fe80::1", "fe80::1"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"1:0:2:0:3:0:4:0", "1:0:2:0:3:0:4:0"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
      {"1::", "1::"},
      {"0:0:1::", "0:0:1::"},
      {"ABCD:EF01::", "abcd:ef01::"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
  };
  for (const auto& [in, out] : v6_cases) EXPECT_EQ(display(v6(in)), out) << in;
  EXPECT_EQ(display(Ipv4Addr(255, 255, 255, 255)), "255.255.255.255");
  EXPECT_EQ(display(Ipv4Addr(0, 10, 100, 9)), "0.10.100.9");
  // The scope id follows a % and is left out when zero; the flow label 7 is not shown in either
  // text.
  EXPECT_EQ(display(SocketAddrV6(v6("fe80::1"), 80, 7, 3)), "[fe80::1%3]:80");
  EXPECT_EQ(display(SocketAddrV6(v6("fe80::1"), 80, 7, 0)), "[fe80::1]:80");
  EXPECT_EQ(display(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 65535)), "1.2.3.4:65535");
  EXPECT_EQ(display(SocketAddrV6(v6("::ffff:255.255.255.255"), 65535, 0, 4294967295u)),
            "[::ffff:255.255.255.255%4294967295]:65535");
  // Debug is the same text, without quotes, for every address type.
  EXPECT_EQ(debug(IpAddr(v6("::1"))), "::1");
  EXPECT_EQ(debug(SocketAddr(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 5))), "1.2.3.4:5");
  EXPECT_EQ(std::string(tavo::format("{:#?}"_f, Ipv4Addr(1, 2, 3, 4)).view()), "1.2.3.4");
}

TEST(AddrText, PaddingUsesTheFormattersOptions) {
  auto f = [](auto&& s) { return std::string(s.view()); };
  EXPECT_EQ(f(tavo::format("{:>20}"_f, Ipv4Addr(1, 2, 3, 4))), "             1.2.3.4");
  EXPECT_EQ(f(tavo::format("{:<9}|"_f, Ipv4Addr(1, 2, 3, 4))), "1.2.3.4  |");
  EXPECT_EQ(f(tavo::format("{:.3}"_f, Ipv4Addr(1, 2, 3, 4))), "1.2");
  EXPECT_EQ(f(tavo::format("{:*^11}"_f, v6("::1"))), "****::1****");
  EXPECT_EQ(f(tavo::format("{:>12}"_f, IpAddr(v6("::1")))), "         ::1");
  EXPECT_EQ(f(tavo::format("{:-<16}"_f, SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 80))),
            "1.2.3.4:80------");
  EXPECT_EQ(f(tavo::format("{:>16?}"_f, SocketAddr(SocketAddrV6(v6("::1"), 80, 0, 2)))),
            "      [::1%2]:80");
  // The longest forms fill their buffers exactly.
  const SocketAddrV6 longest(v6("1111:2222:3333:4444:5555:6666:7777:8888"), 65535, 0, 4294967295u);
  EXPECT_EQ(f(tavo::format("{:>58}"_f, longest)), display(longest));
  // Brackets 2, address 39, % and colon 2, scope id 10 and port 5 characters add up to 58.
  EXPECT_EQ(display(longest).size(), 58u);
  EXPECT_EQ(f(tavo::format("{:2}"_f, v6("1111:2222:3333:4444:5555:6666:7777:8888"))).size(), 39u);
  // The parse error ignores padding.
  EXPECT_EQ(f(tavo::format("{:>30}"_f, AddrParseError{})), "invalid IP address syntax");
  EXPECT_EQ(debug(AddrParseError{}), "AddrParseError(())");
  EXPECT_EQ(f(tavo::format("{:#?}"_f, AddrParseError{})), "AddrParseError(\n    (),\n)");
}

// Addresses with long zero runs now and then, so that "::" placement and the embedded IPv4 forms
// are exercised, not just eight random groups.
Ipv6Addr random_v6(std::mt19937_64& rng) {
  std::array<std::uint16_t, 8> s{};
  // Of six styles, 0 makes an IPv4-mapped address, 1 an IPv4-compatible one and 2 leaves only the
  // last group; 3 to 5 keep the groups drawn below.
  const int style = static_cast<int>(rng() % 6);
  for (auto& g : s) {
    const unsigned r = static_cast<unsigned>(rng());
    // About a third of the groups are zero. Otherwise an odd r gives a full 16-bit group and an
    // even one a single hex digit, so short groups without leading zeros turn up too.
    g = (r % 3 == 0) ? 0 : static_cast<std::uint16_t>((r >> 8) & (r % 2 ? 0xffff : 0xf));
  }
  if (style == 0) s = {0, 0, 0, 0, 0, 0xffff, s[6], s[7]};
  if (style == 1) s = {0, 0, 0, 0, 0, 0, s[6], s[7]};
  if (style == 2) s = {0, 0, 0, 0, 0, 0, 0, s[7]};
  return Ipv6Addr(s);
}

std::string libc_ntop6(const Ipv6Addr& a) {
  char buf[INET6_ADDRSTRLEN];
  const auto o = a.octets();
  EXPECT_NE(inet_ntop(AF_INET6, o.data(), buf, sizeof buf), nullptr);
  return buf;
}

TEST(AddrText, AgreesWithInetNtop) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 20000; ++i) {
    const Ipv4Addr a(static_cast<std::uint32_t>(rng()));
    char buf[INET_ADDRSTRLEN];
    const auto o = a.octets();
    ASSERT_NE(inet_ntop(AF_INET, o.data(), buf, sizeof buf), nullptr);
    ASSERT_EQ(display(a), buf);

    const Ipv6Addr b = random_v6(rng);
    std::string want = libc_ntop6(b);
    // Known difference: with the first seven groups zero (other than :: and ::1) glibc writes
    // "::x" where the IPv4-compatible form is "::0.0.0.x".
    const auto s = b.segments();
    if (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0 && s[4] == 0 && s[5] == 0 && s[6] == 0 &&
        s[7] > 1)
      want = "::" + display(Ipv4Addr(0, 0, std::uint8_t(s[7] >> 8), std::uint8_t(s[7])));
    ASSERT_EQ(display(b), want);
  }
}

TEST(AddrText, AgreesWithPythonIpaddress) {
  std::mt19937_64 rng(42);
  std::vector<Ipv6Addr> addrs;
  std::string input;
  for (int i = 0; i < 3000; ++i) {
    const Ipv6Addr a = random_v6(rng);
    // Known difference: Python writes the IPv4-mapped and -compatible forms (::/96 and
    // ::ffff:0:0/96) in hexadecimal.
    if (a.to_ipv4().has_value()) continue;
    addrs.push_back(a);
    char hex[40];
    const auto o = a.octets();
    for (int k = 0; k < 16; ++k) std::snprintf(hex + 2 * k, 3, "%02x", o[k]);
    input.append(hex).push_back('\n');
  }
  const std::string script = "import ipaddress,sys\n"
                             "for l in sys.stdin.read().split():\n"
                             "  print(ipaddress.IPv6Address(bytes.fromhex(l)))\n";
  char path[] = "/tmp/tavo_net_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  // The script stands in single quotes for the shell, so it must not contain one.
  const std::string cmd = "python3 -c '" + script + "' < " + path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // Not zero if python3 is missing or the script raised an exception, which would leave the output
  // short.
  ASSERT_EQ(pclose(p), 0);
  unlink(path);
  size_t pos = 0;
  for (const auto& a : addrs) {
    const size_t nl = out.find('\n', pos);
    ASSERT_NE(nl, std::string::npos);
    ASSERT_EQ(display(a), out.substr(pos, nl - pos));
    pos = nl + 1;
  }
}

TEST(SocketAddr, RecordsAreTheSystems) {
  const SocketAddrV4 a(Ipv4Addr(192, 168, 1, 2), 8080);
  sockaddr_in in{};
  static_assert(sizeof in == 16);
  std::memcpy(&in, a.as_raw(), sizeof in);
  EXPECT_EQ(in.sin_family, AF_INET);
  EXPECT_EQ(ntohs(in.sin_port), 8080);
  EXPECT_EQ(ntohl(in.sin_addr.s_addr), 0xc0a80102u);
  for (unsigned char z : in.sin_zero) EXPECT_EQ(z, 0);
  EXPECT_EQ(SocketAddrV4::from_raw(&in), a);

  // fe80::1:2 ends in the groups 1 and 2, stored in bytes 12 to 15 as 00 01 00 02, hence the
  // checks on indexes 13 and 15.
  const SocketAddrV6 b(v6("fe80::1:2"), 443, 0x12345, 9);
  sockaddr_in6 in6{};
  std::memcpy(&in6, b.as_raw(), sizeof in6);
  EXPECT_EQ(in6.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(in6.sin6_port), 443);
  // Unlike the port, the flow label is not byte-swapped: 0x12345 is compared without ntohl.
  EXPECT_EQ(in6.sin6_flowinfo, 0x12345u) << "stored as given";
  EXPECT_EQ(in6.sin6_scope_id, 9u);
  EXPECT_EQ(in6.sin6_addr.s6_addr[0], 0xfe);
  EXPECT_EQ(in6.sin6_addr.s6_addr[13], 1);
  EXPECT_EQ(in6.sin6_addr.s6_addr[15], 2);
  EXPECT_EQ(SocketAddrV6::from_raw(&in6), b);

  // A record made by the system converts as it is.
  sockaddr_in6 sys6{};
  sys6.sin6_family = AF_INET6;
  sys6.sin6_port = htons(1);
  // inet_pton returns 1 on success and stores the address in network order, which from_raw has to
  // accept unchanged. The scope id is left at zero, so the text has no %.
  ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::7", &sys6.sin6_addr), 1);
  EXPECT_EQ(display(SocketAddrV6::from_raw(&sys6)), "[2001:db8::7]:1");
}

} // namespace
} // namespace tavo::net
