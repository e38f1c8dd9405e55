// layer: core
// A minimal atomic word for public headers, over the compiler's __atomic builtins: <atomic>
// costs about 0.9 MB of preprocessed text under C++20, more than everything else a lock header
// needs. Orders are the builtins' (__ATOMIC_RELAXED ... __ATOMIC_SEQ_CST); sources may keep
// using std::atomic.
#pragma once

#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::detail {

template <class T>
class Atomic {
 public:
  constexpr Atomic() noexcept : v_() {}
  constexpr explicit Atomic(T v) noexcept : v_(v) {}
  Atomic(const Atomic&) = delete;
  Atomic& operator=(const Atomic&) = delete;

  T load(int order = __ATOMIC_SEQ_CST) const noexcept { return __atomic_load_n(&v_, order); }
  void store(T v, int order = __ATOMIC_SEQ_CST) noexcept { __atomic_store_n(&v_, v, order); }
  T exchange(T v, int order = __ATOMIC_SEQ_CST) noexcept {
    return __atomic_exchange_n(&v_, v, order);
  }
  // On failure `expected` receives the value found.
  bool compare_exchange(T& expected, T desired, int order = __ATOMIC_SEQ_CST) noexcept {
    const int failure = order == __ATOMIC_ACQ_REL   ? __ATOMIC_ACQUIRE
                        : order == __ATOMIC_RELEASE ? __ATOMIC_RELAXED
                                                    : order;
    return __atomic_compare_exchange_n(&v_, &expected, desired, false, order, failure);
  }
  T fetch_add(T d, int order = __ATOMIC_SEQ_CST) noexcept {
    return __atomic_fetch_add(&v_, d, order);
  }
  T fetch_sub(T d, int order = __ATOMIC_SEQ_CST) noexcept {
    return __atomic_fetch_sub(&v_, d, order);
  }
  T fetch_or(T bits, int order = __ATOMIC_SEQ_CST) noexcept {
    return __atomic_fetch_or(&v_, bits, order);
  }

 private:
  T v_;
};

} // namespace tavo::detail
