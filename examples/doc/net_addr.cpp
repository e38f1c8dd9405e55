// Addresses: parsing, classification, text forms and ordering.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace net = tavo::net;

int main() {
  const net::Ipv4Addr v4 = net::Ipv4Addr::from_str("192.168.1.20").unwrap();
  tavo::println("{} private: {}, global: {}"_f, v4, v4.is_private(), v4.is_global());
  tavo::println("{:?}"_f, net::Ipv4Addr::from_str("010.0.0.1")); // leading zeros are refused

  const net::Ipv6Addr v6 = net::Ipv6Addr::from_str("2001:db8:0:0:0:0:0:1").unwrap();
  tavo::println("{} documentation: {}"_f, v6, v6.is_documentation());
  tavo::println("{} -> {:?}"_f, v4.to_ipv6_mapped(), v4.to_ipv6_mapped().to_ipv4_mapped());

  const net::SocketAddr a = net::SocketAddr::from_str("[::1]:8080").unwrap();
  tavo::println("{} port {} v6: {}"_f, a, a.port(), a.is_ipv6());
  tavo::println("|{:>20}|"_f, net::SocketAddrV4(net::Ipv4Addr::LOCALHOST, 80));
  // Every V4 address sorts before every V6 one.
  tavo::println("{}"_f, net::IpAddr(v4) < net::IpAddr(net::Ipv6Addr::LOCALHOST));
  return 0;
}
// Output:
// 192.168.1.20 private: true, global: false
// Err(AddrParseError(()))
// 2001:db8::1 documentation: true
// ::ffff:192.168.1.20 -> Some(192.168.1.20)
// [::1]:8080 port 8080 v6: true
// |        127.0.0.1:80|
// true
