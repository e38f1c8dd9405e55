// The print entry points and per-thread output capture. LOCAL_STREAMS stays false until some
// thread installs or clears a sink; until then the thread-local slots are never touched (not
// even created) and printing costs one relaxed load on top of the write.
#include <atomic>

#include <tavo/cell.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/thread/local.hpp>

namespace tavo::inline TAVO_ABI::io {

namespace {

using Slot = cell::RefCell<OutputSink>;

std::atomic<bool> LOCAL_STREAMS{false};

TAVO_THREAD_LOCAL(static, LOCAL_STDOUT, Slot, std::nullopt);
TAVO_THREAD_LOCAL(static, LOCAL_STDERR, Slot, std::nullopt);

OutputSink set_sink(const thread::LocalKey<Slot>& key, OutputSink sink) {
  if (!sink && !LOCAL_STREAMS.load(std::memory_order_relaxed)) return std::nullopt;
  OutputSink prev = key.with([&](Slot& s) { return s.replace(std::move(sink)); });
  if (prev) (void)(*prev)->flush();
  LOCAL_STREAMS.store(true, std::memory_order_relaxed);
  return prev;
}

OutputSink clone_sink(const thread::LocalKey<Slot>& key) {
  return key.with([](Slot& s) -> OutputSink {
    auto b = s.borrow();
    if (!*b) return std::nullopt;
    return (**b)->clone_box();
  });
}

template <class Global>
void print_to(const fmt::Arguments& args, const thread::LocalKey<Slot>& key, Global global,
              Str label) {
  Result<void> r;
  bool done = false;
  if (LOCAL_STREAMS.load(std::memory_order_relaxed)) {
    // The sink leaves its slot while it writes, so that a print (or panic report) made by the
    // sink itself goes to the global stream instead of back into the sink.
    auto taken = key.try_with([](Slot& s) { return s.take(); });
    if (taken.is_ok() && taken.value_unchecked()) {
      OutputSink sink = std::move(taken).value_unchecked();
      r = (*sink)->write_fmt(args);
      // Back in its place; one installed meanwhile is dropped.
      (void)key.try_with([&](Slot& s) { return s.replace(std::move(sink)); });
      done = true;
    }
  }
  if (!done) r = global().write_fmt(args);
  if (r.is_err()) TAVO_PANIC("failed printing to {}: {}", label, r.error_unchecked());
}

} // namespace

OutputSink set_print(OutputSink sink) {
  return set_sink(LOCAL_STDOUT, std::move(sink));
}

OutputSink set_panic(OutputSink sink) {
  return set_sink(LOCAL_STDERR, std::move(sink));
}

std::pair<OutputSink, OutputSink> clone_io() {
  if (!LOCAL_STREAMS.load(std::memory_order_relaxed)) return {std::nullopt, std::nullopt};
  return {clone_sink(LOCAL_STDOUT), clone_sink(LOCAL_STDERR)};
}

void _print(const fmt::Arguments& args) {
  print_to(
      args, LOCAL_STDOUT, [] { return std_out(); }, "stdout");
}

void _eprint(const fmt::Arguments& args) {
  print_to(
      args, LOCAL_STDERR, [] { return std_err(); }, "stderr");
}

} // namespace tavo::io
