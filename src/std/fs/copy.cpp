// copy: a copy-on-write clone into a new file where the system can make one (remembering for the
// process when it has no clone call at all), else fcopyfile into the destination. The
// destination is opened without truncation and compared with the source first, so copying a file
// onto itself (or onto a hard link of it) fails instead of emptying it.
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "std/fs/fs_support.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::fs {

namespace {

constinit std::atomic<bool> HAS_FCLONEFILEAT{true};

struct StateGuard {
  sys::macos::copyfile_state_t s;
  ~StateGuard() { (void)sys::macos::copyfile_state_free(s); }
};

} // namespace

io::Result<std::uint64_t> copy(Path from, Path to) {
  auto src = TAVO_TRY(detail::with_c_path(from, [](const char* p) -> io::Result<io::FileDesc> {
    auto fd = TAVO_TRY(io::cvt_r([&] { return ::open(p, O_RDONLY | O_CLOEXEC, 0666); }));
    return io::FileDesc(fd);
  }));
  const int sfd = src.as_raw_fd();
  sys::macos::Stat sst;
  TAVO_TRY(io::cvt(sys::macos::fstat(sfd, &sst)));
  if ((sst.st_mode & 0xF000) != 0x8000)
    return Err(
        io::Error(io::ErrorKind::InvalidInput, "the source path is not an existing regular file"));
  const unsigned perm = sst.st_mode & 07777;

  return detail::with_c_path(to, [&](const char* t) -> io::Result<std::uint64_t> {
    if (HAS_FCLONEFILEAT.load(std::memory_order_relaxed)) {
      if (sys::macos::fclonefileat(sfd, AT_FDCWD, t, 0) == 0) return std::uint64_t(sst.st_size);
      const int e = errno;
      if (e == ENOSYS)
        HAS_FCLONEFILEAT.store(false, std::memory_order_relaxed);
      else if (e != ENOTSUP && e != EEXIST && e != EXDEV)
        return Err(io::Error::from_raw_os_error(e));
    }

    auto dfd = TAVO_TRY(io::cvt_r([&] { return ::open(t, O_WRONLY | O_CREAT | O_CLOEXEC, perm); }));
    io::FileDesc dest(dfd);
    sys::macos::Stat dst;
    TAVO_TRY(io::cvt(sys::macos::fstat(dest.as_raw_fd(), &dst)));
    if (dst.dev_full == sst.dev_full && dst.st_ino == sst.st_ino)
      return Err(
          io::Error(io::ErrorKind::InvalidInput, "the source and destination are the same file"));
    const bool regular = (dst.st_mode & 0xF000) == 0x8000;
    if (regular) {
      // Only a regular file is emptied; a FIFO or a device just receives the bytes.
      TAVO_TRY(detail::cvt_r_void([&] { return ::ftruncate(dest.as_raw_fd(), 0); }));
      TAVO_TRY(detail::cvt_r_void([&] { return ::fchmod(dest.as_raw_fd(), perm); }));
    }

    StateGuard state{sys::macos::copyfile_state_alloc()};
    if (state.s == nullptr) return Err(io::Error::last_os_error());
    const auto flags = regular ? sys::macos::COPYFILE_ALL : sys::macos::COPYFILE_DATA;
    TAVO_TRY(io::cvt(sys::macos::fcopyfile(sfd, dest.as_raw_fd(), state.s, flags)));
    std::int64_t copied = 0;
    TAVO_TRY(io::cvt(
        sys::macos::copyfile_state_get(state.s, sys::macos::COPYFILE_STATE_COPIED, &copied)));
    return std::uint64_t(copied);
  });
}

} // namespace tavo::fs
