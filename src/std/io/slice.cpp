// Advancing lists of slices, and the Debug forms of the small I/O records.
#include <tavo/io/slice.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::io {

namespace {

// Shared by both slice kinds: drop the slices n covers, then trim the next one.
template <class S>
void advance_slices(std::span<S>& slices, usize n, const Location& loc) {
  usize remove = 0, covered = 0;
  for (const S& s : slices) {
    if (covered + s.len() > n) break;
    covered += s.len();
    ++remove;
  }
  slices = slices.subspan(remove);
  const usize rest = n - covered;
  if (rest == 0) return;
  // With slices left, the loop stopped before one longer than the rest; with none left, n was
  // more than all of them held.
  if (slices.empty()) panicking::panic("advancing IoSlice beyond its length", loc);
  S& first = slices[0];
  first = S(first.as_span().subspan(rest));
}

} // namespace

void IoSlice::advance_at(std::span<IoSlice>& slices, usize n, const Location& loc) {
  advance_slices(slices, n, loc);
}

void IoSliceMut::advance_at(std::span<IoSliceMut>& slices, usize n, const Location& loc) {
  advance_slices(slices, n, loc);
}

fmt::Result IoSlice::fmt_debug(fmt::Formatter& f) const {
  return f.debug_list().entries(as_span()).finish();
}

fmt::Result IoSliceMut::fmt_debug(fmt::Formatter& f) const {
  return f.debug_list().entries(as_span()).finish();
}

fmt::Result SeekFrom::fmt_debug(fmt::Formatter& f) const {
  switch (tag_) {
  case Tag::Start: return f.debug_tuple("Start").field(offset()).finish();
  case Tag::End: return f.debug_tuple("End").field(delta()).finish();
  case Tag::Current: return f.debug_tuple("Current").field(delta()).finish();
  }
  return {};
}

fmt::Result Initializer::fmt_debug(fmt::Formatter& f) const {
  return f.debug_tuple("Initializer").field(zero_).finish();
}

} // namespace tavo::io
