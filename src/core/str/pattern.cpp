// The character searcher and the Two-Way substring searcher (Crochemore and Perrin), with the
// 64-bit byte-set filter that skips a needle length when the byte under the needle's last
// position occurs nowhere in it. Linear time, constant space.
#include <tavo/str/pattern.hpp>

#include <cstring>
#include <limits>

#include <tavo/memchr.hpp>

#include "core/str/find_wide.hpp"

namespace tavo::inline TAVO_ABI::str::pattern {

// Match and Reject print as tuples with their byte range, such as Match(1, 3); Done carries no
// range, so it leaves the switch and prints as a bare word.
fmt::Result fmt_debug(const SearchStep& s, fmt::Formatter& f) {
  switch (s.kind()) {
  case SearchStep::Kind::Match:
    return f.debug_tuple("Match").field(s.start()).field(s.end()).finish();
  case SearchStep::Kind::Reject:
    return f.debug_tuple("Reject").field(s.start()).field(s.end()).finish();
  case SearchStep::Kind::Done: break;
  }
  return f.write_str("Done");
}

namespace detail {
// Passes everything from i to the end of the text, so len comes back as the byte length of the
// character starting at i. Callers advance by it, so i must be below s.len().
char32_t decode_first(Str s, usize i, usize& len) noexcept {
  return str::detail::decode_utf8(s.data() + i, s.len() - i, len);
}
// Finds the character that ends just before i, which must be at least 1. It steps back over
// continuation bytes, looking at no more than four bytes, then decodes forwards from there and
// checks that the sequence really ends at i. For the bytes 61 80 and i = 2 it steps back to 61,
// decodes one byte, sees 0 + 1 != 2 and answers U+FFFD with len 1.
char32_t decode_last(Str s, usize i, usize& len) noexcept {
  usize start = i - 1;
  while (start > 0 && str::detail::is_continuation_byte(s.byte(start)) && i - start < 4) --start;
  char32_t c = str::detail::decode_utf8(s.data() + start, s.len() - start, len);
  if (start + len != i) {
    // Not a whole sequence ending at i: only for text that is not UTF-8 after all.
    len = 1;
    return U'\uFFFD';
  }
  return c;
}
} // namespace detail

// ---- CharSearcher ----
namespace {
const std::uint8_t* bytes(Str s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// A borrowed view of n bytes, used only to print them as a list of numbers.
struct ByteList {
  const std::uint8_t* p;
  usize n;
  friend fmt::Result fmt_debug(const ByteList& b, fmt::Formatter& f) {
    auto l = f.debug_list();
    for (usize i = 0; i < b.n; ++i) l.entry(b.p[i]);
    return l.finish();
  }
};
} // namespace

// The text between finger_ and finger_back_ is what neither direction has consumed yet. At first
// that is the whole haystack.
CharSearcher::CharSearcher(Str haystack, char32_t needle) noexcept
    : haystack_(haystack), finger_(0), finger_back_(haystack.len()), needle_(needle) {
  // Zeroed because all four bytes are copied into utf8_encoded_ below, also when the encoding is
  // shorter.
  char buf[4] = {};
  utf8_size_ = str::detail::encode_utf8(needle, buf);
  std::memcpy(utf8_encoded_, buf, 4);
}

// Decodes one character per call and reports it as a match or a reject, so successive steps join
// without gaps. Both directions share the two fingers, and meeting ends the search for both.
SearchStep CharSearcher::next() noexcept {
  if (finger_ >= finger_back_) return SearchStep::done();
  usize old = finger_, n;
  char32_t c = detail::decode_first(haystack_, finger_, n);
  finger_ += n;
  return c == needle_ ? SearchStep::match(old, finger_) : SearchStep::reject(old, finger_);
}

SearchStep CharSearcher::next_back() noexcept {
  if (finger_ >= finger_back_) return SearchStep::done();
  usize old = finger_back_, n;
  char32_t c = detail::decode_last(haystack_, finger_back_, n);
  finger_back_ -= n;
  return c == needle_ ? SearchStep::match(finger_back_, old)
                      : SearchStep::reject(finger_back_, old);
}

// Searches for the last byte of the needle's encoding and then compares the whole encoding ending
// there. For U+00E9 (C3 A9) in 61 C3 A9, memchr finds index 2, finger_ becomes 3, bytes 1 and 2
// compare equal and the result is {1, 3}. With the last byte as the target, finger_ already stands
// behind the character on a match.
std::optional<Range> CharSearcher::next_match() noexcept {
  const std::uint8_t* h = bytes(haystack_);
  const std::uint8_t last = utf8_encoded_[utf8_size_ - 1];
  while (finger_ < finger_back_) {
    auto idx = memchr::memchr(last, h + finger_, finger_back_ - finger_);
    if (!idx) break;
    // The found byte may be the middle of another character; only a full encoding matches.
    finger_ += *idx + 1;
    // The size check keeps the subtraction from wrapping when the byte turns up too near the start
    // of the haystack to end a full encoding.
    if (finger_ >= utf8_size_ &&
        std::memcmp(h + finger_ - utf8_size_, utf8_encoded_, utf8_size_) == 0)
      return Range{finger_ - utf8_size_, finger_};
  }
  // Nothing is left for either direction, so later calls of any of the four stepping methods end
  // at once.
  finger_ = finger_back_;
  return std::nullopt;
}

// Mirror of next_match: memrchr finds the last byte of the encoding, and the start is utf8_size_ -
// 1 bytes before it. In 61 C3 A9 62 with needle C3 A9, index is 2 and shift 1, so finger_back_
// becomes 1 and the result is {1, 3}.
std::optional<Range> CharSearcher::next_match_back() noexcept {
  const std::uint8_t* h = bytes(haystack_);
  const std::uint8_t last = utf8_encoded_[utf8_size_ - 1];
  while (finger_ < finger_back_) {
    auto idx = memchr::memrchr(last, h + finger_, finger_back_ - finger_);
    if (!idx) break;
    usize index = finger_ + *idx;
    usize shift = utf8_size_ - 1;
    // The encoding must begin at or after finger_, or it would reach into text the forward
    // direction has consumed. Written as a sum so that nothing wraps below zero.
    if (index >= shift + finger_ &&
        std::memcmp(h + index - shift, utf8_encoded_, utf8_size_) == 0) {
      finger_back_ = index - shift;
      return Range{finger_back_, index + 1};
    }
    // Excludes the byte just found, so each round shrinks the range and the loop ends.
    finger_back_ = index;
  }
  finger_back_ = finger_;
  return std::nullopt;
}

fmt::Result fmt_debug(const CharSearcher& s, fmt::Formatter& f) {
  return f.debug_struct("CharSearcher")
      .field("haystack", s.haystack_)
      .field("finger", s.finger_)
      .field("finger_back", s.finger_back_)
      .field("needle", s.needle_)
      .field("utf8_size", s.utf8_size_)
      .field("utf8_encoded", ByteList{s.utf8_encoded_, 4})
      .finish();
}

// ---- Two-Way ----
namespace {
// Marks a long-period needle when stored in memory. A short-period needle keeps only 0 or n -
// period there, so testing memory == LONG tells the two cases apart.
constexpr usize LONG = std::numeric_limits<usize>::max();

// Maximal suffix of the needle for one of the two byte orders: (left, period). Reversed, the
// needle is read from its end, and the walk stops once the period reaches `known_period` (0 for
// none).
std::pair<usize, usize> maximal_suffix(const std::uint8_t* arr, usize n, bool order_greater,
                                       bool reversed = false, usize known_period = 0) {
  // Maps an index of the walk to the needle, counted from the end when reversed.
  auto at = [&](usize i) { return reversed ? arr[n - 1 - i] : arr[i]; };
  usize left = 0, right = 1, offset = 0, period = 1;
  while (right + offset < n) {
    std::uint8_t a = at(right + offset), b = at(left + offset);
    // The suffix at right loses against the one at left. All bytes compared so far join the
    // current suffix, whose period is now the whole distance from left. For "aab" with
    // order_greater, 'b' against 'a' at right = 2 gives left 0 and period 3.
    if (order_greater ? a > b : a < b) {
      right += offset + 1;
      offset = 0;
      period = right - left;
    } else if (a == b) {
      // A full period has matched again, so right moves on by that period and the comparison
      // restarts at left.
      if (offset + 1 == period) {
        right += offset + 1;
        offset = 0;
      } else {
        offset += 1;
      }
    } else {
      // The suffix at right wins and becomes the new best, with the period restarting at 1. For
      // "aab" without order_greater this happens at right = 2 and the result is (2, 1).
      left = right;
      right += 1;
      offset = 0;
      period = 1;
    }
    if (reversed && period == known_period) break;
  }
  return {left, period};
}

// Folds each byte to its low six bits. Different bytes may share a bit, as 'a' (0x61) and '!'
// (0x21) do, so a set bit means only "perhaps in the needle" while a clear bit proves absence.
std::uint64_t byteset_of(const std::uint8_t* p, usize n) {
  std::uint64_t s = 0;
  for (usize i = 0; i < n; ++i) s |= std::uint64_t(1) << (p[i] & 63);
  return s;
}
} // namespace

// Splits the needle at the later of the two maximal suffixes and decides whether it is periodic.
// It needs at least one needle byte. "abab" gives crit_pos 1, period 2 and crit_pos_back 3; "aab"
// gives crit_pos 2 and takes the long-period branch with a shift of 3.
TwoWaySearcher TwoWaySearcher::make(const std::uint8_t* needle, usize n, usize end) noexcept {
  auto [crit_false, period_false] = maximal_suffix(needle, n, false);
  auto [crit_true, period_true] = maximal_suffix(needle, n, true);
  usize crit_pos = crit_false > crit_true ? crit_false : crit_true;
  usize period = crit_false > crit_true ? period_false : period_true;

  // Tests whether the left part also repeats at distance period. The period never exceeds the
  // length of the suffix at crit_pos, so crit_pos + period <= n and the comparison stays inside
  // the needle.
  if (std::memcmp(needle, needle + period, crit_pos) == 0) {
    // Short period: the needle repeats with `period`, so a partial match can be remembered.
    usize back_false = maximal_suffix(needle, n, false, true, period).first;
    usize back_true = maximal_suffix(needle, n, true, true, period).first;
    usize crit_pos_back = n - (back_false > back_true ? back_false : back_true);
    // One period holds every byte of a periodic needle, so the byte set is built from that alone.
    // The last two values, memory 0 and memory_back n, mean that nothing is known yet in either
    // direction.
    return TwoWaySearcher{crit_pos, crit_pos_back, period, byteset_of(needle, period),
                          0,        end,           0,      n};
  }
  // Long period: an approximation of the period is good enough, and nothing is remembered.
  usize p = (crit_pos > n - crit_pos ? crit_pos : n - crit_pos) + 1;
  return TwoWaySearcher{crit_pos, crit_pos, p, byteset_of(needle, n), 0, end, LONG, LONG};
}

// Tries the window at position and shifts it until a match or the end of the haystack. With
// report_rejects, each shift returns at once as a reject; without it, the loop goes on. For a
// short period, memory is the number of leading needle bytes known to match at the present
// position, so any shift other than by period must clear it.
SearchStep TwoWaySearcher::next(const std::uint8_t* hay, usize hay_len, const std::uint8_t* needle,
                                usize n, bool long_period, bool report_rejects) noexcept {
  const usize old_pos = position;
  const usize last = n - 1;
  for (;;) {
    if (position + last >= hay_len) {
      position = hay_len;
      return report_rejects && old_pos < hay_len ? SearchStep::reject(old_pos, hay_len)
                                                 : SearchStep::done();
    }
    // The byte under the needle's last position is in no needle position, so no window covering it
    // can match and a whole needle length is skipped.
    if (!byteset_contains(hay[position + last])) {
      position += n;
      if (!long_period) memory = 0;
      if (report_rejects) return SearchStep::reject(old_pos, position);
      continue;
    }
    const std::uint8_t* window = hay + position;
    // The right part, from the critical position (or what is already known) on.
    usize i = long_period ? crit_pos : (crit_pos > memory ? crit_pos : memory);
    while (i < n && needle[i] == window[i]) ++i;
    if (i < n) {
      // A mismatch in the right part allows a shift by the number of bytes tried from crit_pos.
      // For "abab" over "abaa" it fails at i = 3 and moves 3 - 1 + 1 = 3.
      position += i - crit_pos + 1;
      if (!long_period) memory = 0;
      if (report_rejects) return SearchStep::reject(old_pos, position);
      continue;
    }
    // The left part, backwards.
    usize start = long_period ? 0 : memory;
    // When memory reaches past crit_pos, the left part is already known, so neither the loop nor
    // the mismatch branch below runs.
    usize j = crit_pos;
    while (j > start && needle[j - 1] == window[j - 1]) --j;
    if (j > start) {
      position += period;
      // The right part matched, and after a shift by period its tail lies under the needle's first
      // n - period bytes. With "abab" in "bbabab", the first window fails at its first byte,
      // position becomes 2 and memory 2, and only the last two bytes are compared before the match
      // {2, 6}.
      if (!long_period) memory = n - period;
      if (report_rejects) return SearchStep::reject(old_pos, position);
      continue;
    }
    usize match_pos = position;
    // Continues behind the match, so matches don't overlap: "aa" in "aaaa" gives {0, 2} and {2,
    // 4}.
    position += n;
    if (!long_period) memory = 0;
    return SearchStep::match(match_pos, match_pos + n);
  }
}

// Mirror of next with the window ending at end, which is why no haystack length is needed. The
// needle bytes from memory_back on are those known to match, so n means none, and any shift other
// than by period restores n.
SearchStep TwoWaySearcher::next_back(const std::uint8_t* hay, const std::uint8_t* needle, usize n,
                                     bool long_period, bool report_rejects) noexcept {
  const usize old_end = end;
  for (;;) {
    if (end < n) {
      end = 0;
      return report_rejects && old_end > 0 ? SearchStep::reject(0, old_end) : SearchStep::done();
    }
    const std::uint8_t* window = hay + (end - n);
    if (!byteset_contains(window[0])) {
      end -= n;
      if (!long_period) memory_back = n;
      if (report_rejects) return SearchStep::reject(end, old_end);
      continue;
    }
    // The left part, backwards from the critical position (or what is already known).
    usize crit =
        long_period ? crit_pos_back : (crit_pos_back < memory_back ? crit_pos_back : memory_back);
    usize i = crit;
    while (i > 0 && needle[i - 1] == window[i - 1]) --i;
    if (i > 0) {
      // The shift counts from crit_pos_back down to the mismatch at i - 1. For "abab" with
      // crit_pos_back 3, a mismatch at byte 0 moves end back by 3.
      end -= crit_pos_back - (i - 1);
      if (!long_period) memory_back = n;
      if (report_rejects) return SearchStep::reject(end, old_end);
      continue;
    }
    // The right part, forwards.
    usize needle_end = long_period ? n : memory_back;
    usize j = crit_pos_back;
    while (j < needle_end && needle[j] == window[j]) ++j;
    if (j < needle_end) {
      end -= period;
      // After the shift, the matched front of the old window lies under the needle's bytes from
      // period on, so only those before it need comparing next time.
      if (!long_period) memory_back = period;
      if (report_rejects) return SearchStep::reject(end, old_end);
      continue;
    }
    usize match_pos = end - n;
    end -= n;
    if (!long_period) memory_back = n;
    return SearchStep::match(match_pos, match_pos + n);
  }
}

// ---- StrSearcher ----
StrSearcher::StrSearcher(Str haystack, Str needle) noexcept
    : haystack_(haystack), needle_(needle), empty_(needle.is_empty()), two_way_only_(false) {
  // Only one of the two states is set up, and empty_ tells which. Two-Way must not see an empty
  // needle, since it computes n - 1.
  if (empty_)
    empty_needle_ = EmptyNeedle{0, haystack.len(), true, true, false};
  else
    two_way_ = TwoWaySearcher::make(ndl(), needle.len(), haystack.len());
}

// An empty needle matches at each character boundary, so matches alternate with rejects of one
// character: "ab" gives match (0, 0), reject (0, 1), match (1, 1), reject (1, 2), match (2, 2),
// then Done.
SearchStep StrSearcher::next() noexcept {
  if (empty_) {
    EmptyNeedle& e = empty_needle_;
    if (e.is_finished) return SearchStep::done();
    bool is_match = e.is_match_fw;
    e.is_match_fw = !e.is_match_fw;
    usize pos = e.position;
    if (is_match) return SearchStep::match(pos, pos);
    if (pos >= haystack_.len()) {
      e.is_finished = true;
      return SearchStep::done();
    }
    usize n;
    detail::decode_first(haystack_, pos, n);
    e.position += n;
    return SearchStep::reject(pos, e.position);
  }
  TwoWaySearcher& t = two_way_;
  if (t.position == haystack_.len()) return SearchStep::done();
  SearchStep s = t.next(hay(), haystack_.len(), ndl(), needle_.len(), t.memory == LONG, true);
  if (s.is_reject()) {
    // Shifts may stop inside a character; rejects are widened to the next boundary so every
    // step is a valid piece of text.
    usize b = s.end();
    while (!haystack_.is_char_boundary(b)) ++b;
    // Moves the search to the widened end as well, so the next step begins where this reject
    // stops.
    if (b > t.position) t.position = b;
    return SearchStep::reject(s.start(), b);
  }
  return s;
}

// Walks the same alternation from the end: for "ab" with an empty needle, match (2, 2), reject (1,
// 2), match (1, 1) and so on down to match (0, 0).
SearchStep StrSearcher::next_back() noexcept {
  if (empty_) {
    EmptyNeedle& e = empty_needle_;
    if (e.is_finished) return SearchStep::done();
    bool is_match = e.is_match_bw;
    e.is_match_bw = !e.is_match_bw;
    usize end = e.end;
    if (is_match) return SearchStep::match(end, end);
    if (end == 0) {
      e.is_finished = true;
      return SearchStep::done();
    }
    usize n;
    detail::decode_last(haystack_, end, n);
    e.end -= n;
    return SearchStep::reject(e.end, end);
  }
  TwoWaySearcher& t = two_way_;
  if (t.end == 0) return SearchStep::done();
  SearchStep s = t.next_back(hay(), ndl(), needle_.len(), t.memory == LONG, true);
  if (s.is_reject()) {
    // Widened downwards here, since it is the start of the reject that may fall inside a
    // character.
    usize a = s.start();
    while (!haystack_.is_char_boundary(a)) --a;
    if (a < t.end) t.end = a;
    return SearchStep::reject(a, s.end());
  }
  return s;
}

// Tries a vector search first and falls back to Two-Way, sharing position with next so the two can
// be mixed.
std::optional<Range> StrSearcher::next_match() noexcept {
  if (empty_) return SearcherBase::next_match();
  TwoWaySearcher& t = two_way_;
  const usize n = haystack_.len(), m = needle_.len();
  const bool long_period = t.memory == LONG;
  // A window must still fit, as the filter requires; otherwise Two-Way below finishes the search
  // itself.
  if (!two_way_only_ && t.position + m <= n) {
    // The wide filter finds the same leftmost match; Two-Way takes over where it gives up.
    std::optional<usize> found;
    // Stays n when memchr finds nothing, which the check below reads as "no match left".
    usize resume = n;
    // The filter needs at least two needle bytes, so a single byte goes to memchr.
    if (m == 1) {
      if (auto i = memchr::memchr(ndl()[0], hay() + t.position, n - t.position))
        found = t.position + *i;
    } else {
      found = detail::wide_find()(hay(), n, t.position, ndl(), m, resume);
    }
    if (found) {
      t.position = *found + m;
      // The memory belongs to the old alignment, possibly left by a reject from next, and would
      // make Two-Way skip needed comparisons at the new one.
      if (!long_period) t.memory = 0;
      return Range{*found, *found + m};
    }
    if (resume >= n) {
      t.position = n;
      return std::nullopt;
    }
    // From now on this searcher stays with Two-Way. Each filter call starts with a fresh
    // verification budget, so retrying after every match could spend it over and over.
    two_way_only_ = true;
    // If the filter stopped where it began, the alignment is unchanged and memory still holds.
    if (resume > t.position) {
      t.position = resume;
      if (!long_period) t.memory = 0;
    }
  }
  SearchStep s = t.next(hay(), haystack_.len(), ndl(), needle_.len(), t.memory == LONG, false);
  if (s.is_match()) return Range{s.start(), s.end()};
  return std::nullopt;
}

// Has no vector path: Two-Way runs backwards until a match or the start of the text.
std::optional<Range> StrSearcher::next_match_back() noexcept {
  if (empty_) return SearcherBase::next_match_back();
  TwoWaySearcher& t = two_way_;
  SearchStep s = t.next_back(hay(), ndl(), needle_.len(), t.memory == LONG, false);
  if (s.is_match()) return Range{s.start(), s.end()};
  return std::nullopt;
}

namespace {
struct EmptyNeedleDebug {
  const EmptyNeedle* e;
  friend fmt::Result fmt_debug(const EmptyNeedleDebug& d, fmt::Formatter& f) {
    return f.debug_struct("EmptyNeedle")
        .field("position", d.e->position)
        .field("end", d.e->end)
        .field("is_match_fw", d.e->is_match_fw)
        .field("is_match_bw", d.e->is_match_bw)
        .field("is_finished", d.e->is_finished)
        .finish();
  }
};
struct TwoWayDebug {
  const TwoWaySearcher* t;
  friend fmt::Result fmt_debug(const TwoWayDebug& d, fmt::Formatter& f) {
    return f.debug_struct("TwoWaySearcher")
        .field("crit_pos", d.t->crit_pos)
        .field("crit_pos_back", d.t->crit_pos_back)
        .field("period", d.t->period)
        .field("byteset", d.t->byteset)
        .field("position", d.t->position)
        .field("end", d.t->end)
        .field("memory", d.t->memory)
        .field("memory_back", d.t->memory_back)
        .finish();
  }
};
// Receives pointers to both states but follows only the one that empty selects, because the
// constructor sets up just that one.
struct ImplDebug {
  const StrSearcher* s;
  bool empty;
  const EmptyNeedle* e;
  const TwoWaySearcher* t;
  friend fmt::Result fmt_debug(const ImplDebug& d, fmt::Formatter& f) {
    if (d.empty) return f.debug_tuple("Empty").field(EmptyNeedleDebug{d.e}).finish();
    return f.debug_tuple("TwoWay").field(TwoWayDebug{d.t}).finish();
  }
};
} // namespace

fmt::Result fmt_debug(const StrSearcher& s, fmt::Formatter& f) {
  return f.debug_struct("StrSearcher")
      .field("haystack", s.haystack_)
      .field("needle", s.needle_)
      .field("searcher", ImplDebug{&s, s.empty_, &s.empty_needle_, &s.two_way_})
      .finish();
}

} // namespace tavo::str::pattern
