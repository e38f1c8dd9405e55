// A tour of libtavo as it stands: compiled format templates, padding, numbers in every form,
// Debug output of structures, strings and vectors on the library's allocator, Unicode, text
// search, sorting, the ordered map, I/O errors and streams, number parsing, hashing, CPU
// features, addresses and a loopback TCP round trip, the standard streams with output capture,
// threads, locks and thread-locals, channels and scoped threads, a small file round trip, and the
// panic report of a failed check, caught.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace fmt = tavo::fmt;

namespace {

// Every line goes through the library's standard output (line-buffered: one write per line).
using tavo::println;

struct Item {
  tavo::Str name;
  std::uint32_t count;
  std::int64_t delta;
};
fmt::Result fmt_debug(const Item& it, fmt::Formatter& f) {
  return f.debug_struct("Item")
      .field("name", it.name)
      .field("count", it.count)
      .field("delta", it.delta)
      .finish();
}

struct Inventory {
  Item items[3];
};
fmt::Result fmt_debug(const Inventory& inv, fmt::Formatter& f) {
  return f.debug_list().entries(inv.items).finish();
}

} // namespace

int app_main() {
  println("== templates are compiled with the program =="_f);
  println("{} has {:>5} items ({:#x})"_f, "box", 42, 255u);
  println("{0}, {1}, {0} again; braces: {{}}"_f, "first", "second");
  println("|{:<8}|{:^8}|{:>8}|{:*^9}|"_f, "left", "mid", "right", "star");
  println("|{:.3}| precision cuts text by characters: |{:.2}|"_f, "truncate", "αβγ");

  println("\n== integers =="_f);
  println("{} {} {}"_f, INT8_MIN, INT64_MIN, UINT64_MAX);
  println("u128 max = {}"_f, ~tavo::u128(0));
  println("i128 min = {}"_f, tavo::i128(tavo::u128(1) << 127));
  println("{:b} {:#o} {:x} {:#X} {:#010b}"_f, 5u, 64u, 48879u, 48879u, 5u);
  println("-1 as i16: {:x} {:#b}"_f, std::int16_t(-1), std::int16_t(-1));
  println("{:+} {:+05} {:<6}| {:^7}|"_f, 7, -7, -12, 300);
  println("exponent forms: {:e} {:E} {:.2e} {:e}"_f, 1200, 123456, 5, 10000000000ull);
  tavo::usize width = 12, precision = 1;
  println("width and precision from arguments: [{:>1$.2$e}]"_f, 1250, width, precision);

  println("\n== Debug =="_f);
  Inventory inv{{{"bolts", 120, -4}, {"nuts", 7, 3}, {"gears", 1, 0}}};
  println("{:?}"_f, inv.items[0]);
  println("{:#?}"_f, inv);
  println("{:?} {:?} {:x?} {:#X?}"_f, "tab\there \"quoted\"", U'é', 255, 255);
  int local = 0;
  println("an address: {:p}, zero-extended: {:#p}"_f, static_cast<const void*>(&local),
          reinterpret_cast<const void*>(std::uintptr_t(0x1000)));

  println("\n== floats =="_f);
  println("{} {} {} {:?} {:?}"_f, 0.1, 1e20, 1.5e-7, 1.0, -0.0);
  println("{:.3} {:e} {:E} {:.2e} {:>10.1}|"_f, 3.14159, 1234.5, 6.02e23, 0.000123, 2.25);
  println("f32 keeps its own shortest form: {} (as f64: {})"_f, 0.1f, double(0.1f));

  println("\n== strings and vectors =="_f);
  tavo::Vec<int> v{5, 3, 9, 1};
  v.push(7);
  tavo::String s = tavo::format("{:?} has {} items"_f, v, v.len());
  println("{} (capacity {})"_f, s, s.capacity());
  v.sort();
  println("sorted: {:?}"_f, v);
  tavo::Vec<tavo::String> words;
  for (tavo::Str w : tavo::str::split("pear,apple,fig,banana", ',')) words.push(tavo::String(w));
  words.sort_by_key([](const tavo::String& w) { return w.len(); });
  println("by length: {:?}"_f, words);

  println("\n== text =="_f);
  tavo::Str text = "Grüße aus Köln, ΣΑΣ";
  println("{:?} upper: {} lower: {}"_f, text, tavo::str::to_uppercase(text),
          tavo::str::to_lowercase(text));
  println("find \"Köln\": {:?}, contains 'ß': {}"_f, tavo::str::find(text, "Köln"),
          tavo::str::contains(text, U'ß'));
  const char broken[] = {'o', 'k', char(0xC3), ' ', char(0xFF), '!'};
  println("lossy: {}"_f, tavo::string::from_utf8_lossy(std::span<const char>(broken, 6)));

  println("\n== the ordered map =="_f);
  tavo::BTreeMap<tavo::String, int> stock;
  for (auto [name, n] : {std::pair{"bolts", 120}, {"nuts", 7}, {"gears", 1}, {"axles", 4}})
    stock.insert(tavo::String(tavo::Str(name)), n);
  *stock.get_mut(tavo::Str("nuts")) += 10;
  println("{:?}"_f, stock);

  println("\n== parsing and I/O =="_f);
  println("{:?} {:?} {:?}"_f, tavo::parse<int>("-42"), tavo::parse<std::uint8_t>("300"),
          tavo::parse<double>("2.5e-3"));
  tavo::io::Cursor<tavo::Vec<tavo::u8>> sink(tavo::Vec<tavo::u8>{});
  (void)tavo::io::write_to(sink, "{} + {} = {}"_f, 2, 3, 5);
  println("written to a cursor: {:?}"_f,
          tavo::string::from_utf8_lossy(std::span<const tavo::u8>(sink.get_ref().as_slice())));
  println("{}"_f, tavo::io::Error::from_raw_os_error(ENOENT));
  println("{:?}"_f, tavo::io::Error(tavo::io::ErrorKind::Other, "oh no"));

  println("\n== hashing and the processor =="_f);
  tavo::hash::DefaultHasher fixed; // keys 0 and 0: the same answer in every process
  fixed.write("tavo", 4);
  const tavo::hash::RandomState seeded; // keys from this thread's random pair
  println("fixed: {:#x}, seeded: {:#x}, {:?}"_f, fixed.finish(), seeded.hash_one("tavo", 4),
          seeded);
  println("avx2: {}, sse4.2: {}, avx512f: {}"_f, tavo::detect::is_x86_feature_detected("avx2"),
          tavo::detect::is_x86_feature_detected("sse4.2"),
          tavo::detect::is_x86_feature_detected("avx512f"));

  println("\n== networking =="_f);
  {
    using namespace tavo::net;
    auto v6 = tavo::parse<Ipv6Addr>("2001:db8:0:0:1:0:0:1").unwrap();
    println("{} is documentation: {}; [{:>16}]; {:?}; 010.0.0.1: {:?}"_f, v6, v6.is_documentation(),
            Ipv4Addr(10, 0, 0, 1), tavo::parse<SocketAddr>("[fe80::1%3]:22"),
            tavo::parse<Ipv4Addr>("010.0.0.1"));
    // A loopback round trip: the listener picks a free port.
    auto listener = TcpListener::bind("127.0.0.1:0").unwrap();
    auto client = TcpStream::connect(listener.local_addr().unwrap()).unwrap();
    auto server = listener.accept().unwrap();
    (void)client.write_all(tavo::io::as_bytes("ping"));
    tavo::u8 got[4];
    (void)server.first.read_exact(got);
    println("{:?} from {} to {:?}"_f, tavo::string::from_utf8_lossy(std::span<const tavo::u8>(got)),
            server.second, listener);
  }

  println("\n== standard streams =="_f);
  tavo::print("print holds a partial line; "_f);
  println("println completes it: {} write for the line"_f, "one");
  {
    // A held lock: no other thread's output comes between these writes.
    auto out = tavo::io::std_out();
    auto lock = out.lock();
    (void)tavo::io::write_to(lock, "{:?} {:?} {:?}\n"_f, tavo::io::std_in(), out,
                             tavo::io::std_err());
  }
  // Capture: this thread's prints go to a sink until it is removed.
  struct Collect final : tavo::io::LocalOutput {
    tavo::Vec<tavo::u8>* text;
    explicit Collect(tavo::Vec<tavo::u8>* t) : text(t) {}
    tavo::io::Result<tavo::usize> write(std::span<const tavo::u8> b) override {
      text->extend_from_slice(b);
      return b.size();
    }
    tavo::io::Result<void> flush() override { return {}; }
    tavo::Box<tavo::io::LocalOutput> clone_box() const override {
      return tavo::Box<Collect>::make(text);
    }
  };
  tavo::Vec<tavo::u8> captured;
  (void)tavo::io::set_print(tavo::Box<tavo::io::LocalOutput>(tavo::Box<Collect>::make(&captured)));
  println("this line is {}"_f, "captured");
  (void)tavo::io::set_print(std::nullopt);
  println("the sink got {:?}"_f,
          tavo::string::from_utf8_lossy(std::span<const tavo::u8>(captured.as_slice())));
  // A line writer over any writer: here a cursor, holding the partial line.
  tavo::io::LineWriter<tavo::io::Cursor<tavo::Vec<tavo::u8>>> lines{
      tavo::io::Cursor<tavo::Vec<tavo::u8>>(tavo::Vec<tavo::u8>{})};
  (void)tavo::io::write_to(lines, "first\nsecond"_f);
  println("line writer: {} bytes handed on, {} buffered"_f, lines.get_ref().get_ref().len(),
          lines.buf_writer().buffer().size());

  println("\n== threads, locks and thread-locals =="_f);
  {
    // These come from std::thread, not tavo::thread::spawn: a thread the library did not start
    // gets an unnamed handle of its own the first time it asks for thread::current().
    tavo::sync::Mutex<tavo::Vec<std::uint64_t>> ids;
    tavo::sync::Barrier start(3);
    tavo::sync::Once once;
    int inits = 0;
    std::thread workers[3];
    for (auto& w : workers)
      w = std::thread([&] {
        start.wait();
        once.call_once([&] { ++inits; });
        ids.lock().unwrap()->push(tavo::thread::current().id().as_u64());
      });
    for (auto& w : workers) w.join();
    auto guard = ids.lock().unwrap();
    guard->sort();
    println("ids of three threads: {:?}; the Once ran {} time(s); {:?}"_f, *guard, inits, start);
    println("while locked: {:?}"_f, ids);
  }
  {
    TAVO_THREAD_LOCAL(static, HITS, tavo::cell::RefCell<int>, 0);
    HITS.with([](auto& c) { *c.borrow_mut() += 2; });
    int other = -1;
    std::thread([&] { other = HITS.with([](auto& c) { return *c.borrow(); }); }).join();
    println("thread-local: {} here, {} on a fresh thread; cell {:?}"_f,
            HITS.with([](auto& c) { return *c.borrow(); }), other,
            *HITS.with([](auto& c) { return &c; }));
  }

  println("\n== channels and scoped threads =="_f);
  {
    namespace mpsc = tavo::sync::mpsc;
    // A pipeline: a producer, a stage that squares, and this thread collecting. Each stage ends
    // when the senders of its input are gone; the bounded channel makes the squarer wait while
    // two squares wait to be collected.
    auto [numbers_tx, numbers_rx] = mpsc::channel<std::uint64_t>();
    auto [squares_tx, squares_rx] = mpsc::sync_channel<std::uint64_t>(2);
    auto producer = tavo::thread::spawn([tx = std::move(numbers_tx)] {
      for (std::uint64_t i = 1; i <= 8; ++i) (void)tx.send(i);
    });
    auto squarer = tavo::thread::spawn([rx = std::move(numbers_rx), tx = std::move(squares_tx)] {
      for (std::uint64_t v : rx.iter()) (void)tx.send(v * v);
    });
    tavo::Vec<std::uint64_t> squares;
    for (std::uint64_t v : squares_rx.iter()) squares.push(v);
    std::move(producer).join().unwrap();
    std::move(squarer).join().unwrap();
    println("pipeline: {:?}; then {}"_f, squares, squares_rx.recv().error());
    auto [tx, rx] = mpsc::sync_channel<int>(1);
    (void)tx.try_send(1);
    // One call per statement: the order in which a call's arguments are evaluated is unspecified.
    auto full = tx.try_send(2);
    println("{}; {:?}"_f, full.error(), rx.try_recv());
    { auto gone = std::move(rx); }
    auto sent = tx.send(3);
    println("{:?}: {}"_f, sent, tx.send(4).error());

    // Scoped threads may borrow from this frame: scope joins them all before it returns.
    const tavo::Str words[] = {"channel", "scope", "thread", "join"};
    tavo::Vec<tavo::usize> lengths{0, 0, 0, 0};
    tavo::thread::scope([&](tavo::thread::Scope& s) {
      for (tavo::usize i = 0; i < 4; ++i) (void)s.spawn([&, i] { lengths[i] = words[i].len(); });
    });
    println("lengths counted by four scoped threads: {:?}"_f, lengths);
  }

  println("\n== files =="_f);
  {
    char tmpl[] = "/tmp/tavo_tour_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) {
      const tavo::path::PathBuf dir{tavo::Str(tmpl)};
      const tavo::path::PathBuf notes = dir.as_path().join("notes.txt");
      // Every file operation returns a Result: test it before using its value (*r and r-> do
      // not check), or take the value with unwrap()/expect(), which panic on an error.
      // value() and error() check too, and panic like unwrap() on the wrong side.
      tavo::fs::write(notes, tavo::Str("first line\nsecond line\n")).expect("writing the notes");
      auto text = tavo::fs::read_to_string(notes);
      if (text.is_ok())
        println("read back {} bytes: {:?}"_f, text->len(), *text);
      else
        println("could not read the notes: {}"_f, text.error());
      auto missing = tavo::fs::read_to_string(dir.as_path().join("missing.txt"));
      if (missing.is_err()) println("a missing file: {}"_f, missing.error());
      const tavo::u64 copied =
          tavo::fs::copy(notes, dir.as_path().join("copy.txt")).expect("copying the notes");
      println("copied {} bytes; onto itself: {}"_f, copied,
              tavo::fs::copy(notes, notes).unwrap_err());
      auto listing = tavo::fs::read_dir(dir).expect("listing the directory");
      for (auto& entry : listing) {
        if (entry.is_err()) continue;
        auto meta = entry->metadata();
        if (meta.is_ok()) println("  entry {:?}, {} bytes"_f, entry->file_name(), meta->len());
      }
      println("{:?}"_f, tavo::fs::File::open(notes));
      println("removing the directory: {:?}"_f, tavo::fs::remove_dir_all(dir).is_ok());
    }
  }

  println("\n== a failed check, caught =="_f);
  // The report goes to standard error; catch_unwind hands back the panic's payload.
  auto caught = tavo::panic::catch_unwind([] {
    int values[3] = {1, 2, 3};
    tavo::usize index = 5;
    if (index >= 3) tavo::panicking::panic_bounds_check(index, 3, TAVO_HERE());
    return values[index];
  });
  const tavo::String* message = tavo::downcast_ref<tavo::String>(*caught.error());
  println("caught: {}"_f, message ? message->as_str() : tavo::Str("?"));
  return 0;
}

// The runtime start: standard descriptors, stack-overflow handler, the main thread's name, a
// panic guard around app_main (exit code 101 after a panic) and the final cleanup.
int main(int argc, char** argv) {
  return tavo::rt::lang_start(app_main, argc, argv);
}
