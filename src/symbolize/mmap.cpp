// File mappings for the object readers, and the fault guard over them. The descriptor is closed
// as soon as the file is mapped.
//
// Why mend the fault instead of jumping out of it: a jump (siglongjmp) from inside the DWARF
// reader would skip the destructors of everything it was building (leaks, half-updated caches)
// and could only guard code that the resolver runs itself, while the names it hands out are
// read later by its callers. Mapping zero pages over the lost part keeps every caller's code
// running normally; the cost on the lookup path is one flag read per mapping.
#include "symbolize/mmap.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tavo::inline TAVO_ABI::symbolize::detail {
namespace {

// One listed mapping, read by the handler on any thread: `start` 0 means not in use. A slot is
// claimed first, then filled, then published by its start.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<usize> start{0};
  std::atomic<usize> len{0};
  std::atomic<bool> damaged{false};
  // The lowest address mended so far: a fault at or above it is not a lost page (a write into
  // the read-only mapping, say), and mending it again would only repeat the fault.
  std::atomic<usize> mended_from{0};
};
Slot SLOTS[GUARDED_MAPPINGS];

usize PAGE = 4096;

// The actions found when the guard was installed, for the faults that are not ours.
struct Previous {
  struct sigaction action;
  std::atomic<bool> known{false};
};
Previous PREVIOUS_BUS, PREVIOUS_SEGV;

Previous& previous(int sig) noexcept {
  return sig == SIGBUS ? PREVIOUS_BUS : PREVIOUS_SEGV;
}

// Sent signals (kill, raise) carry a non-positive code and no fault address.
bool is_fault(const siginfo_t* info) noexcept {
  if (info == nullptr || info->si_code <= 0) return false;
#ifdef SI_KERNEL
  if (info->si_code == SI_KERNEL) return false;
#endif
  return true;
}

// Zero pages from the faulting page to the end of the listed mapping that holds `addr`. The file
// has lost everything past some point, so the rest of the mapping would fault page by page.
bool mend(usize addr) noexcept {
  for (Slot& s : SLOTS) {
    const usize start = s.start.load(std::memory_order_acquire);
    if (start == 0 || addr < start) continue;
    const usize len = s.len.load(std::memory_order_relaxed);
    if (addr - start >= len) continue;
    const usize from = addr & ~(PAGE - 1);
    const usize end = start + (len + PAGE - 1) / PAGE * PAGE;
    const usize mended = s.mended_from.load(std::memory_order_relaxed);
    if (mended != 0 && from >= mended) return false;
    void* p = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                     MAP_PRIVATE | MAP_ANON | MAP_FIXED, -1, 0);
    if (p == MAP_FAILED) return false;
    s.mended_from.store(from, std::memory_order_relaxed);
    s.damaged.store(true, std::memory_order_relaxed);
    return true;
  }
  return false;
}

void on_fault(int sig, siginfo_t* info, void* uc) {
  const int saved_errno = errno;
  if (is_fault(info) && mend(reinterpret_cast<usize>(info->si_addr))) {
    errno = saved_errno;
    return;
  }
  errno = saved_errno;
  const Previous& prev = previous(sig);
  if (prev.known.load(std::memory_order_acquire)) {
    const struct sigaction& a = prev.action;
    if (a.sa_flags & SA_SIGINFO) {
      if (a.sa_sigaction) {
        a.sa_sigaction(sig, info, uc);
        return;
      }
    } else if (a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN) {
      a.sa_handler(sig);
      return;
    } else if (a.sa_handler == SIG_IGN && !is_fault(info)) {
      return;
    }
  }
  // The default action, as if no handler were installed: a fault happens again when the
  // instruction reruns; a sent signal is sent again (pending until this handler returns).
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  if (!is_fault(info)) raise(sig);
}

bool install() noexcept {
  const long ps = sysconf(_SC_PAGESIZE);
  if (ps > 0) PAGE = usize(ps);
  for (int sig : {SIGBUS, SIGSEGV}) {
    Previous& prev = previous(sig);
    if (sigaction(sig, nullptr, &prev.action) != 0) continue;
    prev.known.store(true, std::memory_order_release);
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_sigaction = &on_fault;
    // On the alternate stack, for the stack-overflow faults passed on to the runtime's handler.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    const bool handler = (prev.action.sa_flags & SA_SIGINFO) != 0 ||
                         (prev.action.sa_handler != SIG_DFL && prev.action.sa_handler != SIG_IGN);
    if (handler)
      ours.sa_mask = prev.action.sa_mask;
    else
      sigemptyset(&ours.sa_mask);
    sigaction(sig, &ours, nullptr);
  }
  return true;
}

void ensure_installed() noexcept {
  static const bool installed = install();
  (void)installed;
}

int claim(void* p, usize len) noexcept {
  for (usize i = 0; i < GUARDED_MAPPINGS; ++i) {
    Slot& s = SLOTS[i];
    bool expected = false;
    if (!s.claimed.compare_exchange_strong(expected, true, std::memory_order_acquire)) continue;
    s.len.store(len, std::memory_order_relaxed);
    s.damaged.store(false, std::memory_order_relaxed);
    s.mended_from.store(0, std::memory_order_relaxed);
    s.start.store(reinterpret_cast<usize>(p), std::memory_order_release);
    return int(i);
  }
  return -1;
}

} // namespace

void Mmap::release() noexcept {
  if (!ptr_) return;
  // Off the list before the range can be reused by another mapping.
  if (slot_ >= 0) SLOTS[slot_].start.store(0, std::memory_order_release);
  ::munmap(ptr_, len_);
  if (slot_ >= 0) SLOTS[slot_].claimed.store(false, std::memory_order_release);
  ptr_ = nullptr;
  len_ = 0;
  slot_ = -1;
}

Mmap& Mmap::operator=(Mmap&& o) noexcept {
  if (this != &o) {
    release();
    ptr_ = o.ptr_;
    len_ = o.len_;
    slot_ = o.slot_;
    o.ptr_ = nullptr;
    o.len_ = 0;
    o.slot_ = -1;
  }
  return *this;
}

Mmap::~Mmap() {
  release();
}

bool Mmap::damaged() const noexcept {
  return slot_ >= 0 && SLOTS[slot_].damaged.load(std::memory_order_relaxed);
}

Mmap Mmap::open(const char* path) noexcept {
  ensure_installed();
  Mmap m;
  int fd;
  do fd = ::open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return m;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = ::mmap(nullptr, usize(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      const int slot = claim(p, usize(st.st_size));
      if (slot < 0) {
        ::munmap(p, usize(st.st_size));
      } else {
        m.ptr_ = p;
        m.len_ = usize(st.st_size);
        m.slot_ = slot;
      }
    }
  }
  ::close(fd);
  return m;
}

void touch(Bytes b) noexcept {
  if (b.empty()) return;
  const volatile u8* p = b.data();
  const usize first = reinterpret_cast<usize>(p) & ~(PAGE - 1);
  (void)p[0];
  for (usize page = first + PAGE; page < reinterpret_cast<usize>(p) + b.size(); page += PAGE)
    (void)*reinterpret_cast<const volatile u8*>(page);
}

} // namespace tavo::symbolize::detail
