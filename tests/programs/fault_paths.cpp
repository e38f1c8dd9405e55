// Error paths the system hardly ever takes, forced with a seccomp filter (a chosen system call,
// optionally only for some first arguments, fails with a chosen errno, or returns 0) or
// from inside a child before exec (a pre-exec hook, which also makes spawn fork). argv[1] names
// the case; results go to stdout, panics to the report on stderr (exit 101 under the runtime).
//   sigpipe_sig_err     SIGPIPE's disposition cannot be changed: the runtime start asserts
//   urandom_open        opening the random device fails (EACCES)
//   urandom_read        reading it fails (EIO); urandom_eof: it reads as empty
//   create_dir_all      every mkdir says ENOENT, up to the root
//   setgroups_error     setgroups fails with EINVAL for a child given a user id
//   setgroups_eperm     setgroups fails with EPERM: refused for root, ignored for anyone else
//   setgroups_dropped   the program runs as nobody (when started as root): the child keeps going
//   report_short        the child writes 3 bytes into the exec report pipe and exits
//   report_bad_magic    the child writes 8 bytes without the report's tag
//   report_read_error   reading the report pipe fails (EIO) in the parent
//   report_wait_error   after a short report, reaping the child fails (ECHILD)
//   report_write_error  the child's report write fails after a failed pre-exec hook
//   abort_before_exec   the child aborts in its pre-exec hook
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tavo/fs.hpp>
#include <tavo/hash.hpp>
#include <tavo/process.hpp>
#include <tavo/rt.hpp>

using namespace tavo::literals;

namespace {

const char* MODE = "";

bool is(const char* m) {
  return std::strcmp(MODE, m) == 0;
}

// Which calls of the system call a filter makes fail, by the first argument.
enum class Arg0 { Any, Equal, AtLeast };

// From now on, system call `nr` returns -err without running (err 0: it returns 0), for every
// call or for those whose first argument equals / is at least `value`.
void fail_syscall(int nr, int err, Arg0 when = Arg0::Any, unsigned value = 0) {
  const unsigned ret = SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA);
  const unsigned test = when == Arg0::AtLeast ? BPF_JGE : BPF_JEQ;
  sock_filter prog[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | test | BPF_K, value, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, when == Arg0::Any ? ret : SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, ret),
  };
  sock_fprog fprog{static_cast<unsigned short>(sizeof prog / sizeof prog[0]), prog};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) != 0) {
    std::perror("seccomp");
    std::exit(3);
  }
}

// In a child before exec: the exec report pipe's write end, the one write-only pipe above the
// standard descriptors.
int report_pipe() {
  for (int fd = 3; fd < 1024; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY)
      return fd;
  }
  _exit(4);
}

void print_status(const tavo::io::Result<tavo::process::ExitStatus>& s) {
  if (s.is_err()) {
    std::printf("error %d\n", s.error().raw_os_error().value_or(-1));
  } else if (auto code = s.value().code()) {
    std::printf("exit %d\n", *code);
  } else {
    std::printf("signal %d\n", s.value().signal().value_or(-1));
  }
  std::fflush(stdout);
}

int app_main() {
  using tavo::process::Command;
  if (is("urandom_open") || is("urandom_read") || is("urandom_eof")) {
    if (is("urandom_open")) {
      fail_syscall(SYS_open, EACCES);
      fail_syscall(SYS_openat, EACCES);
    } else {
      // Nothing but the device is read above the standard descriptors.
      fail_syscall(SYS_read, is("urandom_read") ? EIO : 0, Arg0::AtLeast, 3);
    }
    std::uint8_t buf[16];
    tavo::hash::detail::fill_bytes_with(buf, nullptr);
    return 0;
  }
  if (is("create_dir_all")) {
    fail_syscall(SYS_mkdir, ENOENT);
    fail_syscall(SYS_mkdirat, ENOENT);
    auto r = tavo::fs::create_dir_all(tavo::path::Path("/nonexistent-a/b/c"));
    if (r.is_ok()) return 5;
    const tavo::String text = tavo::format("{}|{:?}"_f, r.error(), r.error().kind());
    std::printf("%.*s\n", static_cast<int>(text.len()), text.as_str().data());
    return 0;
  }
  if (is("setgroups_error") || is("setgroups_eperm") || is("setgroups_dropped")) {
    if (is("setgroups_dropped") && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      return 6;
    if (!is("setgroups_dropped"))
      fail_syscall(SYS_setgroups, is("setgroups_error") ? EINVAL : EPERM);
    print_status(Command("/bin/true").uid(geteuid()).status());
    return 0;
  }
  if (is("report_short") || is("report_bad_magic") || is("report_wait_error")) {
    const bool short_report = !is("report_bad_magic");
    if (is("report_wait_error")) fail_syscall(SYS_wait4, ECHILD);
    (void)Command("/bin/true")
        .pre_exec([short_report]() -> tavo::io::Result<void> {
          const char bad[8] = {0, 0, 0, 2, 'X', 'X', 'X', 'X'};
          (void)!write(report_pipe(), bad, short_report ? 3 : 8);
          _exit(0);
        })
        .status();
    return 0;
  }
  if (is("report_read_error")) {
    // Nothing but the report pipe is read above the standard descriptors.
    fail_syscall(SYS_read, EIO, Arg0::AtLeast, 3);
    // The child leaves before exec: a program started under the filter could not load.
    (void)Command("/bin/true").pre_exec([]() -> tavo::io::Result<void> { _exit(0); }).status();
    return 0;
  }
  if (is("report_write_error")) {
    // The hook puts a read-only descriptor where the pipe's write end was, then fails.
    print_status(Command("/bin/true")
                     .pre_exec([]() -> tavo::io::Result<void> {
                       const int fd = report_pipe();
                       const int ro = open("/dev/null", O_RDONLY);
                       if (ro == -1 || dup2(ro, fd) == -1) _exit(4);
                       return tavo::Err(tavo::io::Error::from_raw_os_error(ENOENT));
                     })
                     .status());
    return 0;
  }
  if (is("abort_before_exec")) {
    print_status(
        Command("/bin/true").pre_exec([]() -> tavo::io::Result<void> { std::abort(); }).status());
    return 0;
  }
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  MODE = argc > 1 ? argv[1] : "";
  if (is("sigpipe_sig_err")) fail_syscall(SYS_rt_sigaction, EINVAL, Arg0::Equal, SIGPIPE);
  if (is("probe")) {
    // Can this machine install a filter at all? (Some containers refuse.)
    fail_syscall(SYS_getpriority, EPERM);
    return 0;
  }
  return tavo::rt::lang_start(app_main, argc, argv);
}
