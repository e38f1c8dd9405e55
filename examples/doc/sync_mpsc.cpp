// A producer and a consumer joined by channels.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace mpsc = tavo::sync::mpsc;

int main() {
  auto [tx, rx] = mpsc::channel<int>();
  auto producer = tavo::thread::spawn([tx = std::move(tx)] {
    for (int i = 1; i <= 3; ++i) tx.send(i * 10).unwrap();
  }); // the last sender goes with the thread's routine: the channel disconnects
  int sum = 0;
  for (int v : rx.iter()) sum += v;
  TAVO_ASSERT(std::move(producer).join().is_ok());
  tavo::println("sum: {}"_f, sum);
  tavo::println("after the senders left: {}"_f, rx.try_recv().unwrap_err());

  // A bounded channel of one slot: the second try_send finds it full and gives the value back.
  auto [stx, srx] = mpsc::sync_channel<tavo::String>(1);
  stx.send(tavo::String("first")).unwrap();
  auto full = stx.try_send(tavo::String("second")).unwrap_err();
  tavo::println("{}: {} came back"_f, full, full.get_ref());
  tavo::println("received: {}"_f, srx.recv().unwrap());
  return 0;
}
// Output:
// sum: 60
// after the senders left: receiving on a closed channel
// sending on a full channel: second came back
// received: first
