// UTF-8 validation (the portable word-at-a-time loop; wider variants in utf8_simd.cpp), lossy
// chunking, and the Display and Debug of the UTF-8 and UTF-16 errors and of Utf8Lossy.
#include <tavo/str/escape.hpp>
#include <tavo/str/utf8.hpp>

#include <cstring>

#include "core/str/utf8_impl.hpp"
#include "core/unicode/debug_escape.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::str {

// clang-format off
const std::uint8_t UTF8_CHAR_WIDTH[256] = {
  1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, // 0x00
  1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, // 0x20
  1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, // 0x40
  1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, // 0x60
  0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, // 0x80
  0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, // 0xA0
  0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2, // 0xC0
  3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,4,4,4,4,4,0,0,0,0,0,0,0,0,0,0,0, // 0xE0
};
// clang-format on

namespace detail {

namespace {

constexpr std::uint64_t NONASCII_MASK = 0x8080808080808080ull;

inline std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

} // namespace

std::optional<Utf8Error> validate_portable(const std::uint8_t* v, usize len) noexcept {
  usize index = 0;
  const usize limit = len >= 15 ? len - 15 : 0;
  const usize align = (8 - (reinterpret_cast<std::uintptr_t>(v) & 7)) & 7;
  while (index < len) {
    const usize start = index;
    const std::uint8_t first = v[index];
    if (first >= 0x80) {
      if (auto e = check_sequence(v, len, start, index)) return e;
      continue;
    }
    // ASCII: from an 8-byte-aligned position, two words per step while neither has a byte with
    // the top bit set.
    if (((align - index) & 7) == 0) {
      while (index < limit) {
        if ((load_word(v + index) | load_word(v + index + 8)) & NONASCII_MASK) break;
        index += 16;
      }
      while (index < len && v[index] < 0x80) ++index;
    } else {
      ++index;
    }
  }
  return std::nullopt;
}

} // namespace detail

namespace {

// The widest variant the processor runs, chosen on first use.
constinit dispatch::Dispatch<detail::ValidateFn> VALIDATE{detail::utf8_variants};

} // namespace

std::optional<Utf8Error> run_utf8_validation(const std::uint8_t* p, usize len) noexcept {
  return VALIDATE(p, len);
}

// ---- decoding ----------------------------------------------------------------------------

namespace detail {
char32_t next_code_point(Str& rest) noexcept {
  usize n;
  char32_t c = str::detail::decode_utf8(rest.data(), rest.len(), n);
  rest = rest.slice_unchecked(n, rest.len());
  return c;
}
} // namespace detail

// ---- lossy chunks --------------------------------------------------------------------------

// The walk of the lossy chunking (sequence by sequence, a missing byte failing like a wrong
// one) stops where strict validation does, with `broken` the bytes it accepted: error_len of
// them, or all the rest when the input ends inside the sequence. So the (vector) validator
// finds each chunk.
std::optional<Utf8LossyChunk> Utf8LossyChunksIter::next() noexcept {
  if (rest_.empty()) return std::nullopt;
  const char* p = reinterpret_cast<const char*>(rest_.data());
  auto e = run_utf8_validation(rest_.data(), rest_.size());
  if (!e) {
    Utf8LossyChunk c{Str::from_utf8_unchecked(p, rest_.size()), {}};
    rest_ = {};
    return c;
  }
  const usize valid = e->valid_up_to();
  const usize broken = e->error_len() ? *e->error_len() : rest_.size() - valid;
  Utf8LossyChunk c{Str::from_utf8_unchecked(p, valid), rest_.subspan(valid, broken)};
  rest_ = rest_.subspan(valid + broken);
  return c;
}

// ---- Display and Debug ---------------------------------------------------------------------

namespace {

// An optional length as Some(n) / None.
struct OptLen {
  std::optional<std::uint8_t> v;
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    if (!v) return f.write_str("None");
    return f.debug_tuple("Some").field(*v).finish();
  }
};

// Bytes as a list of numbers.
struct Bytes {
  std::span<const std::uint8_t> b;
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.debug_list().entries(b).finish(); }
};

} // namespace

fmt::Result fmt_display(const Utf8Error& e, fmt::Formatter& f) {
  using namespace tavo::literals;
  if (auto n = e.error_len())
    return fmt::write_to(f, "invalid utf-8 sequence of {} bytes from index {}"_f, *n,
                         e.valid_up_to());
  return fmt::write_to(f, "incomplete utf-8 byte sequence from index {}"_f, e.valid_up_to());
}

fmt::Result fmt_debug(const Utf8Error& e, fmt::Formatter& f) {
  return f.debug_struct("Utf8Error")
      .field("valid_up_to", e.valid_up_to())
      .field("error_len", OptLen{e.error_len()})
      .finish();
}

fmt::Result fmt_debug(const Utf8LossyChunk& c, fmt::Formatter& f) {
  return f.debug_struct("Utf8LossyChunk")
      .field("valid", c.valid)
      .field("broken", Bytes{c.broken})
      .finish();
}

fmt::Result fmt_display(const Utf8Lossy& l, fmt::Formatter& f) {
  if (l.bytes().empty()) return f.pad("");
  Utf8LossyChunksIter it = l.chunks();
  bool first = true;
  while (auto c = it.next()) {
    if (first && c->valid.len() == l.bytes().size()) {
      if (!c->broken.empty()) panicking::panic("assertion failed: broken.is_empty()", TAVO_HERE());
      return f.pad(c->valid);
    }
    first = false;
    TAVO_TRY(f.write_str(c->valid));
    if (!c->broken.empty()) TAVO_TRY(f.write_char(U'\uFFFD'));
  }
  return {};
}

fmt::Result fmt_debug(const Utf8Lossy& l, fmt::Formatter& f) {
  using namespace tavo::literals;
  TAVO_TRY(f.write_char(U'"'));
  for (const Utf8LossyChunk& c : l.chunks()) {
    TAVO_TRY(unicode::write_debug_escaped(c.valid, f));
    for (std::uint8_t b : c.broken) TAVO_TRY(fmt::write_to(f, "\\x{:02x}"_f, b));
  }
  return f.write_char(U'"');
}

fmt::Result fmt_display(const DecodeUtf16Error& e, fmt::Formatter& f) {
  using namespace tavo::literals;
  return fmt::write_to(f, "unpaired surrogate found: {:x}"_f, e.unpaired_surrogate());
}

fmt::Result fmt_debug(const DecodeUtf16Error& e, fmt::Formatter& f) {
  return f.debug_struct("DecodeUtf16Error").field("code", e.unpaired_surrogate()).finish();
}

} // namespace tavo::str
