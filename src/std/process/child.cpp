// A started child: waiting (the status is cached at the first success), killing, and collecting
// both output pipes together so that neither fills while the other is read.
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/wait.h>

#include <tavo/io/cvt.hpp>
#include <tavo/process.hpp>

#include "std/process/inner.hpp"
#include "std/process/spawn.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::process {

using io::Error;
using io::ErrorKind;
using io::FileDesc;

namespace {

// Reads both pipes to their ends: poll for whichever has data, drain it without blocking, and
// once one reaches its end read the other to its end. Both are closed at the end.
io::Result<void> read2(FileDesc out, Vec<u8>& out_buf, FileDesc err, Vec<u8>& err_buf) {
  // With both ends nonblocking, read_to_end stops with WouldBlock when a pipe is empty for now,
  // rather than waiting on one while the child is stuck writing to the other.
  TAVO_TRY(out.set_nonblocking(true));
  TAVO_TRY(err.set_nonblocking(true));
  pollfd fds[2] = {{out.as_raw_fd(), POLLIN, 0}, {err.as_raw_fd(), POLLIN, 0}};
  FileDesc* ends[2] = {&out, &err};
  Vec<u8>* bufs[2] = {&out_buf, &err_buf};
  for (;;) {
    TAVO_TRY(io::cvt_r([&] { return ::poll(fds, 2, -1); }));
    for (int i = 0; i < 2; ++i) {
      // poll reports POLLHUP and POLLERR without being asked, so a pipe closed with no data left
      // also gets here and is read to its end.
      if (fds[i].revents == 0) continue;
      auto n = ends[i]->read_to_end(*bufs[i]);
      if (n.is_ok()) {
        // Only one pipe is left, so blocking on it can no longer starve the other.
        TAVO_TRY(ends[1 - i]->set_nonblocking(false));
        TAVO_TRY(ends[1 - i]->read_to_end(*bufs[1 - i]));
        return {};
      }
      // WouldBlock only means drained for now: poll again and go on filling the same buffer.
      if (n.error().kind() != ErrorKind::WouldBlock) return Err(std::move(n).error());
    }
  }
}

} // namespace

io::Result<void> Child::kill() {
  return signal(SIGKILL);
}

io::Result<void> Child::signal(std::int32_t sig) {
  // A cached status means the child was reaped, and its pid may by now belong to another process.
  if (status_)
    return Err(Error(ErrorKind::InvalidInput, "invalid argument: can't kill an exited process"));
  TAVO_TRY(io::cvt(::kill(static_cast<pid_t>(pid_), sig)));
  return {};
}

io::Result<void> Child::signal_group(std::int32_t sig) {
  if (!pgid_)
    return Err(
        Error(ErrorKind::InvalidInput, "the child was not started in a process group of its own"));
  // A negative pid makes kill address the whole process group.
  TAVO_TRY(io::cvt(::kill(-static_cast<pid_t>(*pgid_), sig)));
  return {};
}

io::Result<ExitStatus> Child::wait() {
  // Close our end of the child's input first: a child that reads until end of input would
  // otherwise never exit while we wait for it.
  std_in.reset();
  if (status_) return *status_;
  int status = 0;
  TAVO_TRY(io::cvt_r([&] { return ::waitpid(static_cast<pid_t>(pid_), &status, 0); }));
  status_ = ExitStatus::from_raw(status);
  return *status_;
}

io::Result<std::optional<ExitStatus>> Child::try_wait() {
  if (status_) return std::optional<ExitStatus>(*status_);
  int status = 0;
  auto r = TAVO_TRY(io::cvt(::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG)));
  // With WNOHANG, 0 means the child is still running; nothing is cached, so a later call asks
  // again.
  if (r == 0) return std::optional<ExitStatus>();
  status_ = ExitStatus::from_raw(status);
  return std::optional<ExitStatus>(*status_);
}

// Drains the pipes before waiting, since a child blocked on a full pipe never exits. A failed read
// panics through unwrap, while a failed wait is returned as an error.
io::Result<Output> Child::wait_with_output() && {
  std_in.reset();
  Vec<u8> out, err;
  if (std_out && std_err) {
    FileDesc o = std::move(*std_out).into_fd();
    FileDesc e = std::move(*std_err).into_fd();
    std_out.reset();
    std_err.reset();
    read2(std::move(o), out, std::move(e), err).unwrap();
  } else if (std_out) {
    (void)std_out->read_to_end(out).unwrap();
    std_out.reset();
  } else if (std_err) {
    (void)std_err->read_to_end(err).unwrap();
    std_err.reset();
  }
  auto status = TAVO_TRY(wait());
  return Output{status, std::move(out), std::move(err)};
}

io::Result<Child> Command::start(Stdio::Kind dflt, bool needs_stdin) {
  auto s = TAVO_TRY(detail::spawn(*inner_, dflt, needs_stdin));
  Child c(s.pid);
  c.pgid_ = s.pgid;
  if (s.parent[0]) c.std_in.emplace(std::move(*s.parent[0]));
  if (s.parent[1]) c.std_out.emplace(std::move(*s.parent[1]));
  if (s.parent[2]) c.std_err.emplace(std::move(*s.parent[2]));
  return c;
}

io::Result<Child> Command::spawn() {
  return start(Stdio::Kind::Inherit, true);
}

io::Result<Output> Command::output() {
  // Without needs_stdin, an input the caller did not choose becomes /dev/null instead of a pipe.
  auto c = TAVO_TRY(start(Stdio::Kind::MakePipe, false));
  return std::move(c).wait_with_output();
}

io::Result<ExitStatus> Command::status() {
  auto c = TAVO_TRY(spawn());
  return c.wait();
}

// Returns only on failure, because a successful exec replaces this process.
io::Error Command::exec() {
  return detail::exec(*inner_);
}

} // namespace tavo::process
