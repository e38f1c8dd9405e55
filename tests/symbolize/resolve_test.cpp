// The resolver against llvm-symbolizer over object files built from source for this test run:
// ELF programs from g++ and clang (-O0/-O2, DWARF 4/5, compressed or not), split debug files,
// and Mach-O dylibs with dSYMs and universal files, presented through an injected image list.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "symbolize/symbolize_support.hpp"

namespace tavo::test {
namespace {

namespace fs = std::filesystem;
using Kind = symbolize::Symbol::Kind;

struct Sym {
  unsigned long addr, size;
  std::string name;
};

// The defined symbols of an object file with their sizes, by address.
std::vector<Sym> symbols(const std::string& obj) {
  FILE* p = popen(("llvm-nm-14 -S --defined-only '" + obj + "'").c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::vector<Sym> out;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    char name[900];
    unsigned long a, n;
    char t;
    if (sscanf(line, "%lx %lx %c %899s", &a, &n, &t, name) == 4) out.push_back({a, n, name});
  }
  pclose(p);
  std::sort(out.begin(), out.end(), [](const Sym& a, const Sym& b) { return a.addr < b.addr; });
  return out;
}

// Compares our frames with the reference for every address of a fixture. llvm-symbolizer
// prints column 0 where we have none (both read as 0 here), and names nothing past a symbol's
// size where we name the last symbol below: a lone unknown reference frame accepts a symbol-table
// name without location, and, given the file's symbols, a frame past the end of the symbol below
// (the padding after a function, where only the line table speaks) accepts that symbol's name.
// For a clone's code (f.isra.0, f.constprop.0) llvm-symbolizer names the outermost frame by the
// clone's symbol, we by the linkage name the debug information gives, the cloned function's.
void expect_matches(const std::vector<unsigned long>& addrs,
                    const std::vector<std::vector<Frame>>& ref, std::intptr_t bias,
                    size_t* inline_max = nullptr, const std::vector<Sym>* syms = nullptr) {
  ASSERT_EQ(ref.size(), addrs.size());
  size_t deepest = 0;
  for (size_t i = 0; i < addrs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "address 0x" << std::hex << addrs[i]);
    std::vector<Kind> kinds;
    const std::vector<Frame> got = ours(usize(bias) + addrs[i], &kinds);
    if (ref[i].size() == 1 && ref[i][0].name == "??" && ref[i][0].file == "??" && got.size() == 1 &&
        kinds[0] == Kind::Symtab) {
      continue;
    }
    std::vector<Frame> want = normalised(ref[i]);
    if (syms && want.size() == 1 && want[0].name == "??" && want[0].file != "??") {
      const unsigned long a = addrs[i] - 1;
      auto below = std::upper_bound(syms->begin(), syms->end(), a,
                                    [](unsigned long x, const Sym& s) { return x < s.addr; });
      if (below != syms->begin() && a >= (below - 1)->addr + (below - 1)->size)
        want[0].name = (below - 1)->name;
    }
    if (!want.empty() && want.size() == got.size()) {
      const std::string& clone = want.back().name;
      const std::string& name = got.back().name;
      if (clone.size() > name.size() + 1 && clone.compare(0, name.size(), name) == 0 &&
          clone[name.size()] == '.' && clone[name.size() + 1] >= 'a' &&
          clone[name.size() + 1] <= 'z')
        want.back().name = name;
    }
    // A unit that covers the address without line information: llvm-symbolizer names the unit's
    // file with line 0, we give the symbol alone.
    if (want.size() == 1 && want[0].line == 0 && got.size() == 1 && kinds[0] == Kind::Symtab) {
      EXPECT_EQ(got[0].name, want[0].name);
      continue;
    }
    if (want.size() == 1 && want[0].file == "??" && got.size() == 1 && got[0].file == "??") {
      // Symbol-table only on both sides.
      EXPECT_EQ(got[0].name, want[0].name);
      continue;
    }
    EXPECT_EQ(got, want);
    deepest = std::max(deepest, got.size());
  }
  if (inline_max) *inline_max = deepest;
}

struct Variant {
  const char* dir;
};
constexpr Variant ELF_VARIANTS[] = {
    {"gcc-O0-dwarf5"},   {"gcc-O2-dwarf4"},      {"gcc-O2-dwarf5-gz"},     {"clang-O0-dwarf4"},
    {"clang-O2-dwarf5"}, {"clang-O2-dwarf4-gz"}, {"gcc-O2-dwarf4-zdebug"},
};

TEST(Resolve, ElfProgramsMatchLlvmSymbolizer) {
  for (const Variant& v : ELF_VARIANTS) {
    SCOPED_TRACE(v.dir);
    const std::string dir = fixture(std::string("elf/") + v.dir);
    FileImages images;
    const auto& img = images.add(dir + "/trace");
    images.install();
    const auto addrs = read_addrs(dir + "/addrs");
    size_t deepest = 0;
    expect_matches(addrs, reference(dir + "/trace", addrs), img.slide, &deepest);

    // The real trace passes through the template and the whole inline chain.
    bool chain = false, templ = false;
    for (unsigned long a : read_addrs(dir + "/trace.frames")) {
      const auto frames = ours(usize(img.slide) + a);
      std::string names;
      for (const Frame& f : frames) names += f.name + " ";
      if (names.find("level3") != std::string::npos && names.find("level2") != std::string::npos &&
          names.find("level1") != std::string::npos && names.find("outer") != std::string::npos)
        chain = true;
      if (names.find("_Z5twiceIlET_S0_") != std::string::npos) templ = true;
    }
    EXPECT_TRUE(chain);
    EXPECT_TRUE(templ);
  }
}

// g++ nests the entries of these functions' code in the closure or local class inside the
// enclosing function; each byte of the program's code is looked up.
TEST(Resolve, FunctionsInLocalClassesMatchLlvmSymbolizer) {
  struct Case {
    const char* dir;
    size_t inline_levels; // the deepest chain: invoker, call operator, middle, leaf
  } cases[] = {
      {"gcc-O2-dwarf5", 4},   {"gcc-O2-dwarf4", 4},   {"gcc-O1-dwarf5", 4}, {"gcc-O0-dwarf5", 3},
      {"clang-O2-dwarf5", 4}, {"clang-O2-dwarf4", 4}, // -O0: always_inline only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string dir = fixture(std::string("local/") + c.dir);
    FileImages images;
    const auto& img = images.add(dir + "/local");
    images.install();
    const auto addrs = read_addrs(dir + "/addrs");
    size_t deepest = 0;
    const auto syms = symbols(dir + "/local");
    expect_matches(addrs, reference(dir + "/local", addrs), img.slide, &deepest, &syms);
    EXPECT_EQ(deepest, c.inline_levels);
  }
}

// A function's range that holds seventy other functions and the padding between them: the
// padding is the enclosing function's however many functions start between it and the
// enclosing range's start.
TEST(Resolve, RangeEnclosingManyFunctionsMatchesLlvmSymbolizer) {
  for (const char* variant : {"gcc-O2-dwarf5", "gcc-O2-dwarf4"}) {
    SCOPED_TRACE(variant);
    const std::string dir = fixture(std::string("enclosing/") + variant);
    FileImages images;
    const auto& img = images.add(dir + "/enclosing");
    images.install();
    const auto addrs = read_addrs(dir + "/addrs");
    const auto ref = reference(dir + "/enclosing", addrs);
    const auto syms = symbols(dir + "/enclosing");
    expect_matches(addrs, ref, img.slide, nullptr, &syms);
    // The fixture shows the case: padding named by the enclosing function past more than 64
    // function starts.
    unsigned long start = 0;
    for (const Sym& s : syms)
      if (s.name == "_Z5firsti") start = s.addr;
    size_t most = 0;
    for (size_t i = 0; i < addrs.size(); ++i) {
      if (ref[i].size() != 1 || ref[i][0].name != "_Z4lasti" || addrs[i] - 1 < start) continue;
      most =
          std::max<size_t>(most, size_t(std::count_if(syms.begin(), syms.end(), [&](const Sym& s) {
                             return s.addr > start && s.addr < addrs[i] - 1;
                           })));
    }
    EXPECT_GT(most, 64u);
  }
}

TEST(Resolve, SeparateDebugFiles) {
  const std::string dir = fixture("split");
  const auto addrs = read_addrs(dir + "/addrs");
  const auto ref = reference(dir + "/full", addrs);
  struct Case {
    const char* image;
    const char* root;
    bool debug_found;
  } cases[] = {
      {"byid", "root", true},               // by build id under the debug root
      {"linked", "nowhere", true},          // by .gnu_debuglink beside the program
      {"byid", "wrongroot", false},         // the file at the build-id path is of another build
      {"wronglink/prog", "nowhere", false}, // the linked file's checksum differs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    symbolize::set_debug_root((dir + "/" + c.root).c_str());
    FileImages images;
    const auto& img = images.add(dir + "/" + c.image);
    images.install();
    if (c.debug_found) {
      expect_matches(addrs, ref, img.slide);
    } else {
      for (unsigned long a : addrs)
        for (const Frame& f : ours(usize(img.slide) + a)) EXPECT_EQ(f.file, "??") << f;
    }
  }
  symbolize::set_debug_root(nullptr);
}

TEST(Resolve, FileThatNoLongerMatchesTheImageIsNotUsed) {
  const std::string good = fixture("elf/gcc-O2-dwarf4/trace");
  const auto addrs = read_addrs(fixture("elf/gcc-O2-dwarf4/addrs"));
  const std::string tmp = testing::TempDir() + "/stale_" + std::to_string(getpid());
  fs::create_directories(tmp);
  // Rebuilt: another program at the image's path.
  fs::copy_file(fixture("elf/clang-O2-dwarf5/trace"), tmp + "/rebuilt",
                fs::copy_options::overwrite_existing);
  // Cut short in place: mapping past the end would fault.
  fs::copy_file(good, tmp + "/truncated", fs::copy_options::overwrite_existing);
  fs::resize_file(tmp + "/truncated", fs::file_size(good) / 3);
  for (const char* name : {"rebuilt", "truncated"}) {
    SCOPED_TRACE(name);
    FileImages images;
    const auto& img = images.add(tmp + "/" + name, good);
    images.install();
    for (unsigned long a : addrs) EXPECT_TRUE(ours(usize(img.slide) + a).empty());
  }
  // The same image with its own file resolves: the checks above reject only the mismatch.
  FileImages images;
  const auto& img = images.add(good);
  images.install();
  EXPECT_FALSE(ours(usize(img.slide) + addrs[0]).empty());
  fs::remove_all(tmp);
}

constexpr std::intptr_t MACHO_SLIDE = 0x10000000;

TEST(Resolve, MachODylibWithItsDsym) {
  const std::string dir = fixture("macho/dsym");
  FileImages images;
  images.add(dir + "/libfixture.dylib", "", MACHO_SLIDE);
  images.install();
  const auto addrs = read_addrs(dir + "/addrs");
  ASSERT_FALSE(addrs.empty());
  size_t deepest = 0;
  expect_matches(
      addrs,
      reference(dir + "/libfixture.dylib.dSYM/Contents/Resources/DWARF/libfixture.dylib", addrs),
      MACHO_SLIDE, &deepest);
  EXPECT_GE(deepest, 2u); // the inline chain
}

TEST(Resolve, MachOFunctionsInLocalClasses) {
  const std::string dir = fixture("macho/local");
  FileImages images;
  images.add(dir + "/libfixture.dylib", "", MACHO_SLIDE);
  images.install();
  const auto addrs = read_addrs(dir + "/addrs");
  size_t deepest = 0;
  expect_matches(
      addrs,
      reference(dir + "/libfixture.dylib.dSYM/Contents/Resources/DWARF/libfixture.dylib", addrs),
      MACHO_SLIDE, &deepest);
  EXPECT_EQ(deepest, 4u); // invoker, call operator, middle, leaf
}

TEST(Resolve, MachODwarf5WithCutSectionNames) {
  // clang's DWARF 5 names functions and files through __debug_str_offs (".debug_str_offsets"
  // cut to 16 bytes) and __debug_line_str.
  const std::string dir = fixture("macho/dwarf5");
  FileImages images;
  images.add(dir + "/image", "", MACHO_SLIDE);
  images.install();
  const auto addrs = read_addrs(dir + "/addrs");
  ASSERT_FALSE(addrs.empty());
  const auto ref = reference(dir + "/fixture.o", addrs);
  expect_matches(addrs, ref, MACHO_SLIDE);
  for (unsigned long a : addrs)
    for (const Frame& f : ours(usize(MACHO_SLIDE) + a)) EXPECT_NE(f.file, "??");
}

TEST(Resolve, MachODsymOfAnotherBuildLeavesTheSymbolTable) {
  const std::string dir = fixture("macho/foreign");
  FileImages images;
  images.add(dir + "/libfixture.dylib", "", MACHO_SLIDE);
  images.install();
  const auto addrs = read_addrs(dir + "/addrs");
  // llvm-symbolizer also passes over the foreign dSYM beside the dylib.
  expect_matches(addrs, reference(dir + "/libfixture.dylib", addrs), MACHO_SLIDE);
  for (unsigned long a : addrs) {
    std::vector<Kind> kinds;
    const auto got = ours(usize(MACHO_SLIDE) + a, &kinds);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(kinds[0], Kind::Symtab);
  }
}

TEST(Resolve, MachODsymSearchPassesOverBadEntries) {
  // Beside the dylib: a .dSYM folder holding junk (a non-Mach-O file, a folder, a dSYM of another
  // build) and the matching dSYM's DWARF file; whatever the listing order, the match is found.
  const std::string src = fixture("macho/dsym");
  const std::string dir = testing::TempDir() + "/dsym_bad_" + std::to_string(getpid());
  fs::remove_all(dir);
  const std::string dwarf = dir + "/libfixture.dylib.dSYM/Contents/Resources/DWARF";
  fs::create_directories(dwarf + "/a-folder");
  fs::copy_file(src + "/libfixture.dylib", dir + "/libfixture.dylib");
  fs::copy_file(src + "/libfixture.dylib.dSYM/Contents/Resources/DWARF/libfixture.dylib",
                dwarf + "/libfixture.dylib");
  fs::copy_file(
      fixture("macho/foreign/libfixture.dylib.dSYM/Contents/Resources/DWARF/libfixture.dylib"),
      dwarf + "/other-build");
  { std::ofstream(dwarf + "/junk") << "not an object file"; }
  fs::create_directories(dir + "/empty.dSYM");
  FileImages images;
  images.add(dir + "/libfixture.dylib", "", MACHO_SLIDE);
  images.install();
  const auto addrs = read_addrs(src + "/addrs");
  expect_matches(
      addrs,
      reference(src + "/libfixture.dylib.dSYM/Contents/Resources/DWARF/libfixture.dylib", addrs),
      MACHO_SLIDE);
  fs::remove_all(dir);
}

TEST(Resolve, UniversalFiles) {
  const auto addrs = read_addrs(fixture("macho/fat/addrs"));
  const std::string thin = fixture("macho/dsym/libfixture.dylib");
  {
    FileImages images;
    images.add(fixture("macho/fat/libfixture.dylib"), thin, MACHO_SLIDE);
    images.install();
    expect_matches(addrs,
                   reference(thin + ".dSYM/Contents/Resources/DWARF/libfixture.dylib", addrs),
                   MACHO_SLIDE);
  }
  {
    FileImages images;
    images.add(fixture("macho/fat-arm64/libfixture.dylib"), thin, MACHO_SLIDE);
    images.install();
    for (unsigned long a : addrs) EXPECT_TRUE(ours(usize(MACHO_SLIDE) + a).empty());
  }
}

TEST(Resolve, ReturnAddressAtTheNextFunctionNamesTheCaller) {
  // With only a symbol table, an address between two symbols names the lower one; the return
  // address of a final call equals the next function's address and still names the caller.
  FileImages images;
  images.add(fixture("macho/foreign/libfixture.dylib"), "", MACHO_SLIDE);
  images.install();
  FILE* p = popen(
      ("llvm-nm-14 --defined-only '" + fixture("macho/foreign/libfixture.dylib") + "'").c_str(),
      "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::pair<unsigned long, std::string>> syms;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    char name[256];
    unsigned long a;
    char t;
    if (sscanf(line, "%lx %c %255s", &a, &t, name) == 3 && (t == 'T' || t == 't'))
      syms.push_back({a, name + 1});
  }
  pclose(p);
  std::sort(syms.begin(), syms.end());
  ASSERT_GE(syms.size(), 2u);
  for (size_t i = 1; i < syms.size(); ++i) {
    const auto at_start = ours(usize(MACHO_SLIDE) + syms[i].first);
    ASSERT_EQ(at_start.size(), 1u);
    EXPECT_EQ(at_start[0].name, syms[i - 1].second);
    const auto inside = ours(usize(MACHO_SLIDE) + syms[i].first + 1);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].name, syms[i].second);
  }
  EXPECT_TRUE(ours(usize(MACHO_SLIDE) + syms[0].first).empty() ||
              ours(usize(MACHO_SLIDE) + syms[0].first)[0].name != syms[0].second);
}

// Defined symbols of an object by address, from llvm-nm: (address, name, public).
struct NmSym {
  unsigned long addr;
  std::string name;
  bool global;
};
std::vector<NmSym> nm_symbols(const std::string& obj, bool strip_underscore) {
  FILE* p = popen(("llvm-nm-14 --defined-only '" + obj + "'").c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::vector<NmSym> out;
  char line[512];
  while (p && fgets(line, sizeof line, p)) {
    char name[256];
    unsigned long a;
    char t;
    if (sscanf(line, "%lx %c %255s", &a, &t, name) == 3 && (t == 'T' || t == 't' || t == 'W'))
      out.push_back({a, name + (strip_underscore ? 1 : 0), t != 't'});
  }
  if (p) pclose(p);
  return out;
}

TEST(Resolve, PublicNameBeforeLocalAliasAtOneAddress) {
  // g++'s ".localalias" and glibc-style "_alias_N" locals share their address with a global or
  // weak name, before or after it in the table: the public name is the one given, as
  // llvm-symbolizer gives it.
  struct Case {
    const char* lib;
    bool macho;
  };
  for (const Case c : {Case{"aliases/elf-gcc/libaliases.so", false},
                       Case{"aliases/elf-clang/libaliases.so", false},
                       Case{"aliases/macho/libaliases.dylib", true}}) {
    SCOPED_TRACE(c.lib);
    const std::string lib = fixture(c.lib);
    FileImages images;
    const auto& img = images.add(lib, "", c.macho ? MACHO_SLIDE : 0);
    images.install();
    const std::intptr_t slide = c.macho ? MACHO_SLIDE : img.slide;
    // Every address of a function that has a local alias, one byte in (a return address there
    // names that function).
    const auto syms = nm_symbols(lib, c.macho);
    std::vector<unsigned long> shared;
    for (const NmSym& pub : syms) {
      if (!pub.global) continue;
      for (const NmSym& loc : syms) {
        if (loc.global || loc.addr != pub.addr) continue;
        shared.push_back(pub.addr + 1);
        const auto got = ours(usize(slide) + pub.addr + 1);
        ASSERT_EQ(got.size(), 1u) << loc.name;
        EXPECT_EQ(got[0].name, pub.name) << "local alias " << loc.name;
      }
    }
    // The asm aliases of a global and of a weak function, and on ELF g++'s .localalias.
    EXPECT_GE(shared.size(),
              c.macho || std::string(c.lib).find("gcc") == std::string::npos ? 2u : 3u);
    expect_matches(shared, reference(lib, shared), slide);
    const auto addrs = read_addrs(fixture(c.lib).substr(0, lib.rfind('/')) + "/addrs");
    ASSERT_FALSE(addrs.empty());
    expect_matches(addrs, reference(lib, addrs), slide);
  }
}

TEST(Resolve, FourImagesStayOpenInLeastRecentlyUsedOrder) {
  FileImages images;
  std::vector<std::intptr_t> slides;
  std::vector<unsigned long> first_addr;
  for (int i = 0; i < 5; ++i) {
    const std::string dir = fixture(std::string("elf/") + ELF_VARIANTS[i].dir);
    slides.push_back(images.add(dir + "/trace").slide);
    first_addr.push_back(read_addrs(dir + "/addrs").at(0));
  }
  images.install();
  auto open = [] {
    std::uint32_t ids[8];
    const usize n = symbolize::open_images(ids, 8);
    return std::vector<std::uint32_t>(ids, ids + std::min<usize>(n, 8));
  };
  auto touch = [&](int i) { EXPECT_FALSE(ours(usize(slides[i]) + first_addr[i]).empty()) << i; };
  for (int i = 0; i < 5; ++i) touch(i);
  EXPECT_EQ(open(), (std::vector<std::uint32_t>{4, 3, 2, 1}));
  touch(0);
  EXPECT_EQ(open(), (std::vector<std::uint32_t>{0, 4, 3, 2}));
  touch(3);
  EXPECT_EQ(open(), (std::vector<std::uint32_t>{3, 0, 4, 2}));
}

// A file cut short on disk while it is mapped (an in-place copy over a rebuilt file does
// that): reading its lost pages raises SIGBUS. Each case maps its files with a first lookup,
// cuts one of them, and looks up every address again: the process lives, the image gives fewer
// symbols (its own symbol table when only a separate debug file was cut, else nothing) and is
// closed; once the file is whole again (copied back in place) the lookups are as before, and an
// image beside it is not disturbed throughout.
TEST(Resolve, FileCutShortWhileMappedGivesFewerSymbols) {
  enum class After { SymbolTable, Nothing };
  struct Case {
    const char* name;
    const char* image;               // fixture path of the image
    std::vector<const char*> copies; // fixture paths copied beside it, by their relative name
    const char* cut;                 // which copy is cut short
    const char* debug_root;          // relative to the copy, or null
    bool strip_debug;                // the image copy loses its own DWARF
    std::intptr_t slide;             // Mach-O only
    After after;
  };
  const std::string dsym_dwarf = "libfixture.dylib.dSYM/Contents/Resources/DWARF/libfixture.dylib";
  const std::string debug_file = [] {
    for (const auto& e : fs::recursive_directory_iterator(fixture("split/root")))
      if (e.is_regular_file()) return fs::relative(e.path(), fixture("split")).string();
    return std::string();
  }();
  ASSERT_FALSE(debug_file.empty());
  const Case cases[] = {
      {"elf image",
       "elf/gcc-O2-dwarf4/trace",
       {"trace"},
       "trace",
       nullptr,
       false,
       0,
       After::Nothing},
      {"elf separate debug file",
       "split/full",
       {"full", debug_file.c_str()},
       debug_file.c_str(),
       "root",
       true,
       0,
       After::SymbolTable},
      {"mach-o dsym",
       "macho/dsym/libfixture.dylib",
       {"libfixture.dylib", dsym_dwarf.c_str()},
       dsym_dwarf.c_str(),
       nullptr,
       false,
       MACHO_SLIDE,
       After::SymbolTable},
      // Without its dSYM: the lookups read the dylib's own symbol table.
      {"mach-o image",
       "macho/dsym/libfixture.dylib",
       {"libfixture.dylib"},
       "libfixture.dylib",
       nullptr,
       false,
       MACHO_SLIDE,
       After::Nothing},
  };
  // Every page lost; or the first page kept (zeros past the new end) and the rest lost.
  const std::uintmax_t cut_sizes[] = {0, 100};
  const std::string neighbour = fixture("elf/clang-O2-dwarf5");
  const auto neighbour_addrs = read_addrs(neighbour + "/addrs");
  const auto neighbour_ref = reference(neighbour + "/trace", neighbour_addrs);
  for (const Case& c : cases) {
    for (const std::uintmax_t size : cut_sizes) {
      SCOPED_TRACE(testing::Message() << c.name << ", cut to " << size << " bytes");
      const std::string src_dir = fs::path(fixture(c.image)).parent_path().string();
      const std::string dir = testing::TempDir() + "/cut_short_" + std::to_string(getpid());
      fs::remove_all(dir);
      for (const char* rel : c.copies) {
        fs::create_directories(fs::path(dir + "/" + rel).parent_path());
        fs::copy_file(src_dir + "/" + rel, dir + "/" + rel);
      }
      const std::string image = dir + "/" + c.copies[0];
      if (c.strip_debug) {
        ASSERT_EQ(std::system(("objcopy --strip-debug '" + image + "'").c_str()), 0);
      }
      if (c.debug_root) symbolize::set_debug_root((dir + "/" + c.debug_root).c_str());
      FileImages images;
      // The headers come from the fixtures, so that only the resolver's own mappings are cut.
      const std::intptr_t slide = images.add(image, fixture(c.image), c.slide).slide;
      const std::intptr_t neighbour_slide = images.add(neighbour + "/trace").slide;
      images.install();
      const auto addrs = read_addrs(src_dir + "/addrs");
      std::vector<std::vector<Frame>> before;
      for (unsigned long a : addrs) before.push_back(ours(usize(slide) + a));
      ASSERT_TRUE(
          std::any_of(before.begin(), before.end(), [](const auto& v) { return !v.empty(); }));

      fs::resize_file(dir + "/" + c.cut, size);
      for (size_t i = 0; i < addrs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "address 0x" << std::hex << addrs[i]);
        std::vector<Kind> kinds;
        const auto got = ours(usize(slide) + addrs[i], &kinds);
        if (c.after == After::Nothing || before[i].empty()) {
          EXPECT_TRUE(got.empty()) << got[0];
        } else {
          ASSERT_EQ(got.size(), 1u);
          EXPECT_EQ(kinds[0], Kind::Symtab);
          EXPECT_EQ(got[0].name, before[i].back().name);
        }
        if (i == 0 && c.after == After::Nothing) {
          // The faulted mapping is gone, and the cut file is not mapped again.
          std::uint32_t open[8];
          const usize n = symbolize::open_images(open, 8);
          EXPECT_EQ(std::count(open, open + std::min<usize>(n, 8), 0u), 0);
        }
      }
      expect_matches(neighbour_addrs, neighbour_ref, neighbour_slide);

      // Whole again, in place; an image still open without its debug file keeps it closed until
      // the cache is built anew.
      fs::copy_file(src_dir + "/" + c.cut, dir + "/" + c.cut, fs::copy_options::overwrite_existing);
      images.install();
      for (size_t i = 0; i < addrs.size(); ++i) EXPECT_EQ(ours(usize(slide) + addrs[i]), before[i]);
      if (c.debug_root) symbolize::set_debug_root(nullptr);
      fs::remove_all(dir);
    }
  }
}

__attribute__((noinline)) int resolve_marker_function(int x) {
  asm volatile("");
  return x + 1;
}

TEST(Resolve, LoadedImagesOfThisProcess) {
  symbolize::set_image_list(nullptr);
  // The main program is listed under the executable's path; its debug information names this file.
  const auto frames = ours(reinterpret_cast<usize>(&resolve_marker_function) + 1);
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames.back().name.find("resolve_marker_function"), std::string::npos);
  EXPECT_NE(frames.back().file.find("resolve_test.cpp"), std::string::npos);
  // The library itself.
  const auto lib = ours(reinterpret_cast<usize>(&symbolize::set_debug_root) + 1);
  ASSERT_FALSE(lib.empty());
  EXPECT_NE(lib.back().name.find("set_debug_root"), std::string::npos);
  // An image loaded after the list was read is never found.
  void* h = dlopen(fixture("late/liblate.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  void* f = dlsym(h, "tavo_late_function");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(ours(reinterpret_cast<usize>(f) + 1).empty());
  dlclose(h);
}

} // namespace
} // namespace tavo::test
