// libFuzzer harness for UTF-8 validation and lossy decoding. The oracle is a second, plain
// decoder that reads one byte at a time and checks code point values (overlong, surrogate, above
// U+10FFFF) instead of per-lead second-byte ranges; the portable validation, from_utf8_lossy
// and Utf8Lossy's Display must agree with it, and every per-processor tier with the portable path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <tavo/str/utf8.hpp>
#include <tavo/string/utf8.hpp>

#include "core/str/utf8_impl.hpp"

namespace {

using tavo::usize;
namespace str = tavo::str;

struct Oracle {
  usize valid_up_to;
  std::optional<std::uint8_t> error_len; // set: an error; unset with `incomplete`: cut short
  bool incomplete;
};

// Decodes the sequence at i: its length, or the error (maximal valid prefix rule).
Oracle step(const std::uint8_t* s, usize n, usize i, usize& len) {
  std::uint8_t b = s[i];
  usize need = b < 0x80                   ? 1
               : (b >= 0xC2 && b <= 0xDF) ? 2
               : (b >= 0xE0 && b <= 0xEF) ? 3
               : (b >= 0xF0 && b <= 0xF4) ? 4
                                          : 0;
  if (need == 0) return {i, 1, false};
  std::uint32_t cp = need == 1 ? b : b & (0x7F >> need);
  for (usize k = 1; k < need; ++k) {
    if (i + k >= n) return {i, std::nullopt, true};
    std::uint8_t c = s[i + k];
    if ((c & 0xC0) != 0x80) return {i, static_cast<std::uint8_t>(k), false};
    cp = (cp << 6) | (c & 0x3F);
    if (k == 1) {
      // After two bytes the value's top bits are known: reject what can no longer be valid.
      std::uint32_t lo = cp << (6 * (need - 2)), hi = lo | ((1u << (6 * (need - 2))) - 1);
      std::uint32_t min = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
      if (hi < min || lo > 0x10FFFF || (lo >= 0xD800 && hi <= 0xDFFF)) return {i, 1, false};
    }
  }
  len = need;
  return {0, std::nullopt, false};
}

std::optional<str::Utf8Error> oracle_strict(const std::uint8_t* s, usize n) {
  for (usize i = 0; i < n;) {
    usize len = 0;
    Oracle o = step(s, n, i, len);
    if (o.error_len || o.incomplete) return str::Utf8Error(o.valid_up_to, o.error_len);
    i += len;
  }
  return std::nullopt;
}

std::string oracle_lossy(const std::uint8_t* s, usize n) {
  std::string out;
  for (usize i = 0; i < n;) {
    usize len = 0;
    Oracle o = step(s, n, i, len);
    if (o.error_len) {
      out += "\xEF\xBF\xBD";
      i += *o.error_len;
    } else if (o.incomplete) {
      out += "\xEF\xBF\xBD";
      i = n;
    } else {
      out.append(reinterpret_cast<const char*>(s + i), len);
      i += len;
    }
  }
  return out;
}

struct Sink : tavo::fmt::Write {
  std::string out;
  tavo::fmt::Result write_str(tavo::Str s) override {
    out.append(s.data(), s.len());
    return {};
  }
};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "utf8_fuzz: %s disagrees with the oracle\n", what);
    std::abort();
  }
}

// Says once which tiers this processor cannot run, and so were not compared.
void note_skipped_tiers() {
  static const bool noted = [] {
    for (const auto& v : tavo::str::detail::utf8_variants())
      if (!v.available())
        std::fprintf(stderr, "utf8_fuzz: this processor cannot run the %s variant; not compared\n",
                     v.name);
    return true;
  }();
  (void)noted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  note_skipped_tiers();
  auto want = oracle_strict(data, size);
  // Every tier against the portable path, and all of them against the oracle.
  const auto variants = tavo::str::detail::utf8_variants();
  const auto portable = variants[0].fn(data, size);
  check(portable == want, variants[0].name);
  for (const auto& v : variants.subspan(1))
    if (v.available()) check(v.fn(data, size) == portable, v.name);
  check(tavo::str::run_utf8_validation(data, size) == want, "run_utf8_validation");
  // The same bytes at an odd address.
  std::string shifted(size + 1, '\0');
  std::memcpy(shifted.data() + 1, data, size);
  check(tavo::str::run_utf8_validation(reinterpret_cast<const std::uint8_t*>(shifted.data() + 1),
                                       size) == want,
        "validation at an odd address");

  std::string lossy = oracle_lossy(data, size);
  auto cow = tavo::string::from_utf8_lossy(std::span<const std::uint8_t>(data, size));
  check(std::string_view(*cow) == lossy, "from_utf8_lossy");
  check(cow.is_borrowed() == !want.has_value(), "from_utf8_lossy borrowing");
  Sink sink;
  tavo::fmt::Formatter f(sink);
  check(fmt_display(tavo::str::Utf8Lossy::from_bytes(std::span<const std::uint8_t>(data, size)), f)
                .is_ok() &&
            sink.out == lossy,
        "Utf8Lossy Display");
  return 0;
}
