// layer: core
// The few range concepts the containers and sorts need, over std::begin/end/size/data (which
// <span> provides), so public headers need not include <ranges>.
#pragma once

#include <concepts>
#include <span>
#include <type_traits>
#include <utility>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::detail {

namespace range_adl {
using std::begin;
using std::end;
template <class R>
constexpr auto begin_of(R& r) -> decltype(begin(r)) {
  return begin(r);
}
template <class R>
constexpr auto end_of(R& r) -> decltype(end(r)) {
  return end(r);
}
} // namespace range_adl
using range_adl::begin_of;
using range_adl::end_of;

// Something a range-for statement can walk: member begin/end, an array, or begin/end found by
// argument-dependent lookup.
template <class R>
concept InputRange = requires(R& r) {
  begin_of(r) != end_of(r);
  *begin_of(r);
};

// A range that knows its length ahead.
template <class R>
concept SizedRange = InputRange<R> && requires(R& r) {
  { std::size(r) } -> std::convertible_to<usize>;
};

// Elements adjacent in memory: data() and size(), as std::span, Vec, std::vector and arrays have.
template <class R>
concept ContiguousRange = SizedRange<R> && requires(R& r) {
  { std::data(r) } -> std::convertible_to<const volatile void*>;
};

template <ContiguousRange R>
using RangeElem = std::remove_pointer_t<decltype(std::data(std::declval<R&>()))>;

} // namespace tavo::detail
