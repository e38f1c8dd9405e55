// Host-name lookup over getaddrinfo, and the conversion of address-like inputs to socket
// addresses.
#include <cstring>

#include <tavo/net/lookup.hpp>
#include <tavo/num.hpp>
#include <tavo/str/utf8.hpp>
#include <tavo/string.hpp>

#include "std/env/env_lock.hpp"
#include "std/net/socket.hpp"
#include "sys/unix/net.hpp"

namespace tavo::inline TAVO_ABI::net {

namespace sys = tavo::sys::unix;
using namespace tavo::literals;
using io::Error;
using io::ErrorKind;

namespace detail {
io::Error invalid_port_value() {
  return Error(ErrorKind::InvalidInput, "invalid port value");
}
} // namespace detail

namespace {

// The resolver's code as an io::Error: a system error is errno; any other is its text.
io::Error gai_error(int code) {
  if (code == sys::GAI_SYSTEM) return Error::last_os_error();
  const char* text = sys::gai_strerror(code);
  auto valid = str::from_utf8(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
  const Str what = std::move(valid).unwrap();
  String msg = format("failed to lookup address information: {}"_f, what);
  return Error(ErrorKind::Other, std::move(msg));
}

} // namespace

io::Result<LookupHost> LookupHost::lookup(Str host, std::uint16_t port) {
  // The host as a C string, on the stack when it is short (host names are at most 253 bytes).
  if (std::memchr(host.data(), 0, host.len()) != nullptr)
    return Err(Error(ErrorKind::InvalidInput, "data provided contains a nul byte"));
  Vec<char> owned;
  char small[256];
  char* c_host = small;
  if (host.len() < sizeof small) {
    std::memcpy(small, host.data(), host.len());
    small[host.len()] = 0;
  } else {
    owned.extend_from_slice(std::span<const char>(host.data(), host.len()));
    owned.push(0);
    c_host = owned.data();
  }
  // A text the address parser refuses but the resolver would take for a number ("010.0.0.1" is
  // 8.0.0.1 there, "127.1" is 127.0.0.1) must not reach it: one text would name two addresses.
  // A canonical address ("127.0.0.1") is the parser's as well, so it is looked up as it stands.
  if (sys::is_inet_aton_numeric(c_host) && Ipv4Addr::from_str(host).is_err())
    return Err(Error(ErrorKind::InvalidInput, "invalid IP address syntax"));
  addrinfo* list = nullptr;
  int code;
  {
    // The resolver reads the environment (RES_OPTIONS, LOCALDOMAIN, HOSTALIASES), so a
    // concurrent change of it through this library must wait.
    auto guard = env::ENV_LOCK.lock();
    code = sys::getaddrinfo_stream(c_host, &list);
  }
  if (code != 0) return Err(gai_error(code));
  return LookupHost(list, port);
}

io::Result<LookupHost> LookupHost::from_str(Str text) {
  const char* colon = nullptr;
  for (usize i = text.len(); i > 0; --i)
    if (text.data()[i - 1] == ':') {
      colon = text.data() + i - 1;
      break;
    }
  if (colon == nullptr) return Err(Error(ErrorKind::InvalidInput, "invalid socket address"));
  const usize at = static_cast<usize>(colon - text.data());
  const Str host = text.slice_unchecked(0, at);
  const Str port_text = text.slice_unchecked(at + 1, text.len());
  auto port = num::from_str<std::uint16_t>(port_text);
  if (port.is_err()) return Err(detail::invalid_port_value());
  return lookup(host, port.value());
}

LookupHost& LookupHost::operator=(LookupHost&& other) noexcept {
  if (this != &other) {
    if (original_ != nullptr) sys::freeaddrinfo(static_cast<addrinfo*>(original_));
    original_ = other.original_;
    cur_ = other.cur_;
    port_ = other.port_;
    other.original_ = other.cur_ = nullptr;
  }
  return *this;
}

LookupHost::~LookupHost() {
  if (original_ != nullptr) sys::freeaddrinfo(static_cast<addrinfo*>(original_));
}

std::optional<SocketAddr> LookupHost::next() noexcept {
  while (cur_ != nullptr) {
    const addrinfo* a = static_cast<const addrinfo*>(cur_);
    cur_ = a->ai_next;
    const int family = a->ai_addr != nullptr ? sys::family_of(a->ai_addr) : -1;
    if (family == sys::FAMILY_INET && a->ai_addrlen >= SocketAddrV4::raw_len()) {
      SocketAddr s(SocketAddrV4::from_raw(a->ai_addr));
      s.set_port(port_);
      return s;
    }
    if (family == sys::FAMILY_INET6 && a->ai_addrlen >= SocketAddrV6::raw_len()) {
      SocketAddr s(SocketAddrV6::from_raw(a->ai_addr));
      s.set_port(port_);
      return s;
    }
  }
  return std::nullopt;
}

io::Result<Vec<SocketAddr>> to_socket_addrs(const SocketAddr& addr) {
  Vec<SocketAddr> v;
  v.push(addr);
  return v;
}

io::Result<Vec<SocketAddr>> to_socket_addrs(std::span<const SocketAddr> addrs) {
  Vec<SocketAddr> v;
  v.extend_from_slice(addrs);
  return v;
}

namespace {
io::Result<Vec<SocketAddr>> collect(io::Result<LookupHost> r) {
  auto it = TAVO_TRY(std::move(r));
  Vec<SocketAddr> v;
  while (auto a = it.next()) v.push(*a);
  return v;
}
} // namespace

io::Result<Vec<SocketAddr>> to_socket_addrs(Str host, std::uint16_t port) {
  if (auto a = Ipv4Addr::from_str(host); a.is_ok())
    return to_socket_addrs(SocketAddr(IpAddr(a.value()), port));
  if (auto a = Ipv6Addr::from_str(host); a.is_ok())
    return to_socket_addrs(SocketAddr(IpAddr(a.value()), port));
  return collect(LookupHost::lookup(host, port));
}

io::Result<Vec<SocketAddr>> to_socket_addrs(Str text) {
  if (auto a = SocketAddr::from_str(text); a.is_ok()) return to_socket_addrs(a.value());
  return collect(LookupHost::from_str(text));
}

} // namespace tavo::net
