// Building a command: the program, arguments and working directory as C strings made when they
// are given, the environment changes in an ordered map, and the Debug forms of the public types.
#include <tavo/btree_map.hpp>
#include <tavo/fs.hpp>
#include <tavo/process.hpp>
#include <tavo/str/utf8.hpp>

#include "std/process/inner.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::process {

using ffi::CString;
using ffi::OsStr;
using ffi::OsString;

namespace detail {

// A string with a nul inside cannot be a C string. The builder calls return no error, so a
// placeholder is stored and saw_nul is set; spawn and exec then refuse to run. Nothing clears the
// flag, so replacing the bad string later does not help.
CString os2c(OsStr s, bool& saw_nul) {
  auto r = CString::make(s.as_bytes());
  if (r.is_ok()) return std::move(r).value();
  saw_nul = true;
  return CString::make(Str("<string-with-nul>")).unwrap();
}

OsString to_owned(OsStr s) {
  return OsString(s);
}

} // namespace detail

// The program is stored twice: c.program is what gets looked up and run, args[0] is the name the
// child sees, and arg0 changes only the latter.
Command::Command(OsStr program) : inner_(Box<detail::CommandInner>::make().into_raw()) {
  auto& c = *inner_;
  c.program = detail::os2c(program, c.saw_nul);
  c.args.push(detail::os2c(program, c.saw_nul));
  c.argv.push(c.args[0].as_ptr());
  c.argv.push(nullptr);
}

Command::~Command() noexcept(false) {
  // from_raw takes back the box released in the constructor, and the temporary frees it.
  if (inner_) (void)Box<detail::CommandInner>::from_raw(inner_);
}

Command& Command::arg(OsStr a) {
  auto& c = *inner_;
  c.args.push(detail::os2c(a, c.saw_nul));
  // The new pointer overwrites the closing null and a fresh null follows: {p0, null} becomes {p0,
  // p1, null}. Older entries are not refreshed when args grows, which relies on a moved CString
  // keeping its bytes at the same address.
  c.argv[c.argv.len() - 1] = c.args[c.args.len() - 1].as_ptr();
  c.argv.push(nullptr);
  return *this;
}

Command& Command::arg0(OsStr a) {
  auto& c = *inner_;
  c.args[0] = detail::os2c(a, c.saw_nul);
  // The assignment above replaced the old string, so argv[0] must be pointed at the new one.
  c.argv[0] = c.args[0].as_ptr();
  return *this;
}

// Once set, saw_path stays set, even after env_clear. can_posix_spawn reads it to decide whose
// PATH a bare program name is searched in.
static void note_path(detail::CommandEnv& e, OsStr key) {
  if (!e.saw_path && key == OsStr("PATH")) e.saw_path = true;
}

Command& Command::env(OsStr key, OsStr value) {
  auto& e = inner_->env;
  note_path(e, key);
  (void)e.vars.insert(OsString(key), std::optional<OsString>(OsString(value)));
  return *this;
}

Command& Command::env_remove(OsStr key) {
  auto& e = inner_->env;
  note_path(e, key);
  // After env_clear nothing is inherited, so forgetting the key is enough. Otherwise an empty
  // optional is stored, which tells capture_env to take the inherited variable out.
  if (e.clear)
    (void)e.vars.remove(OsString(key));
  else
    (void)e.vars.insert(OsString(key), std::optional<OsString>());
  return *this;
}

// Order matters: changes made before this call are dropped, those made after it are kept.
Command& Command::env_clear() {
  inner_->env.clear = true;
  inner_->env.vars.clear();
  return *this;
}

Command& Command::current_dir(OsStr dir) {
  inner_->cwd = detail::os2c(dir, inner_->saw_nul);
  return *this;
}
// Setting a uid or gid rules out posix_spawn, so the command starts through fork.
Command& Command::uid(std::uint32_t id) {
  inner_->uid = id;
  return *this;
}
Command& Command::gid(std::uint32_t id) {
  inner_->gid = id;
  return *this;
}
// 0 puts the child in a new group whose id is its own pid.
Command& Command::process_group(std::int32_t pgid) {
  inner_->pgroup = pgid;
  return *this;
}
// Hooks run in the child in the order added, after its other setup and just before execvp. Having
// one forces the fork path.
Command& Command::pre_exec(Box<PreExecHook> hook) {
  inner_->closures.push(std::move(hook));
  return *this;
}
Command& Command::std_in(Stdio s) {
  inner_->std_in = std::move(s);
  return *this;
}
Command& Command::std_out(Stdio s) {
  inner_->std_out = std::move(s);
  return *this;
}
Command& Command::std_err(Stdio s) {
  inner_->std_err = std::move(s);
  return *this;
}

OsStr Command::get_program() const noexcept {
  return OsStr::from_bytes(inner_->program.as_bytes());
}
CommandArgs Command::get_args() const noexcept {
  const auto& a = inner_->args;
  // Skips args[0], the program name; the constructor always fills it, so the range is valid even
  // with no arguments.
  return CommandArgs(a.data() + 1, a.data() + a.len());
}
// An item without a value marks a variable to be removed. The items are views into the command's
// map, so they must not outlive it or a change to it.
CommandEnvs Command::get_envs() const {
  Vec<CommandEnvs::Item> items;
  for (const auto& [k, v] : inner_->env.vars) {
    std::optional<OsStr> value;
    if (v) value = v->as_os_str();
    items.push(CommandEnvs::Item(k.as_os_str(), value));
  }
  return CommandEnvs(std::move(items));
}
std::optional<OsStr> Command::get_current_dir() const noexcept {
  if (!inner_->cwd) return std::nullopt;
  return OsStr::from_bytes(inner_->cwd->as_bytes());
}

fmt::Result Command::fmt_debug(fmt::Formatter& f) const {
  const auto& c = *inner_;
  // The program is shown in brackets only when arg0 made it differ: program sh with arg0 x prints
  // ["sh"] "x". Sizes are compared first so that std::equal cannot read past args[0].
  if (c.program.as_bytes().size() != c.args[0].as_bytes().size() ||
      !std::equal(c.program.as_bytes().begin(), c.program.as_bytes().end(),
                  c.args[0].as_bytes().begin()))
    TAVO_TRY(fmt::write_to(f, "[{:?}] "_f, c.program.as_c_str()));
  TAVO_TRY(fmt::write_to(f, "{:?}"_f, c.args[0].as_c_str()));
  for (usize i = 1; i < c.args.len(); ++i)
    TAVO_TRY(fmt::write_to(f, " {:?}"_f, c.args[i].as_c_str()));
  return {};
}

fmt::Result detail::CommandEnv::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("CommandEnv")
      .field("clear", clear)
      .field("saw_path", saw_path)
      .field("vars", vars)
      .finish();
}

fmt::Result CommandArgs::fmt_debug(fmt::Formatter& f) const {
  Vec<OsStr> inner;
  // Shows only the arguments not yet iterated over.
  for (auto p = cur_; p != end_; ++p) inner.push(OsStr::from_bytes(p->as_bytes()));
  return f.debug_struct("CommandArgs").field("inner", inner).finish();
}

fmt::Result CommandEnvs::fmt_debug(fmt::Formatter& f) const {
  Vec<Item> rest;
  for (usize i = pos_; i < items_.len(); ++i) rest.push(items_[i]);
  return f.debug_struct("CommandEnvs").field("iter", rest).finish();
}

fmt::Result ExitStatus::fmt_display(fmt::Formatter& f) const {
  if (auto c = code()) return fmt::write_to(f, "exit code: {}"_f, *c);
  // Dereferencing signal() relies on a status without an exit code carrying a signal.
  return fmt::write_to(f, "signal: {}"_f, *signal());
}

namespace {
// Adds the inner layer of the Debug form: a raw status of 256 prints as
// ExitStatus(ExitStatus(256)).
struct RawStatus {
  std::int32_t raw;
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_tuple("ExitStatus").field(raw).finish();
  }
};
struct Bytes {
  std::span<const std::uint8_t> b;
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    // Valid UTF-8 prints as a quoted string, anything else as a list of numbers: the single byte
    // 0xff gives [255].
    auto s = str::from_utf8(b);
    if (s.is_ok()) return fmt::write_to(f, "{:?}"_f, s.value());
    auto list = f.debug_list();
    for (auto x : b) list.entry(x);
    return list.finish();
  }
};
} // namespace

fmt::Result ExitStatus::fmt_debug(fmt::Formatter& f) const {
  return f.debug_tuple("ExitStatus").field(RawStatus{raw_}).finish();
}

fmt::Result ExitCode::fmt_debug(fmt::Formatter& f) const {
  return f.debug_tuple("ExitCode").field(static_cast<std::int32_t>(code_)).finish();
}

fmt::Result Output::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("Output")
      .field("status", status)
      .field("stdout", Bytes{std_out.as_slice()})
      .field("stderr", Bytes{std_err.as_slice()})
      .finish();
}

fmt::Result Stdio::fmt_debug(fmt::Formatter& f) const {
  return f.pad("Stdio { .. }");
}
fmt::Result ChildStdin::fmt_debug(fmt::Formatter& f) const {
  return f.pad("ChildStdin { .. }");
}

// into_raw_fd gives up the file's ownership, so the descriptor is closed by the new Stdio and not
// by f as well.
Stdio::Stdio(fs::File&& f) noexcept : Stdio(io::FileDesc(std::move(f).into_raw_fd())) {
}
Stdio::Stdio(ChildStdin&& p) noexcept : Stdio(std::move(p).into_fd()) {
}
Stdio::Stdio(ChildStdout&& p) noexcept : Stdio(std::move(p).into_fd()) {
}
Stdio::Stdio(ChildStderr&& p) noexcept : Stdio(std::move(p).into_fd()) {
}

fmt::Result Child::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("Child")
      .field("stdin", std_in)
      .field("stdout", std_out)
      .field("stderr", std_err)
      .finish();
}

} // namespace tavo::process
