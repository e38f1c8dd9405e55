// The demangler: the language's names (with and without the hash segment, escapes, the Mach-O
// underscore, compiler suffixes), C++ names through the runtime, and names that are neither.
#include <string>

#include <gtest/gtest.h>

#include "symbolize/demangle.hpp"

namespace tavo::symbolize::detail {
namespace {

Bytes b(const char* s) {
  return {reinterpret_cast<const u8*>(s), std::strlen(s)};
}

struct Case {
  const char* mangled;
  const char* full;      // null: rejected
  const char* alternate; // without the hash
};

constexpr Case CASES[] = {
    {"_ZN4core3fmt5write17h0123456789abcdefE", "core::fmt::write::h0123456789abcdef",
     "core::fmt::write"},
    {"__ZN4core3fmt5write17h0123456789abcdefE", "core::fmt::write::h0123456789abcdef",
     "core::fmt::write"},
    {"ZN4core3fmt5write17h0123456789abcdefE", "core::fmt::write::h0123456789abcdef",
     "core::fmt::write"},
    {"_ZN3std2rt10lang_startE", "std::rt::lang_start", "std::rt::lang_start"},
    {"_ZN4core3ptr85drop_in_place$LT$std..rt..lang_start$LT$$LP$$RP$$GT$..$u7b$$u7b$closure$u7d$$"
     "u7d$$GT$"
     "17h3f5e5e4b1d1c0a2bE",
     "core::ptr::drop_in_place<std::rt::lang_start<()>::{{closure}}>::h3f5e5e4b1d1c0a2b",
     "core::ptr::drop_in_place<std::rt::lang_start<()>::{{closure}}>"},
    {"_ZN5alloc3vec12Vec$LT$T$GT$4push17hffffffffffffffffE",
     "alloc::vec::Vec<T>::push::hffffffffffffffff", "alloc::vec::Vec<T>::push"},
    {"_ZN3foo$SP$$BP$$RF$$C$3barE", nullptr, nullptr}, // segment length must cover the escapes
    {"_ZN18foo$SP$$BP$$RF$$C$3barE", "foo@*&,::bar", "foo@*&,::bar"},
    {"_ZN4test4main17h0123456789abcdefE.llvm.123456", "test::main::h0123456789abcdef",
     "test::main"},
    {"_ZN3a.b3cd.E", "a.b::cd.", "a.b::cd."},
    {"_ZN10_$LT$a$GT$1fE", "<a>::f", "<a>::f"},
    // A hash-shaped segment that is not the last one is an ordinary segment.
    {"_ZN17h0123456789abcdef3fooE", "h0123456789abcdef::foo", "h0123456789abcdef::foo"},
    // C++ through the runtime: the same text in both forms.
    {"_Z3foov", "foo()", "foo()"},
    {"_ZN3foo3barEv", "foo::bar()", "foo::bar()"},
    {"__ZN3foo3barEi", "foo::bar(int)", "foo::bar(int)"},
    {"_ZNSt6vectorIiSaIiEE9push_backEOi",
     "std::vector<int, std::allocator<int> >::push_back(int&&)",
     "std::vector<int, std::allocator<int> >::push_back(int&&)"},
    // Neither.
    {"main", nullptr, nullptr},
    {"_ZN", nullptr, nullptr},
    {"_ZN3foo", nullptr, nullptr},
    {"_ZN3fooE3", nullptr, nullptr},
    {"_ZN99fooE", nullptr, nullptr},
    {"_ZN3a$XX$E", nullptr, nullptr},
    {"_ZNE", nullptr, nullptr},
};

TEST(Demangle, Table) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.mangled);
    Demangled d;
    const bool ok = demangle(b(c.mangled), d);
    ASSERT_EQ(ok, c.full != nullptr);
    if (!ok) continue;
    EXPECT_EQ(std::string(d.text.data(), d.text.size()), c.full);
    EXPECT_EQ(std::string(d.text.data(), d.alternate_len), c.alternate);
  }
}

TEST(Demangle, LanguageFormRejectsBadEscapesAndBytes) {
  // These still pass as C++ identifiers through the runtime's demangler.
  for (const char* name : {"_ZN3f\xc3\xa9"
                           "E",
                           "_ZN5a$u$bE", "_ZN8a$ud800$E", "_ZN10a$u110000$E"}) {
    Demangled d;
    EXPECT_FALSE(demangle_tavo(b(name), d)) << name;
  }
  Demangled d;
  ASSERT_TRUE(demangle_tavo(b("_ZN7a$u20$bE"), d));
  EXPECT_EQ(std::string(d.text.data(), d.text.size()), "a b");
}

} // namespace
} // namespace tavo::symbolize::detail
