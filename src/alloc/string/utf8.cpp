// Owned strings from bytes and UTF-16, and whole-string case conversion.
#include <tavo/chars.hpp>
#include <tavo/string/utf8.hpp>

namespace tavo::inline TAVO_ABI {

namespace string {

namespace {
struct Unit {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("()"); }
};
} // namespace

fmt::Result fmt_display(const FromUtf8Error& e, fmt::Formatter& f) {
  return fmt_display(e.utf8_error(), f);
}
fmt::Result fmt_debug(const FromUtf8Error& e, fmt::Formatter& f) {
  // The span is wrapped so that field() finds a fmt_debug that prints the bytes as a list.
  struct Bytes {
    std::span<const u8> b;
    fmt::Result fmt_debug(fmt::Formatter& f) const { return f.debug_list().entries(b).finish(); }
  };
  return f.debug_struct("FromUtf8Error")
      .field("bytes", Bytes{e.as_bytes()})
      .field("error", e.utf8_error())
      .finish();
}

fmt::Result fmt_display(const FromUtf16Error&, fmt::Formatter& f) {
  return f.pad("invalid utf-16: lone surrogate found");
}
fmt::Result fmt_debug(const FromUtf16Error&, fmt::Formatter& f) {
  return f.debug_tuple("FromUtf16Error").field(Unit{}).finish();
}

Result<String, FromUtf8Error> from_utf8(Vec<u8> bytes) {
  // Validation comes before either move: on failure the bytes go into the error, where as_bytes()
  // still shows them, and on success into the String.
  if (auto e = str::run_utf8_validation(bytes.data(), bytes.len()))
    return Err(FromUtf8Error(std::move(bytes), *e));
  return String::from_utf8_unchecked(std::move(bytes));
}

CowStr from_utf8_lossy(std::span<const u8> bytes) {
  str::Utf8LossyChunksIter it(bytes);
  auto first = it.next();
  if (!first) return CowStr::borrowed(Str());
  // The first chunk's valid text spans the whole input only when nothing is broken; the result
  // then borrows the caller's bytes, which must outlive it.
  if (first->valid.len() == bytes.size()) return CowStr::borrowed(first->valid);
  // A starting size only: U+FFFD takes three bytes, so the input 61 FF 62 grows from 3 bytes to 5.
  String out = String::with_capacity(bytes.size());
  for (std::optional<str::Utf8LossyChunk> c = first; c; c = it.next()) {
    out.push_str(c->valid);
    if (!c->broken.empty()) out.push_str("\uFFFD");
  }
  return CowStr::owned(std::move(out));
}

Result<String, FromUtf16Error> from_utf16(std::span<const char16_t> units) {
  // One unit can need up to three bytes of UTF-8, so this capacity is exact for ASCII and may have
  // to grow for other text.
  String out = String::with_capacity(units.size());
  for (const auto& r : str::decode_utf16(units)) {
    if (r.is_err()) return Err(FromUtf16Error{});
    out.push(r.value_unchecked());
  }
  return out;
}

String from_utf16_lossy(std::span<const char16_t> units) {
  String out = String::with_capacity(units.size());
  for (const auto& r : str::decode_utf16(units))
    out.push(r.is_ok() ? r.value_unchecked() : U'\uFFFD');
  return out;
}

} // namespace string

namespace str {

namespace {

template <class Map>
String convert(Str s, Map map) {
  String out = String::with_capacity(s.len());
  for (usize i = 0; i < s.len();) {
    usize n;
    char32_t c = str::detail::decode_utf8(s.data() + i, s.len() - i, n);
    map(out, c, i);
    i += n;
  }
  return out;
}

// The character before byte i, and where it starts.
char32_t char_before(Str s, usize& i) {
  // i must be greater than 0, or the subtraction wraps. For "aΣ" and i = 3, byte 2 is a
  // continuation byte, so j stops at 1.
  usize j = i - 1;
  while (j > 0 && str::detail::is_continuation_byte(s.byte(j))) --j;
  usize n;
  char32_t c = str::detail::decode_utf8(s.data() + j, s.len() - j, n);
  i = j;
  return c;
}

// Capital sigma at byte i (2 bytes) ends a word: a cased character before it and none after,
// skipping case-ignorable characters on both sides.
bool ends_word(Str s, usize i) {
  namespace ud = unicode::unicode_data;
  bool cased_before = false;
  // char_before moves k back to the start of the character it returns, so continue goes on with
  // the one before.
  for (usize k = i; k > 0;) {
    char32_t c = char_before(s, k);
    if (ud::case_ignorable::lookup(c)) continue;
    cased_before = ud::cased::lookup(c);
    break;
  }
  if (!cased_before) return false;
  for (usize k = i + 2; k < s.len();) {
    usize n;
    char32_t c = str::detail::decode_utf8(s.data() + k, s.len() - k, n);
    k += n;
    if (ud::case_ignorable::lookup(c)) continue;
    return !ud::cased::lookup(c);
  }
  return true;
}

} // namespace

String to_lowercase(Str s) {
  return convert(s, [s](String& out, char32_t c, usize at) {
    // Sigma is the one character whose lowercase here depends on its neighbours: in "ΟΔΟΣ" the
    // last one becomes U+03C2, while a lone "Σ" has no cased character before it and becomes
    // U+03C3.
    if (c == 0x3A3) {
      out.push(ends_word(s, at) ? U'\u03C2' : U'\u03C3');
      return;
    }
    for (char32_t m : chars::to_lowercase(c)) out.push(m);
  });
}

String to_uppercase(Str s) {
  return convert(s, [](String& out, char32_t c, usize) {
    for (char32_t m : chars::to_uppercase(c)) out.push(m);
  });
}

} // namespace str

} // namespace tavo
