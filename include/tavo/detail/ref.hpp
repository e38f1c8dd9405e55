// layer: core
// Ref<T>: a rebindable reference, the item type of iterators that yield references inside a
// std::optional (which cannot hold one). The subset of std::reference_wrapper they need, so
// public headers need not include <functional>.
#pragma once

#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::detail {

template <class T>
class Ref {
 public:
  using type = T;
  constexpr Ref(T& r) noexcept : p_(&r) {} // implicit, as std::reference_wrapper
  Ref(T&&) = delete;
  constexpr operator T&() const noexcept { return *p_; }
  constexpr T& get() const noexcept { return *p_; }

 private:
  T* p_;
};

} // namespace tavo::detail
