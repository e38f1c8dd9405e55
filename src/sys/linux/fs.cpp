// The macOS file-system calls on Linux: statx for the stat record (it alone has the birth time),
// fsync, /proc/self/fd, FICLONE and copy_file_range.
#include "sys/macos/fs.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tavo::inline TAVO_ABI::sys::macos {

namespace {

int from_statx(int dirfd, const char* path, int flags, Stat* out) noexcept {
  struct statx sx;
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  if (::statx(dirfd, path, flags | AT_STATX_SYNC_AS_STAT, mask, &sx) == -1) return -1;
  std::memset(out, 0, sizeof *out);
  const std::uint64_t dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out->dev_full = dev;
  out->st_dev = std::int32_t(std::uint32_t(dev));
  out->st_mode = std::uint16_t(sx.stx_mode);
  out->st_nlink = std::uint16_t(sx.stx_nlink);
  out->st_ino = sx.stx_ino;
  out->st_uid = sx.stx_uid;
  out->st_gid = sx.stx_gid;
  out->st_rdev = std::int32_t(std::uint32_t(makedev(sx.stx_rdev_major, sx.stx_rdev_minor)));
  out->st_atimespec = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  out->st_mtimespec = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  out->st_ctimespec = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  out->has_birthtime = (sx.stx_mask & STATX_BTIME) != 0;
  if (out->has_birthtime) out->st_birthtimespec = {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
  out->st_size = std::int64_t(sx.stx_size);
  out->st_blocks = std::int64_t(sx.stx_blocks);
  out->st_blksize = std::int32_t(sx.stx_blksize);
  return 0;
}

} // namespace

int stat(const char* path, Stat* out) noexcept {
  return from_statx(AT_FDCWD, path, 0, out);
}

int lstat(const char* path, Stat* out) noexcept {
  return from_statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, out);
}

int fstat(int fd, Stat* out) noexcept {
  return from_statx(fd, "", AT_EMPTY_PATH, out);
}

int fstatat_nofollow(int dirfd, const char* name, Stat* out) noexcept {
  return from_statx(dirfd, name, AT_SYMLINK_NOFOLLOW, out);
}

int fcntl_fullfsync(int fd) noexcept {
  return ::fsync(fd);
}

int fcntl_getpath(int fd, char* buf) noexcept {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, buf, MAXPATHLEN - 1);
  if (n == -1) return -1;
  buf[n] = '\0';
  return 0;
}

int fclonefileat(int srcfd, int dst_dirfd, const char* dst, std::uint32_t flags) noexcept {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  struct ::stat st;
  if (::fstat(srcfd, &st) == -1) return -1;
  // Created here, exclusively: a clone never lands on a file that already exists.
  const int fd =
      ::openat(dst_dirfd, dst, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (fd == -1) return -1;
  if (::ioctl(fd, FICLONE, srcfd) == -1) {
    int e = errno;
    ::unlinkat(dst_dirfd, dst, 0);
    ::close(fd);
    // File systems without reflinks answer EOPNOTSUPP, EINVAL or ENOTTY; macOS says ENOTSUP.
    if (e == EOPNOTSUPP || e == EINVAL || e == ENOTTY || e == EBADF || e == EPERM) e = ENOTSUP;
    errno = e;
    return -1;
  }
  // The clone keeps the source's modification time, as on macOS.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  (void)::futimens(fd, times);
  ::close(fd);
  return 0;
}

struct copyfile_state_s {
  std::int64_t copied = 0;
};

copyfile_state_t copyfile_state_alloc() noexcept {
  auto* s = new (std::nothrow) copyfile_state_s;
  if (s == nullptr) errno = ENOMEM;
  return s;
}

int copyfile_state_free(copyfile_state_t state) noexcept {
  delete state;
  return 0;
}

int copyfile_state_get(copyfile_state_t state, std::uint32_t flag, void* dst) noexcept {
  if (state == nullptr || flag != COPYFILE_STATE_COPIED) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(dst, &state->copied, sizeof state->copied);
  return 0;
}

namespace {

struct HeapBuffer {
  unsigned char* p = nullptr;
  ~HeapBuffer() { std::free(p); }
};

int copy_data(int from, int to, copyfile_state_t state) noexcept {
  // copy_file_range keeps the bytes in the kernel (and lets file systems share extents); it is
  // refused across some file systems and for non-regular files, where plain read/write serves.
  constexpr usize CHUNK = 128 * 1024;
  HeapBuffer buf;
  for (;;) {
    if (buf.p == nullptr) {
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1u << 30, 0);
      if (n > 0) {
        state->copied += n;
        continue;
      }
      // Nothing at all may mean a file whose size says nothing (procfs): read it to be sure.
      if (n == 0 && state->copied != 0) return 0;
      if (n == -1 && errno == EINTR) continue;
      if (n == -1 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
          errno != EPERM && errno != EBADF)
        return -1;
      buf.p = static_cast<unsigned char*>(std::malloc(CHUNK));
      if (buf.p == nullptr) return errno = ENOMEM, -1;
      continue;
    }
    const ssize_t n = ::read(from, buf.p, CHUNK);
    if (n == 0) return 0;
    if (n == -1) {
      if (errno == EINTR) continue;
      return -1;
    }
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(to, buf.p + done, usize(n - done));
      if (w == -1) {
        if (errno == EINTR) continue;
        return -1;
      }
      done += w;
      state->copied += w;
    }
  }
}

int copy_xattrs(int from, int to) noexcept {
  const ssize_t len = ::flistxattr(from, nullptr, 0);
  if (len <= 0) return (len == -1 && errno != ENOTSUP) ? -1 : 0;
  char* names = static_cast<char*>(std::malloc(usize(len)));
  if (names == nullptr) return errno = ENOMEM, -1;
  const ssize_t got = ::flistxattr(from, names, usize(len));
  int rc = got == -1 ? -1 : 0;
  for (ssize_t i = 0; rc == 0 && i < got; i += ssize_t(std::strlen(names + i)) + 1) {
    const char* name = names + i;
    const ssize_t vlen = ::fgetxattr(from, name, nullptr, 0);
    if (vlen == -1) continue;
    void* value = std::malloc(usize(vlen) + 1);
    if (value == nullptr) {
      errno = ENOMEM;
      rc = -1;
      break;
    }
    const ssize_t v = ::fgetxattr(from, name, value, usize(vlen));
    // Attributes the destination cannot hold (another namespace, no permission) are skipped.
    if (v >= 0) (void)::fsetxattr(to, name, value, usize(v), 0);
    std::free(value);
  }
  std::free(names);
  return rc;
}

} // namespace

int fcopyfile(int from, int to, copyfile_state_t state, copyfile_flags_t flags) noexcept {
  if (state == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if ((flags & COPYFILE_DATA) != 0 && copy_data(from, to, state) == -1) return -1;
  // ACLs live in extended attributes here, so COPYFILE_ACL rides along with COPYFILE_XATTR.
  if ((flags & (COPYFILE_XATTR | COPYFILE_ACL)) != 0 && copy_xattrs(from, to) == -1) return -1;
  if ((flags & COPYFILE_STAT) != 0) {
    struct ::stat st;
    if (::fstat(from, &st) == -1) return -1;
    if (::fchmod(to, st.st_mode & 07777) == -1) return -1;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(to, times) == -1) return -1;
  }
  return 0;
}

} // namespace tavo::sys::macos
