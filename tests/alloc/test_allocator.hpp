// The allocation layer's tests supply the allocator entry points themselves: every call is
// logged and checked against the blocks handed out (a wrong layout, a double free or a call on
// a freed block fails the test), requests can be refused on demand, and the failure handler
// leaves by throwing AllocFailure so handle_alloc_error can be observed in-process.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <tavo/alloc.hpp>

namespace tavo::test {

struct AllocCall {
  enum Kind { Alloc, AllocZeroed, Realloc, Dealloc } kind;
  usize size; // new size for Realloc
  usize align;
  usize old_size; // Realloc and Dealloc
  bool operator==(const AllocCall&) const = default;
};
std::string to_string(const AllocCall& c);
inline void PrintTo(const AllocCall& c, std::ostream* os) {
  *os << to_string(c);
}

struct AllocFailure {
  usize size;
  usize align;
};

// Installed for the lifetime of a test; checks on destruction that every block was freed.
class AllocLog {
 public:
  AllocLog();
  ~AllocLog();
  AllocLog(const AllocLog&) = delete;
  AllocLog& operator=(const AllocLog&) = delete;

  std::vector<AllocCall> calls;
  // Requests of at least this many bytes are refused (null).
  usize refuse_from = ~usize(0);
  usize live_blocks() const;
  void clear_calls() { calls.clear(); }
};

} // namespace tavo::test
