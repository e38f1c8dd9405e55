// layer: alloc
/// \file
/// Cow<B, O>: a borrowed B or an owned O (copy-on-write), as from_utf8_lossy returns it: the
/// input itself when nothing had to change, else a new value. O converts to B for reading.
///
/// Example (examples/doc/cow.cpp):
/// \include cow.cpp
#pragma once

#include <utility>
#include <variant>

#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI {

/// A borrowed B or an owned O. Copyable and movable when B and O are; a moved-from Cow keeps its
/// side and holds a moved-from value.
template <class B, class O>
class Cow {
 public:
  /// The borrowed side.
  static Cow borrowed(B b) { return Cow(std::in_place_index<0>, std::move(b)); }
  /// The owned side.
  static Cow owned(O o) { return Cow(std::in_place_index<1>, std::move(o)); }

  /// Whether it holds the borrowed value.
  bool is_borrowed() const noexcept { return v_.index() == 0; }
  /// Whether it holds an owned value.
  bool is_owned() const noexcept { return v_.index() == 1; }
  /// The value, borrowed either way.
  /// An owned value converts to B: the result views into this Cow.
  B as_ref() const { return is_borrowed() ? std::get<0>(v_) : B(std::get<1>(v_)); }
  /// The value, borrowed either way, as as_ref().
  B operator*() const { return as_ref(); }
  /// The owned value, copied from the borrowed one if need be.
  /// An owned Cow is left holding a moved-from value.
  O into_owned() && {
    if (is_borrowed()) return O(std::get<0>(v_));
    return std::move(std::get<1>(v_));
  }
  /// The owned value to change, made first if this was borrowed.
  O& to_mut() {
    if (is_borrowed()) v_.template emplace<1>(O(std::get<0>(v_)));
    return std::get<1>(v_);
  }

  /// @{
  /// Display and Debug are the borrowed value's.
  fmt::Result fmt_display(fmt::Formatter& f) const {
    B b = as_ref();
    fmt::ArgumentV1 a = fmt::display_arg(b);
    return a.formatter(a.value, f);
  }
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    B b = as_ref();
    fmt::ArgumentV1 a = fmt::debug_arg(b);
    return a.formatter(a.value, f);
  }
  /// @}

 private:
  template <usize I, class V>
  Cow(std::in_place_index_t<I> i, V&& v) : v_(i, std::forward<V>(v)) {}
  std::variant<B, O> v_;
};

} // namespace tavo
