// CPU feature detection: the decoding rules on recorded cpuid answers of processors and operating
// systems this machine is not, the live answers against the processor's own and the kernel's
// /proc/cpuinfo, and the cache.
#include <cpuid.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tavo/detect.hpp>

#include "core/detect/cpuid.hpp"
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

const std::set<std::string> AVX_STATE = {"avx",   "avx2",     "fma",    "f16c",
                                         "xsave", "xsaveopt", "xsaves", "xsavec"};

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
    a.ext1_ecx &= ~bit(21);
    cases.push_back({"AMD without TBM", a, minus(all, {"tbm"})});
  }
  {
    // The OS saves SSE state only: AVX code would fault although cpuid lists it.
    CpuidAnswers a = everything("GenuineIntel");
    a.xcr0 = 0x3;
    a.os_avx512 = false;
    cases.push_back(
        {"XCR0 without AVX", a, minus(minus(minus(all, vendor_only), AVX_STATE), avx512_names())});
  }
  {
    CpuidAnswers a = everything("GenuineIntel");
    a.xcr0 = 0x7;
    a.os_avx512 = false;
    cases.push_back(
        {"AVX state, no AVX-512 state", a, minus(minus(all, vendor_only), avx512_names())});
  }
  {
    // OSXSAVE clear: xgetbv is not usable, whatever XCR0 value was recorded.
    CpuidAnswers a = everything("AuthenticAMD");
    a.leaf1_ecx &= ~bit(27);
    cases.push_back({"OSXSAVE clear", a, minus(minus(all, AVX_STATE), avx512_names())});
  }
  {
    CpuidAnswers a = everything("AuthenticAMD");
    a.max_leaf = 6;
    cases.push_back(
        {"max leaf 6: no leaf 7, no leaf 0xD", a,
         minus(minus(minus(all, leaf7), avx512_names()), {"xsaveopt", "xsaves", "xsavec"})});
  }
  {
    CpuidAnswers a = everything("AuthenticAMD");
    a.max_leaf = 12;
    cases.push_back({"max leaf 12: no leaf 0xD", a, minus(all, {"xsaveopt", "xsaves", "xsavec"})});
  }
  {
    CpuidAnswers a = everything("AuthenticAMD");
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
    a.max_leaf = 0;
    cases.push_back({"max leaf 0", a, {}});
  }
  {
    // One source bit at a time, against the table of sources.
    CpuidAnswers a = everything("AuthenticAMD");
    a.leaf1_ecx = bit(26) | bit(27) | bit(29); // XSAVE, OSXSAVE, F16C
    a.leaf1_edx = bit(4);
    a.leaf7_ebx = bit(18) | bit(16);
    a.leaf7_ecx = bit(14);
    a.leaf7_edx = bit(8);
    a.leaf7_1_eax = bit(5);
    a.leaf_d_1_eax = bit(3);
    a.ext1_ecx = bit(5) | bit(6);
    cases.push_back({"single bits",
                     a,
                     {"xsave", "f16c", "tsc", "rdseed", "avx512f", "avx512vpopcntdq",
                      "avx512vp2intersect", "avx512bf16", "xsaves", "lzcnt", "sse4a"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names_in(decode(c.answers)), c.expected);
  }
}

// --- The live answers: the processor itself, and the kernel's view ----------------------------

// An independent reading of this processor, written from the instruction set reference rather than
// from the library's decoder: one row per feature, the register bit that reports it and the
// condition under which it counts.
enum class Needs { nothing, amd_vendor, avx_state, avx512_state };

struct Source {
  const char* name;
  std::uint32_t leaf, sub;
  int reg; // 0 EAX, 1 EBX, 2 ECX, 3 EDX
  unsigned bit;
  Needs needs;
};

constexpr int EAX = 0, EBX = 1, ECX = 2, EDX = 3;
constexpr std::uint32_t EXT1 = 0x80000001u;

const Source SOURCES[] = {
    {"aes", 1, 0, ECX, 25, Needs::nothing},
    {"pclmulqdq", 1, 0, ECX, 1, Needs::nothing},
    {"rdrand", 1, 0, ECX, 30, Needs::nothing},
    {"rdseed", 7, 0, EBX, 18, Needs::nothing},
    {"tsc", 1, 0, EDX, 4, Needs::nothing},
    {"mmx", 1, 0, EDX, 23, Needs::nothing},
    {"sse", 1, 0, EDX, 25, Needs::nothing},
    {"sse2", 1, 0, EDX, 26, Needs::nothing},
    {"sse3", 1, 0, ECX, 0, Needs::nothing},
    {"ssse3", 1, 0, ECX, 9, Needs::nothing},
    {"sse4.1", 1, 0, ECX, 19, Needs::nothing},
    {"sse4.2", 1, 0, ECX, 20, Needs::nothing},
    {"sse4a", EXT1, 0, ECX, 6, Needs::amd_vendor},
    {"sha", 7, 0, EBX, 29, Needs::nothing},
    {"avx", 1, 0, ECX, 28, Needs::avx_state},
    {"avx2", 7, 0, EBX, 5, Needs::avx_state},
    {"avx512f", 7, 0, EBX, 16, Needs::avx512_state},
    {"avx512cd", 7, 0, EBX, 28, Needs::avx512_state},
    {"avx512er", 7, 0, EBX, 27, Needs::avx512_state},
    {"avx512pf", 7, 0, EBX, 26, Needs::avx512_state},
    {"avx512bw", 7, 0, EBX, 30, Needs::avx512_state},
    {"avx512dq", 7, 0, EBX, 17, Needs::avx512_state},
    {"avx512vl", 7, 0, EBX, 31, Needs::avx512_state},
    {"avx512ifma", 7, 0, EBX, 21, Needs::avx512_state},
    {"avx512vbmi", 7, 0, ECX, 1, Needs::avx512_state},
    {"avx512vpopcntdq", 7, 0, ECX, 14, Needs::avx512_state},
    {"avx512vbmi2", 7, 0, ECX, 6, Needs::avx512_state},
    {"avx512gfni", 7, 0, ECX, 8, Needs::avx512_state},
    {"avx512vaes", 7, 0, ECX, 9, Needs::avx512_state},
    {"avx512vpclmulqdq", 7, 0, ECX, 10, Needs::avx512_state},
    {"avx512vnni", 7, 0, ECX, 11, Needs::avx512_state},
    {"avx512bitalg", 7, 0, ECX, 12, Needs::avx512_state},
    {"avx512bf16", 7, 1, EAX, 5, Needs::avx512_state},
    {"avx512vp2intersect", 7, 0, EDX, 8, Needs::avx512_state},
    // F16C is VEX-encoded and works on YMM registers: it faults without the AVX state, so the
    // library counts it among the register-state features.
    {"f16c", 1, 0, ECX, 29, Needs::avx_state},
    {"fma", 1, 0, ECX, 12, Needs::avx_state},
    {"bmi1", 7, 0, EBX, 3, Needs::nothing},
    {"bmi2", 7, 0, EBX, 8, Needs::nothing},
    {"lzcnt", EXT1, 0, ECX, 5, Needs::nothing},
    {"tbm", EXT1, 0, ECX, 21, Needs::amd_vendor},
    {"popcnt", 1, 0, ECX, 23, Needs::nothing},
    {"fxsr", 1, 0, EDX, 24, Needs::nothing},
    {"xsave", 1, 0, ECX, 26, Needs::avx_state},
    {"xsaveopt", 0xD, 1, EAX, 0, Needs::avx_state},
    {"xsaves", 0xD, 1, EAX, 3, Needs::avx_state},
    {"xsavec", 0xD, 1, EAX, 1, Needs::avx_state},
    {"cmpxchg16b", 1, 0, ECX, 13, Needs::nothing},
    {"adx", 7, 0, EBX, 19, Needs::nothing},
    {"rtm", 7, 0, EBX, 11, Needs::nothing},
};

struct LiveFeature {
  bool processor_bit = false; // the processor reports it
  bool condition = false;     // vendor and operating-system state allow it
};

// The processor's register, or 0 where the leaf (or sub-leaf 1 of leaf 7) does not exist.
std::uint32_t live_register(std::uint32_t leaf, std::uint32_t sub, int reg) {
  unsigned r[4] = {0, 0, 0, 0};
  if (leaf == 7 && sub == 1) {
    // Sub-leaf 1 exists only when sub-leaf 0 reports it in EAX.
    if (!__get_cpuid_count(7, 0, &r[0], &r[1], &r[2], &r[3]) || r[0] < 1) return 0;
  }
  // __get_cpuid_count checks the leaf against the highest leaf of its range.
  if (!__get_cpuid_count(leaf, sub, &r[0], &r[1], &r[2], &r[3])) return 0;
  return r[reg];
}

std::map<std::string, LiveFeature> live_decode() {
  unsigned max = 0, b = 0, c = 0, d = 0;
  __get_cpuid(0, &max, &b, &c, &d);
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  const bool amd =
      std::strcmp(vendor, "AuthenticAMD") == 0 || std::strcmp(vendor, "HygonGenuine") == 0;
  // xgetbv exists only when the processor has XSAVE and the OS has turned it on (OSXSAVE).
  const std::uint32_t ecx1 = live_register(1, 0, ECX);
  std::uint64_t xcr0 = 0;
  if (((ecx1 >> 26) & 1) && ((ecx1 >> 27) & 1)) {
    std::uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = (std::uint64_t(hi) << 32) | lo;
  }
  // XCR0: bit 1 SSE, bit 2 AVX, bits 5-7 opmask and upper ZMM state. Linux turns the state on
  // for every thread up front, so XCR0 is the whole answer here.
  const bool avx_state = (xcr0 & 0x6) == 0x6;
  const bool avx512_state = avx_state && (xcr0 & 0xe0) == 0xe0;
  std::map<std::string, LiveFeature> out;
  for (const Source& s : SOURCES) {
    LiveFeature f;
    f.processor_bit = max != 0 && ((live_register(s.leaf, s.sub, s.reg) >> s.bit) & 1);
    switch (s.needs) {
    case Needs::nothing: f.condition = true; break;
    case Needs::amd_vendor: f.condition = amd; break;
    case Needs::avx_state: f.condition = avx_state; break;
    case Needs::avx512_state: f.condition = avx512_state; break;
    }
    out[s.name] = f;
  }
  return out;
}

TEST(CpuFeatures, AgreeWithLiveCpuid) {
  const auto live = live_decode();
  ASSERT_EQ(live.size(), Feature::COUNT);
  for (auto [name, enabled] : tavo::detect::features()) {
    const std::string ours(name.view());
    SCOPED_TRACE(ours);
    const auto it = live.find(ours);
    ASSERT_NE(it, live.end());
    EXPECT_EQ(enabled, it->second.processor_bit && it->second.condition)
        << "processor bit " << it->second.processor_bit << ", condition " << it->second.condition;
  }
}

// The flags line of the first processor in /proc/cpuinfo.
std::set<std::string> read_cpuinfo_flags() {
  std::ifstream in("/proc/cpuinfo");
  std::set<std::string> flags;
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(" \t") + 1);
    if (key != "flags") continue;
    std::istringstream words(line.substr(colon + 1));
    for (std::string w; words >> w;) flags.insert(w);
    break;
  }
  return flags;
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

// The kernel may hide a flag the processor reports (a bit it distrusts, as some kernels do with
// RDSEED on certain AMD parts; clearcpuid=, tsx=off), but it never invents one. So the one
// direction that holds on every machine: whatever the kernel lists, the library reports, where its
// conditions (vendor, register state) allow; what the library reports beyond that must be in the
// processor's own answer.
TEST(CpuFeatures, AgreeWithProcCpuinfo) {
  const std::set<std::string> flags = read_cpuinfo_flags();
  ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
  const auto live = live_decode();
  for (auto [name, enabled] : tavo::detect::features()) {
    const std::string ours(name.view());
    SCOPED_TRACE(ours);
    const auto renamed = CPUINFO_NAME.find(ours);
    const std::string theirs = renamed == CPUINFO_NAME.end() ? ours : renamed->second;
    const LiveFeature& f = live.at(ours);
    const bool kernel_lists = flags.count(theirs) != 0;
    // The kernel's flag means the processor's bit; ours adds the vendor and state conditions
    // (the kernel shows gfni, vaes and vpclmulqdq without AVX-512 state, for example).
    if (kernel_lists && f.condition) {
      EXPECT_TRUE(enabled) << "cpuinfo flag " << theirs;
    }
    if (enabled && !kernel_lists) {
      EXPECT_TRUE(f.processor_bit) << "reported, but neither cpuid nor the kernel has " << theirs;
      if (f.processor_bit)
        std::printf("note: %s is reported by cpuid, the kernel hides \"%s\"\n", ours.c_str(),
                    theirs.c_str());
    }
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
  const tavo::test::Outcome o = tavo::test::run_program("cpu_features", "cache");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::uint64_t set = tavo::detect::detect_and_initialize();
  std::ostringstream expected;
  expected << std::hex << "before 0 0\nafter " << (set | tavo::detect::detail::INITIALIZED) << " "
           << tavo::detect::detail::INITIALIZED << "\n";
  EXPECT_EQ(o.out, expected.str());
}

TEST(CpuFeatures, EndMarkerHasNoName) {
  const tavo::test::Outcome o = tavo::test::run_program("cpu_features", "end_marker");
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("panicked at 'internal error: entered unreachable code'"), std::string::npos)
      << o.err;
  EXPECT_EQ(o.out, "");
}

} // namespace
