// Directory listings: one directory stream per listing, shared by the ReadDir and its entries
// through a counted record, read with readdir (the stream is never shared between threads unless
// its owner does so, and each stream's entries are read by one caller at a time).
#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <tavo/fmt/builders.hpp>

#include "std/fs/fs_support.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::fs {

namespace detail {

// Lists a directory one entry at a time. read_dir opens the stream and wraps it in a counted
// record that starts with one reference, held by the ReadDir; next() gives a further reference to
// the entry it returns. An entry can therefore outlive its listing and still build its full path
// from the record's root. The last release closes the stream and frees the record.
struct InnerReadDir {
  std::atomic<usize> refs{1};
  DIR* dirp;
  PathBuf root;
};

void retain(InnerReadDir* d) noexcept {
  // Relaxed is enough: the caller already holds a reference, so the record cannot vanish, and the
  // increment publishes nothing.
  d->refs.fetch_add(1, std::memory_order_relaxed);
}

// The last release acquires every other holder's writes before the record goes. acq_rel on the
// decrement rather than a release decrement and an acquire fence: the same one locked instruction
// on x86-64, and the thread sanitizer, which does not model fences, sees the ordering.
void release(InnerReadDir* d) noexcept {
  if (d->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  (void)::closedir(d->dirp);
  delete d;
}

} // namespace detail

io::Result<ReadDir> read_dir(Path path) {
  return detail::with_c_path(path, [&](const char* p) -> io::Result<ReadDir> {
    // Opened here rather than by opendir, so that close-on-exec is ours to see to.
    auto fd = TAVO_TRY(io::cvt_r([&] { return ::open(p, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    DIR* dirp = ::fdopendir(fd);
    if (dirp == nullptr) {
      io::Error e = io::Error::last_os_error();
      ::close(fd);
      return Err(std::move(e));
    }
    return ReadDir(new detail::InnerReadDir{{1}, dirp, PathBuf(path)});
  });
}

ReadDir& ReadDir::operator=(ReadDir&& o) noexcept {
  if (this != &o) {
    if (inner_ != nullptr) detail::release(inner_);
    inner_ = o.inner_;
    end_of_stream_ = o.end_of_stream_;
    o.inner_ = nullptr;
  }
  return *this;
}

std::optional<io::Result<DirEntry>> ReadDir::next() {
  if (end_of_stream_ || inner_ == nullptr) return std::nullopt;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end, so
    // only a zero set beforehand tells the two apart.
    errno = 0;
    const dirent* ent = ::readdir(inner_->dirp);
    if (ent == nullptr) {
      // The stream is over either way; an error is reported once.
      end_of_stream_ = true;
      if (errno != 0) return io::Result<DirEntry>(Err(io::Error::last_os_error()));
      return std::nullopt;
    }
    const char* name = ent->d_name;
    const usize len = std::strlen(name);
    if (name[0] == '.' && (len == 1 || (len == 2 && name[1] == '.'))) continue;
    DirEntry e;
    // This reference is the entry's own; its destructor or a move assignment gives it back.
    detail::retain(inner_);
    e.dir_ = inner_;
    e.ino_ = ent->d_ino;
    e.d_type_ = ent->d_type;
    e.namlen_ = std::uint16_t(len);
    // The terminating zero is not copied; namlen_ carries the length.
    std::memcpy(e.name_, name, len);
    return io::Result<DirEntry>(std::move(e));
  }
}

fmt::Result ReadDir::fmt_debug(fmt::Formatter& f) const {
  auto t = f.debug_tuple("ReadDir");
  if (inner_ != nullptr) t.field(inner_->root);
  return t.finish();
}

DirEntry::DirEntry(DirEntry&& o) noexcept
    : dir_(o.dir_), ino_(o.ino_), namlen_(o.namlen_), d_type_(o.d_type_) {
  std::memcpy(name_, o.name_, namlen_);
  o.dir_ = nullptr;
}

DirEntry& DirEntry::operator=(DirEntry&& o) noexcept {
  if (this != &o) {
    if (dir_ != nullptr) detail::release(dir_);
    dir_ = o.dir_;
    ino_ = o.ino_;
    namlen_ = o.namlen_;
    d_type_ = o.d_type_;
    std::memcpy(name_, o.name_, namlen_);
    o.dir_ = nullptr;
  }
  return *this;
}

DirEntry::~DirEntry() {
  if (dir_ != nullptr) detail::release(dir_);
}

PathBuf DirEntry::path() const {
  return dir_->root.as_path().join(Path(name()));
}

OsString DirEntry::file_name() const {
  return OsString(name());
}

io::Result<Metadata> DirEntry::metadata() const {
  return symlink_metadata(path());
}

io::Result<FileType> DirEntry::file_type() const {
  switch (d_type_) {
  case DT_FIFO: return FileType(0x1000);
  case DT_CHR: return FileType(0x2000);
  case DT_DIR: return FileType(0x4000);
  case DT_BLK: return FileType(0x6000);
  case DT_REG: return FileType(0x8000);
  case DT_LNK: return FileType(0xA000);
  case DT_SOCK: return FileType(0xC000);
  default: {
    auto m = TAVO_TRY(metadata());
    return m.file_type();
  }
  }
}

fmt::Result DirEntry::fmt_debug(fmt::Formatter& f) const {
  return f.debug_tuple("DirEntry").field(path()).finish();
}

} // namespace tavo::fs
