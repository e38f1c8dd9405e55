// The macOS file-system calls with their macOS contract, for the file module: the 64-bit-inode
// stat record (birth time included), F_FULLFSYNC, F_GETPATH, fclonefileat and fcopyfile with its
// copy state. On Linux the record is filled from statx (the birth time is there only when the file
// system keeps one), F_FULLFSYNC is fsync, F_GETPATH reads /proc/self/fd/N, fclonefileat is a
// reflink (FICLONE) into a file it creates itself, and fcopyfile copies the data with
// copy_file_range (read/write where that is refused) and then the mode, times and extended
// attributes as asked. Raw results: 0 or a value, or -1 with errno set.
#pragma once

#include <cstdint>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

// The 64-bit-inode stat record, field for field.
struct Timespec64 {
  std::int64_t tv_sec;
  std::int64_t tv_nsec;
};

struct Stat {
  std::int32_t st_dev;
  std::uint16_t st_mode;
  std::uint16_t st_nlink;
  std::uint64_t st_ino;
  std::uint32_t st_uid;
  std::uint32_t st_gid;
  std::int32_t st_rdev;
  Timespec64 st_atimespec;
  Timespec64 st_mtimespec;
  Timespec64 st_ctimespec;
  Timespec64 st_birthtimespec;
  std::int64_t st_size;
  std::int64_t st_blocks;
  std::int32_t st_blksize;
  std::uint32_t st_flags;
  std::uint32_t st_gen;
  std::int32_t st_lspare;
  std::int64_t st_qspare[2];
  // Not in the macOS record, where every file has a birth time: whether this one has.
  bool has_birthtime;
  // The full device number, for telling files apart (st_dev keeps the 32 bits macOS has).
  std::uint64_t dev_full;
};

TAVO_API int stat(const char* path, Stat* out) noexcept;
TAVO_API int lstat(const char* path, Stat* out) noexcept;
TAVO_API int fstat(int fd, Stat* out) noexcept;
// fstatat relative to a directory descriptor, without following a final link.
TAVO_API int fstatat_nofollow(int dirfd, const char* name, Stat* out) noexcept;

// fcntl(fd, F_FULLFSYNC): the data on the medium itself.
TAVO_API int fcntl_fullfsync(int fd) noexcept;
// fcntl(fd, F_GETPATH, buf): the path of the open file into a buffer of MAXPATHLEN (1024) bytes,
// NUL-terminated.
inline constexpr usize MAXPATHLEN = 1024;
TAVO_API int fcntl_getpath(int fd, char* buf) noexcept;

// fclonefileat(srcfd, dst_dirfd, dst, flags): a copy-on-write clone of an open file under a new
// name. It never replaces anything: an existing dst is EEXIST. A file system that cannot clone is
// ENOTSUP, another device EXDEV; nothing is left behind on failure.
TAVO_API int fclonefileat(int srcfd, int dst_dirfd, const char* dst, std::uint32_t flags) noexcept;

// fcopyfile and its state.
using copyfile_flags_t = std::uint32_t;
inline constexpr copyfile_flags_t COPYFILE_ACL = 1u << 0;
inline constexpr copyfile_flags_t COPYFILE_STAT = 1u << 1;
inline constexpr copyfile_flags_t COPYFILE_XATTR = 1u << 2;
inline constexpr copyfile_flags_t COPYFILE_DATA = 1u << 3;
inline constexpr copyfile_flags_t COPYFILE_ALL =
    COPYFILE_ACL | COPYFILE_STAT | COPYFILE_XATTR | COPYFILE_DATA;
inline constexpr std::uint32_t COPYFILE_STATE_COPIED = 8;

struct copyfile_state_s;
using copyfile_state_t = copyfile_state_s*;

TAVO_API copyfile_state_t copyfile_state_alloc() noexcept;
TAVO_API int copyfile_state_free(copyfile_state_t state) noexcept;
// COPYFILE_STATE_COPIED: the bytes copied so far, into an off_t (64-bit signed).
TAVO_API int copyfile_state_get(copyfile_state_t state, std::uint32_t flag, void* dst) noexcept;
TAVO_API int fcopyfile(int from, int to, copyfile_state_t state, copyfile_flags_t flags) noexcept;

} // namespace tavo::sys::macos
