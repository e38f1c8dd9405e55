// The process-wide feature cache, filled from the processor this runs on, and the features' names.
#include <cpuid.h>

#include <tavo/detect.hpp>
#include <tavo/panic.hpp>

#include "core/detect/cpuid.hpp"
#include "core/detect/os_state.hpp"

namespace tavo::inline TAVO_ABI::detect {

namespace detail {

std::uint64_t CACHE[2] = {0, 0};

namespace {

struct Regs {
  std::uint32_t eax, ebx, ecx, edx;
};

Regs cpuid(std::uint32_t leaf, std::uint32_t sub = 0) noexcept {
  Regs r;
  __cpuid_count(leaf, sub, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

// xgetbv by hand: the intrinsic wants the whole file compiled with -mxsave.
std::uint64_t xgetbv0() noexcept {
  std::uint32_t lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (std::uint64_t(hi) << 32) | lo;
}

void put_vendor(char* out, std::uint32_t w) noexcept {
  for (int i = 0; i < 4; ++i) out[i] = char((w >> (8 * i)) & 0xff);
}

} // namespace

CpuidAnswers read_cpuid() noexcept {
  CpuidAnswers a;
  const Regs r0 = cpuid(0);
  a.max_leaf = r0.eax;
  put_vendor(a.vendor, r0.ebx);
  put_vendor(a.vendor + 4, r0.edx);
  put_vendor(a.vendor + 8, r0.ecx);
  if (a.max_leaf == 0) return a;
  const Regs r1 = cpuid(1);
  a.leaf1_ecx = r1.ecx;
  a.leaf1_edx = r1.edx;
  if (a.max_leaf >= 7) {
    const Regs r7 = cpuid(7, 0);
    a.leaf7_eax = r7.eax;
    a.leaf7_ebx = r7.ebx;
    a.leaf7_ecx = r7.ecx;
    a.leaf7_edx = r7.edx;
    if (r7.eax >= 1) a.leaf7_1_eax = cpuid(7, 1).eax;
  }
  if (a.max_leaf >= 0xD) a.leaf_d_1_eax = cpuid(0xD, 1).eax;
  a.ext_max_leaf = cpuid(0x80000000u).eax;
  if (a.ext_max_leaf >= 0x80000001u) a.ext1_ecx = cpuid(0x80000001u).ecx;
  // xgetbv faults unless the OS has set CR4.OSXSAVE, which leaf 1 reports as OSXSAVE.
  const std::uint32_t xsave_osxsave = (1u << 26) | (1u << 27);
  if ((a.leaf1_ecx & xsave_osxsave) == xsave_osxsave) {
    a.xcr0 = xgetbv0();
    a.os_avx512 = os::saves_avx512_state(a.xcr0);
  }
  return a;
}

} // namespace detail

std::uint64_t detect_and_initialize() noexcept {
  const std::uint64_t set = detail::decode(detail::read_cpuid());
  __atomic_store_n(&detail::CACHE[0], (set & ~detail::INITIALIZED) | detail::INITIALIZED,
                   __ATOMIC_RELAXED);
  __atomic_store_n(&detail::CACHE[1], (set >> 63) | detail::INITIALIZED, __ATOMIC_RELAXED);
  return set;
}

Str Feature::to_str(Feature f) {
  if (f.bit() >= COUNT) TAVO_UNREACHABLE();
  return detail::NAMES[f.bit()];
}

} // namespace tavo::detect
