// Starting threads: a named one with its own stack size, one that panics, and scoped threads
// that borrow from the caller.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

int main() {
  auto worker = tavo::thread::Builder()
                    .name(tavo::String("worker"))
                    .stack_size(256 * 1024)
                    .spawn([] {
                      auto me = tavo::thread::current();
                      return tavo::format("hello from {}"_f, tavo::unwrap(me.name()));
                    })
                    .unwrap();
  tavo::println("{}"_f, std::move(worker).join().unwrap());

  // join gives the payload of the panic that ended a thread.
  auto failing = tavo::thread::spawn([] { TAVO_PANIC("out of {}", "coffee"); });
  auto payload = std::move(failing).join().unwrap_err();
  tavo::println("the thread panicked: {}"_f, *tavo::downcast_ref<tavo::String>(*payload));

  // Scoped threads may borrow: scope() joins them before it returns.
  tavo::Vec<int> squares{0, 0, 0, 0};
  tavo::thread::scope([&](tavo::thread::Scope& s) {
    for (int i = 0; i < 4; ++i) (void)s.spawn([&squares, i] { squares[i] = i * i; });
  });
  tavo::println("squares: {:?}"_f, squares);
  return 0;
}
// The panic report goes to standard error.
// Output:
// hello from worker
// the thread panicked: out of coffee
// squares: [0, 1, 4, 9]
