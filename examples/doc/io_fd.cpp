// A pipe's two ends as FileDescs: write everything, read it back.
#include <unistd.h>

#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace io = tavo::io;

int main() {
  int fds[2];
  TAVO_ASSERT(pipe(fds) == 0);
  io::FileDesc reader(fds[0]), writer(fds[1]);
  writer.write_all(io::as_bytes("through the pipe")).unwrap();
  {
    io::FileDesc closing = std::move(writer);
  } // the write end closes here: the reader sees the end
  tavo::Vec<std::uint8_t> got;
  const tavo::usize n = reader.read_to_end(got).unwrap();
  tavo::println("{} bytes: {}"_f, n, tavo::str::from_utf8(got.as_slice()).unwrap());
  tavo::println("moved-from: {:?}"_f, writer);
  return 0;
}
// Output:
// 16 bytes: through the pipe
// moved-from: FileDesc { fd: -1 }
