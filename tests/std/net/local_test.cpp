// Local sockets: paths and their limits, the address forms ("(unnamed)", " (pathname)"), the
// addresses the kernel reports (bounded by the record, a path bound without its NUL kept whole),
// streams, listeners, datagrams, pairs, peer credentials, and a connect interrupted by a signal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <pthread.h>
#include <sys/un.h>

#include "std/blocking_support.hpp"
#include "std/net/net_support.hpp"

namespace tavo::net::local {
namespace {

using namespace net::test;

// A fresh directory for socket files, removed with its contents.
struct TempDir {
  std::string path;
  TempDir() {
    char t[] = "/tmp/tavo_local_XXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { EXPECT_EQ(std::system(("rm -rf " + path).c_str()), 0); }
  std::string file(const char* name) const { return path + "/" + name; }
};

std::string path_of(const SocketAddr& a) {
  auto p = a.as_pathname();
  if (!p) return "(none)";
  const auto b = p->as_bytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

constexpr usize SUN_PATH = sizeof(sockaddr_un::sun_path);

TEST(LocalSocketAddr, PathLimitsAndForms) {
  TempDir dir;
  // The longest path that fits with its NUL, and the first one that does not.
  std::string longest = dir.path + "/";
  longest.append(SUN_PATH - 1 - longest.size(), 'a');
  ASSERT_EQ(longest.size(), SUN_PATH - 1);
  auto ok = UnixListener::bind(Str(longest));
  ASSERT_EQ(failure(ok), "ok");
  EXPECT_EQ(path_of(ok.value().local_addr().unwrap()), longest);
  EXPECT_EQ(failure(UnixListener::bind(Str(longest + "b"))),
            "InvalidInput: path must be shorter than SUN_LEN");
  EXPECT_EQ(failure(UnixStream::connect(Str(std::string_view("/tmp/a\0b", 8)))),
            "InvalidInput: paths may not contain interior null bytes");

  const std::string s = dir.file("s");
  auto d = UnixDatagram::bind(Str(s)).unwrap();
  const SocketAddr bound = d.local_addr().unwrap();
  EXPECT_FALSE(bound.is_unnamed());
  EXPECT_EQ(path_of(bound), s);
  EXPECT_EQ(debug(bound), "\"" + s + "\" (pathname)");
  auto unbound = UnixDatagram::unbound().unwrap();
  EXPECT_TRUE(unbound.local_addr().unwrap().is_unnamed());
  EXPECT_EQ(debug(unbound.local_addr().unwrap()), "(unnamed)");
  auto pair = UnixDatagram::pair().unwrap();
  EXPECT_EQ(debug(pair.first.local_addr().unwrap()), "(unnamed)");
  EXPECT_FALSE(pair.first.local_addr().unwrap().as_pathname().has_value());
  EXPECT_EQ(debug(SocketAddr()), "(unnamed)");
  EXPECT_EQ(SocketAddr::from_path("").unwrap().raw_len(), offsetof(sockaddr_un, sun_path));
  EXPECT_EQ(SocketAddr::from_path("/x").unwrap().raw_len(), offsetof(sockaddr_un, sun_path) + 3);
}

TEST(LocalSocketAddr, KernelLengthsAreBounded) {
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  // A path filling sun_path with no NUL, as another program may bind it: kept whole.
  std::memset(un.sun_path, 'p', SUN_PATH);
  EXPECT_EQ(path_of(SocketAddr::from_parts(&un, sizeof un).unwrap()), std::string(SUN_PATH, 'p'));
  // A length beyond the record (the kernel reports what the address needs): bounded.
  auto over = SocketAddr::from_parts(&un, sizeof un + 50);
  ASSERT_TRUE(over.is_ok());
  EXPECT_EQ(over.value().raw_len(), sizeof un);
  EXPECT_EQ(path_of(over.value()), std::string(SUN_PATH, 'p'));
  // The path ends at its first NUL even when the length says more.
  std::memcpy(un.sun_path, "/a\0zz", 5);
  EXPECT_EQ(path_of(SocketAddr::from_parts(&un, sizeof un).unwrap()), "/a");
  // Shorter than the path offset, or zero: unnamed.
  EXPECT_TRUE(SocketAddr::from_parts(&un, 1).unwrap().is_unnamed());
  EXPECT_TRUE(SocketAddr::from_parts(&un, 0).unwrap().is_unnamed());
  // Another family.
  sockaddr_in in{};
  in.sin_family = AF_INET;
  EXPECT_EQ(failure(SocketAddr::from_parts(&in, sizeof in)),
            "InvalidInput: file descriptor did not correspond to a Unix socket");

  // A socket the system bound at full length, read back through local_addr.
  TempDir dir;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un named{};
  named.sun_family = AF_UNIX;
  std::memset(named.sun_path, 'q', SUN_PATH);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&named), sizeof named), 0);
  UnixDatagram d{io::FileDesc(fd)};
  EXPECT_EQ(path_of(d.local_addr().unwrap()), std::string(SUN_PATH, 'q'));
  ASSERT_EQ(chdir("/"), 0);
}

TEST(UnixStream, ListenerStreamsPairsAndCredentials) {
  TempDir dir;
  const std::string path = dir.file("l");
  auto listener = UnixListener::bind(Str(path)).unwrap();
  auto client = UnixStream::connect(Str(path)).unwrap();
  auto [server, peer] = listener.accept().unwrap();
  EXPECT_TRUE(peer.is_unnamed());
  EXPECT_TRUE(is_cloexec(server.as_raw_fd()));
  EXPECT_EQ(path_of(client.peer_addr().unwrap()), path);
  ASSERT_TRUE(client.write_all(bytes("abc")).is_ok());
  io::IoSlice out[] = {io::IoSlice(Str("de")), io::IoSlice(Str("f"))};
  EXPECT_EQ(client.write_vectored(out).unwrap(), 3u);
  std::uint8_t buf[6];
  ASSERT_TRUE(server.read_exact(buf).is_ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "abcdef");

  const UCred cred = client.peer_cred().unwrap();
  EXPECT_EQ(cred.uid, getuid());
  EXPECT_EQ(cred.gid, getgid());
  EXPECT_FALSE(cred.pid.has_value());
  EXPECT_EQ(debug(cred), "UCred { uid: " + std::to_string(getuid()) +
                             ", gid: " + std::to_string(getgid()) + ", pid: None }");

  const std::string fd = std::to_string(client.as_raw_fd());
  EXPECT_EQ(debug(client),
            "UnixStream { fd: " + fd + ", local: (unnamed), peer: \"" + path + "\" (pathname) }");
  EXPECT_EQ(debug(listener), "UnixListener { fd: " + std::to_string(listener.as_raw_fd()) +
                                 ", local: \"" + path + "\" (pathname) }");
  EXPECT_EQ(debug(listener.incoming()), "Incoming { listener: " + debug(listener) + " }");

  auto [a, b] = UnixStream::pair().unwrap();
  ASSERT_TRUE(a.write_all(bytes("xy")).is_ok());
  EXPECT_EQ(b.read(buf).unwrap(), 2u);
  ASSERT_TRUE(a.shutdown(Shutdown::Write).is_ok());
  EXPECT_EQ(b.read(buf).unwrap(), 0u);
  ASSERT_TRUE(b.set_read_timeout(time::Duration::from_millis(20)).is_ok());
  ASSERT_TRUE(b.shutdown(Shutdown::Read).is_ok());
  EXPECT_EQ(b.peer_cred().unwrap().uid, getuid());
  EXPECT_TRUE(is_cloexec(a.as_raw_fd()) && is_cloexec(b.as_raw_fd()));
  EXPECT_TRUE(is_cloexec(a.try_clone().unwrap().as_raw_fd()));
  EXPECT_EQ(UnixStream::connect(Str(dir.file("none"))).error().kind(), io::ErrorKind::NotFound);
}

TEST(UnixDatagram, SendToRecvFromAndConnect) {
  TempDir dir;
  auto a = UnixDatagram::bind(Str(dir.file("a"))).unwrap();
  auto b = UnixDatagram::bind(Str(dir.file("b"))).unwrap();
  EXPECT_EQ(a.send_to(bytes("one"), Str(dir.file("b"))).unwrap(), 3u);
  std::uint8_t buf[8];
  auto peeked = b.peek_from(buf).unwrap();
  EXPECT_EQ(path_of(peeked.second), dir.file("a"));
  auto got = b.recv_from(buf).unwrap();
  EXPECT_EQ(got.first, 3u);
  EXPECT_EQ(path_of(got.second), dir.file("a"));
  ASSERT_TRUE(a.connect(Str(dir.file("b"))).is_ok());
  EXPECT_EQ(path_of(a.peer_addr().unwrap()), dir.file("b"));
  EXPECT_EQ(a.send(bytes("two")).unwrap(), 3u);
  EXPECT_EQ(b.peek(buf).unwrap(), 3u);
  EXPECT_EQ(b.recv(buf).unwrap(), 3u);
  ASSERT_TRUE(b.set_read_timeout(time::Duration::from_millis(20)).is_ok());
  EXPECT_EQ(b.recv(buf).error().kind(), io::ErrorKind::WouldBlock);
  EXPECT_EQ(debug(a), "UnixDatagram { fd: " + std::to_string(a.as_raw_fd()) + ", local: \"" +
                          dir.file("a") + "\" (pathname), peer: \"" + dir.file("b") +
                          "\" (pathname) }");
  auto u = UnixDatagram::unbound().unwrap();
  EXPECT_EQ(debug(u),
            "UnixDatagram { fd: " + std::to_string(u.as_raw_fd()) + ", local: (unnamed) }");
}

TEST(UnixStream, InterruptedConnectReturnsInterrupted) {
  TAVO_SKIP_WITHOUT_SYSCALL_STATE();
  // A listener whose backlog is full makes connect block; a signal then ends it with EINTR,
  // which local sockets report rather than wait out.
  TempDir dir;
  const std::string path = dir.file("full");
  const int l = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  std::memcpy(un.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&un), sizeof un), 0);
  ASSERT_EQ(listen(l, 0), 0);
  auto filler = UnixStream::connect(Str(path));
  ASSERT_TRUE(filler.is_ok());
  InterruptingSignal sig(SIGUSR1);
  const int before = InterruptingSignal::hits().load();
  io::Result<UnixStream> result = Err(io::Error(io::ErrorKind::Other, "not run"));
  tavo::test::ObservedThread t([&] { result = UnixStream::connect(Str(path)); });
  // Signalled only once it is inside connect: earlier, the signal would find nothing to end.
  ASSERT_TRUE(t.wait_blocked_in({SYS_connect})) << failure(result);
  pthread_kill(t.thread.native_handle(), SIGUSR1);
  t.join();
  close(l);
  EXPECT_EQ(InterruptingSignal::hits().load() - before, 1);
  ASSERT_TRUE(result.is_err());
  EXPECT_EQ(result.error().kind(), io::ErrorKind::Interrupted);
  EXPECT_EQ(result.error().raw_os_error(), std::optional<std::int32_t>(EINTR));
}

} // namespace
} // namespace tavo::net::local
