// Starting a child: capturing the environment, making the child's standard streams, then either
// posix_spawnp (when nothing the child must do needs code of ours) or fork + execvp with the
// child's failures reported over a close-on-exec pipe as 4 bytes of errno and "NOEX". Every
// string and array the child needs is made before fork; the child side only makes system calls.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tavo/io/cvt.hpp>
#include <tavo/panic.hpp>
#include <tavo/process.hpp>
#include <tavo/rt.hpp>

#include "std/env/env_lock.hpp"
#include "std/process/inner.hpp"
#include "std/process/spawn.hpp"
#include "std/seams.hpp"
#include "sys/macos/process.hpp"
#include "sys/unix/weak.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::process {

using ffi::CString;
using ffi::OsStr;
using ffi::OsString;
using io::Error;
using io::ErrorKind;
using io::FileDesc;

namespace detail {

namespace {

// Relaxed order is enough, as the flag guards no other data.
std::atomic<bool> FORCE_FORK{false};

// Looked up at run time; get() gives null where the system lacks the function, and a command with
// a working directory then goes through fork.
constinit sys::unix::WeakFn<int(posix_spawn_file_actions_t*, const char*)>
    ADDCHDIR("posix_spawn_file_actions_addchdir_np");

Error nul_error() {
  return Error(ErrorKind::InvalidInput, "nul byte found in provided data");
}

// Descriptors made for the child stay above 2: the child's dup2 onto 0-2 must not clobber one it
// still needs, which happens when the parent runs with some of 0-2 closed.
io::Result<FileDesc> above_stdio(int fd) {
  // Takes over fd in every case: it is returned, or closed after being copied to 3 or above, or
  // closed when the copy fails.
  if (fd > 2) return FileDesc(fd);
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // Saved now because close may overwrite errno.
  const int e = errno;
  ::close(fd);
  if (moved == -1) return Err(Error::from_raw_os_error(e));
  return FileDesc(moved);
}

io::Result<std::pair<FileDesc, FileDesc>> anon_pipe() {
  int fds[2];
  TAVO_TRY(io::cvt(sys::macos::anon_pipe(fds)));
  auto r = above_stdio(fds[0]);
  // fds[1] is still a plain int here and has no owner to close it. If the second conversion fails
  // instead, r closes the read end itself.
  if (r.is_err()) {
    ::close(fds[1]);
    return Err(std::move(r).error());
  }
  auto w = TAVO_TRY(above_stdio(fds[1]));
  return std::pair<FileDesc, FileDesc>(std::move(r).value(), std::move(w));
}

// ptrs points into the strings of items and ends with a null, so the two must live and move
// together.
struct CStringArray {
  Vec<CString> items;
  Vec<char*> ptrs;
};

// None when the child inherits the environment as it stands at spawn time.
std::optional<CStringArray> capture_env(CommandInner& c) {
  auto& e = c.env;
  if (!e.clear && e.vars.is_empty()) return std::nullopt;
  BTreeMap<OsString, OsString> result;
  if (!e.clear) {
    // Held while walking environ, so that no other holder of the lock changes it midway.
    auto guard = env::ENV_LOCK.lock();
    for (char** p = *sys::macos::_NSGetEnviron(); p != nullptr && *p != nullptr; ++p) {
      const char* entry = *p;
      const usize len = std::strlen(entry);
      if (len == 0) continue;
      // A leading '=' belongs to the name.
      const void* eq = std::memchr(entry + 1, '=', len - 1);
      // An entry without a separator has no name and value to split, so it is left out.
      if (eq == nullptr) continue;
      // For "A=bc", k is 1 and the value is the 4 - 1 - 1 = 2 bytes after the separator.
      const usize k = static_cast<usize>(static_cast<const char*>(eq) - entry);
      auto bytes = reinterpret_cast<const u8*>(entry);
      (void)result.insert(OsString(OsStr::from_bytes({bytes, k})),
                          OsString(OsStr::from_bytes({bytes + k + 1, len - k - 1})));
    }
  }
  // The command's changes go on top of the inherited values: a value replaces, an empty optional
  // removes.
  for (const auto& [k, v] : e.vars) {
    if (v)
      (void)result.insert(OsString(k.as_os_str()), OsString(v->as_os_str()));
    else
      (void)result.remove(k);
  }
  CStringArray out;
  for (const auto& [k, v] : result) {
    // The 2 extra bytes are for the '=' and the closing nul.
    Vec<u8> entry = Vec<u8>::with_capacity(k.as_os_str().len() + v.as_os_str().len() + 2);
    entry.extend_from_slice(k.as_os_str().as_bytes());
    entry.push('=');
    entry.extend_from_slice(v.as_os_str().as_bytes());
    auto cs = CString::make(std::move(entry));
    if (cs.is_err()) {
      // The entry is dropped, but the flag makes the caller give up before anything is started, so
      // callers must test saw_nul after this function.
      c.saw_nul = true;
      continue;
    }
    out.items.push(std::move(cs).value());
  }
  // Pointers are taken only once items is complete, so its growth cannot disturb them.
  for (auto& s : out.items) out.ptrs.push(const_cast<char*>(s.as_ptr()));
  out.ptrs.push(nullptr);
  return out;
}

// The child's side of one stream: -1 to inherit, else the descriptor to put in place; owned is
// the descriptor made for the child, closed in the parent after the spawn.
struct ChildStdio {
  int fd = -1;
  std::optional<FileDesc> owned;
};

struct Prepared {
  ChildStdio io[3];
  std::optional<FileDesc> parent[3];
};

// s may be null for each kind but Fd, the only one that reads it.
io::Result<void> to_child_stdio(Stdio* s, Stdio::Kind kind, bool readable, ChildStdio& child,
                                std::optional<FileDesc>& parent) {
  switch (kind) {
  case Stdio::Kind::Inherit: return {};
  case Stdio::Kind::Fd: {
    const int fd = s->fd().as_raw_fd();
    // A descriptor in 0-2 could be overwritten by an earlier dup2. With stdout set to 2 and stderr
    // set to 1, the first dup2 would replace 1 before the second copied it, so both are copied
    // above 2 first.
    if (fd <= 2) {
      const int dup = TAVO_TRY(io::cvt(::fcntl(fd, F_DUPFD_CLOEXEC, 3)));
      child.owned.emplace(dup);
      child.fd = dup;
    } else {
      // Only borrowed: the Stdio in the command stays the owner, so owned is left empty.
      child.fd = fd;
    }
    return {};
  }
  case Stdio::Kind::MakePipe: {
    auto p = TAVO_TRY(anon_pipe());
    auto [r, w] = std::move(p);
    // readable is from the child's side: it reads its stdin, so it gets the read end and the
    // parent the write end; for output it is the other way round.
    if (readable) {
      child.fd = r.as_raw_fd();
      child.owned.emplace(std::move(r));
      parent.emplace(std::move(w));
    } else {
      child.fd = w.as_raw_fd();
      child.owned.emplace(std::move(w));
      parent.emplace(std::move(r));
    }
    return {};
  }
  case Stdio::Kind::Null: {
    const int fd =
        TAVO_TRY(io::cvt(::open("/dev/null", (readable ? O_RDONLY : O_WRONLY) | O_CLOEXEC)));
    auto f = TAVO_TRY(above_stdio(fd));
    child.fd = f.as_raw_fd();
    child.owned.emplace(std::move(f));
    return {};
  }
  }
  return {};
}

io::Result<Prepared> setup_io(CommandInner& c, Stdio::Kind dflt, bool needs_stdin) {
  Prepared p;
  std::optional<Stdio>* choice[3] = {&c.std_in, &c.std_out, &c.std_err};
  for (int i = 0; i < 3; ++i) {
    Stdio* s = choice[i]->has_value() ? &**choice[i] : nullptr;
    // An explicit choice wins. Otherwise dflt applies, except that stdin becomes /dev/null when
    // the caller does not need it.
    Stdio::Kind kind = s ? s->kind() : (i == 0 && !needs_stdin ? Stdio::Kind::Null : dflt);
    // Earlier conversions' descriptors close with p on failure.
    TAVO_TRY(to_child_stdio(s, kind, i == 0, p.io[i], p.parent[i]));
  }
  return p;
}

// The child side, in the child after fork (or in this process for exec). No allocation.
int do_exec(CommandInner& c, const Prepared& p, const CStringArray* envp) {
  for (int i = 0; i < 3; ++i) {
    if (p.io[i].fd < 0) continue;
    // The copy dup2 puts at 0-2 does not carry close-on-exec, so it survives the exec.
    while (::dup2(p.io[i].fd, i) == -1)
      if (errno != EINTR) return errno;
  }
  // The group comes before the user: after setuid the process may no longer have the right to
  // change its groups.
  if (c.gid && ::setgid(*c.gid) == -1) return errno;
  if (c.uid) {
    // Dropping the supplementary groups may fail for an unprivileged caller, who has none to
    // drop that it could not already keep; any other failure would leave the parent's groups.
    if (::setgroups(0, nullptr) == -1) {
      const int e = errno;
      if (!(e == EPERM && ::geteuid() != 0)) return e;
    }
    if (::setuid(*c.uid) == -1) return errno;
  }
  // This runs after setuid, so the new user must be able to enter the directory.
  if (c.cwd && ::chdir(c.cwd->as_ptr()) == -1) return errno;
  if (c.pgroup && ::setpgid(0, *c.pgroup) == -1) return errno;
  // A blocked or ignored signal stays so across exec, so the mask is emptied and SIGPIPE set back
  // to its default for the new program.
  sigset_t set;
  if (::sigemptyset(&set) == -1) return errno;
  // pthread_sigmask returns the error number itself instead of setting errno.
  const int m = ::pthread_sigmask(SIG_SETMASK, &set, nullptr);
  if (m != 0) return m;
  if (::signal(SIGPIPE, SIG_DFL) == SIG_ERR) return errno;
  for (auto& hook : c.closures) {
    auto r = (*hook).call();
    // Only a number can be reported from here, so a hook error without an OS code becomes EINVAL.
    if (r.is_err()) return r.error().raw_os_error().value_or(EINVAL);
  }
  char*** env_slot = sys::macos::_NSGetEnviron();
  char** saved = *env_slot;
  // execvp takes both the environment and the PATH it searches from environ, so the swap makes the
  // child's own PATH decide.
  if (envp) *env_slot = const_cast<char**>(envp->ptrs.data());
  ::execvp(c.program.as_ptr(), const_cast<char* const*>(c.argv.data()));
  // Reached only when execvp failed. environ is put back because exec runs this in the calling
  // process, which goes on while the envp array is freed.
  const int e = errno;
  *env_slot = saved;
  return e;
}

bool can_posix_spawn(const CommandInner& c) {
  if (FORCE_FORK.load(std::memory_order_relaxed)) return false;
  if (c.gid || c.uid) return false;
  // posix_spawnp searches the parent's PATH, so a bare name such as tool needs the fork path once
  // PATH was touched or the environment cleared. A name with a slash is not searched for and may
  // stay here.
  if ((c.env.saw_path || c.env.clear) &&
      std::memchr(c.program.as_ptr(), '/', c.program.as_bytes().size()) == nullptr)
    return false;
  if (!c.closures.is_empty()) return false;
  if (c.cwd && ADDCHDIR.get() == nullptr) return false;
  return true;
}

io::Result<pid_t> posix_spawn_path(CommandInner& c, const Prepared& p, const CStringArray* envp) {
  posix_spawnattr_t attrs;
  posix_spawn_file_actions_t actions;
  // The posix_spawn functions return the error number, so r is tested and errno is not.
  int r = ::posix_spawnattr_init(&attrs);
  if (r != 0) return Err(Error::from_raw_os_error(r));
  r = ::posix_spawn_file_actions_init(&actions);
  if (r != 0) {
    ::posix_spawnattr_destroy(&attrs);
    return Err(Error::from_raw_os_error(r));
  }
  // From here on both objects are initialised, and each return, early or not, destroys them.
  struct Cleanup {
    posix_spawnattr_t* a;
    posix_spawn_file_actions_t* f;
    ~Cleanup() {
      ::posix_spawn_file_actions_destroy(f);
      ::posix_spawnattr_destroy(a);
    }
  } cleanup{&attrs, &actions};
  for (int i = 0; i < 3; ++i) {
    if (p.io[i].fd < 0) continue;
    r = ::posix_spawn_file_actions_adddup2(&actions, p.io[i].fd, i);
    if (r != 0) return Err(Error::from_raw_os_error(r));
  }
  if (c.cwd) {
    r = ADDCHDIR.get()(&actions, c.cwd->as_ptr());
    if (r != 0) return Err(Error::from_raw_os_error(r));
  }
  // The set serves twice: empty as the signal mask, then with SIGPIPE added as the signals to
  // reset. The mask must be stored before SIGPIPE is added, or the child would start with it
  // blocked.
  sigset_t set;
  TAVO_TRY(io::cvt(::sigemptyset(&set)));
  r = ::posix_spawnattr_setsigmask(&attrs, &set);
  if (r != 0) return Err(Error::from_raw_os_error(r));
  TAVO_TRY(io::cvt(::sigaddset(&set, SIGPIPE)));
  r = ::posix_spawnattr_setsigdefault(&attrs, &set);
  if (r != 0) return Err(Error::from_raw_os_error(r));
  // Attributes have no effect without their flag, so the group flag is added only when a group was
  // set.
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (c.pgroup) {
    r = ::posix_spawnattr_setpgroup(&attrs, *c.pgroup);
    if (r != 0) return Err(Error::from_raw_os_error(r));
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  r = ::posix_spawnattr_setflags(&attrs, flags);
  if (r != 0) return Err(Error::from_raw_os_error(r));
  pid_t pid = 0;
  {
    // Held across the call because env may be the live environ.
    auto guard = env::ENV_LOCK.lock();
    char** env = envp ? const_cast<char**>(envp->ptrs.data()) : *sys::macos::_NSGetEnviron();
    r = ::posix_spawnp(&pid, c.program.as_ptr(), &actions, &attrs,
                       const_cast<char* const*>(c.argv.data()), env);
  }
  if (r != 0) return Err(Error::from_raw_os_error(r));
  return pid;
}

// Reaps a child that never becomes a Child, so that no zombie is left behind.
void wait_reaped(pid_t pid) {
  int status;
  for (;;) {
    if (::waitpid(pid, &status, 0) != -1) return;
    if (errno != EINTR) TAVO_PANIC("wait() should either return Ok or panic");
  }
}

io::Result<pid_t> fork_path(CommandInner& c, const Prepared& p, const CStringArray* envp) {
  auto pipe = TAVO_TRY(anon_pipe());
  auto [input, output] = std::move(pipe);
  // Held across fork so that the child does not copy an environment in the middle of a change. The
  // child's copy of the lock is held too, so both processes run the unlock below.
  env::ENV_LOCK.raw_lock();
  const pid_t pid = ::fork();
  // Saved before the unlock, which may change errno.
  const int fork_errno = errno;
  env::ENV_LOCK.raw_unlock();
  if (pid == -1) return Err(Error::from_raw_os_error(fork_errno));
  if (pid == 0) {
    ::close(input.as_raw_fd());
    const int e = do_exec(c, p, envp);
    // The error goes out high byte first: 2 is sent as 0, 0, 0, 2 and then the four marker
    // letters.
    const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(e >> 24),
                                   static_cast<std::uint8_t>(e >> 16),
                                   static_cast<std::uint8_t>(e >> 8),
                                   static_cast<std::uint8_t>(e),
                                   'N',
                                   'O',
                                   'E',
                                   'X'};
    // A pipe write this small is atomic, so the parent sees all 8 bytes or none. The child then
    // leaves by _exit, which skips the exit handlers copied from the parent.
    if (::write(output.as_raw_fd(), bytes, 8) != 8)
      rt::rtabort(Str("assertion failed: output.write(&bytes).is_ok()"));
    ::_exit(1);
  }
  { FileDesc drop = std::move(output); }
  std::uint8_t bytes[8];
  for (;;) {
    const isize n = ::read(input.as_raw_fd(), bytes, 8);
    // End of file without a message means exec succeeded and close-on-exec shut the child's write
    // end. This needs the parent's own write end closed first, as done above, or the read would
    // never end.
    if (n == 0) return pid;
    if (n == 8) {
      const Vec<u8> expected{'N', 'O', 'E', 'X'};
      const Vec<u8> got{bytes[4], bytes[5], bytes[6], bytes[7]};
      const Vec<u8> all{bytes[0], bytes[1], bytes[2], bytes[3],
                        bytes[4], bytes[5], bytes[6], bytes[7]};
      TAVO_ASSERT_EQ(expected, got, "Validation on the CLOEXEC pipe failed: {:?}", all);
      // The child failed before exec and no handle to it is returned, so it is reaped here.
      wait_reaped(pid);
      // Joined as unsigned, so that shifting a high byte cannot overflow a signed int.
      const std::int32_t code = static_cast<std::int32_t>(
          (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
          (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]));
      return Err(Error::from_raw_os_error(code));
    }
    if (n > 0) {
      wait_reaped(pid);
      TAVO_PANIC("short read on the CLOEXEC pipe");
    }
    if (errno == EINTR) continue;
    Error e = Error::last_os_error();
    wait_reaped(pid);
    TAVO_PANIC("the CLOEXEC pipe failed: {:?}", e);
  }
}

} // namespace

void force_fork_path(bool on) noexcept {
  FORCE_FORK.store(on, std::memory_order_relaxed);
}

io::Result<Spawned> spawn(CommandInner& c, Stdio::Kind dflt, bool needs_stdin) {
  // Must come before the saw_nul test, as it can set the flag itself.
  auto envp = capture_env(c);
  if (c.saw_nul) return Err(nul_error());
  // Owns the descriptors made for the child and closes them on return. A write end left open in
  // the parent would keep a reader of the child's output from ever seeing its end.
  auto prepared = TAVO_TRY(setup_io(c, dflt, needs_stdin));
  Prepared& p = prepared;
  const CStringArray* env = envp ? &*envp : nullptr;
  auto pid = TAVO_TRY(can_posix_spawn(c) ? posix_spawn_path(c, p, env) : fork_path(c, p, env));
  Spawned s{static_cast<std::uint32_t>(pid), {}, std::nullopt};
  for (int i = 0; i < 3; ++i) s.parent[i] = std::move(p.parent[i]);
  // For pid 500, a requested group of 0 is recorded as 500 and one of 300 as 300.
  if (c.pgroup) s.pgid = static_cast<std::uint32_t>(*c.pgroup == 0 ? pid : *c.pgroup);
  return s;
}

// Does the child's setup in this process. If it fails midway, steps already taken, such as
// redirected streams or a changed directory, stay in effect; only environ is restored.
Error exec(CommandInner& c) {
  auto envp = capture_env(c);
  if (c.saw_nul) return nul_error();
  auto prepared = setup_io(c, Stdio::Kind::Inherit, true);
  if (prepared.is_err()) return std::move(prepared).error();
  // Held because do_exec replaces environ for the whole process.
  auto guard = env::ENV_LOCK.lock();
  const int e = do_exec(c, prepared.value(), envp ? &*envp : nullptr);
  return Error::from_raw_os_error(e);
}

} // namespace detail
} // namespace tavo::process
