// The scaling of ratios and the exact comparisons of the float parser.
#include "core/num/dec2flt/algorithm.hpp"

#include "core/num/dec2flt/num.hpp"

namespace tavo::inline TAVO_ABI::num::dec2flt::algorithm {

void make_ratio(Big32x40& x, Big32x40& y, std::int16_t e, std::int16_t k) {
  usize e_abs = static_cast<usize>(e < 0 ? -e : e);
  usize k_abs = static_cast<usize>(k < 0 ? -k : k);
  usize common = e_abs < k_abs ? e_abs : k_abs;
  if (e >= 0) {
    if (k >= 0) {
      // x · 10^e / 2^k with the common powers of two cancelled.
      x.mul_pow5(e_abs).mul_pow2(e_abs - common);
      y.mul_pow2(k_abs - common);
    } else {
      x.mul_pow5(e_abs).mul_pow2(e_abs + k_abs);
    }
  } else {
    if (k >= 0) {
      y.mul_pow5(e_abs).mul_pow2(k_abs + e_abs);
    } else {
      x.mul_pow2(k_abs - common);
      y.mul_pow5(e_abs).mul_pow2(e_abs - common);
    }
  }
}

std::uint64_t bound_intermediate_digits(const parse::Decimal& decimal, std::int64_t e) {
  std::uint64_t digits = decimal.integral.len() + decimal.fractional.len();
  return digits + (e >= 0 ? std::uint64_t(e) : std::uint64_t(17) - std::uint64_t(e));
}

std::strong_ordering compare_ratio(const Digits& d, std::uint64_t sig, int k) {
  // d / h = (digits / sig) · 10^e10 / 2^k.
  Big32x40 x = num::digits_to_big(d.a, d.b);
  Big32x40 y = Big32x40::from_u64(sig);
  make_ratio(x, y, static_cast<std::int16_t>(d.e10), static_cast<std::int16_t>(k));
  return x <=> y;
}

namespace {

constexpr std::uint32_t NINE_DIGITS = 1000000000;

// Writes v as exactly nine digits.
void write9(char* out, std::uint32_t v) {
  for (int i = 8; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
}
// Writes v without leading zeros; returns the length.
usize write_u64(char* out, std::uint64_t v) {
  char tmp[20];
  usize n = 0;
  do tmp[n++] = static_cast<char>('0' + v % 10);
  while (v /= 10);
  for (usize i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

// Clears every bit of x from bit `from` up.
void truncate_bits(Big32x40& x, usize from) {
  usize d = from / 32;
  if (d >= x.size) return;
  x.base[d] &= (std::uint32_t(1) << (from % 32)) - 1;
  for (usize i = d + 1; i < x.size; ++i) x.base[i] = 0;
  x.size = d + 1;
  while (x.size > 0 && x.base[x.size - 1] == 0) --x.size;
}

// The decimal digits of sig × 2^k from the leading non-zero one, produced on demand: an
// integer is converted whole (at most 309 digits); a fraction of s bits yields nine digits at a
// time by multiplying it by 10^9 and taking the bits that rise above bit s.
class BinaryDigits {
 public:
  BinaryDigits(std::uint64_t sig, int k) {
    if (k >= 0) {
      Big32x40 v = Big32x40::from_u64(sig);
      v.mul_pow2(static_cast<usize>(k));
      std::uint32_t limbs[Big32x40::CAPACITY + 8];
      usize n = 0;
      while (!v.is_zero()) limbs[n++] = v.div_rem_small(NINE_DIGITS);
      len_ = write_u64(buf_, limbs[n - 1]);
      for (usize i = n - 1; i-- > 0; len_ += 9) write9(buf_ + len_, limbs[i]);
      lead_ = static_cast<std::int64_t>(len_) - 1;
      return;
    }
    frac_bits_ = static_cast<usize>(-k);
    std::uint64_t ip = frac_bits_ < 64 ? sig >> frac_bits_ : 0;
    frac_ =
        Big32x40::from_u64(frac_bits_ < 64 ? sig & ((std::uint64_t(1) << frac_bits_) - 1) : sig);
    if (ip != 0) {
      len_ = write_u64(buf_, ip);
      lead_ = static_cast<std::int64_t>(len_) - 1;
      return;
    }
    // 0.000ddd: skip the zeros after the point (the fraction is not zero: sig is odd).
    lead_ = -1;
    refill();
    while (buf_[pos_] == '0') {
      --lead_;
      if (++pos_ == len_) refill();
    }
  }
  // The power of ten of the leading digit.
  std::int64_t lead() const noexcept { return lead_; }
  // The next digit, or -1 at the end (an integer's trailing zeros are digits too).
  int next() {
    if (pos_ == len_) {
      if (frac_.is_zero()) return -1;
      refill();
    }
    return buf_[pos_++] - '0';
  }

 private:
  void refill() {
    frac_.mul_small(NINE_DIGITS);
    std::uint32_t chunk = 0;
    usize bits = frac_.bit_length();
    if (bits > frac_bits_) {
      chunk = static_cast<std::uint32_t>(num::get_bits(frac_, frac_bits_, bits));
      truncate_bits(frac_, frac_bits_);
    }
    write9(buf_, chunk);
    pos_ = 0;
    len_ = 9;
  }

  Big32x40 frac_;
  usize frac_bits_ = 0;
  std::int64_t lead_ = 0;
  usize pos_ = 0, len_ = 0;
  char buf_[(Big32x40::CAPACITY + 8) * 9 + 20];
};

// The significant digits of a decimal, one at a time; -1 after the last.
class DecimalDigits {
 public:
  explicit DecimalDigits(const Digits& d) : p_(d.a.begin()), end_(d.a.end()), b_(d.b) {}
  int next() {
    if (p_ == end_) {
      if (b_.is_empty()) return -1;
      p_ = b_.begin();
      end_ = b_.end();
      b_ = Str();
    }
    return *p_++ - '0';
  }

 private:
  const char* p_;
  const char* end_;
  Str b_;
};

} // namespace

std::strong_ordering compare_digits(const Digits& d, std::uint64_t sig, int k) {
  BinaryDigits h(sig, k);
  std::int64_t lead = static_cast<std::int64_t>(d.len()) + d.e10 - 1;
  if (lead != h.lead()) return lead <=> h.lead();
  DecimalDigits digits(d);
  for (;;) {
    int x = digits.next();
    int y = h.next();
    if (x < 0) {
      // d has ended: h is larger if anything but zeros is left of it.
      for (; y >= 0; y = h.next())
        if (y != 0) return std::strong_ordering::less;
      return std::strong_ordering::equal;
    }
    if (y < 0) return std::strong_ordering::greater; // d's last digit is not zero
    if (x != y) return x <=> y;
  }
}

} // namespace tavo::num::dec2flt::algorithm
