// The per-thread destructor list behind thread-local values, AccessError, and the OS keys.
// One heap list serves all of a thread's variables; its runner is registered with the platform
// once per round of destruction.
#include <tavo/boxed.hpp>
#include <tavo/panic.hpp>
#include <tavo/rt.hpp>
#include <tavo/thread/local.hpp>
#include <tavo/vec.hpp>

#include "sys/macos/tlv.hpp"
#include "sys/unix/thread_key.hpp"

namespace tavo::inline TAVO_ABI::thread {

fmt::Result fmt_display(const AccessError&, fmt::Formatter& f) {
  return f.pad("already destroyed");
}
fmt::Result fmt_debug(const AccessError&, fmt::Formatter& f) {
  return f.write_str("AccessError");
}

namespace detail {

void access_failed(const Location& loc) {
  result::unwrap_failed("cannot access a Thread Local Storage value during or after destruction",
                        fmt::debug_arg(AccessError{}), loc);
}

namespace {

struct Entry {
  void* slot;
  void (*dtor)(void*);
};
using List = Vec<Entry>;

// Plain pointers and flags: no destructor of their own, so they stay usable while the list runs.
thread_local constinit bool REGISTERED = false;
thread_local constinit List* DTORS = nullptr;

void run_dtors(void*) {
  List* list = std::exchange(DTORS, nullptr);
  while (list != nullptr) {
    for (usize i = 0; i < list->len(); ++i) {
      const Entry e = (*list)[i];
      e.dtor(e.slot);
    }
    (void)Box<List>::from_raw(list);
    list = std::exchange(DTORS, nullptr);
  }
  // A variable first touched after this point (by a destructor of a C++ thread_local that the
  // platform runs later, say) registers the runner again rather than leaking.
  REGISTERED = false;
}

} // namespace

void register_dtor(void* slot, void (*dtor)(void*)) {
  if (!REGISTERED) {
    sys::macos::_tlv_atexit(&run_dtors, nullptr);
    REGISTERED = true;
  }
  if (DTORS == nullptr) DTORS = Box<List>::make().into_raw();
  DTORS->push(Entry{slot, dtor});
}

} // namespace detail

namespace {

usize create_key(void (*dtor)(void*)) {
  usize key = 0;
  const int r = sys::unix::key_create(&key, dtor);
  TAVO_ASSERT_EQ(r, 0);
  return key;
}

} // namespace

usize StaticKey::lazy_init() {
  // 0 marks "no key yet", so a key numbered 0 cannot be kept: take another and give 0 back.
  usize key = create_key(dtor_);
  if (key == 0) {
    const usize key2 = create_key(dtor_);
    (void)sys::unix::key_delete(key);
    key = key2;
  }
  if (key == 0) rt::rtabort("assertion failed: key != 0");
  usize expected = 0;
  if (key_.compare_exchange(expected, key)) return key;
  (void)sys::unix::key_delete(key);
  return expected;
}

void* StaticKey::get() {
  return sys::unix::key_get(key());
}
void StaticKey::set(void* value) {
  const int r = sys::unix::key_set(key(), value);
  TAVO_ASSERT_EQ(r, 0);
}

Key::Key(void (*dtor)(void*)) : key_(create_key(dtor)) {
}
void* Key::get() const {
  return sys::unix::key_get(key_);
}
void Key::set(void* value) const {
  const int r = sys::unix::key_set(key_, value);
  TAVO_ASSERT_EQ(r, 0);
}

} // namespace tavo::thread
