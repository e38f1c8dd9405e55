// Metadata over the 64-bit-inode stat record, FileType and Permissions, and the stat and lstat
// entry points.
#include <tavo/fmt/builders.hpp>

#include "std/fs/fs_support.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::fs {

using detail::attr;

// The local Inner supplies the nested level, so the output is a tuple holding a struct, both named
// FileType, with the raw mode_ as the innermost value.
fmt::Result FileType::fmt_debug(fmt::Formatter& f) const {
  struct Inner {
    std::uint16_t mode;
    fmt::Result fmt_debug(fmt::Formatter& f) const {
      return f.debug_struct("FileType").field("mode", mode).finish();
    }
  };
  return f.debug_tuple("FileType").field(Inner{mode_}).finish();
}

// Nested in the same way as FileType, except that the inner struct prints under its own name,
// FilePermissions.
fmt::Result Permissions::fmt_debug(fmt::Formatter& f) const {
  struct Inner {
    std::uint16_t mode;
    fmt::Result fmt_debug(fmt::Formatter& f) const {
      return f.debug_struct("FilePermissions").field("mode", mode).finish();
    }
  };
  return f.debug_tuple("Permissions").field(Inner{mode_}).finish();
}

// Value-initialises the record; fstat_fd() and stat_c() start from this state and let the system
// call fill it through attr().
Metadata::Metadata() noexcept : attr_{} {
}

// Hands over the whole st_mode, permission bits included: a regular file with mode 0644 passes
// 0x81A4, whereas DirEntry::file_type() passes a bare 0x8000 when the listing gives the type.
FileType Metadata::file_type() const noexcept {
  return FileType(attr(*this).st_mode);
}
std::uint64_t Metadata::len() const noexcept {
  return std::uint64_t(attr(*this).st_size);
}
Permissions Metadata::permissions() const noexcept {
  return Permissions::from_mode(attr(*this).st_mode);
}

// No system call is made here, so an error can only come from converting the stored timespec.
io::Result<SystemTime> Metadata::modified() const {
  return SystemTime::from_timespec(attr(*this).st_mtimespec);
}
io::Result<SystemTime> Metadata::accessed() const {
  return SystemTime::from_timespec(attr(*this).st_atimespec);
}
io::Result<SystemTime> Metadata::created() const {
  const auto& a = attr(*this);
  // The flag has to be tested first, because the birth time field alone can't tell a caller that
  // the file system keeps none.
  if (!a.has_birthtime)
    return Err(
        io::Error(io::ErrorKind::Other, "creation time is not available on this file system"));
  return SystemTime::from_timespec(a.st_birthtimespec);
}

// Device numbers are signed 32-bit on macOS, so the widening extends the sign: 0x80000000 becomes
// 0xFFFFFFFF80000000.
std::uint64_t Metadata::dev() const noexcept {
  return std::uint64_t(std::int64_t(attr(*this).st_dev));
}
std::uint64_t Metadata::ino() const noexcept {
  return attr(*this).st_ino;
}
std::uint32_t Metadata::mode() const noexcept {
  return attr(*this).st_mode;
}
std::uint64_t Metadata::nlink() const noexcept {
  return attr(*this).st_nlink;
}
std::uint32_t Metadata::uid() const noexcept {
  return attr(*this).st_uid;
}
std::uint32_t Metadata::gid() const noexcept {
  return attr(*this).st_gid;
}
std::uint64_t Metadata::rdev() const noexcept {
  return std::uint64_t(std::int64_t(attr(*this).st_rdev));
}
std::uint64_t Metadata::size() const noexcept {
  return std::uint64_t(attr(*this).st_size);
}
std::int64_t Metadata::atime() const noexcept {
  return attr(*this).st_atimespec.tv_sec;
}
std::int64_t Metadata::atime_nsec() const noexcept {
  return attr(*this).st_atimespec.tv_nsec;
}
std::int64_t Metadata::mtime() const noexcept {
  return attr(*this).st_mtimespec.tv_sec;
}
std::int64_t Metadata::mtime_nsec() const noexcept {
  return attr(*this).st_mtimespec.tv_nsec;
}
// This is the last change to the inode, such as a chmod, and not the creation time.
std::int64_t Metadata::ctime() const noexcept {
  return attr(*this).st_ctimespec.tv_sec;
}
std::int64_t Metadata::ctime_nsec() const noexcept {
  return attr(*this).st_ctimespec.tv_nsec;
}
std::uint64_t Metadata::blksize() const noexcept {
  return std::uint64_t(std::int64_t(attr(*this).st_blksize));
}
// Counted in 512-byte units rather than in blksize() units, so a sparse file can have blocks() *
// 512 well below len().
std::uint64_t Metadata::blocks() const noexcept {
  return std::uint64_t(attr(*this).st_blocks);
}
// Returns the raw field without consulting has_birthtime; created() is the accessor that reports a
// missing birth time.
std::int64_t Metadata::st_birthtime() const noexcept {
  return attr(*this).st_birthtimespec.tv_sec;
}
std::int64_t Metadata::st_birthtime_nsec() const noexcept {
  return attr(*this).st_birthtimespec.tv_nsec;
}
std::uint32_t Metadata::st_flags() const noexcept {
  return attr(*this).st_flags;
}
std::uint32_t Metadata::st_gen() const noexcept {
  return attr(*this).st_gen;
}
std::uint32_t Metadata::st_lspare() const noexcept {
  return std::uint32_t(attr(*this).st_lspare);
}
Metadata::Qspare Metadata::st_qspare() const noexcept {
  const auto& a = attr(*this);
  return {{std::uint64_t(a.st_qspare[0]), std::uint64_t(a.st_qspare[1])}};
}

// The times go in as Results, so a missing creation time is shown as that field's value and does
// not stop the formatting.
fmt::Result Metadata::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("Metadata")
      .field("file_type", file_type())
      .field("is_dir", is_dir())
      .field("is_file", is_file())
      .field("permissions", permissions())
      .field("modified", modified())
      .field("accessed", accessed())
      .field("created", created())
      .finish();
}

namespace detail {

io::Result<Metadata> fstat_fd(int fd) {
  Metadata m;
  TAVO_TRY(io::cvt(sys::macos::fstat(fd, &attr(m))));
  return m;
}

// The two calls differ only when the last component is a symbolic link: stat describes its target,
// lstat the link itself. On failure TAVO_TRY returns the error and m is dropped.
io::Result<Metadata> stat_c(const char* path, bool follow) {
  Metadata m;
  TAVO_TRY(io::cvt(follow ? sys::macos::stat(path, &attr(m)) : sys::macos::lstat(path, &attr(m))));
  return m;
}

} // namespace detail

// Follows links, so a dangling link is an error here while symlink_metadata() still succeeds on
// it.
io::Result<Metadata> metadata(Path path) {
  return detail::with_c_path(path, [](const char* p) { return detail::stat_c(p, true); });
}

io::Result<Metadata> symlink_metadata(Path path) {
  return detail::with_c_path(path, [](const char* p) { return detail::stat_c(p, false); });
}

} // namespace tavo::fs
