// Search-path lists (":"-separated), the working directory, the executable's path, the home and
// temporary directories, the last OS error and the platform's names.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <tavo/env.hpp>
#include <tavo/ffi.hpp>

#include "sys/macos/executable_path.hpp"
#include "sys/unix/os.hpp"
#include "sys/unix/platform_names.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::env {

// Hands out the pieces between colons one at a time, keeping the unread tail in rest_. Empty
// pieces count: "/bin::/opt" gives "/bin", "" and "/opt", and an empty list gives one empty path
// before the end.
std::optional<path::PathBuf> SplitPaths::next() {
  if (finished_) return std::nullopt;
  const std::string_view s = rest_.view();
  const usize colon = s.find(':');
  if (colon == std::string_view::npos) {
    // With no colon left the tail is still owed as the last piece. A flag marks the end because an
    // empty rest_ cannot: a trailing ":" leaves rest_ empty with one piece to come.
    finished_ = true;
    path::PathBuf last{OsString(rest_)};
    rest_ = OsStr();
    return last;
  }
  path::PathBuf piece{OsString(OsStr(s.substr(0, colon)))};
  // Steps over the colon itself. For "/bin:/opt" colon is 4, so the piece is the first 4 bytes and
  // rest_ begins at byte 5.
  rest_ = OsStr(s.substr(colon + 1));
  return piece;
}

std::pair<usize, std::optional<usize>> SplitPaths::size_hint() const noexcept {
  if (finished_) return {0, 0};
  // The upper bound is met when the tail is nothing but colons: "::" has length 2 and gives 3
  // empty pieces.
  return {1, rest_.len() + 1};
}

fmt::Result fmt_debug(const SplitPaths&, fmt::Formatter& f) {
  return f.write_str("SplitPaths { .. }");
}

namespace {
// The platform's own error record, which carries nothing.
struct PlatformJoinPathsError {};
fmt::Result fmt_debug(const PlatformJoinPathsError&, fmt::Formatter& f) {
  return f.write_str("JoinPathsError");
}
} // namespace

bool detail::join_piece(OsString& out, OsStr piece, bool first) {
  // Checked before out is touched, so a refused piece leaves it as it was. A piece holding a colon
  // would be split in two when read back.
  if (piece.view().find(':') != std::string_view::npos) return false;
  // The caller's flag decides, not whether out is empty, since the first piece may itself be
  // empty: "" then "/bin" must give ":/bin".
  if (!first) out.push(OsStr(":"));
  out.push(piece);
  return true;
}

fmt::Result JoinPathsError::fmt_display(fmt::Formatter& f) const {
  return f.write_str("path segment contains separator `:`");
}
fmt::Result JoinPathsError::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("JoinPathsError").field("inner", PlatformJoinPathsError{}).finish();
}
Str JoinPathsError::description() const {
  return "failed to join paths";
}

io::Result<path::PathBuf> current_dir() {
  Vec<u8> buf = Vec<u8>::with_capacity(512);
  for (;;) {
    char* p = reinterpret_cast<char*>(buf.as_mut_ptr());
    if (::getcwd(p, buf.capacity()) != nullptr) {
      // getcwd wrote into spare capacity while the length was still 0; the length now covers the
      // text without its NUL.
      buf.set_len(std::strlen(p));
      buf.shrink_to_fit();
      return path::PathBuf(OsString::from_vec(std::move(buf)));
    }
    const int code = sys::unix::errno_value();
    if (code != ERANGE) return Err(io::Error::from_raw_os_error(code));
    // One more byte than the capacity doubles it.
    buf.reserve(buf.capacity() + 1);
  }
}

io::Result<void> set_current_dir(path::Path p) {
  auto c = TAVO_TRY(ffi::to_c_string(p.as_bytes()));
  TAVO_TRY(io::cvt(::chdir(c.as_ptr())));
  return {};
}

io::Result<path::PathBuf> current_exe() {
  // A size of 0 makes the first call fail for want of room and store the size needed, NUL
  // included.
  std::uint32_t size = 0;
  (void)sys::macos::_NSGetExecutablePath(nullptr, &size);
  if (size == 0) return Err(io::Error::last_os_error());
  Vec<u8> buf = Vec<u8>::with_capacity(size);
  if (sys::macos::_NSGetExecutablePath(reinterpret_cast<char*>(buf.as_mut_ptr()), &size) != 0)
    return Err(io::Error::last_os_error());
  buf.set_len(size - 1);
  return path::PathBuf(OsString::from_vec(std::move(buf)));
}

std::optional<path::PathBuf> home_dir() {
  // A HOME that is set wins even when empty; the user database is asked only when it is unset.
  if (std::optional<OsString> home = var_os("HOME")) return path::PathBuf(std::move(*home));
  long n = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit.
  const usize size = n < 0 ? 512 : static_cast<usize>(n);
  Vec<u8> buf = Vec<u8>::with_capacity(size);
  passwd record;
  std::memset(&record, 0, sizeof record);
  passwd* result = nullptr;
  const int r =
      ::getpwuid_r(::getuid(), &record, reinterpret_cast<char*>(buf.as_mut_ptr()), size, &result);
  if (r != 0 || result == nullptr || record.pw_dir == nullptr) return std::nullopt;
  // pw_dir points into buf, so the text is copied before buf is freed on return.
  return path::PathBuf(OsString(
      OsStr::from_bytes({reinterpret_cast<const u8*>(record.pw_dir), std::strlen(record.pw_dir)})));
}

path::PathBuf temp_dir() {
  if (std::optional<OsString> t = var_os("TMPDIR")) return path::PathBuf(std::move(*t));
  return path::PathBuf("/tmp");
}

std::int32_t last_errno() noexcept {
  return sys::unix::errno_value();
}

String error_string(std::int32_t code) {
  return io::error_string(code);
}

namespace consts {
const Str ARCH = sys::unix::platform::ARCH;
const Str FAMILY = sys::unix::platform::FAMILY;
const Str OS = sys::unix::platform::OS;
const Str DLL_PREFIX = sys::unix::platform::DLL_PREFIX;
const Str DLL_SUFFIX = sys::unix::platform::DLL_SUFFIX;
const Str DLL_EXTENSION = sys::unix::platform::DLL_EXTENSION;
const Str EXE_SUFFIX = sys::unix::platform::EXE_SUFFIX;
const Str EXE_EXTENSION = sys::unix::platform::EXE_EXTENSION;
} // namespace consts

} // namespace tavo::env
