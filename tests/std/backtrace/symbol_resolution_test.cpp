// Symbol resolution through its public header alone: the symbols of addresses in this test
// program against llvm-symbolizer's, the accessors of both kinds of symbol, walking and
// resolving together, and the Display, alternate and Debug forms of symbol names.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <tavo/backtrace/resolve.hpp>

#include "std/backtrace/format_support.hpp"

// A function without debug information, in a section of its own so that no compilation unit's
// ranges cover it: it is known by its symbol-table entry only.
asm(R"(
  .pushsection .text.tavo_symtab_only, "ax", @progbits
  .globl tavo_symtab_only_function
  .type tavo_symtab_only_function, @function
tavo_symtab_only_function:
  nop
  nop
  ret
  .size tavo_symtab_only_function, . - tavo_symtab_only_function
  .popsection
)");
extern "C" void tavo_symtab_only_function();

namespace tavo::test {
namespace {

using namespace tavo::literals;
using namespace tavo::test::forms;
using backtrace::Symbol;
using backtrace::SymbolName;

std::string text(std::span<const std::uint8_t> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

struct Seen {
  std::string raw_name;  // "??" when none
  std::string demangled; // "{}" of the name
  std::string file;      // "??" when none
  unsigned line = 0;
  unsigned column = 0;
  std::optional<usize> addr;
  std::string debug;
};

std::vector<Seen> resolved(usize addr) {
  std::vector<Seen> out;
  backtrace::resolve(addr, [&](const Symbol& s) {
    Seen v;
    const std::optional<SymbolName> name = s.name();
    v.raw_name = name ? text(name->as_bytes()) : "??";
    v.demangled = name ? display(*name) : "??";
    v.file = s.filename_raw() ? text(*s.filename_raw()) : "??";
    v.line = s.lineno().value_or(0);
    v.column = s.colno().value_or(0);
    v.addr = s.addr();
    v.debug = debug(s);
    out.push_back(v);
  });
  return out;
}

// This program's file and the file address of a pointer into it.
std::string self_path() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  EXPECT_GT(n, 0);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}
usize file_address(usize addr) {
  Dl_info info;
  EXPECT_NE(dladdr(reinterpret_cast<void*>(addr), &info), 0);
  return addr - reinterpret_cast<usize>(info.dli_fbase);
}

struct Reference {
  std::string name, demangled, file;
  unsigned line = 0, column = 0;
};

// llvm-symbolizer's inline chain at a file address, once with raw and once with demangled names.
std::vector<Reference> reference(usize file_addr) {
  auto run = [&](bool demangle) {
    std::ostringstream cmd;
    cmd << "llvm-symbolizer-14 --inlining " << (demangle ? "--demangle" : "--no-demangle")
        << " --obj='" << self_path() << "' 0x" << std::hex << file_addr;
    FILE* p = popen(cmd.str().c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::vector<std::string> lines;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
      std::string l(buf);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      if (!l.empty()) lines.push_back(l);
    }
    EXPECT_EQ(pclose(p), 0);
    return lines;
  };
  const auto raw = run(false), dem = run(true);
  EXPECT_EQ(raw.size(), dem.size());
  std::vector<Reference> out;
  for (size_t i = 0; i + 1 < raw.size() && i + 1 < dem.size(); i += 2) {
    Reference r;
    r.name = raw[i];
    r.demangled = dem[i];
    const std::string& loc = raw[i + 1];
    const size_t c2 = loc.rfind(':'), c1 = loc.rfind(':', c2 - 1);
    r.file = loc.substr(0, c1);
    r.line = unsigned(std::stoul(loc.substr(c1 + 1, c2 - c1 - 1)));
    r.column = unsigned(std::stoul(loc.substr(c2 + 1)));
    out.push_back(r);
  }
  return out;
}

__attribute__((noinline)) usize return_address_here() {
  asm volatile("");
  return usize(__builtin_return_address(0));
}
__attribute__((always_inline)) inline usize inlined_caller() {
  return return_address_here() + 0;
}
__attribute__((noinline)) usize outer_caller() {
  const usize r = inlined_caller();
  asm volatile("");
  return r;
}

TEST(SymbolResolution, MatchesLlvmSymbolizerInlineLevelsFirst) {
  const usize ret = outer_caller();
  const std::vector<Seen> got = resolved(ret);
  const std::vector<Reference> want = reference(file_address(ret) - 1);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_GE(got.size(), 2u); // the inlined caller, then the function it was inlined into
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].raw_name, want[i].name);
    EXPECT_EQ(got[i].demangled, want[i].demangled);
    EXPECT_EQ(got[i].file, want[i].file);
    EXPECT_EQ(got[i].line, want[i].line);
    EXPECT_EQ(got[i].column, want[i].column);
    // The address looked up (one before the return address), as the program's file states it.
    EXPECT_EQ(got[i].addr, file_address(ret) - 1);
    std::ostringstream d;
    d << "Symbol { name: \"" << want[i].demangled << "\", addr: 0x" << std::hex
      << (file_address(ret) - 1) << std::dec << ", lineno: " << want[i].line << " }";
    EXPECT_EQ(got[i].debug, d.str());
  }
  EXPECT_NE(got.back().raw_name.find("outer_caller"), std::string::npos);
  EXPECT_NE(got.front().raw_name.find("inlined_caller"), std::string::npos);
}

TEST(SymbolResolution, SymbolTableOnlyGivesANameAndNothingElse) {
  const usize fn = reinterpret_cast<usize>(&tavo_symtab_only_function);
  const std::vector<Seen> got = resolved(fn + 2);
  ASSERT_EQ(got.size(), 1u);
  const std::vector<Reference> want = reference(file_address(fn) + 1);
  ASSERT_EQ(want.size(), 1u);
  EXPECT_EQ(want[0].file, "??");
  EXPECT_EQ(got[0].raw_name, want[0].name);
  EXPECT_EQ(got[0].raw_name, "tavo_symtab_only_function");
  EXPECT_EQ(got[0].file, "??");
  EXPECT_EQ(got[0].line, 0u);
  EXPECT_EQ(got[0].column, 0u);
  EXPECT_EQ(got[0].addr, std::nullopt);
  EXPECT_EQ(got[0].debug, "Symbol { name: \"tavo_symtab_only_function\" }");
}

TEST(SymbolResolution, NothingForAnAddressOutsideEveryImage) {
  EXPECT_TRUE(resolved(0).empty());
  EXPECT_TRUE(resolved(1).empty());
  EXPECT_TRUE(resolved(usize(-1)).empty());
}

__attribute__((noinline)) std::vector<std::string> walk_and_resolve() {
  // Resolving a live frame inside the walk, and again inside the resolver's own callback: the
  // lookup's lock is not held while callbacks run.
  std::vector<std::string> names;
  backtrace::trace([&](const backtrace::Frame& frame) {
    backtrace::resolve(frame, [&](const Symbol& s) {
      std::string nested;
      backtrace::resolve(frame.ip(), [&](const Symbol& t) {
        if (nested.empty() && t.name()) nested = display(*t.name());
      });
      if (s.name()) names.push_back(display(*s.name()) + " | " + nested);
    });
    return names.size() < 64;
  });
  asm volatile("");
  return names;
}

TEST(SymbolResolution, FramesOfAWalkResolveInsideIt) {
  const std::vector<std::string> names = walk_and_resolve();
  bool found = false;
  for (const std::string& n : names) {
    if (n.find("walk_and_resolve") == std::string::npos) continue;
    found = true;
    // The nested lookup of the same frame names its innermost symbol.
    EXPECT_NE(n.substr(n.find(" | ")).find("walk_and_resolve"), std::string::npos) << n;
  }
  EXPECT_TRUE(found);
}

// c++filt, an independent demangler, for the C++ names.
std::string cxxfilt(const std::string& name) {
  FILE* p = popen(("c++filt '" + name + "'").c_str(), "r");
  EXPECT_NE(p, nullptr);
  char buf[4096];
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(SymbolResolution, SymbolNameForms) {
  const struct {
    std::string bytes;
    std::string display, alternate, debug;
  } cases[] = {
      // The language's names: "::"-joined segments, escapes, and the hash segment that "{:#}"
      // leaves out.
      {"_ZN4test5hello17h0123456789abcdefE", "test::hello::h0123456789abcdef", "test::hello",
       "\"test::hello::h0123456789abcdef\""},
      {"_ZN4test12Vec$LT$T$GT$3new17hfedcba9876543210E", "test::Vec<T>::new::hfedcba9876543210",
       "test::Vec<T>::new", "\"test::Vec<T>::new::hfedcba9876543210\""},
      {"_ZN4core3fmt5writeE", "core::fmt::write", "core::fmt::write", "\"core::fmt::write\""},
      // Names that do not demangle: as they are; where they are not UTF-8, U+FFFD in Display and
      // the broken bytes in hexadecimal in Debug.
      {"main", "main", "main", "\"main\""},
      {"tab\there", "tab\there", "tab\there", "\"tab\\there\""},
      {"ab\xff"
       "cd",
       "ab\xEF\xBF\xBD"
       "cd",
       "ab\xEF\xBF\xBD"
       "cd",
       "\"ab\\xffcd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const SymbolName n(
        std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    EXPECT_EQ(text(n.as_bytes()), c.bytes);
    EXPECT_EQ(display(n), c.display);
    EXPECT_EQ(alternate(n), c.alternate);
    EXPECT_EQ(debug(n), c.debug);
  }
  for (const std::string cxx :
       {"_ZN4tavo4test12outer_callerEv", "_ZNSt6vectorIiSaIiEE9push_backERKi"}) {
    SCOPED_TRACE(cxx);
    const SymbolName n(std::span(reinterpret_cast<const std::uint8_t*>(cxx.data()), cxx.size()));
    const std::string want = cxxfilt(cxx);
    ASSERT_NE(want, cxx);
    EXPECT_EQ(display(n), want);
    EXPECT_EQ(alternate(n), want);
    EXPECT_EQ(debug(n), "\"" + want + "\"");
    ASSERT_TRUE(n.as_str());
    EXPECT_EQ(std::string(n.as_str()->data(), n.as_str()->len()), want);
  }
}

} // namespace
} // namespace tavo::test
