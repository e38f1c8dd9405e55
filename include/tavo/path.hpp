// layer: std
/// \file
/// \brief Paths: `Path` (borrowed) and `PathBuf` (owned), and their components.
///
/// A path is an OS string with a syntax: a sequence of components separated by "/". Every query
/// and edit works on components, and so do equality and ordering: "a//b/", "a/./b" and "a/b" are
/// the same path. `Components` parses without allocating and from both ends; a leading "." is
/// kept ("./a" is `CurDir`, `Normal("a")`), interior ones are not.
///
/// Nothing here fails: every byte string is a path. `strip_prefix` reports a mismatch as
/// `StripPrefixError` ("prefix not found"); `PathBuf::pop` and `set_extension` report false and
/// change nothing when there is no parent or no file stem. A `PathBuf` edit invalidates the
/// `Path`s, `Components` and `OsStr`s borrowed from it.
///
/// The file-system queries on a path (`metadata`, `exists`, `is_file`, `is_dir`, `canonicalize`,
/// `read_link`, `read_dir`) are members here and call the file-system module: include
/// tavo/fs.hpp to use them.
///
/// Example (examples/doc/path.cpp):
/// \include path.cpp
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include <tavo/ffi/os_str.hpp>
#include <tavo/iter.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::io {
class Error;
}
namespace tavo::inline TAVO_ABI::fs {
class Metadata;
class ReadDir;
} // namespace tavo::fs

namespace tavo::inline TAVO_ABI::path {

using ffi::OsStr;
using ffi::OsString;

/// The separator of path components: '/'.
inline constexpr char32_t MAIN_SEPARATOR = U'/';
/// Whether `c` separates components ('/' only).
constexpr bool is_separator(char32_t c) noexcept {
  return c == U'/';
}

class Path;
class PathBuf;

/// Windows-style path prefixes. The model carries them, but the parser here never produces one.
class Prefix {
 public:
  /// The prefix forms.
  enum class Kind : std::uint8_t { Verbatim, VerbatimUNC, VerbatimDisk, DeviceNS, UNC, Disk };
  /// A prefix of kind `k` with its parts.
  constexpr Prefix(Kind k, OsStr a = {}, OsStr b = {}, std::uint8_t disk = 0) noexcept
      : kind_(k), a_(a), b_(b), disk_(disk) {}
  /// The form.
  constexpr Kind kind() const noexcept { return kind_; }
  /// Whether it is one of the verbatim forms.
  constexpr bool is_verbatim() const noexcept {
    return kind_ == Kind::Verbatim || kind_ == Kind::VerbatimUNC || kind_ == Kind::VerbatimDisk;
  }
  /// The same form and parts.
  friend constexpr bool operator==(const Prefix&, const Prefix&) noexcept = default;
  /// Ordered by form, then parts.
  friend constexpr std::strong_ordering operator<=>(const Prefix&,
                                                    const Prefix&) noexcept = default;
  /// The form's name with its parts.
  TAVO_API friend fmt::Result fmt_debug(const Prefix& p, fmt::Formatter& f);

 private:
  Kind kind_;
  OsStr a_, b_;
  std::uint8_t disk_;
};

/// A prefix as written (raw) and as understood (parsed); compared by the parsed form only.
class PrefixComponent {
 public:
  /// The prefix written `raw`, meaning `parsed`.
  constexpr PrefixComponent(OsStr raw, Prefix parsed) noexcept : raw_(raw), parsed_(parsed) {}
  /// The parsed form.
  constexpr Prefix kind() const noexcept { return parsed_; }
  /// The prefix as written.
  constexpr OsStr as_os_str() const noexcept { return raw_; }
  /// Compared by the parsed form.
  friend constexpr bool operator==(const PrefixComponent& a, const PrefixComponent& b) noexcept {
    return a.parsed_ == b.parsed_;
  }
  /// Ordered by the parsed form.
  friend constexpr std::strong_ordering operator<=>(const PrefixComponent& a,
                                                    const PrefixComponent& b) noexcept {
    return a.parsed_ <=> b.parsed_;
  }
  /// The Debug form. Shows `PrefixComponent { raw: .., parsed: .. }`.
  TAVO_API friend fmt::Result fmt_debug(const PrefixComponent& p, fmt::Formatter& f);

 private:
  OsStr raw_;
  Prefix parsed_;
};

/// One piece of a path. The kinds order as declared (a prefix sorts first, then the root, ".",
/// "..", names); names compare bytewise. It borrows the path's bytes.
class Component {
 public:
  /// The kinds of piece.
  enum class Kind : std::uint8_t { Prefix, RootDir, CurDir, ParentDir, Normal };
  /// The root, "/".
  static constexpr Component root_dir() noexcept { return Component(Kind::RootDir, "/"); }
  /// ".".
  static constexpr Component cur_dir() noexcept { return Component(Kind::CurDir, "."); }
  /// "..".
  static constexpr Component parent_dir() noexcept { return Component(Kind::ParentDir, ".."); }
  /// A name.
  static constexpr Component normal(OsStr name) noexcept { return Component(Kind::Normal, name); }
  /// A prefix.
  static constexpr Component prefix(PrefixComponent p) noexcept { return Component(p); }

  /// The kind.
  constexpr Kind kind() const noexcept { return kind_; }
  /// "/", ".", "..", the name, or the prefix as written.
  constexpr OsStr as_os_str() const noexcept { return text_; }
  /// The component as a path.
  Path as_path() const noexcept;
  /// The prefix, for `Prefix` components.
  constexpr const std::optional<PrefixComponent>& prefix_component() const noexcept {
    return prefix_;
  }

  /// The same kind (and name or prefix).
  friend constexpr bool operator==(const Component& a, const Component& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    if (a.kind_ == Kind::Prefix) return *a.prefix_ == *b.prefix_;
    return a.kind_ != Kind::Normal || a.text_ == b.text_;
  }
  /// Ordered by kind, then name (bytewise) or prefix.
  friend constexpr std::strong_ordering operator<=>(const Component& a,
                                                    const Component& b) noexcept {
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    if (a.kind_ == Kind::Prefix) return *a.prefix_ <=> *b.prefix_;
    if (a.kind_ == Kind::Normal) return a.text_ <=> b.text_;
    return std::strong_ordering::equal;
  }
  /// The Debug form: `RootDir`, `CurDir`, `ParentDir`, `Normal("a")` or `Prefix(..)`.
  TAVO_API friend fmt::Result fmt_debug(const Component& c, fmt::Formatter& f);

 private:
  constexpr Component(Kind k, OsStr text) noexcept : kind_(k), text_(text) {}
  constexpr explicit Component(PrefixComponent p) noexcept
      : kind_(Kind::Prefix), text_(p.as_os_str()), prefix_(p) {}
  Kind kind_;
  OsStr text_;
  std::optional<PrefixComponent> prefix_;
};

/// Where each end of a `Components` parser stands; the order is the parsing order.
enum class State : std::uint8_t { Prefix = 0, StartDir = 1, Body = 2, Done = 3 };
/// The state's name.
TAVO_API fmt::Result fmt_debug(State s, fmt::Formatter& f);

/// The components of a path, from the front (`next`) and the back (`next_back`), in any mix; no
/// component is yielded twice. It borrows the path and never allocates. A range from the front.
class Components : public iter::NextRange<Components, Component> {
 public:
  /// The components of `path`.
  explicit Components(OsStr path) noexcept
      : p_(reinterpret_cast<const std::uint8_t*>(path.data())), n_(path.len()),
        has_physical_root_(n_ > 0 && p_[0] == '/') {}

  /// The next component from the front, or none when all are taken.
  TAVO_API std::optional<Component> next() noexcept;
  /// The next component from the back, or none when all are taken.
  TAVO_API std::optional<Component> next_back() noexcept;
  /// What is not yielded yet, without the empty and "." pieces at the ends.
  TAVO_API Path as_path() const noexcept;

  /// Compared component by component (fresh parsers over what remains).
  TAVO_API friend bool operator==(const Components& a, const Components& b) noexcept;
  /// Ordered component by component.
  TAVO_API friend std::strong_ordering operator<=>(const Components& a,
                                                   const Components& b) noexcept;
  /// `Components([RootDir, Normal("a")])`, what remains.
  TAVO_API friend fmt::Result fmt_debug(const Components& c, fmt::Formatter& f);

 private:
  bool include_cur_dir() const noexcept;
  usize len_before_body() const noexcept;
  bool finished() const noexcept {
    return front_ == State::Done || back_ == State::Done || front_ > back_;
  }
  // The next piece from the front or back: the bytes it spans with its separator, and the
  // component it makes, if any.
  std::optional<Component> parse_next(usize& size) const noexcept;
  std::optional<Component> parse_next_back(usize& size) const noexcept;
  void trim_left() noexcept;
  void trim_right() noexcept;

  const std::uint8_t* p_; // the bytes not consumed yet
  usize n_;
  bool has_physical_root_;
  State front_ = State::Prefix;
  State back_ = State::Body;
};

/// The components as OS strings ("/", ".", "..", names), from either end.
class Iter : public iter::NextRange<Iter, OsStr> {
 public:
  /// Over the components `c`.
  explicit Iter(Components c) noexcept : inner_(c) {}
  /// The next component from the front.
  std::optional<OsStr> next() noexcept {
    if (auto c = inner_.next()) return c->as_os_str();
    return std::nullopt;
  }
  /// The next component from the back.
  std::optional<OsStr> next_back() noexcept {
    if (auto c = inner_.next_back()) return c->as_os_str();
    return std::nullopt;
  }
  /// What is not yielded yet.
  Path as_path() const noexcept;
  /// `Iter(["/", "a"])`.
  TAVO_API friend fmt::Result fmt_debug(const Iter& it, fmt::Formatter& f);

 private:
  Components inner_;
};

class Ancestors;
class Display;

/// Nothing stripped: the path does not begin with the given base.
struct StripPrefixError {
  /// "prefix not found".
  Str description() const noexcept { return "prefix not found"; }
  /// "prefix not found".
  TAVO_API friend fmt::Result fmt_display(const StripPrefixError& e, fmt::Formatter& f);
  /// `StripPrefixError(())`.
  TAVO_API friend fmt::Result fmt_debug(const StripPrefixError& e, fmt::Formatter& f);
};

/// A borrowed path: OS-string bytes read as components. A trivially copyable view, valid as long
/// as the bytes; compared and ordered by components.
class Path {
 public:
  /// The empty path.
  constexpr Path() noexcept = default;
  /// The bytes of `s` as a path.
  constexpr Path(OsStr s) noexcept : inner_(s) {}
  /// \copydoc Path(OsStr)
  constexpr Path(Str s) noexcept : inner_(s) {}
  /// \copydoc Path(OsStr)
  constexpr Path(const char* s) noexcept : inner_(s) {}
  /// \copydoc Path(OsStr)
  constexpr Path(std::string_view s) noexcept : inner_(s) {}
  /// u8"..." text, as Str takes it (no copy, no check).
  Path(const char8_t* s) noexcept : inner_(s) {}
  /// \copydoc Path(const char8_t*)
  Path(std::u8string_view s) noexcept : inner_(s) {}

  /// The bytes as an OS string.
  constexpr OsStr as_os_str() const noexcept { return inner_; }
  /// The bytes.
  std::span<const std::uint8_t> as_bytes() const noexcept { return inner_.as_bytes(); }
  /// The number of bytes.
  constexpr usize len() const noexcept { return inner_.len(); }
  /// Whether there are no bytes.
  constexpr bool is_empty() const noexcept { return inner_.is_empty(); }
  /// The text, when the bytes are UTF-8.
  std::optional<Str> to_str() const noexcept { return inner_.to_str(); }
  /// Borrowed when UTF-8; else a copy with U+FFFD for each broken sequence.
  string::CowStr to_string_lossy() const { return inner_.to_string_lossy(); }
  /// An owned copy.
  PathBuf to_path_buf() const;
  /// For Display: shown lossily.
  Display display() const noexcept;

  /// Whether it starts with "/".
  bool has_root() const noexcept { return !inner_.is_empty() && inner_.data()[0] == '/'; }
  /// \copydoc has_root
  bool is_absolute() const noexcept { return has_root(); }
  /// Whether it does not start with "/".
  bool is_relative() const noexcept { return !has_root(); }

  /// Its components.
  Components components() const noexcept { return Components(inner_); }
  /// Its components as OS strings.
  path::Iter iter() const noexcept { return path::Iter(components()); }
  /// The path without its last component; none for "/", "" and other paths with nothing above.
  TAVO_API std::optional<Path> parent() const noexcept;
  /// The path, its parent, its parent's parent...
  Ancestors ancestors() const noexcept;
  /// The last component when it is a name; none for "/", "..", "a/.." and "".
  TAVO_API std::optional<OsStr> file_name() const noexcept;
  /// The file name without its extension; ".bashrc" is all stem, "foo." has stem "foo".
  TAVO_API std::optional<OsStr> file_stem() const noexcept;
  /// After the last "." of the file name (not a leading one); "foo." has the empty extension.
  TAVO_API std::optional<OsStr> extension() const noexcept;

  /// Whether `base`'s components begin this path's.
  TAVO_API bool starts_with(Path base) const noexcept;
  /// Whether `child`'s components end this path's.
  TAVO_API bool ends_with(Path child) const noexcept;
  /// The rest after `base`'s components, or `StripPrefixError` when the path does not begin with
  /// them.
  TAVO_API tavo::Result<Path, StripPrefixError> strip_prefix(Path base) const noexcept;

  /// A copy of this path (capacity exactly its length) with `p` pushed onto it (see
  /// `PathBuf::push`).
  TAVO_API PathBuf join(Path p) const;
  /// A copy with the file name replaced (`PathBuf::set_file_name`).
  PathBuf with_file_name(OsStr name) const;
  /// A copy with the extension replaced (`PathBuf::set_extension`).
  PathBuf with_extension(OsStr ext) const;

  /// `fs::metadata(*this)`: links followed.
  TAVO_API tavo::Result<fs::Metadata, io::Error> metadata() const;
  /// `fs::symlink_metadata(*this)`: a link itself.
  TAVO_API tavo::Result<fs::Metadata, io::Error> symlink_metadata() const;
  /// `fs::read_dir(*this)`.
  TAVO_API tavo::Result<fs::ReadDir, io::Error> read_dir() const;
  /// `fs::read_link(*this)`.
  TAVO_API tavo::Result<PathBuf, io::Error> read_link() const;
  /// `fs::canonicalize(*this)`.
  TAVO_API tavo::Result<PathBuf, io::Error> canonicalize() const;
  /// Whether `metadata()` succeeds; any error (not only `NotFound`) counts as false.
  TAVO_API bool exists() const;
  /// Whether `metadata()` says a regular file.
  TAVO_API bool is_file() const;
  /// Whether `metadata()` says a directory.
  TAVO_API bool is_dir() const;

  /// Compared by components; no byte-level shortcut.
  TAVO_API friend bool operator==(Path a, Path b) noexcept;
  /// Ordered by components.
  TAVO_API friend std::strong_ordering operator<=>(Path a, Path b) noexcept;
  /// The OS-string Debug form: `"a\xFFb"`.
  friend fmt::Result fmt_debug(const Path& p, fmt::Formatter& f) { return fmt_debug(p.inner_, f); }

 private:
  OsStr inner_;
};

/// A path and its ancestors, from the path up: "a/b", "a", "".
class Ancestors : public iter::NextRange<Ancestors, Path> {
 public:
  /// Starting at `next`.
  explicit Ancestors(std::optional<Path> next) noexcept : next_(next) {}
  /// The next ancestor, or none past the top.
  std::optional<Path> next() noexcept {
    std::optional<Path> p = next_;
    if (p) next_ = p->parent();
    return p;
  }
  /// `Ancestors { next: Some("a/b") }`.
  TAVO_API friend fmt::Result fmt_debug(const Ancestors& a, fmt::Formatter& f);

 private:
  std::optional<Path> next_;
};

/// A path shown as text: Display lossily (width and fill only when it is all UTF-8), Debug as the
/// path's.
class Display {
 public:
  /// Shows `p`, which must outlive it.
  explicit Display(Path p) noexcept : path_(p) {}
  /// The bytes lossily.
  friend fmt::Result fmt_display(const Display& d, fmt::Formatter& f) {
    return fmt_display(d.path_.as_os_str(), f);
  }
  /// The path's Debug form.
  friend fmt::Result fmt_debug(const Display& d, fmt::Formatter& f) {
    return fmt_debug(d.path_, f);
  }

 private:
  Path path_;
};

/// An owned path: OS-string bytes in a growable vector, edited by components. A moved-from one is
/// empty. Every edit invalidates the `Path`s, components and `OsStr`s borrowed from it.
class PathBuf {
 public:
  /// The library's containers may move it with a byte copy.
  using tavo_trivially_relocatable = void;

  /// The empty path; owns no memory.
  PathBuf() noexcept = default;
  /// A copy of the bytes.
  explicit PathBuf(Path p) : inner_(p.as_os_str()) {}
  /// \copydoc PathBuf(Path)
  explicit PathBuf(Str s) : inner_(OsStr(s)) {}
  /// \copydoc PathBuf(Path)
  explicit PathBuf(const char* s) : inner_(OsStr(s)) {}
  /// A copy of u8"..." text.
  explicit PathBuf(const char8_t* s) : inner_(OsStr(s)) {}
  /// Takes the memory over.
  explicit PathBuf(OsString s) noexcept : inner_(std::move(s)) {}
  /// \copydoc PathBuf(OsString)
  explicit PathBuf(String s) noexcept : inner_(std::move(s)) {}
  /// Empty, with room for `n` bytes.
  static PathBuf with_capacity(usize n) { return PathBuf(OsString::with_capacity(n)); }

  /// A copy.
  PathBuf(const PathBuf&) = default;
  /// Makes this a copy.
  PathBuf& operator=(const PathBuf&) = default;
  /// Takes over the memory; the moved-from path is empty.
  PathBuf(PathBuf&&) noexcept = default;
  /// \copydoc PathBuf(PathBuf&&)
  PathBuf& operator=(PathBuf&&) noexcept = default;
  /// A copy.
  PathBuf clone() const { return *this; }

  /// The path, borrowed.
  Path as_path() const noexcept { return Path(inner_.as_os_str()); }
  /// \copydoc as_path
  operator Path() const noexcept { return as_path(); }
  /// The bytes as an OS string, borrowed.
  OsStr as_os_str() const noexcept { return inner_.as_os_str(); }
  /// The bytes, taken out as an `OsString`.
  OsString into_os_string() && noexcept { return std::move(inner_); }
  /// The bytes in exactly-sized memory.
  Box<std::uint8_t[]> into_boxed_path() && { return std::move(inner_).into_boxed_os_str(); }
  /// The number of bytes.
  usize len() const noexcept { return inner_.len(); }
  /// Whether there are no bytes.
  bool is_empty() const noexcept { return inner_.is_empty(); }
  /// The file-system queries of `Path`.
  TAVO_API tavo::Result<fs::Metadata, io::Error> metadata() const;
  /// \copydoc Path::symlink_metadata
  TAVO_API tavo::Result<fs::Metadata, io::Error> symlink_metadata() const;
  /// \copydoc Path::read_dir
  TAVO_API tavo::Result<fs::ReadDir, io::Error> read_dir() const;
  /// \copydoc Path::read_link
  TAVO_API tavo::Result<PathBuf, io::Error> read_link() const;
  /// \copydoc Path::canonicalize
  TAVO_API tavo::Result<PathBuf, io::Error> canonicalize() const;
  /// \copydoc Path::exists
  TAVO_API bool exists() const;
  /// \copydoc Path::is_file
  TAVO_API bool is_file() const;
  /// \copydoc Path::is_dir
  TAVO_API bool is_dir() const;

  /// Appends `p`: an absolute `p` replaces the path; otherwise `p` is appended after a "/" (none is
  /// added to an empty path or after a trailing "/").
  TAVO_API void push(Path p);
  /// Truncates to the parent; false (and no change) when there is none.
  TAVO_API bool pop() noexcept;
  /// Replaces the file name (`pop`, when there is one, then `push`).
  TAVO_API void set_file_name(OsStr name);
  /// Replaces the extension (an empty one removes it and its dot); false and no change when there
  /// is no file stem. Reserves exactly the extension and its dot.
  TAVO_API bool set_extension(OsStr ext);

  /// How many bytes fit without reallocating.
  usize capacity() const noexcept { return inner_.capacity(); }
  /// Empties the path, keeping the memory.
  void clear() noexcept { inner_.clear(); }
  /// Room for `n` more bytes, by the growth rule.
  void reserve(usize n) { inner_.reserve(n); }
  /// Room for exactly `n` more bytes.
  void reserve_exact(usize n) { inner_.reserve_exact(n); }
  /// Shrinks the memory to the length.
  void shrink_to_fit() { inner_.shrink_to_fit(); }
  /// Shrinks the memory to at least `min` bytes; panics with "Tried to shrink to a larger capacity"
  /// when `min` is above the capacity.
  void shrink_to(usize min) { inner_.shrink_to(min); }

  /// The queries of `Path`: `Path::parent`.
  std::optional<Path> parent() const noexcept { return as_path().parent(); }
  /// \copydoc Path::file_name
  std::optional<OsStr> file_name() const noexcept { return as_path().file_name(); }
  /// \copydoc Path::file_stem
  std::optional<OsStr> file_stem() const noexcept { return as_path().file_stem(); }
  /// \copydoc Path::extension
  std::optional<OsStr> extension() const noexcept { return as_path().extension(); }
  /// \copydoc Path::components
  Components components() const noexcept { return as_path().components(); }
  /// \copydoc Path::iter
  path::Iter iter() const noexcept { return as_path().iter(); }
  /// \copydoc Path::ancestors
  Ancestors ancestors() const noexcept;
  /// \copydoc Path::display
  Display display() const noexcept { return as_path().display(); }
  /// \copydoc Path::is_absolute
  bool is_absolute() const noexcept { return as_path().is_absolute(); }
  /// \copydoc Path::is_relative
  bool is_relative() const noexcept { return as_path().is_relative(); }
  /// \copydoc Path::has_root
  bool has_root() const noexcept { return as_path().has_root(); }
  /// \copydoc Path::starts_with
  bool starts_with(Path base) const noexcept { return as_path().starts_with(base); }
  /// \copydoc Path::ends_with
  bool ends_with(Path child) const noexcept { return as_path().ends_with(child); }
  /// \copydoc Path::strip_prefix
  tavo::Result<Path, StripPrefixError> strip_prefix(Path base) const noexcept {
    return as_path().strip_prefix(base);
  }
  /// \copydoc Path::join
  PathBuf join(Path p) const { return as_path().join(p); }
  /// \copydoc Path::to_str
  std::optional<Str> to_str() const noexcept { return inner_.as_os_str().to_str(); }
  /// \copydoc Path::to_string_lossy
  string::CowStr to_string_lossy() const { return inner_.as_os_str().to_string_lossy(); }

  /// Compared by components (also against a `Path`).
  friend bool operator==(const PathBuf& a, const PathBuf& b) noexcept {
    return a.as_path() == b.as_path();
  }
  /// \copydoc operator==(const PathBuf&, const PathBuf&)
  friend bool operator==(const PathBuf& a, Path b) noexcept { return a.as_path() == b; }
  /// Ordered by components.
  friend std::strong_ordering operator<=>(const PathBuf& a, const PathBuf& b) noexcept {
    return a.as_path() <=> b.as_path();
  }
  /// Ordered by components.
  friend std::strong_ordering operator<=>(const PathBuf& a, Path b) noexcept {
    return a.as_path() <=> b;
  }
  /// As `Path`'s Debug form.
  friend fmt::Result fmt_debug(const PathBuf& p, fmt::Formatter& f) {
    return fmt_debug(p.as_path(), f);
  }

 private:
  OsString inner_;
};

inline Path Component::as_path() const noexcept {
  return Path(text_);
}
inline Path Iter::as_path() const noexcept {
  return inner_.as_path();
}
inline PathBuf Path::to_path_buf() const {
  return PathBuf(*this);
}
inline Display Path::display() const noexcept {
  return Display(*this);
}
inline Ancestors Path::ancestors() const noexcept {
  return Ancestors(*this);
}
inline Ancestors PathBuf::ancestors() const noexcept {
  return as_path().ancestors();
}
inline PathBuf Path::with_file_name(OsStr name) const {
  PathBuf b = to_path_buf();
  b.set_file_name(name);
  return b;
}
inline PathBuf Path::with_extension(OsStr ext) const {
  PathBuf b = to_path_buf();
  b.set_extension(ext);
  return b;
}

} // namespace tavo::path
