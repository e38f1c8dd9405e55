// The failure of slicing text: which index is wrong and why, with the text shown (shortened to
// 256 bytes at most, so a huge text does not flood the report).
#include <tavo/detail/try.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::str {

namespace {

constexpr usize MAX_DISPLAY_LENGTH = 256;

// A byte range shown as its Debug form, start..end.
struct ByteRange {
  usize start;
  usize end;
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    TAVO_TRY(fmt::fmt_debug(start, f));
    TAVO_TRY(f.write_str(".."));
    return fmt::fmt_debug(end, f);
  }
};

} // namespace

void slice_error_fail(Str s, usize begin, usize end, const Location& loc) {
  Str shown = s;
  Str ellipsis = "";
  if (s.len() > MAX_DISPLAY_LENGTH) {
    usize trunc = MAX_DISPLAY_LENGTH;
    while (!s.is_char_boundary(trunc)) --trunc;
    shown = s.slice_unchecked(0, trunc);
    ellipsis = "[...]";
  }

  if (begin > s.len() || end > s.len()) {
    const usize oob = begin > s.len() ? begin : end;
    panicking::panic_with<"byte index {} is out of bounds of `{}`{}">(loc, oob, shown, ellipsis);
  }

  if (begin > end)
    panicking::panic_with<"begin <= end ({} <= {}) when slicing `{}`{}">(loc, begin, end, shown,
                                                                         ellipsis);

  const usize index = s.is_char_boundary(begin) ? end : begin;
  usize char_start = index;
  while (!s.is_char_boundary(char_start)) --char_start;
  // Only a caller that passed valid indices gets here with the end of the text: no character
  // starts there.
  if (char_start == s.len()) panicking::panic(panic_messages::OPTION_UNWRAP_NONE, loc);
  usize char_len = 0;
  const char32_t ch =
      str::detail::decode_utf8(s.data() + char_start, s.len() - char_start, char_len);
  const ByteRange range{char_start, char_start + char_len};
  panicking::panic_with<
      "byte index {} is not a char boundary; it is inside {:?} (bytes {:?}) of `{}`{}">(
      loc, index, ch, range, shown, ellipsis);
}

} // namespace tavo::str
