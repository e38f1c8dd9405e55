// layer: alloc
// Replacing matches of a pattern in text: the result is a new String.
#pragma once

#include <tavo/str/ops.hpp>
#include <tavo/string.hpp>

namespace tavo::inline TAVO_ABI::str {

// Every match of `from` replaced by `to`.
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

// The first `count` matches replaced.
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
