// The free operations on paths: unlink, rename, links, readlink, realpath, chmod, and reading or
// writing a whole file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "std/fs/fs_support.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::fs {

using detail::cvt_void;
using detail::with_c_path;

io::Result<void> remove_file(Path path) {
  // unlink removes the name, and for a symbolic link that means the link, not its target. The data
  // stays until the last hard link and open descriptor are gone.
  return with_c_path(path, [](const char* p) { return cvt_void(::unlink(p)); });
}

io::Result<void> rename(Path from, Path to) {
  // The calls are nested because each C string is valid only inside its callback, and rename needs
  // both at once. An existing destination file is replaced, and a move to another file system
  // fails.
  return with_c_path(from, [&](const char* f) {
    return with_c_path(to, [&](const char* t) { return cvt_void(::rename(f, t)); });
  });
}

io::Result<void> hard_link(Path original, Path link) {
  return with_c_path(original, [&](const char* o) {
    return with_c_path(
        link, [&](const char* l) { return cvt_void(::linkat(AT_FDCWD, o, AT_FDCWD, l, 0)); });
  });
}

io::Result<void> soft_link(Path original, Path link) {
  return with_c_path(original, [&](const char* o) {
    // The original is stored as written, without checking that it exists. A relative one is
    // resolved later from the directory that holds the link.
    return with_c_path(link, [&](const char* l) { return cvt_void(::symlink(o, l)); });
  });
}

io::Result<PathBuf> read_link(Path path) {
  return with_c_path(path, [](const char* p) -> io::Result<PathBuf> {
    Vec<u8> buf = Vec<u8>::with_capacity(256);
    for (;;) {
      const usize cap = buf.capacity();
      const ssize_t n =
          TAVO_TRY(io::cvt(::readlink(p, reinterpret_cast<char*>(buf.as_mut_ptr()), cap)));
      buf.set_len(usize(n));
      // A full buffer may have cut the target short: grow by the usual rule and ask again.
      if (usize(n) == cap) {
        buf.reserve(cap + 1 - buf.len());
        continue;
      }
      buf.shrink_to_fit();
      return PathBuf(OsString::from_vec(std::move(buf)));
    }
  });
}

io::Result<PathBuf> canonicalize(Path path) {
  return with_c_path(path, [](const char* p) -> io::Result<PathBuf> {
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free once the PathBuf has been built.
    char* r = ::realpath(p, nullptr);
    if (r == nullptr) return Err(io::Error::last_os_error());
    PathBuf out{Path(OsStr(r))};
    std::free(r);
    return out;
  });
}

io::Result<void> set_permissions(Path path, Permissions perm) {
  const mode_t mode = perm.mode();
  return with_c_path(
      path, [&](const char* p) { return detail::cvt_r_void([&] { return ::chmod(p, mode); }); });
}

namespace {

io::Result<io::FileDesc> open_read(Path path) {
  return with_c_path(path, [](const char* p) -> io::Result<io::FileDesc> {
    auto fd = TAVO_TRY(io::cvt_r([&] { return ::open(p, O_RDONLY | O_CLOEXEC, 0666); }));
    return io::FileDesc(fd);
  });
}

// The file's size plus one (wrapping), so that a regular file is read with one allocation and the
// final zero-byte read has room; 0 when the size is unknown.
usize initial_capacity(const io::FileDesc& fd) {
  sys::macos::Stat st;
  if (sys::macos::fstat(fd.as_raw_fd(), &st) == -1) return 0;
  return usize(std::uint64_t(st.st_size) + 1);
}

} // namespace

io::Result<Vec<std::uint8_t>> read(Path path) {
  auto fd = TAVO_TRY(open_read(path));
  Vec<std::uint8_t> bytes;
  bytes.reserve_exact(initial_capacity(fd));
  TAVO_TRY(fd.read_to_end(bytes));
  return bytes;
}

io::Result<String> read_to_string(Path path) {
  auto fd = TAVO_TRY(open_read(path));
  String text;
  text.as_mut_vec().reserve_exact(initial_capacity(fd));
  auto op = [](void* self, Vec<std::uint8_t>& bytes) -> io::Result<usize> {
    return static_cast<io::FileDesc*>(self)->read_to_end(bytes);
  };
  TAVO_TRY(io::detail::append_to_string(text, op, &fd));
  return text;
}

io::Result<void> write(Path path, std::span<const std::uint8_t> bytes) {
  auto f = TAVO_TRY(File::create(path));
  return f.write_all(bytes);
}

} // namespace tavo::fs
