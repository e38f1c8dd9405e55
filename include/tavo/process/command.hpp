// layer: std
// Child processes: Command collects the program, its arguments, environment changes, working
// directory, user and group, hooks run in the child before the new program starts, and what the
// three standard streams become; spawn, output and status start the child (posix_spawnp when the
// request allows it, fork + execvp otherwise). Everything the child needs is made in the parent
// first, so the child side after fork allocates nothing. Child waits for the process, kills it and
// owns the parent's ends of its pipes. A name, argument or variable with a NUL byte makes every
// start fail with InvalidInput "nul byte found in provided data" before any system call.
// The members named after the standard streams carry a trailing underscore (stdin_, stdout_,
// stderr_): the C names are macros.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/boxed.hpp>
#include <tavo/ffi/c_str.hpp>
#include <tavo/ffi/os_str.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::fs {
class File;
} // namespace tavo::fs

namespace tavo::inline TAVO_ABI::process {

class ChildStdin;
class ChildStdout;
class ChildStderr;

namespace detail {
struct CommandInner;
struct Spawned;
} // namespace detail

// The raw wait status of a finished child.
class TAVO_API ExitStatus {
 public:
  static ExitStatus from_raw(std::int32_t raw) noexcept { return ExitStatus(raw); }
  std::int32_t into_raw() const noexcept { return raw_; }
  // The exit code of a normal exit; none when a signal ended the child.
  std::optional<std::int32_t> code() const noexcept {
    if ((raw_ & 0x7f) == 0) return (raw_ >> 8) & 0xff;
    return std::nullopt;
  }
  // The signal that ended the child; none for a normal exit.
  std::optional<std::int32_t> signal() const noexcept {
    if ((raw_ & 0x7f) != 0) return raw_ & 0x7f;
    return std::nullopt;
  }
  // A normal exit with code 0.
  bool success() const noexcept { return (raw_ & ~0x80) == 0; }
  friend bool operator==(ExitStatus a, ExitStatus b) noexcept { return a.raw_ == b.raw_; }

  // "exit code: 3", "signal: 9"
  fmt::Result fmt_display(fmt::Formatter& f) const;
  // ExitStatus(ExitStatus(768))
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  explicit ExitStatus(std::int32_t raw) noexcept : raw_(raw) {}
  std::int32_t raw_;
};

class TAVO_API ExitCode {
 public:
  static const ExitCode SUCCESS;
  static const ExitCode FAILURE;
  constexpr explicit ExitCode(std::uint8_t code) noexcept : code_(code) {}
  constexpr std::int32_t to_i32() const noexcept { return code_; }
  friend constexpr bool operator==(ExitCode a, ExitCode b) noexcept { return a.code_ == b.code_; }
  // ExitCode(1)
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  std::uint8_t code_;
};
inline constexpr ExitCode ExitCode::SUCCESS{0};
inline constexpr ExitCode ExitCode::FAILURE{1};

// What a standard stream of the child becomes.
class TAVO_API Stdio {
 public:
  enum class Kind : std::uint8_t { Inherit, Null, MakePipe, Fd };
  static Stdio inherit() noexcept { return Stdio(Kind::Inherit); }
  static Stdio null() noexcept { return Stdio(Kind::Null); }
  static Stdio piped() noexcept { return Stdio(Kind::MakePipe); }
  // The child gets this descriptor (0, 1 and 2 are duplicated first, so the child's own
  // rearrangement of its streams cannot clobber them); it is closed with the Stdio.
  static Stdio from_fd(io::FileDesc fd) noexcept { return Stdio(std::move(fd)); }
  // An open file as the stream (closed with the Stdio).
  Stdio(fs::File&& f) noexcept;
  // Another child's pipe end, as the input or output of this one.
  Stdio(ChildStdin&& p) noexcept;
  Stdio(ChildStdout&& p) noexcept;
  Stdio(ChildStderr&& p) noexcept;
  Stdio(Stdio&&) noexcept = default;
  Stdio& operator=(Stdio&&) noexcept = default;

  Kind kind() const noexcept { return kind_; }
  const io::FileDesc& fd() const noexcept { return fd_; }
  // "Stdio { .. }"
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  explicit Stdio(Kind k) noexcept : kind_(k), fd_(-1) {}
  explicit Stdio(io::FileDesc fd) noexcept : kind_(Kind::Fd), fd_(std::move(fd)) {}
  Kind kind_;
  io::FileDesc fd_;
};

// The parent's end of the child's standard input: one write or writev each; flush does nothing.
class TAVO_API ChildStdin final : public io::Write {
 public:
  explicit ChildStdin(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  ChildStdin(ChildStdin&&) noexcept = default;
  ChildStdin& operator=(ChildStdin&&) noexcept = default;
  ~ChildStdin() noexcept override = default;
  io::Result<usize> write(std::span<const std::uint8_t> buf) override { return fd_.write(buf); }
  io::Result<usize> write_vectored(std::span<const io::IoSlice> bufs) override {
    return fd_.write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  io::Result<void> flush() override { return {}; }
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  io::FileDesc into_fd() && noexcept { return std::move(fd_); }
  // "ChildStdin { .. }"
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

// The parent's end of the child's standard output or error: one read or readv each.
template <class Tag>
class ChildReader : public io::Read {
 public:
  explicit ChildReader(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  ChildReader(ChildReader&&) noexcept = default;
  ChildReader& operator=(ChildReader&&) noexcept = default;
  ~ChildReader() noexcept override = default;
  io::Result<usize> read(std::span<std::uint8_t> buf) override { return fd_.read(buf); }
  io::Result<usize> read_vectored(std::span<io::IoSliceMut> bufs) override {
    return fd_.read_vectored(bufs);
  }
  bool is_read_vectored() const override { return true; }
  io::Result<usize> read_to_end(Vec<std::uint8_t>& buf) override { return fd_.read_to_end(buf); }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  io::FileDesc into_fd() && noexcept { return std::move(fd_); }
  // "ChildStdout { .. }", "ChildStderr { .. }"
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.pad(Tag::DEBUG); }

 private:
  io::FileDesc fd_;
};

namespace detail {
struct StdoutTag {
  static constexpr const char* DEBUG = "ChildStdout { .. }";
};
struct StderrTag {
  static constexpr const char* DEBUG = "ChildStderr { .. }";
};
} // namespace detail

class ChildStdout final : public ChildReader<detail::StdoutTag> {
 public:
  using ChildReader::ChildReader;
};
class ChildStderr final : public ChildReader<detail::StderrTag> {
 public:
  using ChildReader::ChildReader;
};

struct TAVO_API Output {
  ExitStatus status;
  Vec<std::uint8_t> stdout_;
  Vec<std::uint8_t> stderr_;
  // Output { status: .., stdout: "text" or [bytes], stderr: .. }
  fmt::Result fmt_debug(fmt::Formatter& f) const;
};

// A started child. Dropping it closes the pipe ends but neither waits for nor kills the process.
class TAVO_API Child {
 public:
  Child(Child&&) noexcept = default;
  Child& operator=(Child&&) noexcept = default;

  std::optional<ChildStdin> stdin_;
  std::optional<ChildStdout> stdout_;
  std::optional<ChildStderr> stderr_;

  std::uint32_t id() const noexcept { return pid_; }
  // SIGKILL; InvalidInput "invalid argument: can't kill an exited process" once reaped.
  io::Result<void> kill();
  // Closes stdin_ first; the status is cached, later calls make no system call.
  io::Result<ExitStatus> wait();
  // None while the child runs.
  io::Result<std::optional<ExitStatus>> try_wait();
  // Closes stdin_, reads the piped stdout_/stderr_ to their ends (together), then waits. A read
  // error panics (unwrap of the error).
  io::Result<Output> wait_with_output() &&;

  // Child { stdin: None, stdout: Some(ChildStdout { .. }), stderr: None }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend class Command;
  explicit Child(std::uint32_t pid) noexcept : pid_(pid) {}
  std::uint32_t pid_;
  std::optional<ExitStatus> status_;
};

// A hook run in the child after fork, before the new program starts. It must only make system
// calls that are safe after fork (no allocation, no locks).
class PreExecHook {
 public:
  virtual ~PreExecHook() = default;
  virtual io::Result<void> call() = 0;
};

// The arguments after the program name, as OS strings.
class TAVO_API CommandArgs {
 public:
  CommandArgs(const ffi::CString* begin, const ffi::CString* end) noexcept
      : cur_(begin), end_(end) {}
  std::optional<ffi::OsStr> next() noexcept {
    if (cur_ == end_) return std::nullopt;
    return ffi::OsStr::from_bytes((cur_++)->as_bytes());
  }
  usize len() const noexcept { return static_cast<usize>(end_ - cur_); }
  // CommandArgs { inner: ["-l", ..] }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  const ffi::CString* cur_;
  const ffi::CString* end_;
};

// The environment changes in key order (bytewise); an absent value is a removal.
class TAVO_API CommandEnvs {
 public:
  using Item = std::pair<ffi::OsStr, std::optional<ffi::OsStr>>;
  explicit CommandEnvs(Vec<Item> items) noexcept : items_(std::move(items)) {}
  std::optional<Item> next() noexcept {
    if (pos_ == items_.len()) return std::nullopt;
    return items_[pos_++];
  }
  usize len() const noexcept { return items_.len() - pos_; }
  // CommandEnvs { iter: [("A", Some("1")), ..] }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  Vec<Item> items_;
  usize pos_ = 0;
};

class TAVO_API Command {
 public:
  // A name with a NUL byte becomes "<string-with-nul>"; the start then fails.
  explicit Command(ffi::OsStr program);
  Command(Command&& other) noexcept : inner_(std::exchange(other.inner_, nullptr)) {}
  Command& operator=(Command&& other) noexcept {
    std::swap(inner_, other.inner_);
    return *this;
  }
  ~Command() noexcept(false);

  Command& arg(ffi::OsStr a);
  Command& args(std::span<const ffi::OsStr> as) {
    for (auto a : as) arg(a);
    return *this;
  }
  Command& args(std::initializer_list<ffi::OsStr> as) {
    for (auto a : as) arg(a);
    return *this;
  }
  // The child's argv[0], in place of the program name.
  Command& arg0(ffi::OsStr a);
  Command& env(ffi::OsStr key, ffi::OsStr value);
  Command& env_remove(ffi::OsStr key);
  Command& env_clear();
  Command& current_dir(ffi::OsStr dir);
  Command& uid(std::uint32_t id);
  Command& gid(std::uint32_t id);
  Command& pre_exec(Box<PreExecHook> hook);
  template <class F>
  Command& pre_exec(F f) {
    struct Hook final : PreExecHook {
      explicit Hook(F&& g) : g_(std::move(g)) {}
      io::Result<void> call() override { return g_(); }
      F g_;
    };
    return pre_exec(Box<PreExecHook>(Box<Hook>::make(std::move(f))));
  }
  Command& stdin_(Stdio s);
  Command& stdout_(Stdio s);
  Command& stderr_(Stdio s);

  ffi::OsStr get_program() const noexcept;
  CommandArgs get_args() const noexcept;
  CommandEnvs get_envs() const;
  std::optional<ffi::OsStr> get_current_dir() const noexcept;

  // Streams not set are inherited.
  io::Result<Child> spawn();
  // Standard output and error piped and collected, standard input /dev/null unless set.
  io::Result<Output> output();
  // Streams not set are inherited; waits for the child.
  io::Result<ExitStatus> status();
  // Replaces this process's image; returns only the error.
  io::Error exec();

  // "ls" "-l"; with arg0 set: ["/bin/ls"] "ls" "-l"
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend struct detail::Spawned;
  detail::CommandInner* inner_;
};

} // namespace tavo::process
