// Shows which C library function the system allocator calls for each request. The C allocator
// is interposed here (forwarding to glibc's own entry points) and every call made during one
// request is printed. Under a sanitizer, which owns the allocator itself, it prints "skip".
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <tavo/system_alloc.hpp>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVO_NO_INTERPOSE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The nested test keeps __has_feature(...) away from preprocessors that lack it, where the call
// syntax would not parse even behind a defined() check on the same line.
#define TAVO_NO_INTERPOSE 1
#endif
#endif

#ifdef TAVO_NO_INTERPOSE
int main() {
  std::puts("skip");
  return 0;
}
#else

extern "C" {
// The replacements below must forward to these names: calling malloc or free from inside them
// would enter the replacement again.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

// Off except while record() runs a request, so allocations made by startup code or by printf stay
// out of the log.
bool RECORDING = false;
bool REFUSE_MEMALIGN = false;
// A static buffer, because note() runs inside malloc and must not allocate to store its text.
char LOG_BUF[4096];
size_t LOG_LEN = 0;

void note(const char* fmt, size_t a, size_t b) {
  if (!RECORDING) return;
  const int n = std::snprintf(LOG_BUF + LOG_LEN, sizeof LOG_BUF - LOG_LEN, fmt, a, b);
  if (n > 0) LOG_LEN += static_cast<size_t>(n);
}

} // namespace

extern "C" void* malloc(size_t n) {
  note("  malloc(%zu)\n", n, 0);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  note("  calloc(%zu, %zu)\n", n, m);
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  note("  realloc(%zu)\n", n, 0);
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) {
  // Freeing null is legal and does nothing, so it is left out of the log.
  if (p) note("  free\n", 0, 0);
  __libc_free(p);
}
extern "C" int posix_memalign(void** out, size_t align, size_t n) {
  note("  posix_memalign(%zu, %zu)\n", align, n);
  // Tested after note(), so a refused request still shows in the output. posix_memalign reports
  // failure through its return value.
  if (REFUSE_MEMALIGN) return 12; // ENOMEM
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return 12;
  std::memset(p, 0xAA, n); // so that zeroing shows
  *out = p;
  return 0;
}

namespace {

void flush(const char* title) {
  // The precision bounds the text by LOG_LEN. A request that makes no call leaves the previous
  // text in the buffer, but with length 0 none of it is printed.
  std::printf("%s\n%.*s", title, static_cast<int>(LOG_LEN), LOG_BUF);
  LOG_LEN = 0;
}

template <class F>
auto record(const char* title, F f) {
  RECORDING = true;
  auto r = f();
  // Recording stops before flush(), whose printf may itself allocate.
  RECORDING = false;
  flush(title);
  return r;
}

bool all(const void* p, unsigned char v, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != v) return false;
  return true;
}

// Each byte holds its index modulo 256, so filled() can check any prefix: after 16 bytes shrink to
// 4, it expects 0, 1, 2, 3.
void fill(void* p, size_t n) {
  for (size_t i = 0; i < n; ++i) static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(i);
}
bool filled(const void* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<const unsigned char*>(p)[i] != static_cast<unsigned char>(i)) return false;
  return true;
}

void result(const char* what, bool ok) {
  std::printf("  -> %s: %s\n", what, ok ? "yes" : "no");
}

} // namespace

int main() {
  const size_t G = size_t(1) << 31;
  void* a = record("alloc(5, 8)", [] { return __tdl_alloc(5, 8); });
  void* b = record("alloc(4, 8)", [] { return __tdl_alloc(4, 8); });
  void* c = record("alloc(64, 32)", [] { return __tdl_alloc(64, 32); });
  result("aligned", reinterpret_cast<uintptr_t>(c) % 32 == 0);
  void* d = record("alloc(16, 16)", [] { return __tdl_alloc(16, 16); });
  void* e = record("alloc(1, 2)", [] { return __tdl_alloc(1, 2); });
  void* f = record("alloc(8, 2^32)", [] { return __tdl_alloc(8, size_t(1) << 32); });
  result("null", f == nullptr);
  void* g = record("alloc(8, 2^31)", [=] { return __tdl_alloc(8, G); });
  void* z1 = record("alloc_zeroed(5, 8)", [] { return __tdl_alloc_zeroed(5, 8); });
  result("zeroed", all(z1, 0, 5));
  void* z4 = record("alloc_zeroed(24, 8)", [] { return __tdl_alloc_zeroed(24, 8); });
  result("zeroed", all(z4, 0, 24));
  void* z2 = record("alloc_zeroed(64, 32)", [] { return __tdl_alloc_zeroed(64, 32); });
  result("zeroed", all(z2, 0, 64));
  void* z3 = record("alloc_zeroed(8, 2^32)", [] { return __tdl_alloc_zeroed(8, size_t(1) << 32); });
  result("null", z3 == nullptr);

  fill(a, 5);
  a = record("realloc(5 -> 24, align 8)", [=] { return __tdl_realloc(a, 5, 8, 24); });
  result("kept", filled(a, 5));
  fill(c, 64);
  c = record("realloc(64 -> 128, align 32)", [=] { return __tdl_realloc(c, 64, 32, 128); });
  result("kept", filled(c, 64) && reinterpret_cast<uintptr_t>(c) % 32 == 0);
  // No new fill is needed: the first 64 bytes still hold the pattern from before the growth, and
  // 16 of them are checked.
  c = record("realloc(128 -> 16, align 32)", [=] { return __tdl_realloc(c, 128, 32, 16); });
  result("kept", filled(c, 16));
  fill(d, 16);
  d = record("realloc(16 -> 4, align 16)", [=] { return __tdl_realloc(d, 16, 16, 4); });
  result("kept", filled(d, 4));
  REFUSE_MEMALIGN = true;
  // The result goes to r, not c, because a failed realloc leaves the old block owned by the
  // caller; c is checked next and released at the end.
  void* r =
      record("realloc(16 -> 64, align 32), refused", [=] { return __tdl_realloc(c, 16, 32, 64); });
  REFUSE_MEMALIGN = false;
  result("null and the old block intact", r == nullptr && filled(c, 16));
  r = record("realloc(16 -> 64, align 2^32)",
             [=] { return __tdl_realloc(c, 16, size_t(1) << 32, 64); });
  result("null", r == nullptr);

  // Called directly and with recording off, so this release prints nothing.
  free(g); // may be null if 2 GiB of address space was refused
  for (void* p : {a, b, c, d, e, z1, z2, z4}) {
    record("dealloc", [=] {
      __tdl_dealloc(p, 1, 1);
      // record() stores and returns what the callable gives back, so it cannot take one returning
      // void.
      return 0;
    });
  }
  return 0;
}
#endif
