// The platform side of allocation: which C library call the system allocator makes for each
// request (tests/programs/system_alloc.cpp interposes the C allocator), the entry points behind
// the allocation layer, the hook slot, and allocation failure in a child process: the exact
// line on standard error (or the replaced hook's), then death by SIGABRT.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tavo/string.hpp>
#include <tavo/system_alloc.hpp>
#include <tavo/vec.hpp>

#include "std/process_support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using tavo::test::Outcome;
using tavo::test::run_program;

using tavo::test::died_by_abort;

// Child processes built with ASan must see a refused request as null, not as a report; the
// warning the sanitizer still prints about it is dropped (ASan and TSan alike).
Outcome run_child(const char* name, const char* mode) {
  setenv("ASAN_OPTIONS", "allocator_may_return_null=1", 1);
  setenv("TSAN_OPTIONS", "allocator_may_return_null=1", 1);
  Outcome o = run_program(name, mode);
  for (const char* warning : {"==WARNING: AddressSanitizer failed to allocate ",
                              "==WARNING: ThreadSanitizer failed to allocate "}) {
    if (o.err.rfind("==", 0) != 0) break;
    const usize at = o.err.find(warning);
    const usize eol = o.err.find('\n');
    if (at != std::string::npos && eol != std::string::npos && at < eol) o.err.erase(0, eol + 1);
  }
  return o;
}

TEST(SystemAlloc, AlignmentRule) {
  const Outcome o = run_child("system_alloc", "");
  ASSERT_EQ(o.status, 0) << o.err;
  if (o.out == "skip\n") GTEST_SKIP() << "the sanitizer owns the C allocator";
  // A size below the alignment takes posix_memalign, also for (5, 8): the rule is
  // "align <= 16 and align <= size" for malloc.
  EXPECT_EQ(o.out, R"(alloc(5, 8)
  posix_memalign(8, 5)
alloc(4, 8)
  posix_memalign(8, 4)
alloc(64, 32)
  posix_memalign(32, 64)
  -> aligned: yes
alloc(16, 16)
  malloc(16)
alloc(1, 2)
  posix_memalign(8, 1)
alloc(8, 2^32)
  -> null: yes
alloc(8, 2^31)
  posix_memalign(2147483648, 8)
alloc_zeroed(5, 8)
  posix_memalign(8, 5)
  -> zeroed: yes
alloc_zeroed(24, 8)
  calloc(24, 1)
  -> zeroed: yes
alloc_zeroed(64, 32)
  posix_memalign(32, 64)
  -> zeroed: yes
alloc_zeroed(8, 2^32)
  -> null: yes
realloc(5 -> 24, align 8)
  realloc(24)
  -> kept: yes
realloc(64 -> 128, align 32)
  posix_memalign(32, 128)
  free
  -> kept: yes
realloc(128 -> 16, align 32)
  posix_memalign(32, 16)
  free
  -> kept: yes
realloc(16 -> 4, align 16)
  posix_memalign(16, 4)
  free
  -> kept: yes
realloc(16 -> 64, align 32), refused
  posix_memalign(32, 64)
  -> null and the old block intact: yes
realloc(16 -> 64, align 2^32)
  -> null: yes
dealloc
  free
dealloc
  free
dealloc
  free
dealloc
  free
dealloc
  free
dealloc
  free
dealloc
  free
dealloc
  free
)");
}

TEST(SystemAlloc, EntryPointsAndHandles) {
  const alloc::Layout over = alloc::Layout::from_size_align_unchecked(100, 128);
  void* p = alloc::Global::alloc(over);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 128, 0u);
  p = alloc::Global::realloc(p, over, 300);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 128, 0u);
  alloc::Global::dealloc(p, alloc::Layout::from_size_align_unchecked(300, 128));
  void* z = alloc::System::alloc_zeroed(alloc::Layout::from_size_align_unchecked(64, 64));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char*>(z)[i], 0);
  alloc::System::dealloc(z, alloc::Layout::from_size_align_unchecked(64, 64));
  EXPECT_EQ(alloc::Global::alloc(alloc::Layout::from_size_align_unchecked(8, usize(1) << 32)),
            nullptr);
  EXPECT_EQ(format("{:?} {:?}"_f, alloc::Global{}, alloc::System{}), "Global System");
  // Growth of over-aligned elements through the real allocator.
  struct alignas(256) Big {
    char c[256];
  };
  Vec<Big> v;
  for (int i = 0; i < 9; ++i) {
    v.push(Big{});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 256, 0u);
  }
}

void some_hook(alloc::Layout) {
}

TEST(AllocErrorHook, TakeReturnsTheDefaultWhenEmpty) {
  EXPECT_EQ(alloc::take_alloc_error_hook(), &alloc::default_alloc_error_hook);
  alloc::set_alloc_error_hook(some_hook);
  EXPECT_EQ(alloc::take_alloc_error_hook(), &some_hook);
  EXPECT_EQ(alloc::take_alloc_error_hook(), &alloc::default_alloc_error_hook);
}

TEST(AllocFailure, DefaultLineThenAbort) {
  // The program asks for 2^62 bytes afresh, or grows a three-byte String by 2^62.
  const std::string fresh = std::to_string(usize(1) << 62);
  const std::string grown = std::to_string((usize(1) << 62) + 3);
  const struct {
    const char* mode;
    std::string err;
  } cases[] = {
      {"default", "memory allocation of " + fresh + " bytes failed\n"},
      {"grow", "memory allocation of " + grown + " bytes failed\n"},
      {"taken", "memory allocation of " + fresh + " bytes failed\n"},
      {"hook", "hook a: size " + grown + " align 1\n"},
      {"replaced", "hook b: size " + fresh + " align 8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run_child("alloc_failure", c.mode);
    EXPECT_EQ(o.err, c.err);
    EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
  }
}

} // namespace
