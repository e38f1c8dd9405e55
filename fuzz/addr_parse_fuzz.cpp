// libFuzzer harness for the address parser. The first byte picks how the rest becomes text: as it
// is, or mapped onto the alphabet of addresses (hexadecimal digits, ":", ".", "[", "]", "%"), so
// that most inputs are near-addresses. Invariants:
// - Ipv4Addr and Ipv6Addr accept exactly what inet_pton accepts, with the same bytes;
// - IpAddr gives the IPv4 result when there is one, else the IPv6 one;
// - every address and socket address parsed prints a text that parses back to the same value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>

#include <tavo/net.hpp>
#include <tavo/string.hpp>

namespace {

using namespace tavo::net;
using namespace tavo::literals;

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

template <class T>
void round_trip(const T& v, const std::string& text) {
  const tavo::String shown = tavo::format("{}"_f, v);
  auto back = T::from_str(shown.as_str());
  if (back.is_err() || !(back.value() == v)) fail("printed form does not parse back", text);
}

void check(const std::string& text) {
  const tavo::Str s{std::string_view(text)};
  unsigned char want4[4], want6[16];
  const bool c_string = text.find('\0') == std::string::npos;
  auto v4 = Ipv4Addr::from_str(s);
  auto v6 = Ipv6Addr::from_str(s);
  if (c_string) {
    const bool ok4 = inet_pton(AF_INET, text.c_str(), want4) == 1;
    const bool ok6 = inet_pton(AF_INET6, text.c_str(), want6) == 1;
    if (ok4 != v4.is_ok()) fail("IPv4 acceptance differs from inet_pton", text);
    if (ok4 && std::memcmp(v4.value().octets().data(), want4, 4) != 0) fail("IPv4 value", text);
    if (ok6 != v6.is_ok()) fail("IPv6 acceptance differs from inet_pton", text);
    if (ok6 && std::memcmp(v6.value().octets().data(), want6, 16) != 0) fail("IPv6 value", text);
  }
  auto ip = IpAddr::from_str(s);
  if (v4.is_ok()) {
    if (ip.is_err() || !(ip.value() == v4.value())) fail("IpAddr is not the IPv4 result", text);
    round_trip(v4.value(), text);
  } else if (v6.is_ok()) {
    if (ip.is_err() || !(ip.value() == v6.value())) fail("IpAddr is not the IPv6 result", text);
    round_trip(v6.value(), text);
  } else if (ip.is_ok()) {
    fail("IpAddr accepts what neither kind does", text);
  }
  if (auto a = SocketAddr::from_str(s); a.is_ok()) round_trip(a.value(), text);
  if (auto a = SocketAddrV6::from_str(s); a.is_ok()) round_trip(a.value(), text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    static const char alphabet[] = "0123456789abcdefABCDEF:.:.[]%0";
    for (auto& c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0xf0) c = alphabet[b % (sizeof alphabet - 1)];
    }
  }
  check(text);
  return 0;
}
