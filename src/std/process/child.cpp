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

namespace tavo::inline TAVO_ABI::process {

using io::Error;
using io::ErrorKind;
using io::FileDesc;

namespace {

// Reads both pipes to their ends: poll for whichever has data, drain it without blocking, and
// once one reaches its end read the other to its end. Both are closed at the end.
io::Result<void> read2(FileDesc out, Vec<u8>& out_buf, FileDesc err, Vec<u8>& err_buf) {
  auto r = out.set_nonblocking(true);
  if (r.is_err()) return r;
  r = err.set_nonblocking(true);
  if (r.is_err()) return r;
  pollfd fds[2] = {{out.raw(), POLLIN, 0}, {err.raw(), POLLIN, 0}};
  FileDesc* ends[2] = {&out, &err};
  Vec<u8>* bufs[2] = {&out_buf, &err_buf};
  for (;;) {
    auto p = io::cvt_r([&] { return ::poll(fds, 2, -1); });
    if (p.is_err()) return Err(std::move(p).error());
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      auto n = ends[i]->read_to_end(*bufs[i]);
      if (n.is_ok()) {
        auto b = ends[1 - i]->set_nonblocking(false);
        if (b.is_err()) return b;
        auto rest = ends[1 - i]->read_to_end(*bufs[1 - i]);
        if (rest.is_err()) return Err(std::move(rest).error());
        return {};
      }
      if (n.error().kind() != ErrorKind::WouldBlock) return Err(std::move(n).error());
    }
  }
}

} // namespace

io::Result<void> Child::kill() {
  if (status_)
    return Err(Error(ErrorKind::InvalidInput, "invalid argument: can't kill an exited process"));
  auto r = io::cvt(::kill(static_cast<pid_t>(pid_), SIGKILL));
  if (r.is_err()) return Err(std::move(r).error());
  return {};
}

io::Result<ExitStatus> Child::wait() {
  stdin_.reset();
  if (status_) return *status_;
  int status = 0;
  auto r = io::cvt_r([&] { return ::waitpid(static_cast<pid_t>(pid_), &status, 0); });
  if (r.is_err()) return Err(std::move(r).error());
  status_ = ExitStatus::from_raw(status);
  return *status_;
}

io::Result<std::optional<ExitStatus>> Child::try_wait() {
  if (status_) return std::optional<ExitStatus>(*status_);
  int status = 0;
  auto r = io::cvt(::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG));
  if (r.is_err()) return Err(std::move(r).error());
  if (r.value() == 0) return std::optional<ExitStatus>();
  status_ = ExitStatus::from_raw(status);
  return std::optional<ExitStatus>(*status_);
}

io::Result<Output> Child::wait_with_output() && {
  stdin_.reset();
  Vec<u8> out, err;
  if (stdout_ && stderr_) {
    FileDesc o = std::move(*stdout_).into_fd();
    FileDesc e = std::move(*stderr_).into_fd();
    stdout_.reset();
    stderr_.reset();
    read2(std::move(o), out, std::move(e), err).unwrap();
  } else if (stdout_) {
    (void)stdout_->read_to_end(out).unwrap();
    stdout_.reset();
  } else if (stderr_) {
    (void)stderr_->read_to_end(err).unwrap();
    stderr_.reset();
  }
  auto status = wait();
  if (status.is_err()) return Err(std::move(status).error());
  return Output{status.value(), std::move(out), std::move(err)};
}

io::Result<Child> Command::spawn() {
  auto s = detail::spawn(*inner_, Stdio::Kind::Inherit, true);
  if (s.is_err()) return Err(std::move(s).error());
  auto& sp = s.value();
  Child c(sp.pid);
  if (sp.parent[0]) c.stdin_.emplace(std::move(*sp.parent[0]));
  if (sp.parent[1]) c.stdout_.emplace(std::move(*sp.parent[1]));
  if (sp.parent[2]) c.stderr_.emplace(std::move(*sp.parent[2]));
  return c;
}

io::Result<Output> Command::output() {
  auto s = detail::spawn(*inner_, Stdio::Kind::MakePipe, false);
  if (s.is_err()) return Err(std::move(s).error());
  auto& sp = s.value();
  Child c(sp.pid);
  if (sp.parent[0]) c.stdin_.emplace(std::move(*sp.parent[0]));
  if (sp.parent[1]) c.stdout_.emplace(std::move(*sp.parent[1]));
  if (sp.parent[2]) c.stderr_.emplace(std::move(*sp.parent[2]));
  return std::move(c).wait_with_output();
}

io::Result<ExitStatus> Command::status() {
  auto c = spawn();
  if (c.is_err()) return Err(std::move(c).error());
  return c.value().wait();
}

io::Error Command::exec() {
  return detail::exec(*inner_);
}

} // namespace tavo::process
