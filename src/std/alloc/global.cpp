// The library's default behind the allocator entry points: the system allocator, and the
// failure path handle_alloc_error -> __tavo_alloc_error_handler -> __tg_oom -> tavo_oom, which
// runs the hook and aborts. Nothing on this path locks or allocates, so it is safe from any
// thread, also while another holds library locks.
#include <atomic>

#include <tavo/process.hpp>
#include <tavo/rt.hpp>
#include <tavo/system_alloc.hpp>

#include "sys/unix/alloc.hpp"

extern "C" void* __tavo_alloc(tavo::usize size, tavo::usize align) {
  return tavo::sys::unix::system_alloc(size, align);
}
extern "C" void __tavo_dealloc(void* ptr, tavo::usize, tavo::usize) {
  tavo::sys::unix::system_dealloc(ptr);
}
extern "C" void* __tavo_realloc(void* ptr, tavo::usize old_size, tavo::usize align,
                                tavo::usize new_size) {
  return __tdl_realloc(ptr, old_size, align, new_size);
}
extern "C" void* __tavo_alloc_zeroed(tavo::usize size, tavo::usize align) {
  return __tdl_alloc_zeroed(size, align);
}

extern "C" void __tavo_alloc_error_handler(tavo::usize size, tavo::usize align) {
  __tg_oom(size, align);
}
extern "C" void __tg_oom(tavo::usize size, tavo::usize align) {
  tavo_oom(tavo::alloc::Layout::from_size_align_unchecked(size, align));
}

namespace tavo::inline TAVO_ABI::alloc {

namespace {

// Empty (null) means the default hook.
std::atomic<AllocErrorHook> HOOK{nullptr};

} // namespace

void set_alloc_error_hook(AllocErrorHook hook) noexcept {
  HOOK.exchange(hook, std::memory_order_seq_cst);
}

AllocErrorHook take_alloc_error_hook() noexcept {
  AllocErrorHook h = HOOK.exchange(nullptr, std::memory_order_seq_cst);
  return h != nullptr ? h : &default_alloc_error_hook;
}

void default_alloc_error_hook(Layout layout) {
  using namespace literals;
  // dumb_print formats on the stack and ignores write errors: this path must not allocate.
  rt::dumb_print("memory allocation of {} bytes failed\n"_f, layout.size());
}

fmt::Result System::fmt_debug(fmt::Formatter& f) const {
  return f.write_str("System");
}

} // namespace tavo::alloc

extern "C" void tavo_oom(tavo::alloc::Layout layout) {
  tavo::alloc::AllocErrorHook hook = tavo::alloc::HOOK.load(std::memory_order_seq_cst);
  (hook != nullptr ? hook : &tavo::alloc::default_alloc_error_hook)(layout);
  tavo::process::abort();
}
