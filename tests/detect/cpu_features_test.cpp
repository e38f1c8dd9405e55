// CPU feature detection: the decoding rules on recorded cpuid answers of processors and operating
// systems this machine is not, the live answers against the kernel's /proc/cpuinfo, and the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tavo/detect.hpp>

#include "detect/cpuid.hpp"
#include "std/process_support.hpp"

namespace {

using tavo::detect::Feature;
using tavo::detect::detail::CpuidAnswers;
using tavo::detect::detail::decode;

// Bit i of the set stands for the Feature numbered i. Bits from COUNT upwards are not looked at.
// Comparing names makes a failed check print the features that differ.
std::set<std::string> names_in(std::uint64_t set) {
  std::set<std::string> out;
  for (unsigned i = 0; i < Feature::COUNT; ++i)
    if ((set >> i) & 1) out.insert(std::string(Feature::to_str(Feature::Bit(i)).view()));
  return out;
}

// The shift is done on an unsigned value, so bit 31 is well defined; n must be below 32.
constexpr std::uint32_t bit(unsigned n) {
  return std::uint32_t(1) << n;
}

// A recent processor that has everything: every source bit set, XCR0 with SSE, AVX and AVX-512.
CpuidAnswers everything(const char* vendor) {
  // The cases below start from this record and take conditions away. Its leaf limits are high
  // enough for leaves 7 and 0xD and the extended ones, and leaf7_eax = 1 announces sub-leaf 1.
  CpuidAnswers a;
  a.max_leaf = 0x1f;
  // A cpuid vendor string is exactly 12 bytes without a terminator. The argument must be at least
  // that long, or the copy reads past its end.
  std::memcpy(a.vendor, vendor, 12);
  a.leaf1_ecx = ~0u;
  a.leaf1_edx = ~0u;
  a.leaf7_eax = 1;
  a.leaf7_ebx = ~0u;
  a.leaf7_ecx = ~0u;
  a.leaf7_edx = ~0u;
  a.leaf7_1_eax = ~0u;
  a.leaf_d_1_eax = ~0u;
  a.ext_max_leaf = 0x80000008u;
  a.ext1_ecx = ~0u;
  // 0xe7 is bits 0 to 2 (x87, SSE, AVX) and 5 to 7 (the three AVX-512 parts). os_avx512 is a field
  // of its own, so a case that takes the AVX-512 state away clears both.
  a.xcr0 = 0xe7;
  a.os_avx512 = true;
  return a;
}

// The features that must disappear when the OS does not save the AVX registers. The xsave family
// is tied to that state too, not just the vector instructions.
const std::set<std::string> AVX_STATE = {"avx", "avx2", "fma", "f16c", "xsave",
                                         "xsaveopt", "xsaves", "xsavec"};

// Relies on the AVX-512 features standing next to each other in Feature, from avx512f to
// avx512vp2intersect. One added outside that range would be missing from the expected sets below.
std::set<std::string> avx512_names() {
  std::set<std::string> out;
  for (unsigned i = Feature::avx512f; i <= Feature::avx512vp2intersect; ++i)
    out.insert(std::string(Feature::to_str(Feature::Bit(i)).view()));
  return out;
}

// Built from Feature itself, so a new feature joins each expectation that starts from the full
// set.
std::set<std::string> all_names() {
  std::set<std::string> out;
  for (unsigned i = 0; i < Feature::COUNT; ++i)
    out.insert(std::string(Feature::to_str(Feature::Bit(i)).view()));
  return out;
}

// Works on its own copy of a, so all can be used again for the next case. Names in b that a lacks
// are ignored, so the sets taken away may overlap.
std::set<std::string> minus(std::set<std::string> a, const std::set<std::string>& b) {
  for (const auto& x : b) a.erase(x);
  return a;
}

TEST(CpuFeatureDecode, ConditionsOnVendorLeavesAndRegisterState) {
  const std::set<std::string> all = all_names();
  const std::set<std::string> vendor_only = {"sse4a", "tbm"};
  // The features read from leaf 7 apart from the AVX-512 ones, which are taken away separately.
  const std::set<std::string> leaf7 = {"rdseed", "sha", "avx2", "bmi1", "bmi2", "adx", "rtm"};
  struct Case {
    const char* what;
    CpuidAnswers answers;
    std::set<std::string> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"AMD, everything", everything("AuthenticAMD"), all});
  cases.push_back({"Hygon, everything", everything("HygonGenuine"), all});
  cases.push_back({"Intel: the AMD-only bits mean nothing", everything("GenuineIntel"),
                   minus(all, vendor_only)});
  {
    // An AMD processor without TBM (every one since Zen): its bit decides, not the vendor.
    CpuidAnswers a = everything("AuthenticAMD");
    // Clearing the one bit must remove tbm alone; sse4a, the other feature tied to the vendor,
    // stays.
    a.ext1_ecx &= ~bit(21);
    cases.push_back({"AMD without TBM", a, minus(all, {"tbm"})});
  }
  {
    // The OS saves SSE state only: AVX code would fault although cpuid lists it.
    CpuidAnswers a = everything("GenuineIntel");
    // 0x3 has only the x87 and SSE bits; bit 2, for AVX, is missing.
    a.xcr0 = 0x3;
    a.os_avx512 = false;
    cases.push_back({"XCR0 without AVX", a,
                     minus(minus(minus(all, vendor_only), AVX_STATE), avx512_names())});
  }
  {
    CpuidAnswers a = everything("GenuineIntel");
    // 0x7 adds the AVX bit but none of bits 5 to 7, so avx2 and fma come back while the AVX-512
    // names stay out.
    a.xcr0 = 0x7;
    a.os_avx512 = false;
    cases.push_back({"AVX state, no AVX-512 state", a, minus(minus(all, vendor_only), avx512_names())});
  }
  {
    // OSXSAVE clear: xgetbv is not usable, whatever XCR0 value was recorded.
    CpuidAnswers a = everything("AuthenticAMD");
    // Bit 27 is OSXSAVE. xcr0 and os_avx512 keep their full values here, so the case fails if
    // decode believes them without looking at this bit.
    a.leaf1_ecx &= ~bit(27);
    cases.push_back({"OSXSAVE clear", a, minus(minus(all, AVX_STATE), avx512_names())});
  }
  {
    CpuidAnswers a = everything("AuthenticAMD");
    // The leaf 7 and 0xD fields still hold all ones, but the processor says it does not have those
    // leaves, so they must be ignored. The leaf 1 features stay, avx and xsave among them.
    a.max_leaf = 6;
    cases.push_back({"max leaf 6: no leaf 7, no leaf 0xD", a,
                     minus(minus(minus(all, leaf7), avx512_names()), {"xsaveopt", "xsaves", "xsavec"})});
  }
  {
    CpuidAnswers a = everything("AuthenticAMD");
    // 12 is one below 0xD: leaf 7 still counts, and only the three features from leaf 0xD go.
    a.max_leaf = 12;
    cases.push_back({"max leaf 12: no leaf 0xD", a, minus(all, {"xsaveopt", "xsaves", "xsavec"})});
  }
  {
    CpuidAnswers a = everything("AuthenticAMD");
    // Zero says that sub-leaf 1 does not exist, so the bits in leaf7_1_eax, the source of
    // avx512bf16, must not count.
    a.leaf7_eax = 0;
    cases.push_back({"leaf 7 without sub-leaf 1", a, minus(all, {"avx512bf16"})});
  }
  {
    CpuidAnswers a = everything("AuthenticAMD");
    a.ext_max_leaf = 0;
    cases.push_back({"no extended leaves", a, minus(all, {"lzcnt", "sse4a", "tbm"})});
  }
  {
    CpuidAnswers a = everything("AuthenticAMD");
    // Not even leaf 1 is available. The extended fields are still filled in, and the result must
    // be empty all the same.
    a.max_leaf = 0;
    cases.push_back({"max leaf 0", a, {}});
  }
  {
    // One source bit at a time, against the table of sources.
    CpuidAnswers a = everything("AuthenticAMD");
    // OSXSAVE brings no name of its own, but without it f16c, xsave and the AVX-512 names would be
    // dropped. Each other bit stands for one name: bit 18 of leaf7_ebx gives rdseed, bit 16 gives
    // avx512f.
    a.leaf1_ecx = bit(26) | bit(27) | bit(29); // XSAVE, OSXSAVE, F16C
    a.leaf1_edx = bit(4);
    a.leaf7_ebx = bit(18) | bit(16);
    a.leaf7_ecx = bit(14);
    a.leaf7_edx = bit(8);
    a.leaf7_1_eax = bit(5);
    a.leaf_d_1_eax = bit(3);
    a.ext1_ecx = bit(5) | bit(6);
    cases.push_back({"single bits", a,
                     {"xsave", "f16c", "tsc", "rdseed", "avx512f", "avx512vpopcntdq",
                      "avx512vp2intersect", "avx512bf16", "xsaves", "lzcnt", "sse4a"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names_in(decode(c.answers)), c.expected);
  }
}

// --- The live answers against the kernel's view ---------------------------------------------

struct CpuInfo {
  std::string vendor;
  std::set<std::string> flags;
};

// The file repeats its block for each logical processor; the first vendor and the first flags line
// are kept. If the file cannot be opened, the result is empty and the caller's check on the flags
// reports it.
CpuInfo read_cpuinfo() {
  std::ifstream in("/proc/cpuinfo");
  CpuInfo info;
  std::string line;
  bool have_flags = false;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    // Blank lines between the processor blocks have no colon.
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    // Keys are padded with tabs before the colon. For an all-blank key the search gives npos, and
    // npos + 1 is 0, so the whole key is erased.
    key.erase(key.find_last_not_of(" \t") + 1);
    if (key == "vendor_id" && info.vendor.empty()) {
      info.vendor = line.substr(colon + 1);
      info.vendor.erase(0, info.vendor.find_first_not_of(' '));
    } else if (key == "flags" && !have_flags) {
      std::istringstream words(line.substr(colon + 1));
      for (std::string w; words >> w;) info.flags.insert(w);
      have_flags = true;
    }
  }
  return info;
}

// The words the kernel uses where they differ from ours.
const std::map<std::string, std::string> CPUINFO_NAME = {
    {"sse3", "pni"},
    {"sse4.1", "sse4_1"},
    {"sse4.2", "sse4_2"},
    {"sha", "sha_ni"},
    {"cmpxchg16b", "cx16"},
    {"lzcnt", "abm"},
    {"avx512vpopcntdq", "avx512_vpopcntdq"},
    {"avx512vbmi2", "avx512_vbmi2"},
    {"avx512vnni", "avx512_vnni"},
    {"avx512bitalg", "avx512_bitalg"},
    {"avx512bf16", "avx512_bf16"},
    {"avx512vp2intersect", "avx512_vp2intersect"},
    {"avx512gfni", "gfni"},
    {"avx512vaes", "vaes"},
    {"avx512vpclmulqdq", "vpclmulqdq"},
};

// Flags the kernel hides on request although cpuid still reports them: clearcpuid=<names>,
// tsx=off (which may leave rtm in cpuid), noxsaveopt, noxsaves.
std::set<std::string> hidden_by_kernel_options() {
  // The command line is one line of options separated by spaces, which >> splits.
  std::ifstream in("/proc/cmdline");
  std::set<std::string> hidden;
  for (std::string opt; in >> opt;) {
    if (opt.rfind("clearcpuid=", 0) == 0) {
      // 11 is the length of "clearcpuid=". For clearcpuid=rtm,gfni the loop adds rtm and gfni, in
      // the kernel's spelling, which is why the test looks them up under the kernel's name.
      std::istringstream names(opt.substr(11));
      for (std::string n; std::getline(names, n, ',');) hidden.insert(n);
    }
    if (opt == "tsx=off") hidden.insert("rtm");
    if (opt == "noxsaveopt") hidden.insert("xsaveopt");
    if (opt == "noxsaves") hidden.insert("xsaves");
  }
  return hidden;
}

TEST(CpuFeatures, AgreeWithProcCpuinfo) {
  const CpuInfo info = read_cpuinfo();
  const std::set<std::string> hidden = hidden_by_kernel_options();
  ASSERT_FALSE(info.flags.empty()) << "no flags line in /proc/cpuinfo";
  auto has = [&](const std::string& f) { return info.flags.count(f) != 0; };
  const bool amd_like = info.vendor == "AuthenticAMD" || info.vendor == "HygonGenuine";
  // The kernel lists "avx" and "avx512f" only when it saves their register state.
  const bool avx_state = has("avx");
  const bool avx512_state = has("avx512f");
  for (auto [name, enabled] : tavo::detect::features()) {
    const std::string ours(name.view());
    SCOPED_TRACE(ours);
    const auto renamed = CPUINFO_NAME.find(ours);
    // Names missing from the map are spelled the same on both sides.
    const std::string theirs = renamed == CPUINFO_NAME.end() ? ours : renamed->second;
    bool expected = has(theirs);
    // Meanings that differ: the kernel shows these without the conditions we add.
    if (ours == "avx512gfni" || ours == "avx512vaes" || ours == "avx512vpclmulqdq")
      expected = expected && avx512_state;
    // The kernel may list xsave or fma while "avx" is absent, but decode ties these to the AVX
    // state, so the flag alone is not enough.
    if (ours == "xsave" || ours == "xsaveopt" || ours == "xsaves" || ours == "xsavec" ||
        ours == "f16c" || ours == "fma")
      expected = expected && avx_state;
    if (ours == "sse4a" || ours == "tbm") expected = expected && amd_like;
    // A hidden flag that is absent says nothing about cpuid, so neither answer can be judged. If
    // the kernel lists it in spite of the option, it is compared like the others.
    if (hidden.count(theirs) && !expected) continue;
    EXPECT_EQ(enabled, expected) << "cpuinfo flag " << theirs;
  }
}

TEST(CpuFeatures, ListAndNames) {
  std::vector<std::string> names;
  for (auto [name, enabled] : tavo::detect::features()) {
    const auto f = Feature::from_name(name);
    ASSERT_TRUE(f.has_value()) << name.view();
    // Before the name is added, names.size() is the index of this entry, so the list must follow
    // the bit order without gaps.
    EXPECT_EQ(f->bit(), names.size());
    EXPECT_EQ(enabled, tavo::detect::is_detected(*f));
    names.emplace_back(name.view());
  }
  // Adding a feature means changing this count here and in the uniqueness check, and the last name
  // too if it goes at the end.
  ASSERT_EQ(names.size(), 49u);
  EXPECT_EQ(names.front(), "aes");
  EXPECT_EQ(names.back(), "rtm");
  // A set drops duplicates, so an equal count proves the names distinct.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 49u);
  EXPECT_EQ(Feature::to_str(Feature::sse4_1).view(), "sse4.1");
  EXPECT_EQ(Feature::to_str(Feature::avx512vp2intersect).view(), "avx512vp2intersect");
  // The enumerator's spelling is not a name: only "sse4.1", with the dot, is accepted.
  EXPECT_FALSE(Feature::from_name("sse4_1").has_value());
  EXPECT_FALSE(Feature::from_name("").has_value());
  EXPECT_EQ(tavo::detect::is_x86_feature_detected("sse2"),
            tavo::detect::is_detected(Feature::sse2));
}

TEST(CpuFeatures, CacheWordsAndMarkers) {
  const std::uint64_t set = tavo::detect::detect_and_initialize();
  using tavo::detect::detail::CACHE;
  using tavo::detect::detail::INITIALIZED;
  EXPECT_EQ(CACHE[0], set | INITIALIZED);
  // The second word carries the marker alone, because the whole set fits in the first.
  EXPECT_EQ(CACHE[1], INITIALIZED);
  // No bit may be set above the last feature.
  EXPECT_EQ(set >> Feature::COUNT, 0u);
  // Once the marker is set, a query reads the word and detects nothing: a planted word answers.
  const Feature absent = (set >> Feature::tbm) & 1 ? Feature::sse4a : Feature::tbm;
  // The planted bit has to belong to a feature this processor lacks, otherwise the answer would be
  // true anyway. If tbm is present sse4a is tried, and with both present there is nothing to
  // plant.
  if ((set >> absent.bit()) & 1) GTEST_SKIP() << "both AMD-only features present";
  CACHE[0] = set | INITIALIZED | (std::uint64_t(1) << absent.bit());
  EXPECT_TRUE(tavo::detect::is_detected(absent));
  // With the marker clear, the query detects again and the truth comes back.
  CACHE[0] = std::uint64_t(1) << absent.bit();
  EXPECT_FALSE(tavo::detect::is_detected(absent));
  // The new detection replaced the whole word and dropped the planted bit, which also leaves the
  // cache correct for later tests in this process.
  EXPECT_EQ(CACHE[0], set | INITIALIZED);
}

TEST(CpuFeatures, FreshProcessDetectsOnFirstQuery) {
  // A separate process is needed because the cache here may already have been filled by another
  // test.
  const tavo::test::Outcome o = tavo::test::run_program("cpu_features", "cache");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::uint64_t set = tavo::detect::detect_and_initialize();
  std::ostringstream expected;
  // Both words must be zero before the first query. Afterwards they must match what this process
  // detects on the same machine, printed in hex without a prefix.
  expected << std::hex << "before 0 0\nafter " << (set | tavo::detect::detail::INITIALIZED)
           << " " << tavo::detect::detail::INITIALIZED << "\n";
  EXPECT_EQ(o.out, expected.str());
}

TEST(CpuFeatures, EndMarkerHasNoName) {
  // Run as a child process, so the panic can be observed from outside: a nonzero status, the
  // message on stderr and nothing on stdout.
  const tavo::test::Outcome o = tavo::test::run_program("cpu_features", "end_marker");
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("panicked at 'internal error: entered unreachable code'"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.out, "");
}

} // namespace
