// Making and removing directories: mkdir, the recursive create_dir_all that tolerates racing
// creators, DirBuilder, rmdir, and remove_dir_all, which walks the tree by descriptor (openat with
// O_NOFOLLOW, unlinkat) so that nothing swapped in during the walk can lead it outside the tree.
#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavo/fmt/builders.hpp>

#include "std/fs/fs_support.hpp"
#include "std/seams.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::fs {

namespace {

io::Result<void> mkdir_once(Path path, std::uint16_t mode) {
  return detail::with_c_path(path,
                             [&](const char* p) { return detail::cvt_void(::mkdir(p, mode)); });
}

bool is_dir_now(Path path) {
  auto m = metadata(path);
  return m.is_ok() && m.value().is_dir();
}

io::Result<void> create_dir_all_with(Path path, std::uint16_t mode) {
  if (path == Path("")) return {};
  {
    auto r = mkdir_once(path, mode);
    if (r.is_ok()) return {};
    if (r.error().kind() != io::ErrorKind::NotFound) {
      if (is_dir_now(path)) return {};
      return r;
    }
  }
  const std::optional<Path> parent = path.parent();
  if (!parent) return Err(io::Error(io::ErrorKind::Other, "failed to create whole tree"));
  { TAVO_TRY(create_dir_all_with(*parent, mode)); }
  auto r = mkdir_once(path, mode);
  if (r.is_ok() || is_dir_now(path)) return {};
  return r;
}

std::atomic<detail::RemoveHook> REMOVE_HOOK{nullptr};

// Whether an entry is a directory, from the listing's type field or, when it has none, from
// fstatat without following a link.
io::Result<bool> entry_is_dir(int dirfd, const dirent* ent) {
  if (ent->d_type != DT_UNKNOWN) return ent->d_type == DT_DIR;
  sys::macos::Stat st;
  TAVO_TRY(io::cvt(sys::macos::fstatat_nofollow(dirfd, ent->d_name, &st)));
  return (st.st_mode & 0xF000) == 0x4000;
}

// Empties the directory open as `fd` (which this takes over) and everything below it.
io::Result<void> remove_contents(int fd, Path here) {
  DIR* dirp = ::fdopendir(fd);
  if (dirp == nullptr) {
    io::Error e = io::Error::last_os_error();
    ::close(fd);
    return Err(std::move(e));
  }
  struct Closer {
    DIR* d;
    ~Closer() { (void)::closedir(d); }
  } closer{dirp};
  const int dfd = ::dirfd(dirp);
  for (;;) {
    errno = 0;
    const dirent* ent = ::readdir(dirp);
    if (ent == nullptr) {
      if (errno != 0) return Err(io::Error::last_os_error());
      return {};
    }
    const char* name = ent->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    auto is_dir = TAVO_TRY(entry_is_dir(dfd, ent));
    if (is_dir) {
      const PathBuf child = here.join(Path(name));
      if (auto hook = REMOVE_HOOK.load(std::memory_order_acquire)) hook(child);
      const int cfd = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (cfd == -1) {
        // No longer a directory (replaced by a link or a file since it was listed): it is
        // removed as what it now is, and never followed.
        if (errno != ELOOP && errno != ENOTDIR) return Err(io::Error::last_os_error());
        TAVO_TRY(io::cvt(::unlinkat(dfd, name, 0)));
        continue;
      }
      TAVO_TRY(remove_contents(cfd, child));
      TAVO_TRY(io::cvt(::unlinkat(dfd, name, AT_REMOVEDIR)));
    } else {
      TAVO_TRY(io::cvt(::unlinkat(dfd, name, 0)));
    }
  }
}

} // namespace

void detail::set_remove_dir_all_hook(RemoveHook hook) noexcept {
  REMOVE_HOOK.store(hook, std::memory_order_release);
}

io::Result<void> create_dir(Path path) {
  return mkdir_once(path, 0777);
}

io::Result<void> create_dir_all(Path path) {
  return create_dir_all_with(path, 0777);
}

io::Result<void> DirBuilder::create(Path path) const {
  if (recursive_) return create_dir_all_with(path, mode_);
  return mkdir_once(path, mode_);
}

fmt::Result DirBuilder::fmt_debug(fmt::Formatter& f) const {
  struct Inner {
    std::uint16_t mode;
    fmt::Result fmt_debug(fmt::Formatter& f) const {
      return f.debug_struct("DirBuilder").field("mode", mode).finish();
    }
  };
  return f.debug_struct("DirBuilder")
      .field("inner", Inner{mode_})
      .field("recursive", recursive_)
      .finish();
}

io::Result<void> remove_dir(Path path) {
  return detail::with_c_path(path, [](const char* p) { return detail::cvt_void(::rmdir(p)); });
}

io::Result<void> remove_dir_all(Path path) {
  return detail::with_c_path(path, [&](const char* p) -> io::Result<void> {
    sys::macos::Stat st;
    TAVO_TRY(io::cvt(sys::macos::lstat(p, &st)));
    if ((st.st_mode & 0xF000) == 0xA000) return detail::cvt_void(::unlink(p));
    if (auto hook = REMOVE_HOOK.load(std::memory_order_acquire)) hook(path);
    const int fd = TAVO_TRY(io::cvt(::open(p, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    TAVO_TRY(remove_contents(fd, path));
    return detail::cvt_void(::rmdir(p));
  });
}

} // namespace tavo::fs
