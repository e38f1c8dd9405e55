// Runtime start and the one-time cleanup.
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <tavo/panic/runtime.hpp>
#include <tavo/rt.hpp>
#include <tavo/thread.hpp>

#include "std/rt/at_exit.hpp"
#include "std/thread/current.hpp"
#include "sys/unix/stack_overflow.hpp"
#include "unwind/short_backtrace.hpp"

namespace tavo::inline TAVO_ABI::rt {

namespace {

namespace so = sys::unix::stack_overflow;

void init() {
  // Descriptors 0-2 must exist, or the first file the program opens would become its standard
  // output. The reopened ones are the process's standard streams: inherited across exec, so
  // not close-on-exec, unlike every descriptor the library opens for itself.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (open("/dev/null", O_RDWR, 0) == -1) std::abort();
    }
  }
  // A write to a closed pipe then fails with EPIPE instead of killing the process.
  TAVO_ASSERT(signal(SIGPIPE, SIG_IGN) != SIG_ERR);
}

struct MainCall {
  int (*main)(void*);
  void* data;
  int code;
};

// The frame just inside the short-backtrace begin marker: named and tagged, unlike a lambda, so
// short backtraces end at the program's main function.
TAVO_MACHINERY void run_main(void* p) {
  MainCall& c = *static_cast<MainCall*>(p);
  c.code = c.main(c.data);
}

void run_cleanup() {
  so::cleanup();
  // Standard output's final flush is one of the queued callables.
  run_exit_queue();
}

} // namespace

isize lang_start_internal(int (*main)(void*), void* data, isize /*argc*/, char** /*argv*/) {
  init();
  const auto guard = so::guard_init();
  so::init();
  so::ThreadRecord& record = so::current_record();
  record.guard = guard;
  record.name = "main";
  // The handle named "main". Code that ran before this (a static constructor asking for the
  // current thread) may have given the thread an unnamed handle already; that one stays, since
  // replacing it would change the thread's id under its holders.
  if (!thread::detail::existing_current()) {
    std::optional<thread::thread_info::GuardRange> info_guard;
    if (guard) info_guard = thread::thread_info::GuardRange{guard->start, guard->end};
    thread::thread_info::set(info_guard, thread::Thread(Str("main")));
  }
  MainCall call{main, data, 0};
  auto result = panic::catch_unwind([&] { __tavo_begin_short_backtrace(run_main, &call); });
  cleanup();
  return result.is_ok() ? call.code : 101;
}

void cleanup() {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, run_cleanup);
}

} // namespace tavo::rt
