// layer: alloc
/// \file
/// Sorting slices, in place: `sort` is stable (equal elements keep their order; a merge sort that
/// takes a scratch buffer of len / 2 elements), `sort_unstable` is not but allocates nothing
/// (pattern-defeating quicksort, O(n log n) time, O(log n) stack). Both work on any mutable
/// contiguous range: std::span, Vec, std::vector, arrays; Vec has the same operations as members.
///
/// A comparison is `less(a, b)` (true when a sorts before b). The `_by` forms take either such a
/// predicate or a three-way comparison returning an ordering (std::strong_ordering and kin); the
/// `_by_key` forms compare keys with `<`. If a comparison panics, every element is still in the
/// slice exactly once (in some order): elements held aside are written back on unwinding. Moving
/// an element must not throw. `sort` panics if its scratch buffer cannot be allocated.
///
/// Example (examples/doc/sort.cpp):
/// \include sort.cpp
#pragma once

#include <tavo/detail/merge_sort.hpp>
#include <tavo/detail/quicksort.hpp>
#include <tavo/detail/range.hpp>

/// Operations on slices (contiguous ranges): sorting.
namespace tavo::inline TAVO_ABI::slice {

/// A mutable contiguous range the sorts accept: std::span, Vec, std::vector, arrays.
template <class R>
concept SortableRange =
    ::tavo::detail::ContiguousRange<R> && !std::is_const_v<::tavo::detail::RangeElem<R>>;

/// Sorts `r` by `<`, unstably: equal elements may be reordered. Allocates nothing.
template <SortableRange R>
void sort_unstable(R&& r) {
  detail::NaturalLess<::tavo::detail::RangeElem<R>> less;
  detail::quicksort(std::data(r), usize(std::size(r)), less);
}
/// Sorts `r` unstably by `compare(a, b)`: a less-than returning bool, or a three-way comparison
/// returning an ordering.
template <SortableRange R, class F>
void sort_unstable_by(R&& r, F compare) {
  auto less = detail::less_from_compare<::tavo::detail::RangeElem<R>>(compare);
  detail::quicksort(std::data(r), usize(std::size(r)), less);
}
/// Sorts `r` unstably by `key(element)`, compared with `<`.
template <SortableRange R, class K>
void sort_unstable_by_key(R&& r, K key) {
  auto less = detail::less_from_key<::tavo::detail::RangeElem<R>>(key);
  detail::quicksort(std::data(r), usize(std::size(r)), less);
}

/// Sorts `r` by `<`, stably: equal elements keep their order. Beyond 20 elements it allocates a
/// scratch buffer of len / 2 elements.
template <SortableRange R>
void sort(R&& r) {
  detail::NaturalLess<::tavo::detail::RangeElem<R>> less;
  detail::merge_sort(std::data(r), usize(std::size(r)), less);
}
/// Sorts `r` stably by `compare(a, b)`: a less-than returning bool, or a three-way comparison
/// returning an ordering.
template <SortableRange R, class F>
void sort_by(R&& r, F compare) {
  auto less = detail::less_from_compare<::tavo::detail::RangeElem<R>>(compare);
  detail::merge_sort(std::data(r), usize(std::size(r)), less);
}
/// Sorts `r` stably by `key(element)`, compared with `<`.
template <SortableRange R, class K>
void sort_by_key(R&& r, K key) {
  auto less = detail::less_from_key<::tavo::detail::RangeElem<R>>(key);
  detail::merge_sort(std::data(r), usize(std::size(r)), less);
}

} // namespace tavo::slice
