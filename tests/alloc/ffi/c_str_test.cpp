// CString and CStr: the NUL checks of every constructor and the input each error hands back, the
// allocation rules, conversions, comparison, the index panic, and the Debug and error texts.
#include <tavo/ffi/c_str.hpp>

#include <cstring>
#include <string>

#include "alloc/test_allocator.hpp"
#include "core/support.hpp"

namespace tavo::ffi {
namespace {

using namespace tavo::literals;
using test::AllocCall;
using test::AllocLog;
using test::expect_panic;
using test::render;

// Feeds byte strings through the constructors of the owned and the borrowed C string and compares
// the resulting bytes, the contents of the errors and the recorded allocator calls with expected
// values. Small helpers turn text into a byte vector or span and bytes back into std::string,
// carrying explicit lengths so that embedded NULs survive. Tests that check allocation keep an
// AllocLog alive around the step they measure, and create or clear it just before that step. Where
// a table mixes good and bad input, a bad row checks its error and then leaves the iteration
// early.
Vec<u8> vec_of(std::string_view s) {
  return Vec<u8>::from(std::span<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}
// The span points into the characters of s and owns nothing, so the storage behind s must outlive
// every use of the result.
std::span<const u8> span_of(std::string_view s) {
  return {reinterpret_cast<const u8*>(s.data()), s.size()};
}
// Builds the string from pointer and length, so a NUL inside the bytes is kept instead of ending
// the text.
std::string str_of(std::span<const u8> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}
using namespace std::string_view_literals;

TEST(CString, MakeChecksForNulAndAllocatesOnce) {
  // Rows with a NUL need the sv suffix: a plain literal would be measured up to its first NUL and
  // lose the rest. With two NULs, as in the last row, the first position is the one reported.
  const struct {
    std::string_view in;
    std::optional<usize> nul;
  } cases[] = {
      {""sv, std::nullopt}, {"abc"sv, std::nullopt},      {"a\0b"sv, 1},   {"\0"sv, 0},
      {"abc\0"sv, 3},       {"\xff\xfe"sv, std::nullopt}, {"a\0b\0"sv, 1},
  };
  for (const auto& c : cases) {
    // A new log for each row, made before the call, so entries of earlier rows cannot show up in
    // the expected list.
    AllocLog log;
    auto r = CString::make(span_of(c.in));
    if (c.nul) {
      ASSERT_TRUE(r.is_err()) << c.in;
      EXPECT_EQ(r.error().nul_position(), *c.nul);
      EXPECT_EQ(str_of(r.error().as_bytes()), c.in);
      // Comes last because it moves the input vector out of the error; position and bytes have to
      // be read before.
      EXPECT_EQ(str_of(std::move(r).error().into_vec()), c.in);
      continue;
    }
    ASSERT_TRUE(r.is_ok()) << c.in;
    const CString& s = r.value();
    EXPECT_EQ(str_of(s.as_bytes()), c.in);
    EXPECT_EQ(str_of(s.as_bytes_with_nul()), std::string(c.in) + '\0');
    // strlen stops at the first NUL, so this equality shows both that the terminator is there and
    // that nothing before it is a NUL.
    EXPECT_EQ(std::strlen(s.as_ptr()), c.in.size());
    // One block of exactly n + 1 bytes; the NUL never reallocates.
    EXPECT_EQ(log.calls, (std::vector<AllocCall>{{AllocCall::Alloc, c.in.size() + 1, 1, 0}}));
  }
  // Text, owned vectors and strings go the same way.
  EXPECT_EQ(str_of(CString::make("hi").value().as_bytes()), "hi");
  EXPECT_EQ(str_of(CString::make(String(Str("hey"))).value().as_bytes()), "hey");
  auto v = CString::make(vec_of("x\0y"sv));
  ASSERT_TRUE(v.is_err());
  // Position first, then the rejected bytes in decimal: x is 120, the NUL 0, y 121.
  EXPECT_EQ(render("{:?}"_f, v.error()), "NulError(1, [120, 0, 121])");
  EXPECT_EQ(render("{}"_f, v.error()), "nul byte found in provided data at position: 1");
  EXPECT_EQ(v.error().description().view(), "nul byte found in data");
}

// The search takes different paths by length (short, one or two words, the library's search):
// every length up to 40 with no NUL, a NUL at each place, and a second NUL after it, among
// bytes that trip a careless word-at-a-time test (0x01 and 0x80 next to the NUL), against a
// byte-by-byte reference.
TEST(CString, NulSearchAtEveryLengthAndPlace) {
  // Searches by the string's full length, so NULs are found like other characters; npos becomes
  // nullopt to match the form of the table above.
  const auto reference = [](const std::string& s) -> std::optional<usize> {
    const usize i = s.find('\0');
    return i == std::string::npos ? std::nullopt : std::optional<usize>(i);
  };
  // Runs one input through both users of the search: make must fail at the reference position or
  // keep the bytes, and from_bytes_with_nul must accept the input plus a final NUL exactly when
  // the input had none.
  const auto check = [&](const std::string& s) {
    auto r = CString::make(span_of(s));
    const std::optional<usize> want = reference(s);
    if (want) {
      ASSERT_TRUE(r.is_err()) << s.size();
      EXPECT_EQ(r.error().nul_position(), *want) << s.size();
    } else {
      ASSERT_TRUE(r.is_ok()) << s.size();
      EXPECT_EQ(str_of(r.value().as_bytes()), s);
    }
    // The same search decides whether bytes end in their only NUL.
    const std::string with_nul = s + '\0';
    EXPECT_EQ(CStr::from_bytes_with_nul(span_of(with_nul)).is_ok(), !want) << s.size();
  };
  for (usize n = 0; n <= 40; ++n) {
    std::string s(n, '\0');
    // Repeats the bytes 0x01, 0x80, 0xff and 'a'. The literal is split before the a because a hex
    // escape takes in every hex digit that follows it.
    for (usize i = 0; i < n; ++i)
      s[i] = "\x01\x80\xff"
             "a"[i % 4];
    check(s);
    for (usize at = 0; at < n; ++at) {
      // Each position starts from a copy of the NUL-free string, so NULs of earlier rounds do not
      // pile up.
      std::string t = s;
      t[at] = '\0';
      check(t);
      // The second NUL leaves one byte between the two, and the answer must stay at the first. For
      // n = 5 this runs for at = 0, 1 and 2.
      if (at + 2 < n) {
        t[at + 2] = '\0';
        check(t);
      }
    }
  }
}

TEST(CString, FromVecUncheckedShrinksToTheLength) {
  Vec<u8> v = Vec<u8>::with_capacity(32);
  v.extend_from_slice(span_of("abc"));
  // Starts after the vector is filled, so its 32-byte allocation is not among the recorded calls.
  AllocLog log;
  CString s = CString::from_vec_unchecked(std::move(v));
  EXPECT_EQ(str_of(s.as_bytes_with_nul()), std::string("abc\0", 4));
  // The spare room is given back: the memory is exactly content + NUL.
  ASSERT_FALSE(log.calls.empty());
  // Only the last call is compared: the block goes from 32 bytes to 4, three of content and one
  // for the NUL.
  EXPECT_EQ(log.calls.back(), (AllocCall{AllocCall::Realloc, 4, 1, 32}));
}

TEST(CString, FromVecWithNulAndFromBytesWithNul) {
  // Input without a NUL is unterminated, while a NUL before the last byte is interior and reported
  // by the first position: 1 for "a\0b\0" and 0 for "\0\0". A single NUL is the valid empty
  // string.
  const struct {
    std::string_view in;
    std::optional<FromBytesWithNulErrorKind> err;
  } cases[] = {
      {""sv, FromBytesWithNulErrorKind::not_nul_terminated()},
      {"abc"sv, FromBytesWithNulErrorKind::not_nul_terminated()},
      {"a\0b\0"sv, FromBytesWithNulErrorKind::interior_nul(1)},
      {"\0\0"sv, FromBytesWithNulErrorKind::interior_nul(0)},
      {"\0"sv, std::nullopt},
      {"abc\0"sv, std::nullopt},
  };
  for (const auto& c : cases) {
    // The borrowing and the owning constructor get the same bytes and must give the same verdict;
    // only the owning one has an input to hand back on failure.
    auto b = CStr::from_bytes_with_nul(span_of(c.in));
    auto v = CString::from_vec_with_nul(vec_of(c.in));
    if (c.err) {
      ASSERT_TRUE(b.is_err() && v.is_err()) << c.in;
      EXPECT_EQ(b.error().kind(), *c.err);
      EXPECT_EQ(v.error().error_kind(), *c.err);
      EXPECT_EQ(str_of(std::move(v).error().into_bytes()), c.in);
      continue;
    }
    ASSERT_TRUE(b.is_ok() && v.is_ok()) << c.in;
    // Borrowed: the very bytes given.
    EXPECT_EQ(b.value().as_ptr(), reinterpret_cast<const char*>(c.in.data()));
    EXPECT_EQ(str_of(b.value().to_bytes_with_nul()), c.in);
    EXPECT_EQ(str_of(v.value().as_bytes_with_nul()), c.in);
    EXPECT_TRUE(b.value() == v.value().as_c_str());
  }
  EXPECT_EQ(render("{:?}"_f, CStr::from_bytes_with_nul(span_of("\0"sv)).value()), "\"\"");
}

TEST(CString, ErrorTexts) {
  using K = FromBytesWithNulErrorKind;
  // The same error is rendered in three ways: Display adds the position, the description leaves it
  // out, and Debug shows the kind as a nested value.
  const FromBytesWithNulError interior(K::interior_nul(1)), unterminated(K::not_nul_terminated());
  EXPECT_EQ(render("{}"_f, interior), "data provided contains an interior nul byte at byte pos 1");
  EXPECT_EQ(render("{}"_f, unterminated), "data provided is not nul terminated");
  EXPECT_EQ(interior.description().view(), "data provided contains an interior nul byte");
  EXPECT_EQ(unterminated.description().view(), "data provided is not nul terminated");
  EXPECT_EQ(render("{:?}"_f, interior), "FromBytesWithNulError { kind: InteriorNul(1) }");
  EXPECT_EQ(render("{:?}"_f, unterminated), "FromBytesWithNulError { kind: NotNulTerminated }");

  auto v1 = CString::from_vec_with_nul(vec_of("a\0b\0"sv));
  auto v2 = CString::from_vec_with_nul(vec_of("ab"sv));
  // The owning error says "at pos" where the borrowing one says "at byte pos", so the two texts
  // are not interchangeable.
  EXPECT_EQ(render("{}"_f, v1.error()), "data provided contains an interior nul byte at pos 1");
  EXPECT_EQ(render("{}"_f, v2.error()), "data provided is not nul terminated");
  EXPECT_EQ(render("{:?}"_f, v1.error()),
            "FromVecWithNulError { error_kind: InteriorNul(1), bytes: [97, 0, 98, 0] }");

  // make accepts the 0xff because it looks only for NULs; the byte matters first in into_string,
  // as it can never occur in UTF-8. One valid byte stands before it, hence valid_up_to 1.
  auto bad = CString::make(span_of("a\xff"sv)).value();
  auto e = std::move(bad).into_string();
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(render("{}"_f, e.error()), "C string contained non-utf8 bytes");
  EXPECT_EQ(e.error().description().view(), "C string contained non-utf8 bytes");
  EXPECT_EQ(render("{:?}"_f, e.error()),
            "IntoStringError { inner: \"a\\xff\", error: Utf8Error { valid_up_to: 1, error_len: "
            "Some(1) } }");
  EXPECT_EQ(e.error().utf8_error().valid_up_to(), 1u);
  // The C string comes back whole, NUL restored.
  EXPECT_EQ(str_of(std::move(e).error().into_cstring().as_bytes_with_nul()),
            std::string("a\xff\0", 3));
}

TEST(CString, ConversionsKeepTheBytes) {
  AllocLog log;
  EXPECT_EQ(std::move(CString::make("h\u00e9").value()).into_string().value(), Str("h\u00e9"));
  EXPECT_EQ(str_of(std::move(CString::make("ab").value()).into_bytes()), "ab");
  EXPECT_EQ(str_of(std::move(CString::make("ab").value()).into_bytes_with_nul()),
            std::string("ab\0", 3));

  // into_raw gives the block up to the caller, so nothing frees it until from_raw takes the
  // pointer back into an owner.
  char* raw = std::move(CString::make("raw").value()).into_raw();
  EXPECT_STREQ(raw, "raw");
  CString back = CString::from_raw(raw); // the test allocator checks the layout when freed
  EXPECT_EQ(str_of(back.as_bytes()), "raw");

  {
    // Forgets the calls of the conversions above, so the single one-byte allocation of the default
    // constructor stands alone.
    log.clear_calls();
    const CString d;
    EXPECT_EQ(str_of(d.as_bytes_with_nul()), std::string("\0", 1));
    EXPECT_EQ(log.calls, (std::vector<AllocCall>{{AllocCall::Alloc, 1, 1, 0}}));
  }
  EXPECT_EQ(CStr().to_bytes_with_nul().size(), 1u);

  // The array ends in the literal's implicit NUL, which from_ptr needs to find the end.
  const char text[] = "from C";
  const CStr c = CStr::from_ptr(text);
  EXPECT_EQ(c.as_ptr(), text);
  EXPECT_EQ(str_of(c.to_bytes()), "from C");
  EXPECT_EQ(c.to_str().value(), Str("from C"));
  // Valid UTF-8 needs no replacement, so the text can stay a view of the same bytes.
  EXPECT_TRUE(c.to_string_lossy().is_borrowed());
  // The owned copy has its own block, so the pointers differ while the contents compare equal.
  const CString owned = c.into_c_string();
  EXPECT_NE(owned.as_ptr(), text);
  EXPECT_TRUE(owned.as_c_str() == c);

  // Split so that the b is not read as a further digit of the hex escape.
  const CString broken = CString::make(span_of("a\xff"
                                               "b"sv))
                             .value();
  EXPECT_TRUE(broken.as_c_str().to_str().is_err());
  auto lossy = broken.as_c_str().to_string_lossy();
  // Replacing the single byte 0xff by the three bytes of U+FFFD changes the text, so the result
  // must own its memory.
  EXPECT_TRUE(lossy.is_owned());
  EXPECT_EQ(lossy.as_ref(), Str("a\uFFFDb"));

  // A moved-from CString is the empty C string.
  CString a = CString::make("moved").value();
  CString b = std::move(a);
  EXPECT_EQ(str_of(b.as_bytes()), "moved");
  EXPECT_EQ(a.as_bytes().size(), 0u); // NOLINT(bugprone-use-after-move)
  // as_ptr still points at a readable NUL, so C code given the moved-from string sees an empty
  // one.
  EXPECT_EQ(*a.as_ptr(), '\0');
}

TEST(CString, CloneIntoReusesTheTarget) {
  AllocLog log;
  // Covers a target longer than the source, shorter, empty and of equal length; a leftover tail of
  // the longer target would show in the comparison.
  const struct {
    std::string_view target, source;
  } cases[] = {{"longer target", "short"}, {"ab", "abcdef"}, {"", "x"}, {"same", "same"}};
  for (const auto& c : cases) {
    CString t = CString::make(c.target).value();
    const CString s = CString::make(c.source).value();
    s.as_c_str().clone_into(t);
    EXPECT_EQ(str_of(t.as_bytes()), c.source);
    EXPECT_TRUE(t == s);
  }
  CString t = CString::make("0123456789").value();
  const CString src = CString::make("abc").value();
  // Cleared after both strings exist, so only the call made by clone_into is compared.
  log.clear_calls();
  src.as_c_str().clone_into(t);
  // The target's block is overwritten and shrunk from 11 bytes to 4; nothing else is allocated.
  EXPECT_EQ(log.calls, (std::vector<AllocCall>{{AllocCall::Realloc, 4, 1, 11}}));
  EXPECT_EQ(str_of(t.as_bytes()), "abc");
}

TEST(CStr, ComparesContentsAndIndexesUpToTheNul) {
  // The 0x7f and 0x80 row tells unsigned from signed comparison: as a signed char, 0x80 is
  // negative and would sort first. A proper prefix sorts before the longer string.
  const struct {
    std::string_view a, b;
    std::strong_ordering order;
  } cases[] = {
      {"", "", std::strong_ordering::equal},        {"", "a", std::strong_ordering::less},
      {"ab", "abc", std::strong_ordering::less},    {"b", "abc", std::strong_ordering::greater},
      {"\x7f", "\x80", std::strong_ordering::less}, {"abc", "abc", std::strong_ordering::equal},
  };
  for (const auto& c : cases) {
    const CString a = CString::make(c.a).value(), b = CString::make(c.b).value();
    EXPECT_TRUE((a.as_c_str() <=> b.as_c_str()) == c.order) << c.a << " " << c.b;
    EXPECT_TRUE((a <=> b) == c.order);
    EXPECT_EQ(a == b, c.order == std::strong_ordering::equal);
  }

  const CString s = CString::make("abc").value();
  EXPECT_EQ(str_of(s.as_c_str().slice_from(0).to_bytes()), "abc");
  EXPECT_EQ(str_of(s.as_c_str().slice_from(1).to_bytes()), "bc");
  // Index 3 is the NUL itself, so the slice is a valid empty C string.
  EXPECT_EQ(s.as_c_str().slice_from(3).to_bytes().size(), 0u);
  // Index 4 lies past the NUL. The length in the message is 4 because it counts the terminator.
  auto p = expect_panic([&] { (void)s.as_c_str().slice_from(4); });
  EXPECT_EQ(p.message, "index out of bounds: the len is 4 but the index is 4");
  // The panic names this test file, so it reports the place of the call and not a line inside the
  // library.
  EXPECT_NE(p.file.find("c_str_test.cpp"), std::string::npos);
}

TEST(CStr, DebugEscapesBytesInLowerCaseHex) {
  // Both kinds of quote are escaped, and the two UTF-8 bytes of an accented letter come out as
  // separate hex escapes because the bytes are not decoded as text.
  const struct {
    std::string_view in;
    const char* expected;
  } cases[] = {
      {"a\x01\xff\""sv, R"("a\x01\xff\"")"},
      {"\t\r\n\\'"sv, R"("\t\r\n\\\'")"},
      {"\x7f\x80 ~"sv, R"("\x7f\x80 ~")"},
      {"\xc3\xa9"sv, R"("\xc3\xa9")"},
      {""sv, R"("")"},
  };
  for (const auto& c : cases) {
    const CString s = CString::make(span_of(c.in)).value();
    EXPECT_EQ(render("{:?}"_f, s), c.expected);
    EXPECT_EQ(render("{:?}"_f, s.as_c_str()), c.expected);
  }
}

} // namespace
} // namespace tavo::ffi
