// Out-of-line parts of the big integer: long division and the Debug form.
#include "core/num/bignum.hpp"

namespace tavo::inline TAVO_ABI::num::bignum {

void Big32x40::div_rem(const Big32x40& d, Big32x40& q, Big32x40& r) const {
  TAVO_ASSERT(!d.is_zero());
  q = Big32x40();
  r = Big32x40();
  usize qsize = 0;
  for (usize i = bit_length(); i-- > 0;) {
    // r = 2r + bit i. A bit shifted out of the top means 2r + 1 > d already; the subtraction
    // below is then exact modulo 2^1280.
    std::uint32_t out = r.size == CAPACITY ? r.base[CAPACITY - 1] >> 31 : 0;
    for (usize j = r.size < CAPACITY ? r.size : CAPACITY - 1; j > 0; --j)
      r.base[j] = (r.base[j] << 1) | (r.base[j - 1] >> 31);
    r.base[0] = (r.base[0] << 1) | ((base[i / DIGIT_BITS] >> (i % DIGIT_BITS)) & 1);
    if (r.size < CAPACITY && r.base[r.size] != 0) ++r.size;
    if (out || r >= d) {
      bool noborrow = true;
      usize sz = out ? CAPACITY : r.size > d.size ? r.size : d.size;
      for (usize j = 0; j < sz; ++j)
        r.base[j] = digit::add_with_carry(r.base[j], ~d.base[j], noborrow);
      r.trim();
      q.base[i / DIGIT_BITS] |= 1u << (i % DIGIT_BITS);
      if (qsize == 0) qsize = i / DIGIT_BITS + 1;
    }
  }
  q.size = qsize;
}

fmt::Result fmt_debug(const Big32x40& b, fmt::Formatter& f) {
  static constexpr char HEX[] = "0123456789abcdef";
  // "0x" + up to 8 digits, then 9 bytes per lower digit.
  char buf[2 + 8 + 9 * (Big32x40::CAPACITY - 1)];
  usize n = 0;
  usize top = b.size > 0 ? b.size - 1 : 0;
  buf[n++] = '0';
  buf[n++] = 'x';
  std::uint32_t v = b.base[top];
  int shift = 28;
  while (shift > 0 && (v >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) buf[n++] = HEX[(v >> shift) & 0xf];
  for (usize i = top; i-- > 0;) {
    buf[n++] = '_';
    for (int s = 28; s >= 0; s -= 4) buf[n++] = HEX[(b.base[i] >> s) & 0xf];
  }
  return f.write_str(Str::from_utf8_unchecked(buf, n));
}

} // namespace tavo::num::bignum
