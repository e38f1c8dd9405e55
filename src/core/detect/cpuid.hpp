// The processor's answers that feature detection reads (cpuid leaves and XCR0), and the rules that
// turn them into the feature set. Decoding is a pure function of the recorded answers, so tests can
// feed it the answers of processors and operating systems this machine is not.
#pragma once

#include <cstdint>

#include <tavo/detect.hpp>

namespace tavo::inline TAVO_ABI::detect::detail {

struct CpuidAnswers {
  std::uint32_t max_leaf = 0;
  // Leaf 0 EBX, EDX, ECX: "GenuineIntel", "AuthenticAMD", ...
  char vendor[12] = {};
  std::uint32_t leaf1_ecx = 0, leaf1_edx = 0;
  // Leaf 7 sub-leaf 0 (EAX is its highest sub-leaf), and sub-leaf 1 EAX.
  std::uint32_t leaf7_eax = 0, leaf7_ebx = 0, leaf7_ecx = 0, leaf7_edx = 0;
  std::uint32_t leaf7_1_eax = 0;
  // Leaf 0xD sub-leaf 1 EAX: the XSAVE variants.
  std::uint32_t leaf_d_1_eax = 0;
  std::uint32_t ext_max_leaf = 0;
  std::uint32_t ext1_ecx = 0;
  // XCR0, read only when leaf 1 reports XSAVE and OSXSAVE.
  std::uint64_t xcr0 = 0;
  // The operating system's answer on the AVX-512 state (see core/detect/os_state.hpp).
  bool os_avx512 = false;
};

constexpr bool vendor_is(const CpuidAnswers& a, const char (&name)[13]) noexcept {
  for (int i = 0; i < 12; ++i)
    if (a.vendor[i] != name[i]) return false;
  return true;
}

constexpr std::uint64_t decode(const CpuidAnswers& a) noexcept {
  if (a.max_leaf == 0) return 0;
  std::uint64_t set = 0;
  auto put = [&set](Feature f, std::uint32_t reg, unsigned bit) {
    if ((reg >> bit) & 1) set |= std::uint64_t(1) << f.bit();
  };
  const std::uint32_t ecx1 = a.leaf1_ecx, edx1 = a.leaf1_edx;
  const bool leaf7 = a.max_leaf >= 7;
  const std::uint32_t ebx7 = leaf7 ? a.leaf7_ebx : 0, ecx7 = leaf7 ? a.leaf7_ecx : 0;
  const std::uint32_t edx7 = leaf7 ? a.leaf7_edx : 0;
  const std::uint32_t eax7_1 = leaf7 && a.leaf7_eax >= 1 ? a.leaf7_1_eax : 0;
  const std::uint32_t ecx_ext = a.ext_max_leaf >= 0x80000001u ? a.ext1_ecx : 0;

  put(Feature::aes, ecx1, 25);
  put(Feature::pclmulqdq, ecx1, 1);
  put(Feature::rdrand, ecx1, 30);
  put(Feature::rdseed, ebx7, 18);
  put(Feature::tsc, edx1, 4);
  put(Feature::mmx, edx1, 23);
  put(Feature::sse, edx1, 25);
  put(Feature::sse2, edx1, 26);
  put(Feature::sse3, ecx1, 0);
  put(Feature::ssse3, ecx1, 9);
  put(Feature::sse4_1, ecx1, 19);
  put(Feature::sse4_2, ecx1, 20);
  put(Feature::sha, ebx7, 29);
  put(Feature::bmi1, ebx7, 3);
  put(Feature::bmi2, ebx7, 8);
  put(Feature::lzcnt, ecx_ext, 5);
  put(Feature::popcnt, ecx1, 23);
  put(Feature::fxsr, edx1, 24);
  put(Feature::cmpxchg16b, ecx1, 13);
  put(Feature::adx, ebx7, 19);
  put(Feature::rtm, ebx7, 11);

  // XSAVE and OSXSAVE: the OS has enabled xgetbv, so XCR0 says which register state it saves.
  if (((ecx1 >> 26) & 1) && ((ecx1 >> 27) & 1)) {
    const std::uint64_t sse_avx = (1u << 1) | (1u << 2);
    if ((a.xcr0 & sse_avx) == sse_avx) {
      put(Feature::xsave, ecx1, 26);
      if (a.max_leaf >= 0xD) {
        put(Feature::xsaveopt, a.leaf_d_1_eax, 0);
        put(Feature::xsavec, a.leaf_d_1_eax, 1);
        put(Feature::xsaves, a.leaf_d_1_eax, 3);
      }
      put(Feature::avx, ecx1, 28);
      put(Feature::fma, ecx1, 12);
      // F16C converts to and from YMM registers: without the AVX state it faults like AVX.
      put(Feature::f16c, ecx1, 29);
      put(Feature::avx2, ebx7, 5);
      if (a.os_avx512) {
        put(Feature::avx512f, ebx7, 16);
        put(Feature::avx512cd, ebx7, 28);
        put(Feature::avx512er, ebx7, 27);
        put(Feature::avx512pf, ebx7, 26);
        put(Feature::avx512bw, ebx7, 30);
        put(Feature::avx512dq, ebx7, 17);
        put(Feature::avx512vl, ebx7, 31);
        put(Feature::avx512ifma, ebx7, 21);
        put(Feature::avx512vbmi, ecx7, 1);
        put(Feature::avx512vpopcntdq, ecx7, 14);
        put(Feature::avx512vbmi2, ecx7, 6);
        put(Feature::avx512gfni, ecx7, 8);
        put(Feature::avx512vaes, ecx7, 9);
        put(Feature::avx512vpclmulqdq, ecx7, 10);
        put(Feature::avx512vnni, ecx7, 11);
        put(Feature::avx512bitalg, ecx7, 12);
        put(Feature::avx512bf16, eax7_1, 5);
        put(Feature::avx512vp2intersect, edx7, 8);
      }
    }
  }

  // Only AMD (and Hygon, its licensee) define these two bits; on other vendors they mean nothing.
  if (vendor_is(a, "AuthenticAMD") || vendor_is(a, "HygonGenuine")) {
    put(Feature::sse4a, ecx_ext, 6);
    put(Feature::tbm, ecx_ext, 21);
  }
  return set;
}

// The answers of the processor this runs on.
CpuidAnswers read_cpuid() noexcept;

} // namespace tavo::detect::detail
