// layer: std
/// \file
/// \brief Child processes: `Command`, `Child`, `ExitStatus`, `Stdio` and the child's pipe ends.
///
/// `Command` collects the program, its arguments, environment changes, working directory, user
/// and group, hooks run in the child before the new program starts, and what the three standard
/// streams become; `spawn`, `output` and `status` start the child (`posix_spawnp` when the
/// request allows it, `fork` + `execvp` otherwise; the program is searched in `PATH`).
/// Everything the child needs is made in the parent first, so the child side after `fork`
/// allocates nothing. `Child` waits for the process, kills it and owns the parent's ends of its
/// pipes. A name, argument or variable with a NUL byte makes every start fail with
/// `InvalidInput` "nul byte found in provided data" before any system call. The environment
/// lock (`env::ENV_LOCK`) is held around process creation.
///
/// The members named after the standard streams are spelled `std_in`, `std_out` and `std_err`:
/// the C names are macros.
///
/// Example (examples/doc/process_command.cpp):
/// \include process_command.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/boxed.hpp>
#include <tavo/detail/rvalue_only.hpp>
#include <tavo/ffi/c_str.hpp>
#include <tavo/ffi/os_str.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/iter.hpp>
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
struct StdoutTag;
struct StderrTag;
} // namespace detail

/// The raw wait status of a finished child; a copyable value.
class TAVO_API ExitStatus {
 public:
  /// The status `raw`, as `waitpid` gives it.
  static ExitStatus from_raw(std::int32_t raw) noexcept { return ExitStatus(raw); }
  /// The raw status.
  std::int32_t into_raw() const noexcept { return raw_; }
  /// The exit code of a normal exit; none when a signal ended the child.
  std::optional<std::int32_t> code() const noexcept {
    if ((raw_ & 0x7f) == 0) return (raw_ >> 8) & 0xff;
    return std::nullopt;
  }
  /// The signal that ended the child; none for a normal exit.
  std::optional<std::int32_t> signal() const noexcept {
    if ((raw_ & 0x7f) != 0) return raw_ & 0x7f;
    return std::nullopt;
  }
  /// A normal exit with code 0.
  bool success() const noexcept { return (raw_ & ~0x80) == 0; }
  /// The same raw status.
  friend bool operator==(ExitStatus a, ExitStatus b) noexcept { return a.raw_ == b.raw_; }

  /// "exit code: 3" or "signal: 9".
  fmt::Result fmt_display(fmt::Formatter& f) const;
  /// `ExitStatus(ExitStatus(768))`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  explicit ExitStatus(std::int32_t raw) noexcept : raw_(raw) {}
  std::int32_t raw_;
};

/// A code for the process to exit with.
class TAVO_API ExitCode {
 public:
  /// 0.
  static const ExitCode SUCCESS;
  /// 1.
  static const ExitCode FAILURE;
  /// The code `code`.
  constexpr explicit ExitCode(std::uint8_t code) noexcept : code_(code) {}
  /// The code as a number.
  constexpr std::int32_t to_i32() const noexcept { return code_; }
  /// The same code.
  friend constexpr bool operator==(ExitCode a, ExitCode b) noexcept { return a.code_ == b.code_; }
  /// `ExitCode(1)`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  std::uint8_t code_;
};
inline constexpr ExitCode ExitCode::SUCCESS{0};
inline constexpr ExitCode ExitCode::FAILURE{1};

/// What a standard stream of the child becomes: inherited, `/dev/null`, a new pipe, or a given
/// descriptor. Move-only.
class TAVO_API Stdio {
 public:
  /// The four choices.
  enum class Kind : std::uint8_t { Inherit, Null, MakePipe, Fd };
  /// The parent's own stream.
  static Stdio inherit() noexcept { return Stdio(Kind::Inherit); }
  /// `/dev/null`.
  static Stdio null() noexcept { return Stdio(Kind::Null); }
  /// A new pipe; the parent's end is in the `Child` (`std_in`, `std_out`, `std_err`).
  static Stdio piped() noexcept { return Stdio(Kind::MakePipe); }
  /// The child gets this descriptor (0, 1 and 2 are duplicated first, so the child's own
  /// rearrangement of its streams cannot clobber them); it is closed with the `Stdio`.
  static Stdio from_fd(io::FileDesc fd) noexcept { return Stdio(std::move(fd)); }
  /// An open file as the stream (closed with the `Stdio`).
  Stdio(fs::File&& f) noexcept;
  /// Another child's pipe end, as the input or output of this one.
  Stdio(ChildStdin&& p) noexcept;
  /// \copydoc Stdio(ChildStdin&&)
  Stdio(ChildStdout&& p) noexcept;
  /// \copydoc Stdio(ChildStdin&&)
  Stdio(ChildStderr&& p) noexcept;
  /// Takes over the choice (and the descriptor).
  Stdio(Stdio&&) noexcept = default;
  /// \copydoc Stdio(Stdio&&)
  Stdio& operator=(Stdio&&) noexcept = default;

  /// The choice.
  Kind kind() const noexcept { return kind_; }
  /// The descriptor of `Fd` (-1 for the others).
  const io::FileDesc& fd() const noexcept { return fd_; }
  /// The Debug form. Shows `Stdio { .. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  explicit Stdio(Kind k) noexcept : kind_(k), fd_(-1) {}
  explicit Stdio(io::FileDesc fd) noexcept : kind_(Kind::Fd), fd_(std::move(fd)) {}
  Kind kind_;
  io::FileDesc fd_;
};

/// The parent's end of the child's standard input: one `write` or `writev` each; `flush` does
/// nothing. Destroying it closes the pipe, which the child reads as the end of its input.
class TAVO_API ChildStdin final : public io::Write {
 public:
  /// Takes the descriptor over.
  explicit ChildStdin(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes over the descriptor.
  ChildStdin(ChildStdin&&) noexcept = default;
  /// Closes this end and takes over the other's.
  ChildStdin& operator=(ChildStdin&&) noexcept = default;
  /// Closes the pipe end.
  ~ChildStdin() noexcept override = default;
  io::Result<usize> write(std::span<const std::uint8_t> buf) override { return fd_.write(buf); }
  /// One `writev` from the slices, in order.
  io::Result<usize> write_vectored(std::span<const io::IoSlice> bufs) override {
    return fd_.write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  io::Result<void> flush() override { return {}; }
  /// The descriptor.
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  /// The descriptor, taken out.
  io::FileDesc into_fd() && noexcept { return std::move(fd_); }
  /// The Debug form. Shows `ChildStdin { .. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

/// The parent's end of the child's standard output or error: one `read` or `readv` each
/// (`ChildStdout`, `ChildStderr`).
template <class Tag>
class ChildReader : public io::Read {
 public:
  /// Takes the descriptor over.
  explicit ChildReader(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes over the descriptor.
  ChildReader(ChildReader&&) noexcept = default;
  /// Closes this end and takes over the other's.
  ChildReader& operator=(ChildReader&&) noexcept = default;
  /// Closes the pipe end.
  ~ChildReader() noexcept override = default;
  io::Result<usize> read(std::span<std::uint8_t> buf) override { return fd_.read(buf); }
  /// One `readv` into the slices, in order.
  io::Result<usize> read_vectored(std::span<io::IoSliceMut> bufs) override {
    return fd_.read_vectored(bufs);
  }
  bool is_read_vectored() const override { return true; }
  io::Result<usize> read_to_end(Vec<std::uint8_t>& buf) override { return fd_.read_to_end(buf); }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  /// The descriptor.
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  /// The descriptor, taken out.
  io::FileDesc into_fd() && noexcept { return std::move(fd_); }
  /// The Debug form. Shows `ChildStdout { .. }` or `ChildStderr { .. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.pad(Tag::DEBUG); }

 private:
  io::FileDesc fd_;
};

/// The parent's end of the child's standard output.
class ChildStdout final : public ChildReader<detail::StdoutTag> {
 public:
  using ChildReader::ChildReader;
};
/// The parent's end of the child's standard error.
class ChildStderr final : public ChildReader<detail::StderrTag> {
 public:
  using ChildReader::ChildReader;
};

/// What `Command::output` and `Child::wait_with_output` collect.
struct TAVO_API Output {
  /// How the child ended.
  ExitStatus status;
  /// Everything it wrote to standard output.
  Vec<std::uint8_t> std_out;
  /// Everything it wrote to standard error.
  Vec<std::uint8_t> std_err;
  /// The Debug form. Shows `Output { status: .., stdout: "text" or [bytes], stderr: .. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;
};

/// A started child. Dropping it closes the pipe ends but neither waits for nor kills the process.
/// Move-only.
class TAVO_API Child {
 public:
  /// Takes over the child and its pipe ends.
  Child(Child&&) noexcept = default;
  /// \copydoc Child(Child&&)
  Child& operator=(Child&&) noexcept = default;

  /// The parent's end of a piped standard input.
  std::optional<ChildStdin> std_in;
  /// The parent's end of a piped standard output.
  std::optional<ChildStdout> std_out;
  /// The parent's end of a piped standard error.
  std::optional<ChildStderr> std_err;

  /// The process id.
  std::uint32_t id() const noexcept { return pid_; }
  /// Sends `SIGKILL` to the child alone; `InvalidInput` "invalid argument: can't kill an exited
  /// process" once reaped. Processes the child started (a shell's commands) are spared and keep
  /// any pipe they inherited open: start the child with `Command::process_group(0)` and use
  /// `signal_group(SIGKILL)` to end them all.
  io::Result<void> kill();
  /// Sends `sig` (a signal number, as `<csignal>` names them) to the child alone; once reaped, the
  /// `InvalidInput` error of `kill()`, since the process id may belong to another process by
  /// then. 0 only checks that the child may be signalled.
  io::Result<void> signal(std::int32_t sig);
  /// Sends `sig` to every process of the child's process group: the group set with
  /// `Command::process_group`, which outlives the child while anything it started still runs (so
  /// this works after `wait()` as well). `InvalidInput` "the child was not started in a process
  /// group of its own" without one: the group would be this process's.
  io::Result<void> signal_group(std::int32_t sig);
  /// The process group the child was started in by `Command::process_group`, if any.
  std::optional<std::uint32_t> process_group() const noexcept { return pgid_; }
  /// Waits for the child to end, closing `std_in` first; the status is cached, later calls make no
  /// system call.
  io::Result<ExitStatus> wait();
  /// The status if the child has ended; none while it runs. Never blocks.
  io::Result<std::optional<ExitStatus>> try_wait();
  /// Closes `std_in`, reads the piped `std_out`/`std_err` to their ends (together), then waits. A
  /// read error panics (the unwrap of the error).
  io::Result<Output> wait_with_output() &&;
  /// On a named child: a compile error that says to write `std::move(child).wait_with_output()`.
  io::Result<Output>
      wait_with_output(tavo::detail::consumes_its_object_so_call_it_on_std_move_of_the_object = {})
          const& = delete; // write std::move(child).wait_with_output()

  /// The Debug form. Shows `Child { stdin: None, stdout: Some(ChildStdout { .. }), stderr: None }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend class Command;
  explicit Child(std::uint32_t pid) noexcept : pid_(pid) {}
  std::uint32_t pid_;
  std::optional<ExitStatus> status_;
  std::optional<std::uint32_t> pgid_;
};

/// A hook run in the child after `fork`, before the new program starts. It must only make system
/// calls that are safe after `fork` (no allocation, no locks); an error it returns fails the
/// start.
class PreExecHook {
 public:
  /// Destroys the hook (in the parent).
  virtual ~PreExecHook() = default;
  /// Runs in the child.
  virtual io::Result<void> call() = 0;
};

/// The arguments after the program name, as OS strings, borrowed from the `Command`.
class TAVO_API CommandArgs : public iter::NextRange<CommandArgs, ffi::OsStr> {
 public:
  /// Over the arguments [begin, end).
  CommandArgs(const ffi::CString* begin, const ffi::CString* end) noexcept
      : cur_(begin), end_(end) {}
  /// The next argument.
  std::optional<ffi::OsStr> next() noexcept {
    if (cur_ == end_) return std::nullopt;
    return ffi::OsStr::from_bytes((cur_++)->as_bytes());
  }
  /// How many are left.
  usize len() const noexcept { return static_cast<usize>(end_ - cur_); }
  /// `CommandArgs { inner: ["-l", ..] }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  const ffi::CString* cur_;
  const ffi::CString* end_;
};

/// The environment changes in key order (bytewise); an absent value is a removal.
class TAVO_API CommandEnvs
    : public iter::NextRange<CommandEnvs, std::pair<ffi::OsStr, std::optional<ffi::OsStr>>> {
 public:
  /// A key and its new value (none: removed).
  using Item = std::pair<ffi::OsStr, std::optional<ffi::OsStr>>;
  /// Over the changes.
  explicit CommandEnvs(Vec<Item> items) noexcept : items_(std::move(items)) {}
  /// The next change.
  std::optional<Item> next() noexcept {
    if (pos_ == items_.len()) return std::nullopt;
    return items_[pos_++];
  }
  /// How many are left.
  usize len() const noexcept { return items_.len() - pos_; }
  /// `CommandEnvs { iter: [("A", Some("1")), ..] }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  Vec<Item> items_;
  usize pos_ = 0;
};

/// A process to start: the program and everything the child gets. Each setter returns the command,
/// for chaining; a command may start several children. Move-only.
class TAVO_API Command {
 public:
  /// The program to run (searched in `PATH` when it holds no "/"), with no arguments. A name with a
  /// NUL byte becomes "<string-with-nul>"; the start then fails.
  explicit Command(ffi::OsStr program);
  /// Takes over `other`'s settings; `other` may only be destroyed or assigned to.
  Command(Command&& other) noexcept : inner_(std::exchange(other.inner_, nullptr)) {}
  /// Swaps settings with `other`.
  Command& operator=(Command&& other) noexcept {
    std::swap(inner_, other.inner_);
    return *this;
  }
  /// Destroys the settings (the hooks included).
  ~Command() noexcept(false);

  /// Appends an argument.
  Command& arg(ffi::OsStr a);
  /// Appends arguments.
  Command& args(std::span<const ffi::OsStr> as) {
    for (auto a : as) arg(a);
    return *this;
  }
  /// \copydoc args(std::span<const ffi::OsStr>)
  Command& args(std::initializer_list<ffi::OsStr> as) {
    for (auto a : as) arg(a);
    return *this;
  }
  /// The child's `argv[0]`, in place of the program name.
  Command& arg0(ffi::OsStr a);
  /// Sets a variable in the child's environment.
  Command& env(ffi::OsStr key, ffi::OsStr value);
  /// Removes a variable from the child's environment.
  Command& env_remove(ffi::OsStr key);
  /// Starts the child's environment empty (then the `env` settings).
  Command& env_clear();
  /// The child's working directory.
  Command& current_dir(ffi::OsStr dir);
  /// The child's user id (`setuid` in the child).
  Command& uid(std::uint32_t id);
  /// The child's group id (`setgid` in the child).
  Command& gid(std::uint32_t id);
  /// Starts the child in process group `pgid`; 0 makes a new group that the child leads (its id
  /// is the child's). `Child::signal_group` then reaches the child and whatever it starts. Kept
  /// on the `posix_spawn` path (`POSIX_SPAWN_SETPGROUP`). A group that does not exist or belongs
  /// to another session fails the start with the system's error (`EPERM`).
  Command& process_group(std::int32_t pgid);
  /// Adds a hook run in the child before the program starts (forces `fork` + `exec`).
  Command& pre_exec(Box<PreExecHook> hook);
  /// \copydoc pre_exec(Box<PreExecHook>)
  template <class F>
  Command& pre_exec(F f) {
    struct Hook final : PreExecHook {
      explicit Hook(F&& g) : g_(std::move(g)) {}
      io::Result<void> call() override { return g_(); }
      F g_;
    };
    return pre_exec(Box<PreExecHook>(Box<Hook>::make(std::move(f))));
  }
  /// What the child's standard input becomes.
  Command& std_in(Stdio s);
  /// What the child's standard output becomes.
  Command& std_out(Stdio s);
  /// What the child's standard error becomes.
  Command& std_err(Stdio s);

  /// The program.
  ffi::OsStr get_program() const noexcept;
  /// The arguments after the program name.
  CommandArgs get_args() const noexcept;
  /// The environment changes, in key order.
  CommandEnvs get_envs() const;
  /// The working directory set, if any.
  std::optional<ffi::OsStr> get_current_dir() const noexcept;

  /// Starts the child; streams not set are inherited. The error is the system's, or the child's
  /// report of its failing `exec` (the `errno` of it).
  io::Result<Child> spawn();
  /// Starts the child with standard output and error piped and collected, standard input
  /// `/dev/null` unless set, and waits for it.
  io::Result<Output> output();
  /// Starts the child (streams not set are inherited) and waits for it.
  io::Result<ExitStatus> status();
  /// Replaces this process's image with the program; returns only the error.
  io::Error exec();

  /// `"ls" "-l"`; with `arg0` set: `["/bin/ls"] "ls" "-l"`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend struct detail::Spawned;
  // spawn and output: the child with the parent's ends of its pipes, `dflt` standing for each
  // stream not configured.
  io::Result<Child> start(Stdio::Kind dflt, bool needs_stdin);
  detail::CommandInner* inner_;
};

namespace detail {
struct StdoutTag {
  static constexpr const char* DEBUG = "ChildStdout { .. }";
};
struct StderrTag {
  static constexpr const char* DEBUG = "ChildStderr { .. }";
};
} // namespace detail

} // namespace tavo::process
