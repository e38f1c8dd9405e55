// Padding of text and of rendered integers, and the address display.
#include <tavo/detail/try.hpp>
#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::fmt {

namespace {

// Counts characters by skipping UTF-8 continuation bytes, so widths are measured in characters: a
// two-byte letter such as é adds one.
usize char_count(Str s) {
  usize n = 0;
  for (usize i = 0; i < s.len(); ++i) n += !str::detail::is_continuation_byte(s.byte(i));
  return n;
}

} // namespace

// Writes the fill characters that go before the content; `post` receives the count for after.
Result Formatter::padding(usize pad, Alignment default_align, usize& post) {
  // An align_ above 2 stands for no explicit alignment, so the caller's default applies: Left for
  // text, Right for numbers.
  Alignment a = align_ <= 2 ? static_cast<Alignment>(align_) : default_align;
  usize pre;
  switch (a) {
  case Alignment::Left: pre = 0, post = pad; break;
  case Alignment::Right: pre = pad, post = 0; break;
  // Centering puts the odd character after the content: a pad of 5 gives pre 2 and post 3.
  default: pre = pad / 2, post = (pad + 1) / 2; break;
  }
  for (usize i = 0; i < pre; ++i) TAVO_TRY(buf_->write_char(fill_));
  return {};
}

namespace {
Result write_fill(Write& w, char32_t fill, usize n) {
  for (usize i = 0; i < n; ++i) TAVO_TRY(w.write_char(fill));
  return {};
}
} // namespace

// Precision cuts the text first, and the width is then measured on what is left.
Result Formatter::pad(Str s) {
  if (!width_ && !precision_) return buf_->write_str(s);
  if (precision_) {
    // Cut just before character number `precision` (counting from 0).
    usize want = *precision_, seen = 0;
    for (usize i = 0; i < s.len(); ++i) {
      if (!str::detail::is_continuation_byte(s.byte(i))) {
        // With precision 2, "héllo" reaches seen 2 at byte 3, the first l, and keeps bytes 0 to 2.
        // Cutting only at the start of a character keeps the UTF-8 whole; shorter text runs
        // through the loop uncut.
        if (seen == want) {
          s = s.slice_unchecked(0, i);
          break;
        }
        ++seen;
      }
    }
  }
  if (!width_) return buf_->write_str(s);
  usize count = char_count(s);
  // Also keeps the unsigned subtraction below from wrapping.
  if (count >= *width_) return buf_->write_str(s);
  usize post;
  TAVO_TRY(padding(*width_ - count, Alignment::Left, post));
  TAVO_TRY(buf_->write_str(s));
  return write_fill(*buf_, fill_, post);
}

Result Formatter::pad_integral(bool is_nonnegative, Str prefix, Str digits) {
  // The usual case: nothing to pad, no sign, no prefix.
  if (!width_ && is_nonnegative && (flags_ & (flags::SIGN_PLUS | flags::ALTERNATE)) == 0)
    return buf_->write_str(digits);
  usize needed = digits.len();
  char32_t sign = 0;
  if (!is_nonnegative)
    sign = U'-';
  else if (flags_ & flags::SIGN_PLUS)
    sign = U'+';
  if (sign) ++needed;
  bool with_prefix = flags_ & flags::ALTERNATE;
  if (with_prefix) needed += char_count(prefix);

  auto write_prefix = [&]() -> Result {
    if (sign) TAVO_TRY(buf_->write_char(sign));
    if (with_prefix) return buf_->write_str(prefix);
    return {};
  };

  if (!width_ || *width_ <= needed) {
    TAVO_TRY(write_prefix());
    return buf_->write_str(digits);
  }
  usize post;
  if (flags_ & flags::SIGN_AWARE_ZERO_PAD) {
    // Zeros go between the sign/prefix and the digits, whatever the alignment asked for.
    char32_t old_fill = fill_;
    std::uint8_t old_align = align_;
    // padding() reads the fill and alignment from the members, so they are replaced for this
    // number and put back afterwards. For -42 in width 6, needed is 3: the sign, three zeros, then
    // the digits give -00042.
    fill_ = U'0';
    align_ = static_cast<std::uint8_t>(Alignment::Right);
    TAVO_TRY(write_prefix());
    TAVO_TRY(padding(*width_ - needed, Alignment::Right, post));
    TAVO_TRY(buf_->write_str(digits));
    TAVO_TRY(write_fill(*buf_, fill_, post));
    fill_ = old_fill;
    align_ = old_align;
    return {};
  }
  // Here the fill goes outside the sign and prefix, so -42 in width 6 with a space fill has three
  // spaces before the minus.
  TAVO_TRY(padding(*width_ - needed, Alignment::Right, post));
  TAVO_TRY(write_prefix());
  TAVO_TRY(buf_->write_str(digits));
  return write_fill(*buf_, fill_, post);
}

Result fmt_address(std::uintptr_t addr, Formatter& f) {
  std::optional<usize> old_width = f.width();
  std::uint32_t old_flags = f.flags();
  if (f.alternate()) {
    f.set_flags(f.flags() | flags::SIGN_AWARE_ZERO_PAD);
    // Two characters for 0x and two per byte: 18 where pointers have 8 bytes.
    if (!f.width()) f.set_width(2 + 2 * sizeof(std::uintptr_t));
  }
  // Set only after alternate() was tested above, since this flag makes pad_integral write the
  // prefix in either form.
  f.set_flags(f.flags() | flags::ALTERNATE);
  char buf[128];
  usize cur = sizeof buf;
  std::uintptr_t x = addr;
  do {
    unsigned d = x & 0xF;
    buf[--cur] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    x >>= 4;
  } while (x != 0);
  // The result is held rather than returned at once, so the caller's width and flags come back
  // even when writing fails.
  Result r = f.pad_integral(true, "0x", Str::from_utf8_unchecked(buf + cur, sizeof buf - cur));
  f.set_width(old_width);
  f.set_flags(old_flags);
  return r;
}

} // namespace tavo::fmt
