// Printing, a locked standard output, and output captured into a buffer of our own.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace io = tavo::io;

namespace {
// A capture sink that keeps what it receives, shared by its copies.
struct Keep final : io::LocalOutput {
  explicit Keep(tavo::sync::Mutex<tavo::String>* to) : to_(to) {}
  io::Result<tavo::usize> write(std::span<const std::uint8_t> buf) override {
    to_->lock().unwrap()->push_str(tavo::str::from_utf8(buf).unwrap());
    return buf.size();
  }
  io::Result<void> flush() override { return {}; }
  tavo::Box<io::LocalOutput> clone_box() const override {
    return tavo::Box<io::LocalOutput>(tavo::Box<Keep>::make(to_));
  }
  tavo::sync::Mutex<tavo::String>* to_;
};
} // namespace

int main() {
  tavo::println("{} + {} = {}"_f, 2, 3, 2 + 3);
  {
    io::StdoutLock out = io::std_out().lock(); // one lock for several writes
    io::write_to(out, "locked "_f).unwrap();
    io::write_to(out, "once\n"_f).unwrap();
  }

  tavo::sync::Mutex<tavo::String> captured{tavo::String()};
  (void)io::set_print(tavo::Box<io::LocalOutput>(tavo::Box<Keep>::make(&captured)));
  tavo::println("this goes to the sink"_f);
  (void)io::set_print(std::nullopt);
  tavo::println("captured: {:?}"_f, *captured.lock().unwrap());
  return 0;
}
// Output:
// 2 + 3 = 5
// locked once
// captured: "this goes to the sink\n"
