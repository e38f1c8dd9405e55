// The two short-backtrace markers: frames of their own that bracket the interesting part of a
// stack, found by name when a short backtrace is printed. Neither may be inlined or end in a
// tail call, so each keeps its frame on the stack while `f` runs.
#include "unwind/short_backtrace.hpp"

extern "C" __attribute__((noinline)) void __tavo_begin_short_backtrace(void (*f)(void*),
                                                                       void* data) {
  f(data);
  // Something after the call keeps it from becoming a jump.
  __asm__ volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void __tavo_end_short_backtrace(void (*f)(void*), void* data) {
  f(data);
  __asm__ volatile("" ::: "memory");
}
