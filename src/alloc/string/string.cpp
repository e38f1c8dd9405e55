// The out-of-line parts of String: character edits that decode or encode UTF-8, the String sink,
// and format().
#include <cstring>

#include <tavo/string.hpp>

namespace tavo::inline TAVO_ABI {

namespace {
bool is_scalar(char32_t c) {
  return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}
} // namespace

void String::push_encoded(char32_t c) {
  if (!is_scalar(c)) c = U'\uFFFD';
  char buf[4];
  const usize n = str::detail::encode_utf8(c, buf);
  push_str(Str::from_utf8_unchecked(buf, n));
}

std::optional<char32_t> String::pop() noexcept {
  const usize n = len();
  if (n == 0) return std::nullopt;
  usize start = n - 1;
  while (start > 0 && str::detail::is_continuation_byte(vec_.data()[start])) --start;
  usize clen;
  const char32_t c = str::detail::decode_utf8(data() + start, n - start, clen);
  vec_.truncate(start);
  return c;
}

char32_t String::remove_at(usize idx, const Location& loc) {
  const Str s = as_str();
  if (!s.is_char_boundary(idx)) str::slice_error_fail(s, idx, s.len(), loc);
  if (idx == s.len()) panicking::panic("cannot remove a char from the end of a string", loc);
  usize clen;
  const char32_t c = str::detail::decode_utf8(s.data() + idx, s.len() - idx, clen);
  u8* p = vec_.data();
  std::memmove(p + idx, p + idx + clen, s.len() - idx - clen);
  vec_.set_len(s.len() - clen);
  return c;
}

void String::insert_bytes(usize idx, Str s) {
  const usize n = s.len();
  if (n == 0) return;
  const auto at = reinterpret_cast<std::uintptr_t>(s.data());
  const auto lo = reinterpret_cast<std::uintptr_t>(data());
  if (at >= lo && at < lo + len()) {
    // Text from this very string would move under the copy: take it aside first.
    const String copy(s);
    insert_bytes(idx, copy.as_str());
    return;
  }
  const usize old = len();
  vec_.reserve(n);
  u8* p = vec_.data();
  std::memmove(p + idx + n, p + idx, old - idx);
  std::memcpy(p + idx, s.data(), n);
  vec_.set_len(old + n);
}

void String::insert_char_at(usize idx, char32_t c, const Location& loc) {
  if (!as_str().is_char_boundary(idx))
    panicking::panic("assertion failed: self.is_char_boundary(idx)", loc);
  if (!is_scalar(c)) c = U'\uFFFD';
  char buf[4];
  const usize n = str::detail::encode_utf8(c, buf);
  insert_bytes(idx, Str::from_utf8_unchecked(buf, n));
}

void String::insert_str_at(usize idx, Str s, const Location& loc) {
  if (!as_str().is_char_boundary(idx))
    panicking::panic("assertion failed: self.is_char_boundary(idx)", loc);
  insert_bytes(idx, s);
}

String String::split_off_at(usize at, const Location& loc) {
  if (!as_str().is_char_boundary(at))
    panicking::panic("assertion failed: self.is_char_boundary(at)", loc);
  return String::from_utf8_unchecked(vec_.split_off(at));
}

fmt::Result StringWriter::write_str(Str s) {
  s_->push_str(s);
  return {};
}

fmt::Result StringWriter::write_char(char32_t c) {
  s_->push(c);
  return {};
}

namespace fmt {

usize estimated_capacity(const Arguments& args) noexcept {
  usize total = 0;
  for (Str p : args.pieces()) total += p.len();
  if (args.args().empty()) return total;
  if (!args.pieces().empty() && args.pieces()[0].is_empty() && total < 16) return 0;
  usize doubled;
  if (__builtin_mul_overflow(total, usize(2), &doubled)) return 0;
  return doubled;
}

} // namespace fmt

namespace {

// The sink of format(). It gives the same String as writing into one of the estimated capacity
// would (same text, same capacity by the growth rule), but short results are gathered on the
// stack and allocated once, at their final capacity, instead of growing step by step.
class FormatSink final : public fmt::Write {
 public:
  explicit FormatSink(usize cap) noexcept : cap_(cap) {}
  fmt::Result write_str(Str s) override {
    append(s.data(), s.len());
    return {};
  }
  fmt::Result write_char(char32_t c) override {
    if (c < 0x80) {
      const char b = static_cast<char>(c);
      append(&b, 1);
      return {};
    }
    if (!is_scalar(c)) c = U'\uFFFD';
    char buf[4];
    append(buf, str::detail::encode_utf8(c, buf));
    return {};
  }
  String finish() {
    if (spilled_) return std::move(heap_);
    String s = String::with_capacity(cap_);
    if (len_ != 0) std::memcpy(s.as_mut_vec().data(), stack_, len_);
    s.as_mut_vec().set_len(len_);
    return s;
  }

 private:
  void append(const char* p, usize n) {
    if (!spilled_ && n <= sizeof stack_ - len_) [[likely]] {
      if (cap_ - len_ < n) cap_ = alloc::detail::amortized_capacity(cap_, len_ + n, 1);
      copy_short(stack_ + len_, p, n);
      len_ += n;
      return;
    }
    spill(p, n);
  }
  // Most pieces and numbers are short: copy them without calling memcpy.
  static void copy_short(char* d, const char* s, usize n) {
    if (n > 16) {
      std::memcpy(d, s, n);
    } else if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + n - 8, 8);
      std::memcpy(d, &a, 8);
      std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      std::memcpy(d, &a, 4);
      std::memcpy(d + n - 4, &b, 4);
    } else if (n > 0) {
      d[0] = s[0];
      d[n / 2] = s[n / 2];
      d[n - 1] = s[n - 1];
    }
  }
  // Too long for the stack: continue in a String of the capacity reached so far.
  [[gnu::noinline]] void spill(const char* p, usize n) {
    const Str text = Str::from_utf8_unchecked(p, n);
    if (!spilled_) {
      usize required;
      if (__builtin_add_overflow(len_, n, &required)) alloc::detail::capacity_overflow();
      if (cap_ - len_ < n) cap_ = alloc::detail::amortized_capacity(cap_, required, 1);
      heap_ = String::with_capacity(cap_);
      std::memcpy(heap_.as_mut_vec().data(), stack_, len_);
      heap_.as_mut_vec().set_len(len_);
      spilled_ = true;
    }
    heap_.push_str(text);
  }

  usize cap_; // the capacity the String has at this point
  usize len_ = 0;
  bool spilled_ = false;
  String heap_;
  char stack_[256];
};

} // namespace

namespace detail {
void format_trait_failed() {
  static const fmt::Error error{};
  result::unwrap_failed("a formatting trait implementation returned an error",
                        fmt::debug_arg(error), TAVO_HERE());
}
} // namespace detail

String format(const fmt::Arguments& args) {
  FormatSink sink(fmt::estimated_capacity(args));
  if (fmt::write(sink, args).is_err()) detail::format_trait_failed();
  return sink.finish();
}

} // namespace tavo
