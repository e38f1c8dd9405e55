// layer: std
/// \file
/// \brief Walking a directory tree: `walk_dir(root)` yields the root and everything below it,
/// depth first, each directory before its contents.
///
/// The walk is iterative (a stack of open directories, never a recursion), so the depth of a
/// tree costs heap, not stack; at most 32 directory streams stay open at once, deeper levels read
/// their remaining entries into memory. Options, set before the first `next()`:
/// - `min_depth(n)`, `max_depth(n)`: entries shallower than `min_depth` are walked through but not
///   yielded; directories at `max_depth` are yielded and not opened. The root has depth 0.
/// - `follow_links(true)`: links are followed (the root's too) and yield their target's type; a
///   link back to a directory being walked is not entered, and is reported as a loop error in
///   place of the entry. Without it links are yielded as links and never entered.
/// - `sort_by_file_name()`: each directory's entries in the byte order of their names, in place
///   of the order the system lists them in.
///
/// A failure is one `WalkError` in the sequence and the walk goes on with the next entry: a
/// directory that cannot be opened is yielded as an entry, then the error; a read that fails
/// ends that directory's listing with the error; an entry whose type cannot be read is the error
/// in place of the entry. Only a root that cannot be read ends the walk, after its error.
///
/// Example (examples/doc/fs_walk.cpp):
/// \include fs_walk.cpp
#pragma once

#include <cstdint>
#include <optional>

#include <tavo/fs.hpp>
#include <tavo/iter.hpp>

namespace tavo::inline TAVO_ABI::fs {

namespace detail {
struct Walker;
} // namespace detail

/// One entry of a walk. It borrows the walk's path buffer, so it is valid until the walk moves
/// on (the next `next()`); `path().to_path_buf()` keeps the path.
class TAVO_API WalkEntry {
 public:
  /// The root joined with every name down to this entry.
  Path path() const noexcept;
  /// The last component of path() (the root's whole path for the root).
  OsStr file_name() const noexcept;
  /// 0 for the root, 1 for its entries, and so on.
  usize depth() const noexcept { return depth_; }
  /// The entry's type from the listing: the link itself unless links are followed, then the
  /// target's (a dangling link stays a link).
  FileType file_type() const noexcept { return FileType(mode_); }
  /// Whether the entry is a symbolic link, also when it was followed.
  bool path_is_symlink() const noexcept { return link_; }
  /// The inode number from the listing (the link's own, also when followed).
  std::uint64_t ino() const noexcept { return ino_; }
  /// stat of path() when links are followed, else lstat.
  io::Result<Metadata> metadata() const;

  /// `WalkEntry("root/name")`
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  friend struct detail::Walker;
  WalkEntry() noexcept = default;
  const std::uint8_t* path_ = nullptr;
  usize len_ = 0;
  usize name_ = 0; // where the file name starts in the path
  usize depth_ = 0;
  std::uint64_t ino_ = 0;
  std::uint16_t mode_ = 0;
  bool link_ = false;
  bool follow_ = false;
};

/// A failure during a walk: the path it concerns, its depth, and either the system's error or a
/// link loop.
class TAVO_API WalkError {
 public:
  /// The system's `error` for `path` at `depth`.
  WalkError(PathBuf path, usize depth, io::Error error) noexcept;
  /// A link loop: `path` at `depth` leads back to the directory `ancestor`.
  WalkError(PathBuf path, usize depth, PathBuf ancestor) noexcept;
  /// Takes over `o`'s path and error.
  WalkError(WalkError&&) noexcept = default;
  /// \copydoc WalkError(WalkError&&)
  WalkError& operator=(WalkError&&) noexcept = default;

  /// The path the failure concerns.
  Path path() const noexcept { return path_.as_path(); }
  /// Its depth (0 for the root).
  usize depth() const noexcept { return depth_; }
  /// The system's error; none for a loop.
  const io::Error* io_error() const noexcept { return error_ ? &*error_ : nullptr; }
  /// For a loop: the directory being walked that path() leads back to.
  std::optional<Path> loop_ancestor() const noexcept;

  /// "IO error for operation on <path>: <error>", or "File system loop found: <path> points to
  /// an ancestor <ancestor>"
  fmt::Result fmt_display(fmt::Formatter& f) const;
  /// The Debug form. Shows `WalkError { path: "..", depth: 1, error: .. }`, or with
  /// `ancestor: ".."` for a loop.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  PathBuf path_;
  usize depth_;
  std::optional<io::Error> error_;
  std::optional<PathBuf> ancestor_;
};

/// One item of a walk: an entry, or a failure (after which the walk goes on).
using WalkResult = tavo::Result<WalkEntry, WalkError>;

/// A walk of the tree under a root (see the top of this file). Moving it is cheap; a moved-from
/// walk yields nothing.
class TAVO_API WalkDir : public iter::NextRange<WalkDir, WalkResult> {
 public:
  /// A walk of `root` (a copy of the path is kept), not started yet: nothing is opened before the
  /// first `next()`.
  explicit WalkDir(Path root);
  /// Takes over `o`'s walk; `o` yields nothing afterwards.
  WalkDir(WalkDir&& o) noexcept;
  /// Ends this walk (closing its directories) and takes over `o`'s.
  WalkDir& operator=(WalkDir&& o) noexcept;
  WalkDir(const WalkDir&) = delete;
  WalkDir& operator=(const WalkDir&) = delete;
  /// Closes the directories still open.
  ~WalkDir();

  /// Entries shallower than `depth` are walked through but not yielded. The options take effect
  /// for a walk not started yet. On a temporary they return the walk itself, so
  /// `for (const auto& r : walk_dir(root).max_depth(2))` holds no dangling reference.
  WalkDir& min_depth(usize depth) & noexcept;
  /// Directories at `depth` are yielded and not opened.
  WalkDir& max_depth(usize depth) & noexcept;
  /// Whether links are followed (see the top of this file).
  WalkDir& follow_links(bool follow) & noexcept;
  /// Whether each directory's entries come in the byte order of their names.
  WalkDir& sort_by_file_name(bool sorted = true) & noexcept;
  /// `min_depth` on a temporary: the walk itself.
  WalkDir min_depth(usize depth) && noexcept { return std::move(min_depth(depth)); }
  /// `max_depth` on a temporary: the walk itself.
  WalkDir max_depth(usize depth) && noexcept { return std::move(max_depth(depth)); }
  /// `follow_links` on a temporary: the walk itself.
  WalkDir follow_links(bool follow) && noexcept { return std::move(follow_links(follow)); }
  /// `sort_by_file_name` on a temporary: the walk itself.
  WalkDir sort_by_file_name(bool sorted = true) && noexcept {
    return std::move(sort_by_file_name(sorted));
  }

  /// The next entry or error; none once the walk is over.
  std::optional<WalkResult> next();
  /// Skips the contents of the directory just yielded, or, after an entry that is not a
  /// directory, the rest of the directory it is in.
  void skip_current_dir() noexcept;

  /// `WalkDir("root")`
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  detail::Walker* w_;
};

/// The walk of everything under `root`, the root included.
inline WalkDir walk_dir(Path root) {
  return WalkDir(root);
}

} // namespace tavo::fs
