// Host lookup on numeric texts: an address the parser accepts goes to the resolver like any host
// and comes back as itself; a numeric form the parser refuses never reaches the resolver, which
// would read it as some other address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>

#include "std/net/net_support.hpp"

namespace tavo::net {
namespace {

using namespace test;

// What the C library's resolver gives for the host, as address bytes (IPv4 or IPv6), with the
// same hints as the lookup.
std::vector<std::string> resolver_answer(const char* host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::vector<std::string> out;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      const auto* s = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      out.emplace_back(reinterpret_cast<const char*>(&s->sin_addr), 4);
    } else if (a->ai_family == AF_INET6) {
      const auto* s = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      out.emplace_back(reinterpret_cast<const char*>(&s->sin6_addr), 16);
    }
  }
  freeaddrinfo(list);
  return out;
}

// The text as inet_pton reads it, or empty if it does not.
std::string pton(const char* host) {
  unsigned char buf[16];
  if (inet_pton(AF_INET, host, buf) == 1) return std::string(reinterpret_cast<char*>(buf), 4);
  if (inet_pton(AF_INET6, host, buf) == 1) return std::string(reinterpret_cast<char*>(buf), 16);
  return {};
}

std::string bytes_of(const SocketAddr& a) {
  if (a.is_ipv4()) {
    const auto o = a.as_v4()->ip().octets();
    return std::string(reinterpret_cast<const char*>(o.data()), o.size());
  }
  const auto o = a.as_v6()->ip().octets();
  return std::string(reinterpret_cast<const char*>(o.data()), o.size());
}

// Every address of the lookup, each checked for the port.
std::vector<std::string> walk(io::Result<LookupHost> r, std::uint16_t port) {
  std::vector<std::string> out;
  if (r.is_err()) {
    ADD_FAILURE() << failure(r);
    return out;
  }
  while (auto a = r.value().next()) {
    EXPECT_EQ(a->port(), port);
    out.push_back(bytes_of(*a));
  }
  return out;
}

TEST(LookupHost, AddressesTheParserAcceptsResolveToThemselves) {
  for (const char* host :
       {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.20.30.40", "1.2.3.4", "::1", "::"}) {
    SCOPED_TRACE(host);
    const std::string want = pton(host);
    ASSERT_FALSE(want.empty());
    const auto oracle = resolver_answer(host);
    ASSERT_FALSE(oracle.empty());
    for (const auto& a : oracle) EXPECT_EQ(a, want);
    EXPECT_EQ(walk(LookupHost::lookup(host, 80), 80), oracle);
    // "host:port" splits at the last ':', so only the IPv4 texts have this form.
    if (std::strchr(host, ':') == nullptr) {
      const std::string text = std::string(host) + ":8080";
      EXPECT_EQ(walk(LookupHost::from_str(Str(text)), 8080), oracle);
    }
  }
}

TEST(LookupHost, NumericFormsTheParserRefusesFailBeforeTheResolver) {
  for (const char* host : {"010.0.0.1", "0x7f.1", "127.1", "2130706433", "127.0.0.01", "0x7f000001",
                           "1.2.3", "0377.0.0.1"}) {
    SCOPED_TRACE(host);
    // The hazard itself: the resolver would give an address for the text.
    ASSERT_FALSE(resolver_answer(host).empty());
    ASSERT_TRUE(Ipv4Addr::from_str(host).is_err());
    EXPECT_EQ(failure(LookupHost::lookup(host, 80)), "InvalidInput: invalid IP address syntax");
    const std::string text = std::string(host) + ":80";
    EXPECT_EQ(failure(LookupHost::from_str(Str(text))), "InvalidInput: invalid IP address syntax");
  }
}

} // namespace
} // namespace tavo::net
