// Local sockets: a connected pair, and a listener at a path in the temporary directory.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace local = tavo::net::local;

int main() {
  auto [left, right] = local::UnixStream::pair().unwrap();
  left.write_all(tavo::io::as_bytes("over the pair")).unwrap();
  std::uint8_t buf[32];
  const tavo::usize n = right.read(buf).unwrap();
  tavo::println("{}"_f, tavo::str::from_utf8(std::span<const std::uint8_t>(buf, n)).unwrap());
  tavo::println("same user: {}"_f, left.peer_cred().unwrap().uid == right.peer_cred().unwrap().uid);

  const tavo::path::PathBuf path =
      tavo::env::temp_dir().join(tavo::format("tavo-doc-{}.sock"_f, tavo::process::id()).as_str());
  local::UnixListener listener = local::UnixListener::bind(path).unwrap();
  local::UnixStream client = local::UnixStream::connect(path).unwrap();
  auto [server, peer] = listener.accept().unwrap();
  tavo::println("the client is unnamed: {}"_f, peer.is_unnamed());
  tavo::String long_path;
  for (int i = 0; i < 200; ++i) long_path.push_str("x");
  tavo::println("{:?}"_f, local::SocketAddr::from_path(long_path.as_str()).unwrap_err());
  tavo::fs::remove_file(path).unwrap(); // the socket file stays until removed
  return 0;
}
// Output:
// over the pair
// same user: true
// the client is unnamed: true
// Custom { kind: InvalidInput, error: "path must be shorter than SUN_LEN" }
