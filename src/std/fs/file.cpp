// OpenOptions (the open flags and their rules) and File's operations on its descriptor.
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavo/fmt/builders.hpp>
#include <tavo/num.hpp>

#include "std/fs/fs_support.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::fs {

io::Result<std::int32_t> OpenOptions::open_flags() const {
  std::int32_t access;
  // Append is tested first, so it settles the access mode whether or not write_ is set as well.
  if (append_)
    access = (read_ ? O_RDWR : O_WRONLY) | O_APPEND;
  else if (read_ && write_)
    access = O_RDWR;
  else if (write_)
    access = O_WRONLY;
  else if (read_)
    access = O_RDONLY;
  else
    return Err(io::Error::from_raw_os_error(EINVAL));

  // Creating or truncating needs write access, so a read-only request for either is refused here,
  // before any system call.
  if (!write_ && !append_) {
    if (truncate_ || create_ || create_new_) return Err(io::Error::from_raw_os_error(EINVAL));
  } else if (append_ && truncate_ && !create_new_) {
    // Truncating contradicts appending, except with create_new_: the file is then sure to be new
    // and empty, so truncate_ has nothing to do.
    return Err(io::Error::from_raw_os_error(EINVAL));
  }

  std::int32_t creation = 0;
  // O_EXCL makes the open fail if the path exists, so create_ and truncate_ are ignored once
  // create_new_ is set.
  if (create_new_)
    creation = O_CREAT | O_EXCL;
  else if (create_ && truncate_)
    creation = O_CREAT | O_TRUNC;
  else if (create_)
    creation = O_CREAT;
  else if (truncate_)
    creation = O_TRUNC;
  // The access bits of custom_flags_ are masked out, so custom flags cannot change the access mode
  // chosen above. File::create, with no custom flags, ends as O_CLOEXEC | O_WRONLY | O_CREAT |
  // O_TRUNC.
  return O_CLOEXEC | access | creation | (custom_flags_ & ~O_ACCMODE);
}

io::Result<File> OpenOptions::open(Path path) const {
  auto flags = TAVO_TRY(open_flags());
  const int fl = flags;
  const unsigned mode = mode_;
  return detail::with_c_path(path, [&](const char* p) -> io::Result<File> {
    // The system uses mode only when this call creates the file, and takes the umask's bits away
    // from it.
    auto fd = TAVO_TRY(io::cvt_r([&] { return ::open(p, fl, mode); }));
    return File(io::FileDesc(fd));
  });
}

fmt::Result OpenOptions::fmt_debug(fmt::Formatter& f) const {
  struct Inner {
    const OpenOptions& o;
    fmt::Result fmt_debug(fmt::Formatter& f) const {
      return f.debug_struct("OpenOptions")
          .field("read", o.read_)
          .field("write", o.write_)
          .field("append", o.append_)
          .field("truncate", o.truncate_)
          .field("create", o.create_)
          .field("create_new", o.create_new_)
          .field("custom_flags", o.custom_flags_)
          .field("mode", o.mode_)
          .finish();
    }
  };
  return f.debug_tuple("OpenOptions").field(Inner{*this}).finish();
}

io::Result<File> File::open(Path path) {
  return OpenOptions().read(true).open(path);
}

io::Result<File> File::create(Path path) {
  return OpenOptions().write(true).create(true).truncate(true).open(path);
}

io::Result<std::uint64_t> File::seek(io::SeekFrom pos) const {
  int whence = SEEK_SET;
  off_t offset = 0;
  switch (pos.tag()) {
  case io::SeekFrom::Tag::Start: offset = off_t(pos.offset()); break;
  case io::SeekFrom::Tag::End:
    whence = SEEK_END;
    // Relative to the end or the current position the offset is signed: a delta of -10 from the
    // end lands 10 bytes before it.
    offset = off_t(pos.delta());
    break;
  case io::SeekFrom::Tag::Current:
    whence = SEEK_CUR;
    offset = off_t(pos.delta());
    break;
  }
  const off_t r = TAVO_TRY(io::cvt(::lseek(fd_.as_raw_fd(), offset, whence)));
  return std::uint64_t(r);
}

io::Result<std::uint64_t> File::seek(io::SeekFrom pos) {
  // The cast picks the const overload; without it this function would call itself forever.
  return static_cast<const File*>(this)->seek(pos);
}

namespace {

// The integer-conversion error as an io::Error payload.
class IntConversionError final : public error::Error {
 public:
  fmt::Result fmt_display(fmt::Formatter& f) const override { return e_.fmt_display(f); }
  fmt::Result fmt_debug(fmt::Formatter& f) const override { return e_.fmt_debug(f); }
  Str description() const override { return e_.description(); }

 private:
  num::TryFromIntError e_;
};

// What is left to read, from the length and the position; 0 when either is unknown.
usize size_hint(int fd) {
  Metadata m;
  // fstat writes straight into the Metadata's own storage, which is where m.len() then reads the
  // length.
  if (sys::macos::fstat(fd, &detail::attr(m)) == -1) return 0;
  // Moving by 0 from the current position only reports it. A pipe has no position, so this fails
  // and the hint is 0.
  const off_t pos = ::lseek(fd, 0, SEEK_CUR);
  if (pos == -1) return 0;
  const std::uint64_t len = m.len();
  // The comparison keeps the unsigned subtraction from wrapping when the position is past the end.
  // Length 100 at position 30 gives 70; at position 120 it gives 0.
  return len > std::uint64_t(pos) ? usize(len - std::uint64_t(pos)) : 0;
}

} // namespace

io::Result<usize> File::read_to_end(Vec<std::uint8_t>& buf) {
  // The hint only sizes the buffer up front; the read goes ahead even when it is 0.
  buf.reserve(size_hint(fd_.as_raw_fd()));
  return fd_.read_to_end(buf);
}

io::Result<usize> File::read_to_string(String& buf) {
  // Reserving through the byte vector adds no bytes, so the String's contents stay valid UTF-8.
  buf.as_mut_vec().reserve(size_hint(fd_.as_raw_fd()));
  // The lambda captures nothing and gets the File back through the void pointer, which is the
  // `this` passed below.
  auto op = [](void* self, Vec<std::uint8_t>& bytes) -> io::Result<usize> {
    return static_cast<File*>(self)->fd_.read_to_end(bytes);
  };
  return io::detail::append_to_string(buf, op, this);
}

io::Result<void> File::set_len(std::uint64_t size) const {
  // off_t is signed, so 2^63 or more would turn negative in the cast below; it is refused before
  // the system call.
  if (size > std::uint64_t(INT64_MAX))
    return Err(io::Error(io::ErrorKind::InvalidInput, IntConversionError()));
  const int fd = fd_.as_raw_fd();
  return detail::cvt_r_void([&] { return ::ftruncate(fd, off_t(size)); });
}

io::Result<void> File::sync_all() const {
  const int fd = fd_.as_raw_fd();
  // On macOS a plain fsync may leave data in the drive's own cache; the full sync asks the drive
  // to flush that too.
  return detail::cvt_r_void([&] { return sys::macos::fcntl_fullfsync(fd); });
}

io::Result<void> File::sync_data() const {
  // There is no lighter path for data alone, so this costs as much as sync_all.
  return sync_all();
}

io::Result<Metadata> File::metadata() const {
  return detail::fstat_fd(fd_.as_raw_fd());
}

io::Result<void> File::set_permissions(Permissions perm) const {
  const int fd = fd_.as_raw_fd();
  const mode_t mode = perm.mode();
  return detail::cvt_r_void([&] { return ::fchmod(fd, mode); });
}

io::Result<File> File::try_clone() const {
  // The duplicate shares one open file description with the original, so a seek or read through
  // either moves the position of both. The close-on-exec flag is not inherited by a duplicate and
  // is set in the same call.
  const int fd = TAVO_TRY(io::cvt(::fcntl(fd_.as_raw_fd(), F_DUPFD_CLOEXEC, 0)));
  return File(io::FileDesc(fd));
}

fmt::Result File::fmt_debug(fmt::Formatter& f) const {
  const int fd = fd_.as_raw_fd();
  auto b = f.debug_struct("File");
  b.field("fd", fd);
  char buf[sys::macos::MAXPATHLEN] = {};
  // The path is asked of the system at the time of printing. A failure here, or in F_GETFL below,
  // just leaves those fields out.
  if (sys::macos::fcntl_getpath(fd, buf) != -1) {
    const auto len = std::strlen(buf);
    b.field("path", Path(OsStr::from_bytes({reinterpret_cast<const u8*>(buf), len})));
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) {
    // The access mode is a small number, not separate bits, so it is masked and compared whole.
    switch (fl & O_ACCMODE) {
    case O_RDONLY: b.field("read", true).field("write", false); break;
    case O_WRONLY: b.field("read", false).field("write", true); break;
    case O_RDWR: b.field("read", true).field("write", true); break;
    default: break;
    }
  }
  return b.finish();
}

} // namespace tavo::fs
