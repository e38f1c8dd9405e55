// Rendering and padding of pre-rendered number parts (runs of zeros, small numbers, copied
// bytes): numbers are padded as a whole without first being built into a string.
#include <cstring>

#include <tavo/detail/try.hpp>
#include <tavo/fmt/parts.hpp>

namespace tavo::inline TAVO_ABI::fmt {

namespace {

constexpr char ZEROES[] = "0000000000000000000000000000000000000000000000000000000000000000";
constexpr usize ZEROES_LEN = sizeof ZEROES - 1;
static_assert(ZEROES_LEN == 64);

// The decimal digits of v, right to left into out[0, len).
void render_num(std::uint16_t v, char* out, usize len) noexcept {
  for (usize i = len; i-- > 0;) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

} // namespace

namespace detail {

std::optional<usize> Part::write(std::span<char> out) const noexcept {
  usize n = len();
  if (out.size() < n) return std::nullopt;
  if (n == 0) return n; // an empty buffer may have no address at all
  switch (kind_) {
  case Kind::Zero: std::memset(out.data(), '0', n); break;
  case Kind::Num: render_num(v_, out.data(), n); break;
  case Kind::Copy: std::memcpy(out.data(), bytes_, n); break;
  }
  return n;
}

std::optional<usize> Formatted::write(std::span<char> out) const noexcept {
  usize n = sign.len();
  if (out.size() < n) return std::nullopt;
  if (n) std::memcpy(out.data(), sign.data(), n);
  for (const Part& p : parts) {
    std::optional<usize> w = p.write(out.subspan(n));
    if (!w) return std::nullopt;
    n += *w;
  }
  return n;
}

} // namespace detail

Result Formatter::write_formatted_parts(const detail::Formatted& formatted) {
  if (!formatted.sign.is_empty()) TAVO_TRY(buf_->write_str(formatted.sign));
  for (const detail::Part& p : formatted.parts) {
    switch (p.kind()) {
    case detail::Part::Kind::Zero: {
      usize n = p.count();
      while (n > ZEROES_LEN) {
        TAVO_TRY(buf_->write_str(Str::from_utf8_unchecked(ZEROES, ZEROES_LEN)));
        n -= ZEROES_LEN;
      }
      if (n > 0) TAVO_TRY(buf_->write_str(Str::from_utf8_unchecked(ZEROES, n)));
      break;
    }
    case detail::Part::Kind::Num: {
      char s[5];
      usize n = p.len();
      render_num(p.value(), s, n);
      TAVO_TRY(buf_->write_str(Str::from_utf8_unchecked(s, n)));
      break;
    }
    case detail::Part::Kind::Copy:
      TAVO_TRY(buf_->write_str(Str::from_utf8_unchecked(p.bytes(), p.count())));
      break;
    }
  }
  return {};
}

Result Formatter::pad_formatted_parts(const detail::Formatted& formatted) {
  if (!width_) return write_formatted_parts(formatted);

  usize width = *width_;
  detail::Formatted parts = formatted;
  char32_t old_fill = fill_;
  std::uint8_t old_align = align_;
  if (flags_ & flags::SIGN_AWARE_ZERO_PAD) {
    // The sign goes first, then the zeros: they pad the rest of the width.
    TAVO_TRY(buf_->write_str(parts.sign));
    width = width > parts.sign.len() ? width - parts.sign.len() : 0;
    parts.sign = Str();
    fill_ = U'0';
    align_ = static_cast<std::uint8_t>(Alignment::Right);
  }

  usize len = parts.len();
  Result ret;
  if (width <= len) {
    TAVO_TRY(write_formatted_parts(parts));
  } else {
    usize post;
    TAVO_TRY(padding(width - len, Alignment::Right, post));
    TAVO_TRY(write_formatted_parts(parts));
    for (usize i = 0; i < post; ++i) {
      if (buf_->write_char(fill_).is_err()) {
        ret = Error{};
        break;
      }
    }
  }
  fill_ = old_fill;
  align_ = old_align;
  return ret;
}

} // namespace tavo::fmt
