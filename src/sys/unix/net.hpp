// Thin bindings to the socket interface: the host's address records and constants by name, and the
// calls themselves with raw results (a value, or -1 with errno set; getaddrinfo returns its code).
// Nothing here retries. Creation with close-on-exec and the SIGPIPE contract are in
// sys/macos/socket.hpp.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

// The first two bytes of a sockaddr_in/sockaddr_in6 holding `family`, as one little-endian word:
// the family field wherever it sits in them (with a zero length byte on systems that have one).
constexpr std::uint16_t family_header(usize offset, int family) noexcept {
  return static_cast<std::uint16_t>(static_cast<unsigned>(family) << (8 * offset));
}
inline constexpr std::uint16_t FAMILY_HEADER_V4 =
    family_header(offsetof(sockaddr_in, sin_family), AF_INET);
inline constexpr std::uint16_t FAMILY_HEADER_V6 =
    family_header(offsetof(sockaddr_in6, sin6_family), AF_INET6);
static_assert(offsetof(sockaddr_in, sin_family) + sizeof(sockaddr_in::sin_family) <= 2);
static_assert(offsetof(sockaddr_in6, sin6_family) + sizeof(sockaddr_in6::sin6_family) <= 2);

inline constexpr int FAMILY_INET = AF_INET;
inline constexpr int FAMILY_INET6 = AF_INET6;
inline constexpr int FAMILY_UNIX = AF_UNIX;
inline constexpr int TYPE_STREAM = SOCK_STREAM;
inline constexpr int TYPE_DGRAM = SOCK_DGRAM;

// The family of any socket address record.
inline int family_of(const void* addr) noexcept {
  return static_cast<const sockaddr*>(addr)->sa_family;
}

inline int connect(int fd, const void* addr, std::uint32_t len) noexcept {
  return ::connect(fd, static_cast<const sockaddr*>(addr), len);
}
inline int bind(int fd, const void* addr, std::uint32_t len) noexcept {
  return ::bind(fd, static_cast<const sockaddr*>(addr), len);
}
inline int listen(int fd, int backlog) noexcept {
  return ::listen(fd, backlog);
}
inline int getsockname(int fd, void* addr, std::uint32_t* len) noexcept {
  return ::getsockname(fd, static_cast<sockaddr*>(addr), len);
}
inline int getpeername(int fd, void* addr, std::uint32_t* len) noexcept {
  return ::getpeername(fd, static_cast<sockaddr*>(addr), len);
}
inline int shutdown(int fd, int how) noexcept {
  return ::shutdown(fd, how);
}
inline constexpr int SHUTDOWN_READ = SHUT_RD;
inline constexpr int SHUTDOWN_WRITE = SHUT_WR;
inline constexpr int SHUTDOWN_BOTH = SHUT_RDWR;

inline isize recv(int fd, void* buf, usize len, int flags) noexcept {
  return ::recv(fd, buf, len, flags);
}
inline isize recvfrom(int fd, void* buf, usize len, int flags, void* addr,
                      std::uint32_t* addr_len) noexcept {
  return ::recvfrom(fd, buf, len, flags, static_cast<sockaddr*>(addr), addr_len);
}
inline constexpr int RECV_PEEK = MSG_PEEK;

inline int getsockopt(int fd, int level, int name, void* value, std::uint32_t* len) noexcept {
  return ::getsockopt(fd, level, name, value, len);
}
inline int setsockopt(int fd, int level, int name, const void* value, std::uint32_t len) noexcept {
  return ::setsockopt(fd, level, name, value, len);
}

// Socket options, by level, under the host's names.
inline constexpr int LEVEL_SOCKET = SOL_SOCKET;
inline constexpr int LEVEL_TCP = IPPROTO_TCP;
inline constexpr int LEVEL_IP = IPPROTO_IP;
inline constexpr int LEVEL_IPV6 = IPPROTO_IPV6;
inline constexpr int OPT_REUSEADDR = SO_REUSEADDR;
inline constexpr int OPT_ERROR = SO_ERROR;
inline constexpr int OPT_BROADCAST = SO_BROADCAST;
inline constexpr int OPT_RCVTIMEO = SO_RCVTIMEO;
inline constexpr int OPT_SNDTIMEO = SO_SNDTIMEO;
inline constexpr int OPT_TCP_NODELAY = TCP_NODELAY;
inline constexpr int OPT_IP_TTL = IP_TTL;
inline constexpr int OPT_IPV6_V6ONLY = IPV6_V6ONLY;
inline constexpr int OPT_IP_MULTICAST_LOOP = IP_MULTICAST_LOOP;
inline constexpr int OPT_IP_MULTICAST_TTL = IP_MULTICAST_TTL;
inline constexpr int OPT_IPV6_MULTICAST_LOOP = IPV6_MULTICAST_LOOP;
inline constexpr int OPT_IP_ADD_MEMBERSHIP = IP_ADD_MEMBERSHIP;
inline constexpr int OPT_IP_DROP_MEMBERSHIP = IP_DROP_MEMBERSHIP;
inline constexpr int OPT_IPV6_JOIN_GROUP = IPV6_JOIN_GROUP;
inline constexpr int OPT_IPV6_LEAVE_GROUP = IPV6_LEAVE_GROUP;

// ip_mreq: group, then interface; ipv6_mreq: group, then interface index.
inline constexpr usize IP_MREQ_SIZE = sizeof(ip_mreq);
inline constexpr usize IPV6_MREQ_SIZE = sizeof(ipv6_mreq);
static_assert(sizeof(ip_mreq) == 8 && offsetof(ip_mreq, imr_interface) == 4);
static_assert(sizeof(ipv6_mreq) == 20 && offsetof(ipv6_mreq, ipv6mr_interface) == 16);

// timeval as the time-out options take it.
struct TimeVal {
  std::int64_t sec;
  std::int64_t usec;
};
inline constexpr usize TIMEVAL_SIZE = sizeof(timeval);
inline timeval to_timeval(TimeVal t) noexcept {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(t.sec);
  tv.tv_usec = static_cast<suseconds_t>(t.usec);
  return tv;
}
inline TimeVal from_timeval(const timeval& tv) noexcept {
  return {static_cast<std::int64_t>(tv.tv_sec), static_cast<std::int64_t>(tv.tv_usec)};
}

inline int set_nonblocking_ioctl(int fd, bool on) noexcept {
  int v = on ? 1 : 0;
  return ::ioctl(fd, FIONBIO, &v);
}

// Waits up to timeout_ms for the descriptor to become writable: poll's result, and whether the
// events include a hang-up.
inline int poll_out(int fd, int timeout_ms, bool* hangup) noexcept {
  pollfd p{fd, POLLOUT, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  *hangup = r > 0 && (p.revents & POLLHUP) != 0;
  return r;
}
inline constexpr int ERR_INPROGRESS = EINPROGRESS;
inline constexpr int ERR_INTR = EINTR;

// Name lookup.
inline constexpr int GAI_SYSTEM = EAI_SYSTEM;
inline int getaddrinfo_stream(const char* host, addrinfo** out) noexcept {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  return ::getaddrinfo(host, nullptr, &hints, out);
}
inline void freeaddrinfo(addrinfo* list) noexcept {
  ::freeaddrinfo(list);
}
inline const char* gai_strerror(int code) noexcept {
  return ::gai_strerror(code);
}
// Whether the C library's resolver would read `text` as a numeric IPv4 address (any of the
// inet_aton forms: 1 to 4 parts, octal, hexadecimal).
inline bool is_inet_aton_numeric(const char* text) noexcept {
  in_addr a{};
  return ::inet_aton(text, &a) != 0;
}

// Local socket addresses.
inline constexpr usize SUN_PATH_OFFSET = offsetof(sockaddr_un, sun_path);
inline constexpr usize SUN_PATH_SIZE = sizeof(sockaddr_un::sun_path);
inline constexpr usize SOCKADDR_UN_SIZE = sizeof(sockaddr_un);

} // namespace tavo::sys::unix
