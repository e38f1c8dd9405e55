// layer: alloc
/// \file
/// Replacing matches of a pattern in text: the result is a new String. A pattern is what the
/// searches of tavo/str/ops.hpp take (a character, a substring, a set of characters, a predicate).
///
/// Example (examples/doc/str.cpp):
/// \include str.cpp
#pragma once

#include <tavo/str/ops.hpp>
#include <tavo/string.hpp>

namespace tavo::inline TAVO_ABI::str {

/// `s` with every match of `from` replaced by `to`, in a new String.
template <pattern::Pattern P>
String replace(Str s, const P& from, Str to) {
  String out;
  usize last = 0;
  auto m = pattern::into_searcher(s, from);
  while (auto r = m.next_match()) {
    out.push_str(s.slice_unchecked(last, r->first));
    out.push_str(to);
    last = r->second;
  }
  out.push_str(s.slice_unchecked(last, s.len()));
  return out;
}

/// `s` with the first `count` matches of `from` replaced by `to`, in a new String.
template <pattern::Pattern P>
String replacen(Str s, const P& from, Str to, usize count) {
  String out = String::with_capacity(32);
  usize last = 0;
  auto m = pattern::into_searcher(s, from);
  for (usize i = 0; i < count; ++i) {
    auto r = m.next_match();
    if (!r) break;
    out.push_str(s.slice_unchecked(last, r->first));
    out.push_str(to);
    last = r->second;
  }
  out.push_str(s.slice_unchecked(last, s.len()));
  return out;
}

} // namespace tavo::str
