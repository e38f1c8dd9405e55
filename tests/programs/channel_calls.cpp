// 10^4 sends and receives on one thread, on an unbounded and on a bounded channel, between two
// marker writes, so that a trace shows which system calls the uncontended paths make.
#include <unistd.h>

#include <tavo/sync/mpsc.hpp>

namespace mpsc = tavo::sync::mpsc;

int main() {
  auto [tx, rx] = mpsc::channel<unsigned long>();
  auto [stx, srx] = mpsc::sync_channel<unsigned long>(16);
  unsigned long sum = 0;
  (void)!write(1, "begin\n", 6);
  for (unsigned long i = 0; i < 10000; ++i) {
    if (tx.send(i).is_err() || stx.send(i).is_err()) return 1;
    sum += rx.recv().unwrap();
    sum += srx.try_recv().unwrap();
  }
  for (unsigned long i = 0; i < 16; ++i) (void)stx.try_send(i);
  while (srx.try_recv().is_ok()) ++sum;
  (void)!write(1, "end\n", 4);
  return sum == 2 * (9999ul * 10000 / 2) + 16 ? 0 : 1;
}
