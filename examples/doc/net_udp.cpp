// Two UDP sockets on the loopback interface exchange datagrams.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace net = tavo::net;

int main() {
  net::UdpSocket a = net::UdpSocket::bind("127.0.0.1:0").unwrap();
  net::UdpSocket b = net::UdpSocket::bind("127.0.0.1:0").unwrap();
  const net::SocketAddr b_addr = b.local_addr().unwrap();

  a.send_to(tavo::io::as_bytes("hello"), b_addr).unwrap();
  std::uint8_t buf[3]; // shorter than the datagram: the rest is cut
  auto [n, from] = b.recv_from(buf).unwrap();
  tavo::println("{} bytes from a: {}"_f, n, from == a.local_addr().unwrap());

  // Connected, the peer is fixed for send and recv.
  b.connect(from).unwrap();
  b.send(tavo::io::as_bytes("back")).unwrap();
  std::uint8_t reply[16];
  const tavo::usize m = a.recv(reply).unwrap();
  tavo::println("{}"_f, tavo::str::from_utf8(std::span<const std::uint8_t>(reply, m)).unwrap());
  return 0;
}
// Output:
// 3 bytes from a: true
// back
