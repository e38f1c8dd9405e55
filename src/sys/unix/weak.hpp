// Optional C library functions, looked up by name at run time: code that must run on systems
// whose C library lacks a function names it here instead of linking it.
//
//   constinit WeakFn<int(void*, usize)> GETENTROPY("getentropy");  // a static, one per function
//   int r = GETENTROPY.call(buf, len);   // -1 with errno ENOSYS when the function is absent
//   if (auto* f = GETENTROPY.get()) ...  // or the address itself, null when absent
//
// The address is looked up once per process with dlsym(RTLD_DEFAULT, name) and cached in an
// atomic word; racing first callers look up and store the same value.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <dlfcn.h>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

template <class Sig>
class WeakFn;

template <class R, class... Args>
class WeakFn<R(Args...)> {
 public:
  using Fn = R (*)(Args...);

  // `name` is the array of a string literal, terminating NUL included.
  template <usize N>
  consteval explicit WeakFn(const char (&name)[N]) noexcept : name_(name), size_(N) {}
  WeakFn(const WeakFn&) = delete;
  WeakFn& operator=(const WeakFn&) = delete;

  // The function, or null when the C library has none of that name.
  Fn get() const noexcept {
    std::uintptr_t addr = addr_.load(std::memory_order_relaxed);
    if (addr == NOT_LOOKED_UP) addr = lookup();
    return reinterpret_cast<Fn>(addr);
  }

  // Calls the function; when it is absent, fails as a call of the -1-and-errno convention would,
  // with ENOSYS. (Functions that return their error number look at get() themselves.)
  R call(Args... args) const noexcept {
    if (Fn f = get()) return f(args...);
    errno = ENOSYS;
    return R(-1);
  }

  const char* name() const noexcept { return name_; }

 private:
  // No function lives at address 1, and null is taken by "absent".
  static constexpr std::uintptr_t NOT_LOOKED_UP = 1;

  std::uintptr_t lookup() const noexcept {
    // Only a name whose first NUL is its last byte names a C symbol.
    std::uintptr_t addr = 0;
    usize first_nul = 0;
    while (first_nul < size_ && name_[first_nul] != '\0') ++first_nul;
    if (first_nul + 1 == size_) addr = reinterpret_cast<std::uintptr_t>(dlsym(RTLD_DEFAULT, name_));
    addr_.store(addr, std::memory_order_relaxed);
    return addr;
  }

  const char* name_;
  usize size_;
  mutable std::atomic<std::uintptr_t> addr_{NOT_LOOKED_UP};
};

} // namespace tavo::sys::unix
