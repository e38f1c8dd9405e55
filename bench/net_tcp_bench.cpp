// Loopback TCP: bulk throughput (one side writes 64 KiB blocks, a thread drains them) and
// ping-pong latency (64-byte round trips to an echo thread), through TcpStream on both ends beside
// the raw POSIX calls (send with MSG_NOSIGNAL, recv) on both ends. Items are bytes or round trips.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <tavo/net.hpp>

namespace {

using tavo::net::TcpListener;
using tavo::net::TcpStream;

constexpr std::size_t BLOCK = 64 * 1024;
constexpr int BLOCKS_PER_ITER = 16;
constexpr std::size_t PING = 64;
// The throughput pair counts the processor time of the whole process (the writer and the
// draining thread) per iteration, not the wall time: how long the writer waits for the drain
// depends on where the scheduler puts the two threads and when it wakes them, which made the
// wall-time ratio range over 0.4-2.2 on a quiet machine. The work on both ends is what the
// library adds to. Its connections have fixed socket buffers on both ends (which turns the
// kernel's buffer autotuning off) and this much is written before the timed loop, past slow start.
constexpr int SOCKET_BUFFER = 1 << 20;
constexpr int WARM_UP_BLOCKS = 64;

double process_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void fix_buffers(int fd) {
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SOCKET_BUFFER, sizeof SOCKET_BUFFER);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &SOCKET_BUFFER, sizeof SOCKET_BUFFER);
}

struct TavoPair {
  // Both streams start with the placeholder descriptor -1, because the real ones exist only after
  // the constructor has a listener to connect to.
  TcpStream client{tavo::io::FileDesc(-1)};
  TcpStream server{tavo::io::FileDesc(-1)};
  TavoPair() {
    // Port 0 lets the kernel pick a free port, and local_addr then tells the client which one it
    // got.
    auto l = TcpListener::bind("127.0.0.1:0").unwrap();
    // Connecting before accepting works on a single thread: the kernel completes the handshake for
    // a listening socket and queues the connection until accept takes it.
    client = TcpStream::connect(l.local_addr().unwrap()).unwrap();
    server = std::move(l.accept().unwrap().first);
    (void)client.set_nodelay(true);
    (void)server.set_nodelay(true);
  }
};

// Owns both descriptors and closes them on destruction, so a thread that uses them has to be
// joined before the pair goes out of scope.
struct RawPair {
  int client = -1, server = -1;
  RawPair() {
    const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroing also leaves the port at 0, which asks bind for a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(l, 1);
    socklen_t len = sizeof a;
    // Overwrites the address with the bound one, including the chosen port, which connect needs
    // below.
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    server = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    // The accepted connection has its own descriptor, so it outlives the listener.
    close(l);
    // With TCP_NODELAY small writes go out at once instead of waiting for earlier data to be
    // acknowledged, which would distort the 64-byte round trips.
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawPair() {
    close(client);
    close(server);
  }
};

void tcp_throughput_tavo(benchmark::State& state) {
  TavoPair p;
  fix_buffers(p.client.as_raw_fd());
  fix_buffers(p.server.as_raw_fd());
  std::thread drain([&] {
    std::vector<std::uint8_t> buf(BLOCK);
    while (true) {
      auto n = p.server.read(buf);
      if (n.is_err() || n.value() == 0) break;
    }
  });
  std::vector<std::uint8_t> block(BLOCK, 7);
  for (int i = 0; i < WARM_UP_BLOCKS; ++i) (void)p.client.write_all(block);
  for (auto _ : state) {
    const double start = process_seconds();
    for (int i = 0; i < BLOCKS_PER_ITER; ++i) (void)p.client.write_all(block);
    state.SetIterationTime(process_seconds() - start);
  }
  (void)p.client.shutdown(tavo::net::Shutdown::Write);
  drain.join();
  state.SetBytesProcessed(state.iterations() * BLOCKS_PER_ITER * static_cast<std::int64_t>(BLOCK));
}

bool raw_send_all(int fd, const std::uint8_t* data, std::size_t len) {
  for (std::size_t off = 0; off < len;) {
    const ssize_t n = send(fd, data + off, len - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

void tcp_throughput_raw(benchmark::State& state) {
  RawPair p;
  fix_buffers(p.client);
  fix_buffers(p.server);
  std::thread drain([&] {
    std::vector<std::uint8_t> buf(BLOCK);
    while (recv(p.server, buf.data(), buf.size(), 0) > 0) {
    }
  });
  std::vector<std::uint8_t> block(BLOCK, 7);
  for (int i = 0; i < WARM_UP_BLOCKS; ++i) (void)raw_send_all(p.client, block.data(), BLOCK);
  for (auto _ : state) {
    const double start = process_seconds();
    for (int i = 0; i < BLOCKS_PER_ITER; ++i) (void)raw_send_all(p.client, block.data(), BLOCK);
    state.SetIterationTime(process_seconds() - start);
  }
  shutdown(p.client, SHUT_WR);
  drain.join();
  state.SetBytesProcessed(state.iterations() * BLOCKS_PER_ITER * static_cast<std::int64_t>(BLOCK));
}

void tcp_pingpong_tavo(benchmark::State& state) {
  TavoPair p;
  // The echo thread has no stop flag: it runs until read_exact fails, which the client's shutdown
  // after the timed loop brings about.
  std::thread echo([&] {
    std::uint8_t buf[PING];
    while (p.server.read_exact(buf).is_ok())
      if (p.server.write_all(buf).is_err()) break;
  });
  std::uint8_t msg[PING] = {1}, back[PING];
  for (auto _ : state) {
    (void)p.client.write_all(msg);
    (void)p.client.read_exact(back);
  }
  (void)p.client.shutdown(tavo::net::Shutdown::Both);
  echo.join();
  state.SetItemsProcessed(state.iterations());
}

// TCP keeps no message boundaries, so a 64-byte message can arrive as 40 bytes and then 24. The
// loop gathers the pieces and returns false on both end of stream and error.
bool raw_exact(int fd, std::uint8_t* buf, std::size_t len) {
  std::size_t off = 0;
  while (off < len) {
    const ssize_t n = recv(fd, buf + off, len - off, 0);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}
bool raw_all(int fd, const std::uint8_t* buf, std::size_t len) {
  std::size_t off = 0;
  while (off < len) {
    const ssize_t n = send(fd, buf + off, len - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

void tcp_pingpong_raw(benchmark::State& state) {
  RawPair p;
  std::thread echo([&] {
    std::uint8_t buf[PING];
    while (raw_exact(p.server, buf, PING))
      if (!raw_all(p.server, buf, PING)) break;
  });
  std::uint8_t msg[PING] = {1}, back[PING];
  for (auto _ : state) {
    raw_all(p.client, msg, PING);
    raw_exact(p.client, back, PING);
  }
  // Makes the echo thread's pending recv return 0, so raw_exact fails and the thread can be
  // joined.
  shutdown(p.client, SHUT_RDWR);
  echo.join();
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(tcp_throughput_tavo)->Name("tcp_throughput/tavo")->UseManualTime();
BENCHMARK(tcp_throughput_raw)->Name("tcp_throughput/peer_posix")->UseManualTime();
BENCHMARK(tcp_pingpong_tavo)->Name("tcp_pingpong/tavo")->UseRealTime();
BENCHMARK(tcp_pingpong_raw)->Name("tcp_pingpong/peer_posix")->UseRealTime();

} // namespace
