// A program started through the runtime: the main thread is named, and a panic becomes exit code
// 101 after the report (this one returns normally).
#include <tavo/tavo.hpp>

using namespace tavo::literals;

int app_main() {
  tavo::println("running on thread {:?}"_f, tavo::thread::current().name());
  tavo::print("a partial line, "_f); // buffered until its newline
  tavo::println("then completed"_f);
  return 0;
}

int main(int argc, char** argv) {
  return tavo::rt::lang_start(app_main, argc, argv);
}
// Output:
// running on thread Some("main")
// a partial line, then completed
