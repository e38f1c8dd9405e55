// UTF-8 validation and lossy decoding against Python's decoder (strict and 'replace'), at even
// and odd start addresses and through every validation variant; the error values' texts; UTF-16
// decoding; the library's one encoder and one decoder of characters against glibc's c32rtomb and
// mbrtoc32.
#include <clocale>
#include <cstdio>
#include <cuchar>
#include <string>
#include <vector>

#include <tavo/str/utf8.hpp>

#include "core/str/utf8_impl.hpp"
#include "core/support.hpp"
#include "support/variants.hpp"

using namespace tavo;
using namespace tavo::literals;
using tavo::test::render;

namespace {

// Turns the oracle's hex into bytes two digits at a time, so "c3a9" gives C3 A9. A lone "-" stands
// for empty input, since an empty field would be hard to see in a line split on spaces. std::stoi
// throws if a pair does not begin with a hex digit.
std::vector<std::uint8_t> unhex(const std::string& h) {
  std::vector<std::uint8_t> out;
  if (h == "-") return out;
  for (usize i = 0; i + 1 < h.size(); i += 2) out.push_back(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// Owns a copy of the text. Spans made from the result borrow it, so the vector has to outlive
// them. A literal passed here ends at its first NUL byte.
std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Writes a validation result in the oracle's own form, so that plain string comparison is enough:
// "ok", or valid_up_to and error_len. A "-" means there is no length because the input ended
// inside a sequence: "a\xC3" gives "1 -".
std::string strict_text(const std::optional<str::Utf8Error>& e) {
  if (!e) return "ok";
  auto n = e->error_len();
  return std::to_string(e->valid_up_to()) + " " + (n ? std::to_string(*n) : "-");
}

std::string lossy(std::span<const std::uint8_t> b) {
  return render("{}"_f, str::Utf8Lossy::from_bytes(b));
}

// One oracle answer: strict is in the form strict_text produces, and lossy holds the decoded text
// as UTF-8 bytes.
struct OracleCase {
  std::vector<std::uint8_t> input;
  std::string strict;
  std::string lossy;
};

// Runs the script that sits beside this source file, found through __FILE__, so the source tree
// must still be reachable at that path when the test runs. If the pipe cannot be opened the result
// is empty, which the callers catch by checking the number of cases.
std::vector<OracleCase> oracle_cases() {
  std::string script = __FILE__;
  script = script.substr(0, script.rfind('/')) + "/utf8_oracle.py";
  std::FILE* p = popen(("python3 " + script).c_str(), "r");
  std::vector<OracleCase> out;
  if (!p) return out;
  std::string line;
  int ch;
  while ((ch = std::fgetc(p)) != EOF) {
    if (ch != '\n') {
      line += char(ch);
      continue;
    }
    std::vector<std::string> t;
    // The bound is <= so that an empty field at the end of the line is kept too. After the last
    // field i becomes size + 1, which ends the loop.
    for (usize i = 0; i <= line.size();) {
      usize j = line.find(' ', i);
      if (j == std::string::npos) j = line.size();
      t.push_back(line.substr(i, j - i));
      i = j + 1;
    }
    // A valid input has three fields: hex, "ok", lossy hex. An invalid one has four: hex,
    // valid_up_to, error_len, lossy hex.
    if (t.size() == 3 && t[1] == "ok") {
      auto l = unhex(t[2]);
      out.push_back({unhex(t[0]), "ok", std::string(l.begin(), l.end())});
    } else if (t.size() == 4) {
      auto l = unhex(t[3]);
      out.push_back({unhex(t[0]), t[1] + " " + t[2], std::string(l.begin(), l.end())});
    } else {
      ADD_FAILURE() << "bad oracle line: " << line;
    }
    line.clear();
  }
  // A script that dies midway exits with a nonzero status and fails here, even if it had already
  // printed many good cases.
  EXPECT_EQ(pclose(p), 0);
  return out;
}

} // namespace

// Python's answers, asked once.
const std::vector<OracleCase>& cached_oracle_cases() {
  // Initialised by the first caller and kept until the program exits, so the returned reference
  // stays valid for every test.
  static const std::vector<OracleCase> cases = oracle_cases();
  return cases;
}

TEST(Utf8, AgreesWithPythonAtEveryAlignment) {
  const auto& cases = cached_oracle_cases();
  // Without this floor, an empty list would let the loops below pass without checking anything.
  ASSERT_GT(cases.size(), 1000u);
  // Copies at start offsets 0..8 of an 8-aligned buffer cover odd, even and aligned starts.
  alignas(64) static std::uint8_t buf[4096 + 64];
  for (const OracleCase& k : cases) {
    // Keeps the copy inside buf: 4096 bytes at the largest offset, 8, end at 4104 of 4160.
    ASSERT_LE(k.input.size(), 4096u);
    for (usize off = 0; off < 9; ++off) {
      std::copy(k.input.begin(), k.input.end(), buf + off);
      std::span<const std::uint8_t> in(buf + off, k.input.size());
      auto r = str::from_utf8(in);
      EXPECT_EQ(strict_text(r ? std::nullopt : std::optional(r.error())), k.strict)
          << "offset " << off << " input " << render("{:?}"_f, str::Utf8Lossy::from_bytes(in));
      EXPECT_EQ(lossy(in), k.lossy) << "offset " << off;
    }
  }
}

// One test per validation variant; a variant this processor cannot run is skipped, saying so.
class Utf8Variant : public ::testing::TestWithParam<usize> {
 protected:
  void SetUp() override { TAVO_SKIP_UNLESS_AVAILABLE(v()); }
  // The test parameter is an index into the variant table, and the reference points at that entry.
  static const dispatch::Variant<str::detail::ValidateFn>& v() {
    return str::detail::utf8_variants()[GetParam()];
  }
};
// The index range comes from the table's own size, so a variant added to the table is tested with
// no change here.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Variant,
                         tavo::test::variant_indices(str::detail::utf8_variants().size()),
                         tavo::test::variant_names(str::detail::utf8_variants));

// Calls the variant's function directly, so each implementation is checked whichever one from_utf8
// would use.
TEST_P(Utf8Variant, AgreesWithPythonAtEveryAlignment) {
  const auto& cases = cached_oracle_cases();
  ASSERT_GT(cases.size(), 1000u);
  alignas(64) static std::uint8_t buf[4096 + 64];
  for (const OracleCase& k : cases) {
    for (usize off = 0; off < 9; ++off) {
      std::copy(k.input.begin(), k.input.end(), buf + off);
      std::span<const std::uint8_t> in(buf + off, k.input.size());
      EXPECT_EQ(strict_text(v().fn(in.data(), in.size())), k.strict)
          << "offset " << off << " input " << render("{:?}"_f, str::Utf8Lossy::from_bytes(in));
    }
  }
}

// Errors and cut sequences placed at every position of long texts: a mixed one, whose vectors
// all hold multi-byte characters, and a mostly ASCII one, whose runs the wide loops skip; so
// every edge of the vector blocks and of the ASCII runs meets every kind of fault.
TEST_P(Utf8Variant, LongInputsWithAFaultAnywhere) {
  std::string mixed;
  // Each fifth piece, starting with the first, is 9 bytes of two-, three- and four-byte
  // characters; the others are 8 ASCII bytes. The pattern repeats every 41 bytes, an odd period,
  // so it keeps shifting against power-of-two blocks.
  for (int i = 0; mixed.size() < 700; ++i) mixed += i % 5 ? "abcdefgh" : "\u00e9\u4e2d\U0001F600";
  std::string ascii(1100, 'a');
  // Replaces four bytes with a four-byte character, so the length stays 1100 and the ASCII run is
  // broken once, near the middle.
  ascii.replace(530, 4, "\U0001F600");
  // Covers a stray continuation byte, sequences cut after one to three bytes, a surrogate,
  // overlong forms, a value above U+10FFFF and a byte that never occurs in UTF-8. The last entry
  // is a valid character, for which no error may be reported.
  const std::string_view bad[] = {"\x80",         "\xC3",     "\xE2\x82",         "\xF0\x9F\x98",
                                  "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xFF",
                                  "\xE0\x80",     "\xC3\xA9"};
  for (const std::string& base : {mixed, ascii}) {
    for (usize at = 0; at <= base.size(); at += 1) {
      // Inserting before a continuation byte would split a character of the base text and add a
      // second fault, so only character boundaries are used.
      if (at < base.size() && (base[at] & 0xC0) == 0x80) continue;
      for (std::string_view b : bad) {
        // Cutting the text right after the insertion changes the answer: "\xE2\x82" at the very
        // end is incomplete and has no error length, while the same bytes followed by more text
        // are an error of length 2.
        for (bool cut : {false, true}) {
          std::string s = base.substr(0, at) + std::string(b) + (cut ? "" : base.substr(at));
          auto in = bytes(s);
          auto want = str::detail::validate_portable(in.data(), in.size());
          ASSERT_EQ(strict_text(v().fn(in.data(), in.size())), strict_text(want))
              << "at " << at << " of " << base.size() << (cut ? ", cut" : "");
        }
      }
    }
  }
}

TEST(Utf8, NamedErrorsAndTexts) {
  struct Case {
    std::string_view in;
    std::string want;
  };
  // E0 must be followed by A0 to BF, so E0 80 fails after one byte, while E2 82 is a good prefix
  // and "\xE2\x82" "A" fails after two. Literals are split before A or b because a hex escape
  // takes in every hex digit that follows it.
  const Case cases[] = {
      {"", "ok"},
      {"a\xC3", "1 -"},
      {"a\x80"
       "b",
       "1 1"},
      {"\xE0\x80\x80", "0 1"},
      {"\xED\xA0\x80", "0 1"},
      {"\xF4\x90\x80\x80", "0 1"},
      {"\xE2\x82"
       "A",
       "0 2"},
      {"\xF0\x9F\x98"
       "A",
       "0 3"},
  };
  for (const Case& c : cases) {
    auto b = bytes(c.in);
    auto r = str::from_utf8(std::span<const std::uint8_t>(b));
    EXPECT_EQ(strict_text(r ? std::nullopt : std::optional(r.error())), c.want);
  }
  auto b = bytes("a\xC3");
  auto e = str::from_utf8(std::span<const std::uint8_t>(b)).error();
  EXPECT_EQ(render("{}"_f, e), "incomplete utf-8 byte sequence from index 1");
  EXPECT_EQ(render("{:?}"_f, e), "Utf8Error { valid_up_to: 1, error_len: None }");
  b = bytes("ab\xF0\x9F\x98"
            "A");
  e = str::from_utf8(std::span<const std::uint8_t>(b)).error();
  EXPECT_EQ(render("{}"_f, e), "invalid utf-8 sequence of 3 bytes from index 2");
  EXPECT_EQ(render("{:#?}"_f, e),
            "Utf8Error {\n    valid_up_to: 2,\n    error_len: Some(\n        3,\n    ),\n}");
  EXPECT_EQ(e.description(), "invalid utf-8: corrupt contents");
  // A valid input is the same bytes.
  auto ok = bytes("h\u00e9");
  auto s = str::from_utf8(std::span<const std::uint8_t>(ok));
  ASSERT_TRUE(s.is_ok());
  // Equal pointers show that the result borrows the input rather than copying it, so ok must
  // outlive s.
  EXPECT_EQ(static_cast<const void*>(s->data()), static_cast<const void*>(ok.data()));
}

TEST(Utf8, LossyChunksDisplayAndDebug) {
  auto b = bytes("a\xE2\x82"
                 "A");
  auto it = str::Utf8Lossy::from_bytes(std::span<const std::uint8_t>(b)).chunks();
  auto c1 = it.next();
  ASSERT_TRUE(c1);
  // A chunk is a valid run and the broken bytes after it; 226 and 130 are E2 82, kept together as
  // one broken sequence.
  EXPECT_EQ(render("{:?}"_f, *c1), "Utf8LossyChunk { valid: \"a\", broken: [226, 130] }");
  auto c2 = it.next();
  ASSERT_TRUE(c2);
  EXPECT_EQ(render("{:?}"_f, *c2), "Utf8LossyChunk { valid: \"A\", broken: [] }");
  EXPECT_FALSE(it.next());
  // Empty input yields no chunk at all, not one empty chunk.
  auto none = str::Utf8Lossy::from_bytes(std::span<const std::uint8_t>()).chunks();
  EXPECT_FALSE(none.next());

  auto l = [](std::string_view s) {
    return str::Utf8Lossy::from_bytes(std::span<const char>(s.data(), s.size()));
  };
  // C0 can never start a sequence, so it and the stray 80 are each replaced on their own.
  EXPECT_EQ(render("{}"_f, l("\xC0\x80")), "\uFFFD\uFFFD");
  EXPECT_EQ(render("{:?}"_f, l("a\xFF")), "\"a\\xff\"");
  EXPECT_EQ(render("{:?}"_f, l("\t\"\xE2\x82x\u0301")), "\"\\t\\\"\\xe2\\x82x\\u{301}\"");
  // Width applies only to input that is valid as a whole.
  EXPECT_EQ(render("[{:>4}]"_f, l("ab")), "[  ab]");
  EXPECT_EQ(render("[{:>4}]"_f, l("")), "[    ]");
  EXPECT_EQ(render("[{:>4}]"_f, l("a\xFF")), "[a\uFFFD]");
  EXPECT_EQ(render("[{:.1}]"_f, l("abc")), "[a]");
}

// Every code point through the encoder and the decoder. glibc, in a UTF-8 locale, encodes and
// decodes the scalar values; surrogates take the generalized three-byte form that WTF-8 uses.
TEST(Utf8, EncodeAndDecodeEveryCodePoint) {
  // Copied into a string because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string old_locale = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  int wrong = 0;
  // Stops after five mismatches, so a broken encoder does not print over a million failures.
  for (std::uint32_t c = 0; c < 0x110000 && wrong < 5; ++c) {
    char want[MB_LEN_MAX];
    usize want_n;
    char32_t glibc_back = c;
    // The lead byte is ED for the whole surrogate range, as c >> 12 is 0xD. U+D800 becomes ED A0
    // 80 and U+DFFF becomes ED BF BF. glibc_back keeps its initial value c here, so its check
    // below passes.
    if (c >= 0xD800 && c <= 0xDFFF) {
      want[0] = char(0xED), want[1] = char(0x80 | ((c >> 6) & 0x3F)),
      want[2] = char(0x80 | (c & 0x3F));
      want_n = 3;
    } else {
      std::mbstate_t st{};
      want_n = std::c32rtomb(want, c, &st);
      st = {};
      // The null character is the one that mbrtoc32 counts as 0 bytes.
      if (std::mbrtoc32(&glibc_back, want, want_n, &st) != (c == 0 ? 0 : want_n))
        glibc_back = 0xFFFFFFFF;
    }
    char ours[4];
    const usize n = str::detail::encode_utf8(c, ours);
    usize len = 0;
    const char32_t back = str::detail::decode_utf8(ours, n, len);
    // Comparing the views checks length and bytes together. The width taken from the lead byte
    // alone must agree with the length written.
    if (std::string_view(ours, n) != std::string_view(want, want_n) || back != c ||
        glibc_back != c || len != n || str::detail::utf8_width(u8(ours[0])) != n) {
      ADD_FAILURE() << "U+" << std::hex << c;
      ++wrong;
    }
  }
  // The locale belongs to the whole process, so leaving it changed would affect tests that run
  // later.
  std::setlocale(LC_ALL, old_locale.c_str());
}

// Bytes that are not UTF-8 decode as U+FFFD over one byte, never reading past the end.
TEST(Utf8, BrokenSequencesDecodeAsOneReplacement) {
  for (std::string_view s : {"\x80", "\xBF\x80", "\xC3",
                             "\xC3"
                             "A",
                             "\xE2\x82",
                             "\xE2\x82"
                             "A",
                             "\xF0\x9F\x98",
                             "\xF0\x9F\x98"
                             "A",
                             "\xF8\x88\x80\x80", "\xFF"}) {
    // Starting from 0 shows that the decoder sets the length itself. It advances one byte even for
    // "\xE2\x82", which the lossy chunks treat as a single broken unit.
    usize len = 0;
    EXPECT_EQ(str::detail::decode_utf8(s.data(), s.size(), len), U'\uFFFD')
        << testing::PrintToString(s);
    EXPECT_EQ(len, 1u);
  }
  usize len = 0;
  EXPECT_EQ(str::detail::decode_utf8("A\x80", 2, len), U'A');
  EXPECT_EQ(len, 1u);
  // Usable at compile time (the template parser decodes fill characters).
  static_assert([] {
    // E2 82 AC carries the bits 2, 02 and 2C: 0x2000 + 0x80 + 0x2C = 0x20AC.
    usize n = 0;
    return str::detail::decode_utf8("\xE2\x82\xAC", 3, n) == U'\u20AC' && n == 3;
  }());
}

TEST(Utf8, DecodeUtf16) {
  auto decode = [](std::u16string_view units) {
    std::string out;
    for (const auto& r : str::decode_utf16(units)) {
      if (r.is_ok())
        out += render("{:?} "_f, r.value());
      else
        out += render("{} "_f, r.error());
    }
    return out;
  };
  // The pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(decode(u"\xD83D\xDE00"), "'\U0001F600' ");
  // A unit that fails to complete a pair is not swallowed with the surrogate before it: the A is
  // still decoded, and below, a second D83D can begin a pair of its own.
  EXPECT_EQ(decode(u"\xD83D\x0041"), "unpaired surrogate found: d83d 'A' ");
  EXPECT_EQ(decode(u"\xDE00"), "unpaired surrogate found: de00 ");
  EXPECT_EQ(decode(u"a\xD83D"), "'a' unpaired surrogate found: d83d ");
  EXPECT_EQ(decode(u"\xD83D\xD83D\xDE00"), "unpaired surrogate found: d83d '\U0001F600' ");
  str::DecodeUtf16Error e(0xD83D);
  EXPECT_EQ(render("{:?}"_f, e), "DecodeUtf16Error { code: 55357 }");
  EXPECT_EQ(e.unpaired_surrogate(), 0xD83D);
  EXPECT_EQ(e.description(), "unpaired surrogate found");
  std::u16string_view u = u"ab\xD83D\xDE00";
  // Four units give at least two characters, if all are pairs, and at most four. The actual count
  // here is three.
  EXPECT_EQ(str::decode_utf16(u).size_hint(), (std::pair<usize, std::optional<usize>>{2, 4}));
}
