/*
 * Implements the allocator entry points on top of posix_memalign and keeps a table of live blocks.
 * A request is first written to the installed AllocLog, if there is one, and then served or
 * refused by take(), so refused requests appear in the log too. Releases and reallocations are
 * compared with the table before the block goes. The table and the log pointer are shared without
 * a lock, so allocations must come from one thread at a time.
 */
#include "alloc/test_allocator.hpp"

#include <cstdlib>
#include <cstring>
#include <map>

namespace tavo::test {

namespace {

struct Block {
  usize size;
  usize align;
};

// Null while no log is installed; blocks are tracked even then, just not logged.
AllocLog* CURRENT = nullptr;

std::map<void*, Block>& blocks() {
  // Built on first use, so it is ready even for an allocation made during static initialization.
  static std::map<void*, Block> m;
  return m;
}

void* raw_alloc(usize size, usize align) {
  void* p = nullptr;
  // posix_memalign rejects alignments below the size of a pointer, so 1 or 4 is raised. The table
  // still holds the alignment asked for.
  if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size) != 0) return nullptr;
  return p;
}

void check_block(void* p, usize size, usize align, const char* what) {
  auto it = blocks().find(p);
  if (it == blocks().end()) {
    ADD_FAILURE() << what << " of a block that is not live: " << p;
    return;
  }
  EXPECT_EQ(it->second.size, size) << what << ": size differs from the allocation";
  EXPECT_EQ(it->second.align, align) << what << ": alignment differs from the allocation";
}

void* take(usize size, usize align, bool zeroed) {
  EXPECT_NE(size, 0u) << "zero-sized request";
  // The limit is inclusive: with 1000, a request for 999 bytes passes and one for 1000 gets null.
  if (CURRENT && size >= CURRENT->refuse_from) return nullptr;
  void* p = raw_alloc(size, align);
  if (p == nullptr) return nullptr;
  // Fresh memory is never zero by accident here.
  std::memset(p, zeroed ? 0 : 0xA5, size);
  blocks()[p] = {size, align};
  return p;
}

} // namespace

std::string to_string(const AllocCall& c) {
  // Indexed by Kind, so the order must match the enum.
  static const char* const names[] = {"alloc", "alloc_zeroed", "realloc", "dealloc"};
  return std::string(names[c.kind]) + "(size " + std::to_string(c.size) + ", align " +
         std::to_string(c.align) + ", old " + std::to_string(c.old_size) + ")";
}

AllocLog::AllocLog() {
  EXPECT_EQ(CURRENT, nullptr);
  CURRENT = this;
}

AllocLog::~AllocLog() {
  CURRENT = nullptr;
  EXPECT_EQ(blocks().size(), 0u) << "blocks leaked";
  // Releases what leaked, so that the next test starts with an empty table and does not report the
  // same blocks again.
  for (auto& [p, b] : blocks()) std::free(p);
  blocks().clear();
}

usize AllocLog::live_blocks() const {
  return blocks().size();
}

} // namespace tavo::test

using tavo::test::AllocCall;
using tavo::test::CURRENT;

extern "C" void* __tavo_alloc(tavo::usize size, tavo::usize align) {
  if (CURRENT) CURRENT->calls.push_back({AllocCall::Alloc, size, align, 0});
  return tavo::test::take(size, align, false);
}

extern "C" void* __tavo_alloc_zeroed(tavo::usize size, tavo::usize align) {
  if (CURRENT) CURRENT->calls.push_back({AllocCall::AllocZeroed, size, align, 0});
  return tavo::test::take(size, align, true);
}

extern "C" void __tavo_dealloc(void* p, tavo::usize size, tavo::usize align) {
  // The freed size goes into old_size; size stays 0.
  if (CURRENT) CURRENT->calls.push_back({AllocCall::Dealloc, 0, align, size});
  tavo::test::check_block(p, size, align, "dealloc");
  tavo::test::blocks().erase(p);
  std::free(p);
}

// Always moves the block, so a stale pointer into the old one shows up under ASan.
extern "C" void* __tavo_realloc(void* p, tavo::usize old_size, tavo::usize align,
                                tavo::usize new_size) {
  if (CURRENT) CURRENT->calls.push_back({AllocCall::Realloc, new_size, align, old_size});
  tavo::test::check_block(p, old_size, align, "realloc");
  void* q = tavo::test::take(new_size, align, false);
  // A refused request leaves the old block allocated and in the table, so the caller still owns
  // it.
  if (q == nullptr) return nullptr;
  // Copies the smaller of the two sizes: shrinking from 40 to 20 bytes copies 20.
  std::memcpy(q, p, old_size < new_size ? old_size : new_size);
  tavo::test::blocks().erase(p);
  std::free(p);
  return q;
}

extern "C" void __tavo_alloc_error_handler(tavo::usize size, tavo::usize align) {
  // Leaves by exception, since the caller must not carry on without memory.
  throw tavo::test::AllocFailure{size, align};
}
