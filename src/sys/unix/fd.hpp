// Thin bindings to the descriptor system calls. Raw results: a value, or -1 with errno set.
// Callers clamp lengths and counts; nothing here retries.
#pragma once

#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

// The layout of `struct iovec`, so that the slice types above this layer can be checked against it
// and handed to readv/writev as they are.
inline constexpr usize IOVEC_SIZE = sizeof(iovec);
inline constexpr usize IOVEC_BASE_OFFSET = offsetof(iovec, iov_base);
inline constexpr usize IOVEC_LEN_OFFSET = offsetof(iovec, iov_len);

inline constexpr int NONBLOCK_FLAG = O_NONBLOCK;

inline isize read(int fd, void* buf, usize len) noexcept {
  return ::read(fd, buf, len);
}
inline isize write(int fd, const void* buf, usize len) noexcept {
  return ::write(fd, buf, len);
}
inline isize pread(int fd, void* buf, usize len, std::int64_t offset) noexcept {
  return ::pread(fd, buf, len, static_cast<off_t>(offset));
}
inline isize pwrite(int fd, const void* buf, usize len, std::int64_t offset) noexcept {
  return ::pwrite(fd, buf, len, static_cast<off_t>(offset));
}
// `iov` points at `count` records laid out as iovec.
inline isize readv(int fd, const void* iov, int count) noexcept {
  return ::readv(fd, static_cast<const iovec*>(iov), count);
}
inline isize writev(int fd, const void* iov, int count) noexcept {
  return ::writev(fd, static_cast<const iovec*>(iov), count);
}
inline int close(int fd) noexcept {
  return ::close(fd);
}
inline int get_status_flags(int fd) noexcept {
  return ::fcntl(fd, F_GETFL);
}
inline int set_status_flags(int fd, int flags) noexcept {
  return ::fcntl(fd, F_SETFL, flags);
}
// The lowest free descriptor at or above `min`, close-on-exec from the start.
inline int dup_cloexec(int fd, int min) noexcept {
  return ::fcntl(fd, F_DUPFD_CLOEXEC, min);
}
inline int set_cloexec(int fd) noexcept {
  return ::ioctl(fd, FIOCLEX);
}

} // namespace tavo::sys::unix
