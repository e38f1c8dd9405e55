// A loopback TCP round trip: a listener on a free port, a client, an echo.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace net = tavo::net;

int main() {
  net::TcpListener listener = net::TcpListener::bind("127.0.0.1:0").unwrap();
  const tavo::u16 port = listener.local_addr().unwrap().port();

  auto server = tavo::thread::spawn([&listener] {
    auto [conn, peer] = listener.accept().unwrap();
    std::uint8_t buf[64];
    const tavo::usize n = conn.read(buf).unwrap();
    conn.write_all(std::span<const std::uint8_t>(buf, n)).unwrap();
    return peer.ip().is_loopback();
  });

  net::TcpStream client = net::TcpStream::connect(std::pair("127.0.0.1", port)).unwrap();
  client.write_all(tavo::io::as_bytes("ping")).unwrap();
  tavo::Vec<std::uint8_t> back;
  client.shutdown(net::Shutdown::Write).unwrap();
  client.read_to_end(back).unwrap();
  tavo::println("echoed: {}"_f, tavo::str::from_utf8(back.as_slice()).unwrap());
  tavo::println("peer was loopback: {}"_f, std::move(server).join().unwrap());

  // Nothing listens on port 1 here: the connection is refused.
  tavo::println("{:?}"_f, net::TcpStream::connect("127.0.0.1:1").unwrap_err().kind());
  return 0;
}
// Output:
// echoed: ping
// peer was loopback: true
// ConnectionRefused
