// layer: std
// Local (Unix-domain) sockets, addressed by file-system path: UnixStream, UnixListener,
// UnixDatagram, their SocketAddr, and the peer's credentials (UCred). They live in
// tavo::net::local, beside the IP socket types of tavo::net, because their SocketAddr and
// Incoming share those types' names. Close-on-exec from creation; sends never raise SIGPIPE.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/net/tcp.hpp>
#include <tavo/path.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::net::local {

using path::Path;
using time::Duration;

// A local socket address: the system's sockaddr_un and the length that goes with it. Unnamed (no
// path, or a path starting with a zero byte) or a path name.
class TAVO_API SocketAddr {
 public:
  // An unnamed address.
  SocketAddr() noexcept;
  // The record of a path: InvalidInput "paths may not contain interior null bytes", or
  // InvalidInput "path must be shorter than SUN_LEN" when it does not fit with its NUL.
  static io::Result<SocketAddr> from_path(Path path);
  // What the system returned: a length of 0 is unnamed; the length is bounded by the record; a
  // family other than AF_UNIX is InvalidInput "file descriptor did not correspond to a Unix
  // socket".
  static io::Result<SocketAddr> from_parts(const void* addr, std::uint32_t len);

  bool is_unnamed() const noexcept { return !as_pathname().has_value(); }
  // The path (up to its first NUL), or none for an unnamed address. It points into this address.
  std::optional<Path> as_pathname() const noexcept;

  const void* as_raw() const noexcept { return addr_; }
  std::uint32_t raw_len() const noexcept { return len_; }

  // "(unnamed)", or the path's Debug form followed by " (pathname)".
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  // sockaddr_un: 110 bytes here, 106 on macOS; checked in the source.
  static constexpr usize STORAGE = 110;
  alignas(2) std::uint8_t addr_[STORAGE];
  std::uint32_t len_;
};

// The peer's user and group (as getpeereid gives them); no process id.
struct UCred {
  std::uint32_t uid;
  std::uint32_t gid;
  std::optional<std::int32_t> pid;

  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_struct("UCred").field("uid", uid).field("gid", gid).field("pid", pid).finish();
  }
};

class TAVO_API UnixStream final : public io::Read, public io::Write {
 public:
  // Connects once: an interrupted connect returns Interrupted.
  static io::Result<UnixStream> connect(Path path);
  // Two connected streams.
  static io::Result<std::pair<UnixStream, UnixStream>> pair();

  explicit UnixStream(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  UnixStream(UnixStream&&) noexcept = default;
  UnixStream& operator=(UnixStream&&) noexcept = default;

  io::Result<SocketAddr> local_addr() const;
  io::Result<SocketAddr> peer_addr() const;
  io::Result<UCred> peer_cred() const;
  io::Result<UnixStream> try_clone() const;
  io::Result<void> set_read_timeout(std::optional<Duration> timeout) const;
  io::Result<void> set_write_timeout(std::optional<Duration> timeout) const;
  io::Result<std::optional<Duration>> read_timeout() const;
  io::Result<std::optional<Duration>> write_timeout() const;
  io::Result<void> set_nonblocking(bool nonblocking) const;
  io::Result<std::optional<io::Error>> take_error() const;
  io::Result<void> shutdown(Shutdown how) const;

  io::Result<usize> read(std::span<std::uint8_t> buf) override;
  io::Result<usize> read_vectored(std::span<io::IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  io::Result<usize> write(std::span<const std::uint8_t> buf) override;
  io::Result<usize> write_vectored(std::span<const io::IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  io::Result<void> flush() override { return {}; }

  const io::FileDesc& as_inner() const noexcept { return fd_; }
  int as_raw_fd() const noexcept { return fd_.raw(); }

  // UnixStream { fd: 3, local: .., peer: .. }, each address only when it can be read.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

class UnixListener;

class TAVO_API Incoming {
 public:
  explicit Incoming(const UnixListener& listener) noexcept : listener_(&listener) {}
  std::optional<io::Result<UnixStream>> next();

  // For range-for: the sequence never ends, and each dereference accepts one connection.
  class Iterator {
   public:
    explicit Iterator(Incoming* in) : in_(in) {}
    io::Result<UnixStream> operator*();
    Iterator& operator++() { return *this; }
    friend bool operator==(const Iterator&, std::nullptr_t) noexcept { return false; }

   private:
    Incoming* in_;
  };
  Iterator begin() { return Iterator(this); }
  std::nullptr_t end() const noexcept { return nullptr; }

  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  const UnixListener* listener_;
};

class TAVO_API UnixListener {
 public:
  // bind, then listen with a backlog of 128.
  static io::Result<UnixListener> bind(Path path);

  explicit UnixListener(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  UnixListener(UnixListener&&) noexcept = default;
  UnixListener& operator=(UnixListener&&) noexcept = default;

  // Retried after EINTR.
  io::Result<std::pair<UnixStream, SocketAddr>> accept() const;
  Incoming incoming() const noexcept { return Incoming(*this); }
  io::Result<SocketAddr> local_addr() const;
  io::Result<UnixListener> try_clone() const;
  io::Result<void> set_nonblocking(bool nonblocking) const;
  io::Result<std::optional<io::Error>> take_error() const;

  const io::FileDesc& as_inner() const noexcept { return fd_; }
  int as_raw_fd() const noexcept { return fd_.raw(); }

  // UnixListener { fd: 3, local: .. }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

class TAVO_API UnixDatagram {
 public:
  static io::Result<UnixDatagram> bind(Path path);
  static io::Result<UnixDatagram> unbound();
  static io::Result<std::pair<UnixDatagram, UnixDatagram>> pair();

  explicit UnixDatagram(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  UnixDatagram(UnixDatagram&&) noexcept = default;
  UnixDatagram& operator=(UnixDatagram&&) noexcept = default;

  // Connects once.
  io::Result<void> connect(Path path) const;
  io::Result<usize> send_to(std::span<const std::uint8_t> buf, Path path) const;
  io::Result<std::pair<usize, SocketAddr>> recv_from(std::span<std::uint8_t> buf) const;
  io::Result<std::pair<usize, SocketAddr>> peek_from(std::span<std::uint8_t> buf) const;
  io::Result<usize> send(std::span<const std::uint8_t> buf) const;
  io::Result<usize> recv(std::span<std::uint8_t> buf) const;
  io::Result<usize> peek(std::span<std::uint8_t> buf) const;

  io::Result<SocketAddr> local_addr() const;
  io::Result<SocketAddr> peer_addr() const;
  io::Result<UnixDatagram> try_clone() const;
  io::Result<void> set_read_timeout(std::optional<Duration> timeout) const;
  io::Result<void> set_write_timeout(std::optional<Duration> timeout) const;
  io::Result<std::optional<Duration>> read_timeout() const;
  io::Result<std::optional<Duration>> write_timeout() const;
  io::Result<void> set_nonblocking(bool nonblocking) const;
  io::Result<std::optional<io::Error>> take_error() const;
  io::Result<void> shutdown(Shutdown how) const;

  const io::FileDesc& as_inner() const noexcept { return fd_; }
  int as_raw_fd() const noexcept { return fd_.raw(); }

  // UnixDatagram { fd: 3, local: .., peer: .. }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

} // namespace tavo::net::local
