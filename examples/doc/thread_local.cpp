// A thread-local counter: each thread counts on its own copy.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

TAVO_THREAD_LOCAL(static, HITS, tavo::cell::RefCell<int>, 0);

int bump() {
  return HITS.with([](tavo::cell::RefCell<int>& c) {
    *c.borrow_mut() += 1;
    return *c.borrow();
  });
}

int main() {
  bump();
  bump();
  const int other = tavo::thread::spawn([] { return bump(); }).join().unwrap();
  tavo::println("this thread: {}, another thread: {}"_f, bump(), other);
  return 0;
}
// Output:
// this thread: 3, another thread: 1
