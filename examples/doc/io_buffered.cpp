// Lines read through a BufReader from a Cursor, and a LineWriter that writes whole lines.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace io = tavo::io;

namespace {
// A writer that shows each write it receives.
struct Show final : io::Write {
  io::Result<tavo::usize> write(std::span<const std::uint8_t> buf) override {
    tavo::println("write of {} bytes"_f, buf.size());
    return buf.size();
  }
  io::Result<void> flush() override { return {}; }
};
} // namespace

int main() {
  tavo::Vec<std::uint8_t> text = tavo::Vec<std::uint8_t>::from(io::as_bytes("one\ntwo\nthree"));
  io::BufReader<io::Cursor<tavo::Vec<std::uint8_t>>> reader(io::Cursor(std::move(text)));
  tavo::String line;
  while (reader.read_line(line).unwrap() != 0) {
    tavo::println("{:?}"_f, line);
    line.clear();
  }

  // Every completed line goes out at once; the partial last line waits for the flush.
  io::LineWriter<Show> out{Show()};
  io::write_to(out, "a\nb\nc"_f).unwrap();
  tavo::println("flushing"_f);
  out.flush().unwrap();

  // Writes to a Vec cursor overwrite from the position and grow the array.
  io::Cursor<tavo::Vec<std::uint8_t>> c(tavo::Vec<std::uint8_t>{1, 2, 3});
  c.set_position(2);
  c.write_all(std::span<const std::uint8_t>(tavo::Vec<std::uint8_t>{9, 9}.as_slice())).unwrap();
  tavo::println("{:?}"_f, c);
  return 0;
}
// Output:
// "one\n"
// "two\n"
// "three"
// write of 4 bytes
// flushing
// write of 1 bytes
// Cursor { inner: [1, 2, 9, 9], pos: 4 }
