// Guard ranges, the SIGSEGV/SIGBUS handler and alternate signal stacks.
#include "sys/unix/stack_overflow.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <tavo/panic.hpp>

#include "sys/unix/stack_low.hpp"
#include "sys/unix/stdio.hpp"

namespace tavo::inline TAVO_ABI::sys::unix::stack_overflow {

namespace {

std::atomic<usize> PAGE_SIZE{0};
std::atomic<bool> NEED_ALTSTACK{false};
// The main thread's alternate stack, alive from init to cleanup.
Handler* MAIN_ALTSTACK = nullptr;
alignas(Handler) unsigned char MAIN_ALTSTACK_STORAGE[sizeof(Handler)];

// Initial-exec: the handler reads it on a thread that has just run out of stack, where a lazy
// TLS allocation would be fatal.
__attribute__((tls_model("initial-exec"))) thread_local ThreadRecord RECORD;

// Sent signals (kill, raise, sigqueue, tgkill) carry a non-positive code; faults a positive one.
bool is_fault(const siginfo_t* info) noexcept {
  if (info->si_code <= 0) return false;
#ifdef SI_KERNEL
  if (info->si_code == SI_KERNEL) return false; // no fault address to look at
#endif
  return true;
}

void signal_handler(int signum, siginfo_t* info, void*) {
  if (is_fault(info)) {
    const ThreadRecord& r = RECORD;
    const usize addr = reinterpret_cast<usize>(info->si_addr);
    if (r.guard && addr >= r.guard->start && addr < r.guard->end) report_overflow_and_abort();
  }
  // Not an overflow: let the default action end the process, as if no handler were installed.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigaction(signum, &dfl, nullptr);
  // A fault happens again when the instruction reruns; a sent signal would be lost, so it is
  // sent again (it stays pending until this handler returns).
  if (!is_fault(info)) raise(signum);
}

// Pieces for the overflow report, formatted without allocating.
class FixedBuf final : public fmt::Write {
 public:
  fmt::Result write_str(Str s) override {
    const usize k = s.len() < sizeof buf - len ? s.len() : sizeof buf - len;
    std::memcpy(buf + len, s.data(), k);
    len += k;
    return {};
  }
  char buf[512];
  usize len = 0;
};

} // namespace

ThreadRecord& current_record() noexcept {
  return RECORD;
}

usize page_size() noexcept {
  return PAGE_SIZE.load(std::memory_order_relaxed);
}

std::optional<GuardRange> guard_init() {
  const long ps = sysconf(_SC_PAGESIZE);
  const usize page_size = ps > 0 ? static_cast<usize>(ps) : 0;
  TAVO_ASSERT(page_size != 0);
  PAGE_SIZE.store(page_size, std::memory_order_relaxed);
  // The kernel lays out the main thread's stack and keeps a gap below its limit: the range
  // below the lowest address is recorded, nothing is mapped over it.
  return guard_current();
}

std::optional<GuardRange> guard_current() noexcept {
  usize ps = page_size();
  if (ps == 0) {
    // Kept for the next thread: without the runtime's start-up nothing else records it.
    const long v = sysconf(_SC_PAGESIZE);
    if (v <= 0) return std::nullopt;
    ps = static_cast<usize>(v);
    PAGE_SIZE.store(ps, std::memory_order_relaxed);
  }
  usize low = current_stack_low();
  if (low == 0) return std::nullopt;
  low = (low + ps - 1) / ps * ps;
  return GuardRange{low - ps, low};
}

Handler::~Handler() {
  if (stack_ == nullptr) return;
  if (owner_ != static_cast<unsigned long>(pthread_self())) return;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_flags = SS_DISABLE;
  ss.ss_size = SIGSTKSZ_BYTES; // some systems check it even when disabling
  sigaltstack(&ss, nullptr);
  const usize ps = page_size();
  munmap(static_cast<char*>(stack_) - ps, ps + SIGSTKSZ_BYTES);
}

Handler make_handler() {
  Handler h;
  if (!NEED_ALTSTACK.load(std::memory_order_relaxed)) return h;
  stack_t old;
  if (sigaltstack(nullptr, &old) != 0 || (old.ss_flags & SS_DISABLE) == 0) return h;
  const usize ps = page_size();
  void* map =
      mmap(nullptr, ps + SIGSTKSZ_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
  if (map == MAP_FAILED) panicking::panic("failed to allocate an alternative stack", TAVO_HERE());
  if (mprotect(map, ps, PROT_NONE) != 0) {
    munmap(map, ps + SIGSTKSZ_BYTES);
    panicking::panic("failed to set up alternative stack guard page", TAVO_HERE());
  }
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = static_cast<char*>(map) + ps;
  ss.ss_size = SIGSTKSZ_BYTES;
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
  h.stack_ = ss.ss_sp;
  h.owner_ = static_cast<unsigned long>(pthread_self());
  return h;
}

void init() {
  for (int sig : {SIGSEGV, SIGBUS}) {
    struct sigaction action;
    if (sigaction(sig, nullptr, &action) != 0) continue;
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL) {
      // Keeps the mask the query returned.
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      action.sa_sigaction = &signal_handler;
      sigaction(sig, &action, nullptr);
      NEED_ALTSTACK.store(true, std::memory_order_relaxed);
    }
  }
  MAIN_ALTSTACK = ::new (MAIN_ALTSTACK_STORAGE) Handler(make_handler());
}

void cleanup() noexcept {
  if (MAIN_ALTSTACK == nullptr) return;
  Handler* h = MAIN_ALTSTACK;
  MAIN_ALTSTACK = nullptr;
  h->~Handler();
}

void report_overflow_and_abort() noexcept {
  using namespace tavo::literals;
  const char* name = RECORD.name;
  FixedBuf b;
  (void)fmt::write_to(b, "\nthread '{}' has overflowed its stack\n"_f,
                      name ? Str(name) : Str("<unknown>"));
  (void)write_all_fd(2, b.buf, b.len);
  static constexpr char fatal[] = "fatal runtime error: stack overflow\n";
  (void)write_all_fd(2, fatal, sizeof fatal - 1);
  std::abort();
}

} // namespace tavo::sys::unix::stack_overflow
