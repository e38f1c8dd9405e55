// layer: std
/// \file
/// \brief Files and directories: `File` and `OpenOptions`, `Metadata` with `FileType` and
/// `Permissions`, directory listings (`ReadDir`, `DirEntry`), `DirBuilder`, and the free
/// operations on paths (copy, rename, remove, link, read and write whole files...).
///
/// Every call goes straight to the system: nothing is cached or buffered (wrap a `File` in
/// `io::BufReader`/`io::BufWriter` for that). A path holding a NUL byte fails with
/// `InvalidInput` "data provided contains a nul byte" before any system call; every other
/// failure is the system's error number as an `io::Error`. Every descriptor is close-on-exec
/// from the moment it exists. A `File` is safe to share between threads: each operation is one
/// system call.
///
/// Example (examples/doc/fs_files.cpp):
/// \include fs_files.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <tavo/ffi/os_str.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/slice.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/iter.hpp>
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

/// A file's type: the type bits of a mode word (mask 0170000).
class FileType {
 public:
  /// The type of the mode word `mode`.
  constexpr explicit FileType(std::uint16_t mode) noexcept : mode_(mode) {}
  /// A directory.
  constexpr bool is_dir() const noexcept { return is(0x4000); }
  /// A regular file.
  constexpr bool is_file() const noexcept { return is(0x8000); }
  /// A symbolic link (only `symlink_metadata` and directory entries see one).
  constexpr bool is_symlink() const noexcept { return is(0xA000); }
  /// A block device.
  constexpr bool is_block_device() const noexcept { return is(0x6000); }
  /// A character device.
  constexpr bool is_char_device() const noexcept { return is(0x2000); }
  /// A FIFO.
  constexpr bool is_fifo() const noexcept { return is(0x1000); }
  /// A socket.
  constexpr bool is_socket() const noexcept { return is(0xC000); }
  /// The whole mode word it was made from.
  constexpr std::uint16_t mode() const noexcept { return mode_; }
  /// Compared by their type bits.
  friend constexpr bool operator==(FileType a, FileType b) noexcept {
    return (a.mode_ & 0xF000) == (b.mode_ & 0xF000);
  }
  /// `FileType(FileType { mode: 33188 })`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr bool is(std::uint16_t bits) const noexcept { return (mode_ & 0xF000) == bits; }
  std::uint16_t mode_;
};

/// A mode word; from metadata it holds the whole `st_mode`, type bits included.
class Permissions {
 public:
  /// The permissions of the mode word `mode` (its low 16 bits).
  static constexpr Permissions from_mode(std::uint32_t mode) noexcept {
    return Permissions(std::uint16_t(mode));
  }
  /// Whether no write bit (0222) is set.
  constexpr bool readonly() const noexcept { return (mode_ & 0222) == 0; }
  /// Clears all three write bits, or sets all three.
  constexpr void set_readonly(bool readonly) noexcept {
    if (readonly)
      mode_ = std::uint16_t(mode_ & ~0222);
    else
      mode_ = std::uint16_t(mode_ | 0222);
  }
  /// The mode word.
  constexpr std::uint32_t mode() const noexcept { return mode_; }
  /// Replaces the mode word.
  constexpr void set_mode(std::uint32_t mode) noexcept { mode_ = std::uint16_t(mode); }
  /// The same mode word.
  friend constexpr bool operator==(Permissions, Permissions) noexcept = default;
  /// `Permissions(FilePermissions { mode: 33188 })`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr explicit Permissions(std::uint16_t mode) noexcept : mode_(mode) {}
  std::uint16_t mode_;
};

/// What `stat`, `lstat` or `fstat` said about a file, in the 64-bit-inode record; a copyable value.
class TAVO_API Metadata {
 public:
  /// The file's type.
  FileType file_type() const noexcept;
  /// Whether it is a directory.
  bool is_dir() const noexcept { return file_type().is_dir(); }
  /// Whether it is a regular file.
  bool is_file() const noexcept { return file_type().is_file(); }
  /// Whether it is a symbolic link.
  bool is_symlink() const noexcept { return file_type().is_symlink(); }
  /// The size in bytes.
  std::uint64_t len() const noexcept;
  /// The mode word.
  Permissions permissions() const noexcept;
  /// The last modification.
  io::Result<SystemTime> modified() const;
  /// The last access.
  io::Result<SystemTime> accessed() const;
  /// The birth time. Where the file system keeps none, `Other` "creation time is not available on
  /// this file system".
  io::Result<SystemTime> created() const;

  /// The record's fields (`st_dev`...). `dev`, `rdev` and `blksize` are sign-extended, `mode` and
  /// `nlink` zero-extended.
  std::uint64_t dev() const noexcept;
  /// `st_ino`.
  std::uint64_t ino() const noexcept;
  /// `st_mode`.
  std::uint32_t mode() const noexcept;
  /// `st_nlink`.
  std::uint64_t nlink() const noexcept;
  /// `st_uid`.
  std::uint32_t uid() const noexcept;
  /// `st_gid`.
  std::uint32_t gid() const noexcept;
  /// `st_rdev`.
  std::uint64_t rdev() const noexcept;
  /// `st_size`.
  std::uint64_t size() const noexcept;
  /// `st_atime`, seconds.
  std::int64_t atime() const noexcept;
  /// Its nanoseconds.
  std::int64_t atime_nsec() const noexcept;
  /// `st_mtime`, seconds.
  std::int64_t mtime() const noexcept;
  /// Its nanoseconds.
  std::int64_t mtime_nsec() const noexcept;
  /// `st_ctime`, seconds.
  std::int64_t ctime() const noexcept;
  /// Its nanoseconds.
  std::int64_t ctime_nsec() const noexcept;
  /// `st_blksize`.
  std::uint64_t blksize() const noexcept;
  /// `st_blocks`.
  std::uint64_t blocks() const noexcept;
  /// The birth time, seconds (0 where the file system keeps none).
  std::int64_t st_birthtime() const noexcept;
  /// Its nanoseconds.
  std::int64_t st_birthtime_nsec() const noexcept;
  /// `st_flags` (0 where the system has none).
  std::uint32_t st_flags() const noexcept;
  /// `st_gen` (0 where the system has none).
  std::uint32_t st_gen() const noexcept;
  /// `st_lspare`.
  std::uint32_t st_lspare() const noexcept;
  /// `st_qspare`'s two words.
  struct Qspare {
    /// The words.
    std::uint64_t words[2];
  };
  /// `st_qspare`.
  Qspare st_qspare() const noexcept;

  /// The Debug form: `Metadata { file_type: .., is_dir: .., is_file: .., permissions: ..,
  /// modified: Ok(..), accessed: Ok(..), created: Ok(..) }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

  /// The size of the record itself (the platform layer's `Stat`).
  static constexpr usize ATTR_SIZE = 160;
  /// The record.
  const void* raw() const noexcept { return attr_; }
  /// The record, to be filled in.
  void* raw_mut() noexcept { return attr_; }
  /// A zeroed record.
  Metadata() noexcept;

 private:
  alignas(8) std::uint8_t attr_[ATTR_SIZE];
};

/// How `File::open` and `OpenOptions::open` open a file. Access comes from `read`, `write` and
/// `append`; `truncate`, `create` and `create_new` need `write` or `append` (`append` refuses
/// `truncate` unless `create_new` is set); `create_new` (`O_CREAT|O_EXCL`) wins over `create` and
/// `truncate`. Options that break these rules fail with the OS error `EINVAL` without a system
/// call. Each setter returns the options, for chaining.
class TAVO_API OpenOptions {
 public:
  /// Every option off; mode 0666.
  OpenOptions() noexcept = default;

  /// Read access.
  OpenOptions& read(bool v) noexcept { return read_ = v, *this; }
  /// Write access.
  OpenOptions& write(bool v) noexcept { return write_ = v, *this; }
  /// Write access, every write at the end (`O_APPEND`).
  OpenOptions& append(bool v) noexcept { return append_ = v, *this; }
  /// Truncates an existing file to 0 bytes.
  OpenOptions& truncate(bool v) noexcept { return truncate_ = v, *this; }
  /// Creates the file when it is missing.
  OpenOptions& create(bool v) noexcept { return create_ = v, *this; }
  /// Creates the file, failing with `AlreadyExists` when it exists (links included).
  OpenOptions& create_new(bool v) noexcept { return create_new_ = v, *this; }
  /// The permission bits of a file that open creates (default 0666, before the umask).
  OpenOptions& mode(std::uint32_t m) noexcept { return mode_ = std::uint16_t(m), *this; }
  /// More open flags; the access-mode bits among them are ignored.
  OpenOptions& custom_flags(std::int32_t f) noexcept { return custom_flags_ = f, *this; }

  /// Opens `path` with these options.
  io::Result<File> open(Path path) const;
  /// The flags passed to open, or `EINVAL` for a set of options that breaks the rules.
  io::Result<std::int32_t> open_flags() const;

  /// The Debug form. Shows `OpenOptions(OpenOptions { read: .., write: .., append: ..,
  /// truncate: .., create: .., create_new: .., custom_flags: .., mode: .. })`.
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

/// An open file, owning its descriptor (closed on destruction). Reads and writes are single system
/// calls (`Interrupted` reaches the caller); `set_len`, `sync_*` and `set_permissions` retry after
/// `EINTR`. Move-only; a moved-from file holds -1 and closes nothing.
class TAVO_API File final : public io::Read, public io::Write, public io::Seek {
 public:
  /// Opens `path` read-only.
  static io::Result<File> open(Path path);
  /// Opens `path` write-only, created if missing, truncated if present.
  static io::Result<File> create(Path path);
  /// Options to open a file with, every one off.
  static OpenOptions options() noexcept { return OpenOptions(); }

  /// Takes the descriptor over.
  explicit File(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes the descriptor number over.
  static File from_raw_fd(int fd) noexcept { return File(io::FileDesc(fd)); }
  /// Takes over the descriptor.
  File(File&&) noexcept = default;
  /// Closes this file and takes over the other's descriptor.
  File& operator=(File&&) noexcept = default;
  /// Closes the descriptor.
  ~File() noexcept override = default;

  /// The descriptor number.
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }
  /// Gives up ownership without closing: the number.
  int into_raw_fd() && noexcept { return std::move(fd_).into_raw_fd(); }
  /// The descriptor.
  const io::FileDesc& as_fd() const noexcept { return fd_; }

  io::Result<usize> read(std::span<std::uint8_t> buf) override { return fd_.read(buf); }
  /// One `readv` into the slices, in order.
  io::Result<usize> read_vectored(std::span<io::IoSliceMut> bufs) override {
    return fd_.read_vectored(bufs);
  }
  bool is_read_vectored() const override { return true; }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  /// Reads to the end, the buffer sized from the file's length and position when that is known.
  io::Result<usize> read_to_end(Vec<std::uint8_t>& buf) override;
  io::Result<usize> read_to_string(String& buf) override;
  io::Result<usize> write(std::span<const std::uint8_t> buf) override { return fd_.write(buf); }
  /// One `writev` from the slices, in order.
  io::Result<usize> write_vectored(std::span<const io::IoSlice> bufs) override {
    return fd_.write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  /// Nothing is buffered here.
  io::Result<void> flush() override { return {}; }
  io::Result<std::uint64_t> seek(io::SeekFrom pos) override;

  /// The same calls on a shared file: `read`.
  io::Result<usize> read(std::span<std::uint8_t> buf) const { return fd_.read(buf); }
  /// `write` on a shared file.
  io::Result<usize> write(std::span<const std::uint8_t> buf) const { return fd_.write(buf); }
  /// `seek` on a shared file (`lseek`).
  io::Result<std::uint64_t> seek(io::SeekFrom pos) const;
  /// One `pread` at `offset`; the position does not move.
  io::Result<usize> read_at(std::span<std::uint8_t> buf, std::uint64_t offset) const {
    return fd_.read_at(buf, offset);
  }
  /// One `pwrite` at `offset`; the position does not move.
  io::Result<usize> write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const {
    return fd_.write_at(buf, offset);
  }

  /// Truncates or extends the file to `size` bytes (zeros added). A size above 2^63 - 1 is
  /// `InvalidInput` "out of range integral type conversion attempted", without a system call.
  io::Result<void> set_len(std::uint64_t size) const;
  /// Data and metadata on the medium (`F_FULLFSYNC` on macOS).
  io::Result<void> sync_all() const;
  /// The same as `sync_all`.
  io::Result<void> sync_data() const;
  /// `fstat` of the file.
  io::Result<Metadata> metadata() const;
  /// `fchmod` to `perm`.
  io::Result<void> set_permissions(Permissions perm) const;
  /// A new descriptor for the same open file (shared position), close-on-exec.
  io::Result<File> try_clone() const;

  /// `File { fd: 3, path: "/tmp/x", read: true, write: false }`.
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

/// One entry of a listing. It keeps the directory stream and its root alive. Move-only.
class TAVO_API DirEntry {
 public:
  /// Takes over `o`'s entry.
  DirEntry(DirEntry&& o) noexcept;
  /// \copydoc DirEntry(DirEntry&&)
  DirEntry& operator=(DirEntry&& o) noexcept;
  DirEntry(const DirEntry&) = delete;
  DirEntry& operator=(const DirEntry&) = delete;
  /// Lets go of the directory stream.
  ~DirEntry();

  /// The listing's root joined with the name.
  PathBuf path() const;
  /// The name, copied.
  OsString file_name() const;
  /// The name, borrowed from the entry.
  OsStr name() const noexcept { return OsStr::from_bytes({name_, namlen_}); }
  /// `lstat` of `path()`: links are not followed.
  io::Result<Metadata> metadata() const;
  /// The type from the listing's type field, without a system call, when it knows the type; else
  /// `lstat`.
  io::Result<FileType> file_type() const;
  /// The inode number from the listing.
  std::uint64_t ino() const noexcept { return ino_; }

  /// `DirEntry("root/name")`.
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

/// The entries of a directory, "." and ".." left out, in the order the system gives them. An error
/// that also ends the stream is reported once; the iteration then ends. Move-only; a range over
/// `io::Result<DirEntry>`.
class TAVO_API ReadDir : public iter::NextRange<ReadDir, io::Result<DirEntry>> {
 public:
  /// Takes over `o`'s stream.
  ReadDir(ReadDir&& o) noexcept : inner_(o.inner_), end_of_stream_(o.end_of_stream_) {
    o.inner_ = nullptr;
  }
  /// \copydoc ReadDir(ReadDir&&)
  ReadDir& operator=(ReadDir&& o) noexcept;
  ReadDir(const ReadDir&) = delete;
  ReadDir& operator=(const ReadDir&) = delete;
  /// Lets go of the stream (entries still alive keep it).
  ~ReadDir() {
    if (inner_ != nullptr) detail::release(inner_);
  }

  /// The next entry or error; none at the end.
  std::optional<io::Result<DirEntry>> next();

  /// `ReadDir("root")`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend io::Result<ReadDir> read_dir(Path path);
  explicit ReadDir(detail::InnerReadDir* inner) noexcept : inner_(inner) {}
  detail::InnerReadDir* inner_;
  bool end_of_stream_ = false;
};

/// Makes directories: one (`mkdir` with the mode), or with `recursive(true)` every missing parent
/// as well ("failed to create whole tree" when a path has no parent left to make).
class TAVO_API DirBuilder {
 public:
  /// Not recursive; mode 0777.
  DirBuilder() noexcept = default;
  /// Whether missing parents are made too (an existing directory is then success).
  DirBuilder& recursive(bool r) noexcept { return recursive_ = r, *this; }
  /// The permission bits of the directories made (before the umask).
  DirBuilder& mode(std::uint32_t m) noexcept { return mode_ = std::uint16_t(m), *this; }
  /// Makes the directory.
  io::Result<void> create(Path path) const;
  /// `DirBuilder { inner: DirBuilder { mode: 511 }, recursive: false }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  std::uint16_t mode_ = 0777;
  bool recursive_ = false;
};

/// `stat` of `path`: links followed.
TAVO_API io::Result<Metadata> metadata(Path path);
/// `lstat` of `path`: a link itself.
TAVO_API io::Result<Metadata> symlink_metadata(Path path);
/// The entries of the directory `path`.
TAVO_API io::Result<ReadDir> read_dir(Path path);

/// Makes one directory (mode 0777 before the umask).
TAVO_API io::Result<void> create_dir(Path path);
/// Makes the directory and every missing parent; an existing directory is success, also one made
/// by a racing caller.
TAVO_API io::Result<void> create_dir_all(Path path);
/// Removes an empty directory.
TAVO_API io::Result<void> remove_dir(Path path);
/// Removes a tree without following links: a link (to a directory or not) is removed itself. The
/// walk holds a descriptor for each directory, so a directory replaced by a link while it runs is
/// never followed out of the tree. Stops at the first failure; what was removed stays removed.
TAVO_API io::Result<void> remove_dir_all(Path path);
/// Removes a file (or a link).
TAVO_API io::Result<void> remove_file(Path path);
/// Renames `from` to `to`, replacing a file there.
TAVO_API io::Result<void> rename(Path from, Path to);
/// A new name `link` for the file `original`.
TAVO_API io::Result<void> hard_link(Path original, Path link);
/// A symbolic link at `link` whose text is `original`.
TAVO_API io::Result<void> soft_link(Path original, Path link);
/// `soft_link`.
inline io::Result<void> symlink(Path original, Path link) {
  return soft_link(original, link);
}
/// The text of the symbolic link `path`.
TAVO_API io::Result<PathBuf> read_link(Path path);
/// The absolute path with every link, "." and ".." resolved (the file must exist).
TAVO_API io::Result<PathBuf> canonicalize(Path path);
/// `chmod` to `perm`.
TAVO_API io::Result<void> set_permissions(Path path, Permissions perm);

/// Copies a regular file's bytes (a clone where the file system can), its permissions, and, onto a
/// new or regular destination, its times and extended attributes; the count of bytes copied. A
/// source that is not a regular file is InvalidInput "the source path is not an existing regular
/// file"; a destination that is the source itself (the same path, or a hard link of it) is
/// InvalidInput "the source and destination are the same file", and nothing is touched. A FIFO
/// or device as destination receives the data only.
TAVO_API io::Result<std::uint64_t> copy(Path from, Path to);

/// The whole file, the buffer sized once from its length.
TAVO_API io::Result<Vec<std::uint8_t>> read(Path path);
/// The same, checked as UTF-8 (InvalidData "stream did not contain valid UTF-8").
TAVO_API io::Result<String> read_to_string(Path path);
/// Creates or truncates the file and writes all of the bytes.
TAVO_API io::Result<void> write(Path path, std::span<const std::uint8_t> bytes);
/// Creates or truncates the file and writes all of the text.
inline io::Result<void> write(Path path, Str text) {
  return write(path, io::as_bytes(text));
}

} // namespace tavo::fs
