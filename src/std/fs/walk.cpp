// Walking a tree: a stack of frames, one per directory being listed, and one path buffer that
// each entry's name is appended to. A directory is opened relative to its parent's stream
// (openat), so the kernel resolves one name rather than the whole path; a frame whose stream was
// closed to bound the open descriptors, or that was read whole to be sorted, lists from memory.
// A directory just yielded is opened at the next call, so that skip_current_dir() and a caller
// that removes it are both seen.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavo/fmt/builders.hpp>
#include <tavo/fs/walk.hpp>

namespace tavo::inline TAVO_ABI::fs {

namespace detail {

namespace {

// Streams kept open at once; deeper frames are read into memory first.
constexpr usize MAX_OPEN = 32;

std::uint16_t mode_of_d_type(unsigned char t) noexcept {
  switch (t) {
  case DT_FIFO: return 0x1000;
  case DT_CHR: return 0x2000;
  case DT_DIR: return 0x4000;
  case DT_BLK: return 0x6000;
  case DT_REG: return 0x8000;
  case DT_LNK: return 0xA000;
  case DT_SOCK: return 0xC000;
  default: return 0;
  }
}

bool is_dir_mode(std::uint16_t m) noexcept {
  return (m & 0xF000) == 0x4000;
}

struct Listed {
  usize off; // into Frame::names
  usize len;
  std::uint64_t ino;
  std::uint16_t mode; // 0 when the listing did not say
};

struct Frame {
  DIR* dir = nullptr; // the open stream, or none once the frame lists from memory
  Vec<u8> names;
  Vec<Listed> listed;
  usize pos = 0;
  usize path_len = 0; // the directory's own path in the buffer
  usize depth = 0;    // the directory's depth
  dev_t dev = 0;      // known when links are followed
  ino_t ino = 0;
};

} // namespace

struct Walker {
  PathBuf root;
  usize min_depth = 0;
  usize max_depth = ~usize(0);
  bool follow = false;
  bool sorted = false;

  bool started = false;
  bool done = false;
  Vec<u8> buf; // the path of the entry last yielded
  Vec<Frame> stack;
  usize open = 0;   // frames with an open stream
  usize oldest = 0; // no frame below this index has a stream
  // The directory last yielded, opened at the next call unless skipped.
  struct Pending {
    usize name_at;
    usize depth;
    dev_t dev;
    ino_t ino;
    bool id_known;
  };
  std::optional<Pending> pending;
  dev_t root_dev = 0;
  ino_t root_ino = 0;

  Path path() const noexcept { return Path(OsStr::from_bytes({buf.data(), buf.len()})); }
  PathBuf path_buf() const { return PathBuf(path()); }

  // Runs f(dirfd, name) or f(AT_FDCWD, whole path) with NUL-terminated text for the entry whose
  // path is in the buffer, inside the frame on top of the stack (if any).
  template <class F>
  auto at_entry(usize name_at, F&& f) {
    buf.push(0);
    const char* whole = reinterpret_cast<const char*>(buf.data());
    int dirfd = AT_FDCWD;
    const char* name = whole;
    if (!stack.is_empty() && stack[stack.len() - 1].dir != nullptr) {
      dirfd = ::dirfd(stack[stack.len() - 1].dir);
      name = whole + name_at;
    }
    auto r = f(dirfd, name);
    (void)buf.pop();
    return r;
  }

  void close_frame(Frame& fr) noexcept {
    if (fr.dir == nullptr) return;
    (void)::closedir(fr.dir);
    fr.dir = nullptr;
    --open;
  }

  // Reads the rest of a stream into memory; a failing read keeps what came before it and is
  // reported as the frame's end (errno is returned, 0 for none).
  int drain(Frame& fr) {
    int err = 0;
    Vec<Listed> rest;
    Vec<u8> names;
    for (usize i = fr.pos; i < fr.listed.len(); ++i) {
      Listed l = fr.listed[i];
      const usize off = names.len();
      names.extend_from_slice({fr.names.data() + l.off, l.len});
      l.off = off;
      rest.push(l);
    }
    for (;;) {
      errno = 0;
      const dirent* ent = ::readdir(fr.dir);
      if (ent == nullptr) {
        err = errno;
        break;
      }
      const char* n = ent->d_name;
      const usize len = std::strlen(n);
      if (n[0] == '.' && (len == 1 || (len == 2 && n[1] == '.'))) continue;
      const usize off = names.len();
      names.extend_from_slice({reinterpret_cast<const u8*>(n), len});
      rest.push(Listed{off, len, ent->d_ino, mode_of_d_type(ent->d_type)});
    }
    fr.names = std::move(names);
    fr.listed = std::move(rest);
    fr.pos = 0;
    return err;
  }

  void sort(Frame& fr) {
    const u8* base = fr.names.data();
    std::sort(fr.listed.data(), fr.listed.data() + fr.listed.len(),
              [base](const Listed& a, const Listed& b) {
                const int c = std::memcmp(base + a.off, base + b.off, std::min(a.len, b.len));
                return c != 0 ? c < 0 : a.len < b.len;
              });
  }

  // The ancestor (a frame, or the root) with this identity, as an index into the stack; the
  // stack's length stands for the root.
  std::optional<usize> ancestor_with(dev_t dev, ino_t ino) const noexcept {
    for (usize i = stack.len(); i-- > 0;)
      if (stack[i].dev == dev && stack[i].ino == ino) return i;
    if (root_dev == dev && root_ino == ino) return stack.len();
    return std::nullopt;
  }
  PathBuf ancestor_path(usize index) const {
    const usize len = index == stack.len() ? root.as_os_str().len() : stack[index].path_len;
    return PathBuf(Path(OsStr::from_bytes({buf.data(), len})));
  }

  WalkResult entry(usize name_at, usize depth, std::uint64_t ino, std::uint16_t mode, bool link) {
    WalkEntry e;
    e.path_ = buf.data();
    e.len_ = buf.len();
    e.name_ = name_at;
    e.depth_ = depth;
    e.ino_ = ino;
    e.mode_ = mode;
    e.link_ = link;
    e.follow_ = follow;
    return e;
  }

  std::optional<WalkResult> start();
  std::optional<WalkResult> open_pending();
  std::optional<WalkResult> next();
};

std::optional<WalkResult> Walker::start() {
  started = true;
  const auto bytes = root.as_os_str().as_bytes();
  buf.extend_from_slice(bytes);
  struct stat st;
  const int r =
      at_entry(0, [&](int, const char* p) { return follow ? ::stat(p, &st) : ::lstat(p, &st); });
  if (r == -1) {
    done = true;
    return WalkResult(Err(WalkError(path_buf(), 0, io::Error::last_os_error())));
  }
  bool link = false;
  if (!follow && S_ISLNK(st.st_mode)) link = true;
  if (follow) {
    struct stat lst;
    link = at_entry(0, [&](int, const char* p) { return ::lstat(p, &lst); }) == 0 &&
           S_ISLNK(lst.st_mode);
  }
  root_dev = st.st_dev;
  root_ino = st.st_ino;
  const auto mode = static_cast<std::uint16_t>(st.st_mode);
  if (S_ISDIR(st.st_mode) && max_depth > 0) pending = Pending{0, 0, st.st_dev, st.st_ino, true};
  // The root's name is its whole path.
  if (min_depth == 0) return entry(0, 0, st.st_ino, mode, link);
  return std::nullopt;
}

std::optional<WalkResult> Walker::open_pending() {
  const Pending p = *pending;
  pending.reset();
  const int fd = at_entry(p.name_at, [&](int dirfd, const char* name) {
    int r;
    do {
      r = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (r == -1 && errno == EINTR);
    return r;
  });
  if (fd == -1) return WalkResult(Err(WalkError(path_buf(), p.depth, io::Error::last_os_error())));
  Frame fr;
  fr.path_len = buf.len();
  fr.depth = p.depth;
  if (follow) {
    if (p.id_known) {
      fr.dev = p.dev;
      fr.ino = p.ino;
    } else {
      struct stat st;
      if (::fstat(fd, &st) == 0) {
        fr.dev = st.st_dev;
        fr.ino = st.st_ino;
      }
    }
  }
  fr.dir = ::fdopendir(fd);
  if (fr.dir == nullptr) {
    io::Error e = io::Error::last_os_error();
    ::close(fd);
    return WalkResult(Err(WalkError(path_buf(), p.depth, std::move(e))));
  }
  ++open;
  if (sorted) {
    const int err = drain(fr);
    sort(fr);
    if (err != 0) {
      // What was read is still walked; the error comes first.
      stack.push(std::move(fr));
      return WalkResult(Err(WalkError(path_buf(), p.depth, io::Error::from_raw_os_error(err))));
    }
  }
  stack.push(std::move(fr));
  // Bound the open streams: the oldest one still open is read into memory and closed.
  while (open > MAX_OPEN && oldest < stack.len()) {
    Frame& old = stack[oldest++];
    if (old.dir == nullptr) continue;
    const int err = drain(old);
    close_frame(old);
    if (err != 0) {
      // Its listing ends where the read failed; report it now, naming that directory.
      return WalkResult(Err(WalkError(PathBuf(Path(OsStr::from_bytes({buf.data(), old.path_len}))),
                                      old.depth, io::Error::from_raw_os_error(err))));
    }
  }
  return std::nullopt;
}

std::optional<WalkResult> Walker::next() {
  if (done) return std::nullopt;
  if (!started) {
    auto r = start();
    if (r) return r;
  }
  for (;;) {
    if (pending) {
      auto r = open_pending();
      if (r) return r;
    }
    if (stack.is_empty()) {
      done = true;
      return std::nullopt;
    }
    Frame& fr = stack[stack.len() - 1];
    const u8* name = nullptr;
    usize len = 0;
    std::uint64_t ino = 0;
    std::uint16_t mode = 0;
    if (fr.pos < fr.listed.len()) {
      const Listed& l = fr.listed[fr.pos++];
      name = fr.names.data() + l.off;
      len = l.len;
      ino = l.ino;
      mode = l.mode;
    } else if (fr.dir != nullptr) {
      errno = 0;
      const dirent* ent = ::readdir(fr.dir);
      if (ent == nullptr) {
        const int err = errno;
        const usize path_len = fr.path_len, depth = fr.depth;
        close_frame(fr);
        stack.truncate(stack.len() - 1);
        if (oldest > stack.len()) oldest = stack.len();
        if (err != 0) {
          buf.truncate(path_len);
          return WalkResult(Err(WalkError(path_buf(), depth, io::Error::from_raw_os_error(err))));
        }
        continue;
      }
      const char* n = ent->d_name;
      len = std::strlen(n);
      if (n[0] == '.' && (len == 1 || (len == 2 && n[1] == '.'))) continue;
      name = reinterpret_cast<const u8*>(n);
      ino = ent->d_ino;
      mode = mode_of_d_type(ent->d_type);
    } else {
      stack.truncate(stack.len() - 1);
      if (oldest > stack.len()) oldest = stack.len();
      continue;
    }
    const usize depth = fr.depth + 1;
    buf.truncate(fr.path_len);
    if (buf.is_empty() || buf[buf.len() - 1] != '/') buf.push('/');
    const usize name_at = buf.len();
    buf.extend_from_slice({name, len});
    struct stat st;
    if (mode == 0) {
      const int r = at_entry(name_at, [&](int dirfd, const char* n) {
        return ::fstatat(dirfd, n, &st, AT_SYMLINK_NOFOLLOW);
      });
      if (r == -1) return WalkResult(Err(WalkError(path_buf(), depth, io::Error::last_os_error())));
      mode = static_cast<std::uint16_t>(st.st_mode);
    }
    bool link = (mode & 0xF000) == 0xA000;
    bool id_known = false;
    if (link && follow) {
      // A dangling link stays a link.
      if (at_entry(name_at,
                   [&](int dirfd, const char* n) { return ::fstatat(dirfd, n, &st, 0); }) == 0) {
        mode = static_cast<std::uint16_t>(st.st_mode);
        id_known = true;
        if (S_ISDIR(st.st_mode)) {
          if (auto a = ancestor_with(st.st_dev, st.st_ino))
            return WalkResult(Err(WalkError(path_buf(), depth, ancestor_path(*a))));
        }
      }
    }
    if (is_dir_mode(mode) && depth < max_depth)
      pending =
          Pending{name_at, depth, id_known ? st.st_dev : 0, id_known ? st.st_ino : 0, id_known};
    if (depth >= min_depth) return entry(name_at, depth, ino, mode, link);
  }
}

} // namespace detail

Path WalkEntry::path() const noexcept {
  return Path(OsStr::from_bytes({path_, len_}));
}

OsStr WalkEntry::file_name() const noexcept {
  return OsStr::from_bytes({path_ + name_, len_ - name_});
}

io::Result<Metadata> WalkEntry::metadata() const {
  return follow_ ? fs::metadata(path()) : symlink_metadata(path());
}

fmt::Result WalkEntry::fmt_debug(fmt::Formatter& f) const {
  return f.debug_tuple("WalkEntry").field(path()).finish();
}

WalkError::WalkError(PathBuf path, usize depth, io::Error error) noexcept
    : path_(std::move(path)), depth_(depth), error_(std::move(error)) {
}

WalkError::WalkError(PathBuf path, usize depth, PathBuf ancestor) noexcept
    : path_(std::move(path)), depth_(depth), ancestor_(std::move(ancestor)) {
}

std::optional<Path> WalkError::loop_ancestor() const noexcept {
  if (ancestor_) return ancestor_->as_path();
  return std::nullopt;
}

fmt::Result WalkError::fmt_display(fmt::Formatter& f) const {
  using namespace literals;
  if (ancestor_)
    return fmt::write_to(f, "File system loop found: {} points to an ancestor {}"_f,
                         path_.as_path().display(), ancestor_->as_path().display());
  return fmt::write_to(f, "IO error for operation on {}: {}"_f, path_.as_path().display(), *error_);
}

fmt::Result WalkError::fmt_debug(fmt::Formatter& f) const {
  auto s = f.debug_struct("WalkError");
  s.field("path", path_).field("depth", depth_);
  if (ancestor_) return s.field("ancestor", *ancestor_).finish();
  return s.field("error", *error_).finish();
}

WalkDir::WalkDir(Path root) : w_(new detail::Walker{}) {
  w_->root = PathBuf(root);
}

WalkDir::WalkDir(WalkDir&& o) noexcept : w_(o.w_) {
  o.w_ = nullptr;
}

WalkDir& WalkDir::operator=(WalkDir&& o) noexcept {
  std::swap(w_, o.w_);
  return *this;
}

WalkDir::~WalkDir() {
  if (w_ == nullptr) return;
  for (auto& fr : w_->stack) w_->close_frame(fr);
  delete w_;
}

WalkDir& WalkDir::min_depth(usize depth) & noexcept {
  if (w_) w_->min_depth = depth;
  return *this;
}
WalkDir& WalkDir::max_depth(usize depth) & noexcept {
  if (w_) w_->max_depth = depth;
  return *this;
}
WalkDir& WalkDir::follow_links(bool follow) & noexcept {
  if (w_) w_->follow = follow;
  return *this;
}
WalkDir& WalkDir::sort_by_file_name(bool sorted) & noexcept {
  if (w_) w_->sorted = sorted;
  return *this;
}

std::optional<WalkResult> WalkDir::next() {
  if (w_ == nullptr) return std::nullopt;
  return w_->next();
}

void WalkDir::skip_current_dir() noexcept {
  if (w_ == nullptr) return;
  if (w_->pending) {
    w_->pending.reset();
    return;
  }
  if (!w_->stack.is_empty()) {
    auto& fr = w_->stack[w_->stack.len() - 1];
    w_->close_frame(fr);
    fr.listed.clear();
    fr.pos = 0;
  }
}

fmt::Result WalkDir::fmt_debug(fmt::Formatter& f) const {
  auto t = f.debug_tuple("WalkDir");
  if (w_ != nullptr) t.field(w_->root);
  return t.finish();
}

} // namespace tavo::fs
