// layer: std
// Files and directories: OpenOptions and File, Metadata with FileType and Permissions, directory
// listings (ReadDir, DirEntry), DirBuilder, and the free operations on paths (copy, rename,
// remove, link, read and write whole files...). Every call goes straight to the system: nothing is
// cached or buffered (wrap a File in io::BufReader/BufWriter for that). A path holding a NUL byte
// fails with InvalidInput "data provided contains a nul byte" before any system call; every other
// failure is the system's error number as an io::Error. Every descriptor is close-on-exec from the
// moment it exists. A File is safe to share between threads: each operation is one system call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <tavo/ffi/os_str.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/slice.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/path.hpp>
#include <tavo/string.hpp>
#include <tavo/time.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::fs {

using ffi::OsStr;
using ffi::OsString;
using path::Path;
using path::PathBuf;
using time::SystemTime;

class File;
class Metadata;

// The type bits of a mode word (mask 0170000).
class FileType {
 public:
  constexpr explicit FileType(std::uint16_t mode) noexcept : mode_(mode) {}
  constexpr bool is_dir() const noexcept { return is(0x4000); }
  constexpr bool is_file() const noexcept { return is(0x8000); }
  constexpr bool is_symlink() const noexcept { return is(0xA000); }
  constexpr bool is_block_device() const noexcept { return is(0x6000); }
  constexpr bool is_char_device() const noexcept { return is(0x2000); }
  constexpr bool is_fifo() const noexcept { return is(0x1000); }
  constexpr bool is_socket() const noexcept { return is(0xC000); }
  constexpr std::uint16_t mode() const noexcept { return mode_; }
  // Compared by their type bits.
  friend constexpr bool operator==(FileType a, FileType b) noexcept {
    return (a.mode_ & 0xF000) == (b.mode_ & 0xF000);
  }
  // FileType(FileType { mode: 33188 })
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr bool is(std::uint16_t bits) const noexcept { return (mode_ & 0xF000) == bits; }
  std::uint16_t mode_;
};

// A mode word; from metadata it holds the whole st_mode, type bits included.
class Permissions {
 public:
  static constexpr Permissions from_mode(std::uint32_t mode) noexcept {
    return Permissions(std::uint16_t(mode));
  }
  // No write bit (0222) set.
  constexpr bool readonly() const noexcept { return (mode_ & 0222) == 0; }
  // Clears all three write bits, or sets all three.
  constexpr void set_readonly(bool readonly) noexcept {
    if (readonly)
      mode_ = std::uint16_t(mode_ & ~0222);
    else
      mode_ = std::uint16_t(mode_ | 0222);
  }
  constexpr std::uint32_t mode() const noexcept { return mode_; }
  constexpr void set_mode(std::uint32_t mode) noexcept { mode_ = std::uint16_t(mode); }
  friend constexpr bool operator==(Permissions, Permissions) noexcept = default;
  // Permissions(FilePermissions { mode: 33188 })
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr explicit Permissions(std::uint16_t mode) noexcept : mode_(mode) {}
  std::uint16_t mode_;
};

// What stat, lstat or fstat said about a file, in the 64-bit-inode record.
class TAVO_API Metadata {
 public:
  FileType file_type() const noexcept;
  bool is_dir() const noexcept { return file_type().is_dir(); }
  bool is_file() const noexcept { return file_type().is_file(); }
  bool is_symlink() const noexcept { return file_type().is_symlink(); }
  std::uint64_t len() const noexcept;
  Permissions permissions() const noexcept;
  io::Result<SystemTime> modified() const;
  io::Result<SystemTime> accessed() const;
  // The birth time. Where the file system keeps none, Other "creation time is not available
  // on this file system".
  io::Result<SystemTime> created() const;

  // The record's fields. dev, rdev and blksize are sign-extended, mode and nlink zero-extended.
  std::uint64_t dev() const noexcept;
  std::uint64_t ino() const noexcept;
  std::uint32_t mode() const noexcept;
  std::uint64_t nlink() const noexcept;
  std::uint32_t uid() const noexcept;
  std::uint32_t gid() const noexcept;
  std::uint64_t rdev() const noexcept;
  std::uint64_t size() const noexcept;
  std::int64_t atime() const noexcept;
  std::int64_t atime_nsec() const noexcept;
  std::int64_t mtime() const noexcept;
  std::int64_t mtime_nsec() const noexcept;
  std::int64_t ctime() const noexcept;
  std::int64_t ctime_nsec() const noexcept;
  std::uint64_t blksize() const noexcept;
  std::uint64_t blocks() const noexcept;
  std::int64_t st_birthtime() const noexcept;
  std::int64_t st_birthtime_nsec() const noexcept;
  std::uint32_t st_flags() const noexcept;
  std::uint32_t st_gen() const noexcept;
  std::uint32_t st_lspare() const noexcept;
  struct Qspare {
    std::uint64_t words[2];
  };
  Qspare st_qspare() const noexcept;

  // Metadata { file_type: .., is_dir: .., is_file: .., permissions: .., modified: Ok(..),
  // accessed: Ok(..), created: Ok(..) }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

  // The record itself (the platform layer's Stat).
  static constexpr usize ATTR_SIZE = 160;
  const void* raw() const noexcept { return attr_; }
  void* raw_mut() noexcept { return attr_; }
  Metadata() noexcept;

 private:
  alignas(8) std::uint8_t attr_[ATTR_SIZE];
};

// How File::open and OpenOptions::open open a file. Access comes from read, write and append;
// truncate, create and create_new need write or append (append refuses truncate unless create_new
// is set); create_new (O_CREAT|O_EXCL) wins over create and truncate. Options that break these
// rules fail with the OS error EINVAL without a system call.
class TAVO_API OpenOptions {
 public:
  OpenOptions() noexcept = default;
  static OpenOptions new_() noexcept { return OpenOptions(); }

  OpenOptions& read(bool v) noexcept { return read_ = v, *this; }
  OpenOptions& write(bool v) noexcept { return write_ = v, *this; }
  OpenOptions& append(bool v) noexcept { return append_ = v, *this; }
  OpenOptions& truncate(bool v) noexcept { return truncate_ = v, *this; }
  OpenOptions& create(bool v) noexcept { return create_ = v, *this; }
  OpenOptions& create_new(bool v) noexcept { return create_new_ = v, *this; }
  // The permission bits of a file that open creates (default 0666, before the umask).
  OpenOptions& mode(std::uint32_t m) noexcept { return mode_ = std::uint16_t(m), *this; }
  // More open flags; the access-mode bits among them are ignored.
  OpenOptions& custom_flags(std::int32_t f) noexcept { return custom_flags_ = f, *this; }

  io::Result<File> open(Path path) const;
  // The flags passed to open, or EINVAL for a set of options that breaks the rules.
  io::Result<std::int32_t> open_flags() const;

  // OpenOptions(OpenOptions { read: .., write: .., append: .., truncate: .., create: ..,
  // create_new: .., custom_flags: .., mode: .. })
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  bool read_ = false;
  bool write_ = false;
  bool append_ = false;
  bool truncate_ = false;
  bool create_ = false;
  bool create_new_ = false;
  std::int32_t custom_flags_ = 0;
  std::uint16_t mode_ = 0666;
};

// An open file, owning its descriptor (closed on destruction). Reads and writes are single system
// calls (Interrupted reaches the caller); set_len, sync_* and set_permissions retry after EINTR.
class TAVO_API File final : public io::Read, public io::Write, public io::Seek {
 public:
  // Read-only.
  static io::Result<File> open(Path path);
  // Write-only, created if missing, truncated if present.
  static io::Result<File> create(Path path);
  static OpenOptions options() noexcept { return OpenOptions(); }

  explicit File(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  static File from_raw_fd(int fd) noexcept { return File(io::FileDesc(fd)); }
  File(File&&) noexcept = default;
  File& operator=(File&&) noexcept = default;
  ~File() noexcept override = default;

  int as_raw_fd() const noexcept { return fd_.raw(); }
  int into_raw_fd() && noexcept { return std::move(fd_).into_raw(); }
  const io::FileDesc& as_inner() const noexcept { return fd_; }

  io::Result<usize> read(std::span<std::uint8_t> buf) override { return fd_.read(buf); }
  io::Result<usize> read_vectored(std::span<io::IoSliceMut> bufs) override {
    return fd_.read_vectored(bufs);
  }
  bool is_read_vectored() const override { return true; }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  // Sized from the file's length and position when that is known.
  io::Result<usize> read_to_end(Vec<std::uint8_t>& buf) override;
  io::Result<usize> read_to_string(String& buf) override;
  io::Result<usize> write(std::span<const std::uint8_t> buf) override { return fd_.write(buf); }
  io::Result<usize> write_vectored(std::span<const io::IoSlice> bufs) override {
    return fd_.write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  // Nothing is buffered here.
  io::Result<void> flush() override { return {}; }
  io::Result<std::uint64_t> seek(io::SeekFrom pos) override;

  // The same calls on a shared file.
  io::Result<usize> read(std::span<std::uint8_t> buf) const { return fd_.read(buf); }
  io::Result<usize> write(std::span<const std::uint8_t> buf) const { return fd_.write(buf); }
  io::Result<std::uint64_t> seek(io::SeekFrom pos) const;
  io::Result<usize> read_at(std::span<std::uint8_t> buf, std::uint64_t offset) const {
    return fd_.read_at(buf, offset);
  }
  io::Result<usize> write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const {
    return fd_.write_at(buf, offset);
  }

  // A size above 2^63 - 1 is InvalidInput "out of range integral type conversion attempted",
  // without a system call.
  io::Result<void> set_len(std::uint64_t size) const;
  // Data and metadata on the medium (F_FULLFSYNC); sync_data does the same.
  io::Result<void> sync_all() const;
  io::Result<void> sync_data() const;
  io::Result<Metadata> metadata() const;
  io::Result<void> set_permissions(Permissions perm) const;
  // A new descriptor for the same open file (shared position), close-on-exec.
  io::Result<File> try_clone() const;

  // File { fd: 3, path: "/tmp/x", read: true, write: false }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

namespace detail {
struct InnerReadDir;
// The shared directory stream of a listing and its entries (counted; closed by the last one).
TAVO_API void retain(InnerReadDir* d) noexcept;
TAVO_API void release(InnerReadDir* d) noexcept;
} // namespace detail

// One entry of a listing. It keeps the directory stream and its root alive.
class TAVO_API DirEntry {
 public:
  DirEntry(DirEntry&& o) noexcept;
  DirEntry& operator=(DirEntry&& o) noexcept;
  DirEntry(const DirEntry&) = delete;
  DirEntry& operator=(const DirEntry&) = delete;
  ~DirEntry();

  // The listing's root joined with the name.
  PathBuf path() const;
  OsString file_name() const;
  // The name, borrowed from the entry.
  OsStr name() const noexcept { return OsStr::from_bytes({name_, namlen_}); }
  // lstat of path(): links are not followed.
  io::Result<Metadata> metadata() const;
  // From the listing's type field without a system call when it knows the type; else lstat.
  io::Result<FileType> file_type() const;
  std::uint64_t ino() const noexcept { return ino_; }

  // DirEntry("root/name")
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend class ReadDir;
  DirEntry() noexcept = default;
  detail::InnerReadDir* dir_ = nullptr;
  std::uint64_t ino_ = 0;
  std::uint16_t namlen_ = 0;
  std::uint8_t d_type_ = 0;
  // NAME_MAX is 255 here (the name is not NUL-terminated in this copy).
  std::uint8_t name_[256];
};

// The entries of a directory, "." and ".." left out, in the order the system gives them. An error
// that also ends the stream is reported once; the iteration then ends.
class TAVO_API ReadDir {
 public:
  ReadDir(ReadDir&& o) noexcept : inner_(o.inner_), end_of_stream_(o.end_of_stream_) {
    o.inner_ = nullptr;
  }
  ReadDir& operator=(ReadDir&& o) noexcept;
  ReadDir(const ReadDir&) = delete;
  ReadDir& operator=(const ReadDir&) = delete;
  ~ReadDir() {
    if (inner_ != nullptr) detail::release(inner_);
  }

  std::optional<io::Result<DirEntry>> next();

  // Range-for over the results.
  struct Sentinel {};
  class Iterator {
   public:
    explicit Iterator(ReadDir* r) : r_(r), cur_(r->next()) {}
    io::Result<DirEntry>& operator*() noexcept { return *cur_; }
    io::Result<DirEntry>* operator->() noexcept { return &*cur_; }
    Iterator& operator++() {
      cur_ = r_->next();
      return *this;
    }
    friend bool operator==(const Iterator& it, Sentinel) noexcept { return !it.cur_.has_value(); }

   private:
    ReadDir* r_;
    std::optional<io::Result<DirEntry>> cur_;
  };
  Iterator begin() { return Iterator(this); }
  Sentinel end() noexcept { return {}; }

  // ReadDir("root")
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend io::Result<ReadDir> read_dir(Path path);
  explicit ReadDir(detail::InnerReadDir* inner) noexcept : inner_(inner) {}
  detail::InnerReadDir* inner_;
  bool end_of_stream_ = false;
};

// Makes directories: one (mkdir with the mode), or with recursive(true) every missing parent as
// well ("failed to create whole tree" when a path has no parent left to make).
class TAVO_API DirBuilder {
 public:
  DirBuilder() noexcept = default;
  static DirBuilder new_() noexcept { return DirBuilder(); }
  DirBuilder& recursive(bool r) noexcept { return recursive_ = r, *this; }
  DirBuilder& mode(std::uint32_t m) noexcept { return mode_ = std::uint16_t(m), *this; }
  io::Result<void> create(Path path) const;
  // DirBuilder { inner: DirBuilder { mode: 511 }, recursive: false }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  std::uint16_t mode_ = 0777;
  bool recursive_ = false;
};

// stat (follows links) and lstat.
TAVO_API io::Result<Metadata> metadata(Path path);
TAVO_API io::Result<Metadata> symlink_metadata(Path path);
TAVO_API io::Result<ReadDir> read_dir(Path path);

TAVO_API io::Result<void> create_dir(Path path);
// Every missing parent too; an existing directory is success, also one made by a racing caller.
TAVO_API io::Result<void> create_dir_all(Path path);
TAVO_API io::Result<void> remove_dir(Path path);
// Removes a tree without following links: a link (to a directory or not) is removed itself. The
// walk holds a descriptor for each directory, so a directory replaced by a link while it runs is
// never followed out of the tree. Stops at the first failure; what was removed stays removed.
TAVO_API io::Result<void> remove_dir_all(Path path);
TAVO_API io::Result<void> remove_file(Path path);
TAVO_API io::Result<void> rename(Path from, Path to);
TAVO_API io::Result<void> hard_link(Path original, Path link);
// A symbolic link at `link` whose text is `original`.
TAVO_API io::Result<void> soft_link(Path original, Path link);
inline io::Result<void> symlink(Path original, Path link) {
  return soft_link(original, link);
}
TAVO_API io::Result<PathBuf> read_link(Path path);
TAVO_API io::Result<PathBuf> canonicalize(Path path);
TAVO_API io::Result<void> set_permissions(Path path, Permissions perm);

// Copies a regular file's bytes (a clone where the file system can), its permissions, and, onto a
// new or regular destination, its times and extended attributes; the count of bytes copied. A
// source that is not a regular file is InvalidInput "the source path is not an existing regular
// file"; a destination that is the source itself (the same path, or a hard link of it) is
// InvalidInput "the source and destination are the same file", and nothing is touched. A FIFO
// or device as destination receives the data only.
TAVO_API io::Result<std::uint64_t> copy(Path from, Path to);

// The whole file, the buffer sized once from its length.
TAVO_API io::Result<Vec<std::uint8_t>> read(Path path);
// The same, checked as UTF-8 (InvalidData "stream did not contain valid UTF-8").
TAVO_API io::Result<String> read_to_string(Path path);
// Creates or truncates the file and writes all of the bytes.
TAVO_API io::Result<void> write(Path path, std::span<const std::uint8_t> bytes);
inline io::Result<void> write(Path path, Str text) {
  return write(path, io::as_bytes(text));
}

} // namespace tavo::fs
