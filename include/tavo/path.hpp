// layer: std
// Paths: OS strings with a syntax, a sequence of components separated by "/". Path borrows the
// bytes, PathBuf owns them. Every query and edit works on components, and so do equality and
// ordering: "a//b/", "a/./b" and "a/b" are the same path. Components parses without allocating
// and from both ends; a leading "." is kept ("./a" is CurDir, Normal "a"), interior ones are not.
// Nothing here fails: every byte string is a path. strip_prefix reports a mismatch as
// StripPrefixError ("prefix not found"); PathBuf::pop and set_extension report false and change
// nothing when there is no parent or no file stem. A PathBuf edit invalidates the Paths,
// Components and OsStrs borrowed from it.
//
// The file-system queries on a path (metadata, exists, is_file, is_dir, canonicalize, read_link,
// read_dir) are members here and call the file-system module: include <tavo/fs.hpp> to use them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include <tavo/ffi/os_str.hpp>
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

inline constexpr char32_t MAIN_SEPARATOR = U'/';
constexpr bool is_separator(char32_t c) noexcept {
  return c == U'/';
}

class Path;
class PathBuf;

// Windows-style path prefixes. The model carries them, but the parser here never produces one.
class Prefix {
 public:
  enum class Kind : std::uint8_t { Verbatim, VerbatimUNC, VerbatimDisk, DeviceNS, UNC, Disk };
  constexpr Prefix(Kind k, OsStr a = {}, OsStr b = {}, std::uint8_t disk = 0) noexcept
      : kind_(k), a_(a), b_(b), disk_(disk) {}
  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_verbatim() const noexcept {
    return kind_ == Kind::Verbatim || kind_ == Kind::VerbatimUNC || kind_ == Kind::VerbatimDisk;
  }
  friend constexpr bool operator==(const Prefix&, const Prefix&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Prefix&,
                                                    const Prefix&) noexcept = default;
  TAVO_API friend fmt::Result fmt_debug(const Prefix& p, fmt::Formatter& f);

 private:
  Kind kind_;
  OsStr a_, b_;
  std::uint8_t disk_;
};

// A prefix as written (raw) and as understood (parsed); compared by the parsed form only.
class PrefixComponent {
 public:
  constexpr PrefixComponent(OsStr raw, Prefix parsed) noexcept : raw_(raw), parsed_(parsed) {}
  constexpr Prefix kind() const noexcept { return parsed_; }
  constexpr OsStr as_os_str() const noexcept { return raw_; }
  friend constexpr bool operator==(const PrefixComponent& a, const PrefixComponent& b) noexcept {
    return a.parsed_ == b.parsed_;
  }
  friend constexpr std::strong_ordering operator<=>(const PrefixComponent& a,
                                                    const PrefixComponent& b) noexcept {
    return a.parsed_ <=> b.parsed_;
  }
  TAVO_API friend fmt::Result fmt_debug(const PrefixComponent& p, fmt::Formatter& f);

 private:
  OsStr raw_;
  Prefix parsed_;
};

// One piece of a path. The kinds order as declared (a prefix sorts first, then the root, ".",
// "..", names); names compare bytewise.
class Component {
 public:
  enum class Kind : std::uint8_t { Prefix, RootDir, CurDir, ParentDir, Normal };
  static constexpr Component root_dir() noexcept { return Component(Kind::RootDir, "/"); }
  static constexpr Component cur_dir() noexcept { return Component(Kind::CurDir, "."); }
  static constexpr Component parent_dir() noexcept { return Component(Kind::ParentDir, ".."); }
  static constexpr Component normal(OsStr name) noexcept { return Component(Kind::Normal, name); }
  static constexpr Component prefix(PrefixComponent p) noexcept { return Component(p); }

  constexpr Kind kind() const noexcept { return kind_; }
  // "/", ".", "..", the name, or the prefix as written.
  constexpr OsStr as_os_str() const noexcept { return text_; }
  Path as_path() const noexcept;
  // The prefix, for Prefix components.
  constexpr const std::optional<PrefixComponent>& prefix_component() const noexcept {
    return prefix_;
  }

  friend constexpr bool operator==(const Component& a, const Component& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    if (a.kind_ == Kind::Prefix) return *a.prefix_ == *b.prefix_;
    return a.kind_ != Kind::Normal || a.text_ == b.text_;
  }
  friend constexpr std::strong_ordering operator<=>(const Component& a,
                                                    const Component& b) noexcept {
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    if (a.kind_ == Kind::Prefix) return *a.prefix_ <=> *b.prefix_;
    if (a.kind_ == Kind::Normal) return a.text_ <=> b.text_;
    return std::strong_ordering::equal;
  }
  // RootDir, CurDir, ParentDir, Normal("a"), Prefix(PrefixComponent { raw: .., parsed: .. })
  TAVO_API friend fmt::Result fmt_debug(const Component& c, fmt::Formatter& f);

 private:
  constexpr Component(Kind k, OsStr text) noexcept : kind_(k), text_(text) {}
  constexpr explicit Component(PrefixComponent p) noexcept
      : kind_(Kind::Prefix), text_(p.as_os_str()), prefix_(p) {}
  Kind kind_;
  OsStr text_;
  std::optional<PrefixComponent> prefix_;
};

// Where each end of a Components parser stands; the order is the parsing order.
enum class State : std::uint8_t { Prefix = 0, StartDir = 1, Body = 2, Done = 3 };
TAVO_API fmt::Result fmt_debug(State s, fmt::Formatter& f);

// The components of a path, from the front (next) and the back (next_back), in any mix; no
// component is yielded twice. It borrows the path and never allocates.
class Components {
 public:
  explicit Components(OsStr path) noexcept
      : p_(reinterpret_cast<const std::uint8_t*>(path.data())), n_(path.len()),
        has_physical_root_(n_ > 0 && p_[0] == '/') {}

  TAVO_API std::optional<Component> next() noexcept;
  TAVO_API std::optional<Component> next_back() noexcept;
  // What is not yielded yet, without the empty and "." pieces at the ends.
  TAVO_API Path as_path() const noexcept;

  // Compared component by component (fresh parsers over what remains).
  TAVO_API friend bool operator==(const Components& a, const Components& b) noexcept;
  TAVO_API friend std::strong_ordering operator<=>(const Components& a,
                                                   const Components& b) noexcept;
  // Components([RootDir, Normal("a")])
  TAVO_API friend fmt::Result fmt_debug(const Components& c, fmt::Formatter& f);

  // Range-for over the components from the front.
  struct Sentinel {};
  class Iterator {
   public:
    explicit Iterator(Components* c) noexcept : c_(c), cur_(c->next()) {}
    const Component& operator*() const noexcept { return *cur_; }
    const Component* operator->() const noexcept { return &*cur_; }
    Iterator& operator++() noexcept {
      cur_ = c_->next();
      return *this;
    }
    friend bool operator==(const Iterator& i, Sentinel) noexcept { return !i.cur_; }

   private:
    Components* c_;
    std::optional<Component> cur_;
  };
  Iterator begin() noexcept { return Iterator(this); }
  Sentinel end() const noexcept { return {}; }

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

// The components as OS strings ("/", ".", "..", names).
class Iter {
 public:
  explicit Iter(Components c) noexcept : inner_(c) {}
  std::optional<OsStr> next() noexcept {
    if (auto c = inner_.next()) return c->as_os_str();
    return std::nullopt;
  }
  std::optional<OsStr> next_back() noexcept {
    if (auto c = inner_.next_back()) return c->as_os_str();
    return std::nullopt;
  }
  Path as_path() const noexcept;
  // Iter(["/", "a"])
  TAVO_API friend fmt::Result fmt_debug(const Iter& it, fmt::Formatter& f);

 private:
  Components inner_;
};

class Ancestors;
class Display;

// Nothing stripped: the path does not begin with the given base.
struct StripPrefixError {
  Str description() const noexcept { return "prefix not found"; }
  TAVO_API friend fmt::Result fmt_display(const StripPrefixError& e, fmt::Formatter& f);
  // StripPrefixError(())
  TAVO_API friend fmt::Result fmt_debug(const StripPrefixError& e, fmt::Formatter& f);
};

class Path {
 public:
  constexpr Path() noexcept = default;
  constexpr Path(OsStr s) noexcept : inner_(s) {}
  constexpr Path(Str s) noexcept : inner_(s) {}
  constexpr Path(const char* s) noexcept : inner_(s) {}
  constexpr Path(std::string_view s) noexcept : inner_(s) {}

  constexpr OsStr as_os_str() const noexcept { return inner_; }
  std::span<const std::uint8_t> as_bytes() const noexcept { return inner_.as_bytes(); }
  constexpr usize len() const noexcept { return inner_.len(); }
  constexpr bool is_empty() const noexcept { return inner_.is_empty(); }
  std::optional<Str> to_str() const noexcept { return inner_.to_str(); }
  string::CowStr to_string_lossy() const { return inner_.to_string_lossy(); }
  PathBuf to_path_buf() const;
  // Shown lossily by Display.
  Display display() const noexcept;

  bool has_root() const noexcept { return !inner_.is_empty() && inner_.data()[0] == '/'; }
  bool is_absolute() const noexcept { return has_root(); }
  bool is_relative() const noexcept { return !has_root(); }

  Components components() const noexcept { return Components(inner_); }
  path::Iter iter() const noexcept { return path::Iter(components()); }
  // The path without its last component; none for "/", "" and other paths with nothing above.
  TAVO_API std::optional<Path> parent() const noexcept;
  // The path, its parent, its parent's parent...
  Ancestors ancestors() const noexcept;
  // The last component when it is a name; none for "/", "..", "a/.." and "".
  TAVO_API std::optional<OsStr> file_name() const noexcept;
  // The file name without its extension; ".bashrc" is all stem, "foo." has stem "foo".
  TAVO_API std::optional<OsStr> file_stem() const noexcept;
  // After the last "." of the file name (not a leading one); "foo." has the empty extension.
  TAVO_API std::optional<OsStr> extension() const noexcept;

  TAVO_API bool starts_with(Path base) const noexcept;
  TAVO_API bool ends_with(Path child) const noexcept;
  TAVO_API tavo::Result<Path, StripPrefixError> strip_prefix(Path base) const noexcept;

  // A copy of this path (capacity exactly its length) with p pushed onto it.
  TAVO_API PathBuf join(Path p) const;
  PathBuf with_file_name(OsStr name) const;
  PathBuf with_extension(OsStr ext) const;

  // The file-system queries (links followed, except by symlink_metadata and read_link).
  TAVO_API tavo::Result<fs::Metadata, io::Error> metadata() const;
  TAVO_API tavo::Result<fs::Metadata, io::Error> symlink_metadata() const;
  TAVO_API tavo::Result<fs::ReadDir, io::Error> read_dir() const;
  TAVO_API tavo::Result<PathBuf, io::Error> read_link() const;
  TAVO_API tavo::Result<PathBuf, io::Error> canonicalize() const;
  // Whether metadata() succeeds; any error (not only NotFound) counts as false.
  TAVO_API bool exists() const;
  TAVO_API bool is_file() const;
  TAVO_API bool is_dir() const;

  // By components; no byte-level shortcut.
  TAVO_API friend bool operator==(Path a, Path b) noexcept;
  TAVO_API friend std::strong_ordering operator<=>(Path a, Path b) noexcept;
  // The OS-string Debug form: "a\xFFb"
  friend fmt::Result fmt_debug(const Path& p, fmt::Formatter& f) { return fmt_debug(p.inner_, f); }

 private:
  OsStr inner_;
};

class Ancestors {
 public:
  explicit Ancestors(std::optional<Path> next) noexcept : next_(next) {}
  std::optional<Path> next() noexcept {
    std::optional<Path> p = next_;
    if (p) next_ = p->parent();
    return p;
  }
  // Ancestors { next: Some("a/b") }
  TAVO_API friend fmt::Result fmt_debug(const Ancestors& a, fmt::Formatter& f);

 private:
  std::optional<Path> next_;
};

// A path shown as text: Display lossily (width and fill only when it is all UTF-8), Debug as the
// path's.
class Display {
 public:
  explicit Display(Path p) noexcept : path_(p) {}
  friend fmt::Result fmt_display(const Display& d, fmt::Formatter& f) {
    return fmt_display(d.path_.as_os_str(), f);
  }
  friend fmt::Result fmt_debug(const Display& d, fmt::Formatter& f) {
    return fmt_debug(d.path_, f);
  }

 private:
  Path path_;
};

class PathBuf {
 public:
  using tavo_trivially_relocatable = void;

  PathBuf() noexcept = default;
  // Copies of the bytes.
  explicit PathBuf(Path p) : inner_(p.as_os_str()) {}
  explicit PathBuf(Str s) : inner_(OsStr(s)) {}
  explicit PathBuf(const char* s) : inner_(OsStr(s)) {}
  // Take the memory over.
  explicit PathBuf(OsString s) noexcept : inner_(std::move(s)) {}
  explicit PathBuf(String s) noexcept : inner_(std::move(s)) {}
  static PathBuf with_capacity(usize n) { return PathBuf(OsString::with_capacity(n)); }

  PathBuf(const PathBuf&) = default;
  PathBuf& operator=(const PathBuf&) = default;
  PathBuf(PathBuf&&) noexcept = default;
  PathBuf& operator=(PathBuf&&) noexcept = default;
  PathBuf clone() const { return *this; }

  Path as_path() const noexcept { return Path(inner_.as_os_str()); }
  operator Path() const noexcept { return as_path(); }
  OsStr as_os_str() const noexcept { return inner_.as_os_str(); }
  OsString into_os_string() && noexcept { return std::move(inner_); }
  // The bytes in exactly-sized memory.
  Box<std::uint8_t[]> into_boxed_path() && { return std::move(inner_).into_boxed_os_str(); }
  usize len() const noexcept { return inner_.len(); }
  bool is_empty() const noexcept { return inner_.is_empty(); }
  // The file-system queries of Path.
  TAVO_API tavo::Result<fs::Metadata, io::Error> metadata() const;
  TAVO_API tavo::Result<fs::Metadata, io::Error> symlink_metadata() const;
  TAVO_API tavo::Result<fs::ReadDir, io::Error> read_dir() const;
  TAVO_API tavo::Result<PathBuf, io::Error> read_link() const;
  TAVO_API tavo::Result<PathBuf, io::Error> canonicalize() const;
  // Whether metadata() succeeds; any error (not only NotFound) counts as false.
  TAVO_API bool exists() const;
  TAVO_API bool is_file() const;
  TAVO_API bool is_dir() const;

  // An absolute p replaces the path; otherwise p is appended after a "/" (none is added to an
  // empty path or after a trailing "/").
  TAVO_API void push(Path p);
  // Truncates to the parent; false (and no change) when there is none.
  TAVO_API bool pop() noexcept;
  // Replaces the file name (pop, when there is one, then push).
  TAVO_API void set_file_name(OsStr name);
  // Replaces the extension (an empty one removes it and its dot); false and no change when there
  // is no file stem. Reserves exactly the extension and its dot.
  TAVO_API bool set_extension(OsStr ext);

  usize capacity() const noexcept { return inner_.capacity(); }
  void clear() noexcept { inner_.clear(); }
  void reserve(usize n) { inner_.reserve(n); }
  void reserve_exact(usize n) { inner_.reserve_exact(n); }
  void shrink_to_fit() { inner_.shrink_to_fit(); }
  // Panics with "Tried to shrink to a larger capacity" when min is above the capacity.
  void shrink_to(usize min) { inner_.shrink_to(min); }

  // The queries of Path.
  std::optional<Path> parent() const noexcept { return as_path().parent(); }
  std::optional<OsStr> file_name() const noexcept { return as_path().file_name(); }
  std::optional<OsStr> file_stem() const noexcept { return as_path().file_stem(); }
  std::optional<OsStr> extension() const noexcept { return as_path().extension(); }
  Components components() const noexcept { return as_path().components(); }
  path::Iter iter() const noexcept { return as_path().iter(); }
  Ancestors ancestors() const noexcept;
  Display display() const noexcept { return as_path().display(); }
  bool is_absolute() const noexcept { return as_path().is_absolute(); }
  bool is_relative() const noexcept { return as_path().is_relative(); }
  bool has_root() const noexcept { return as_path().has_root(); }
  bool starts_with(Path base) const noexcept { return as_path().starts_with(base); }
  bool ends_with(Path child) const noexcept { return as_path().ends_with(child); }
  tavo::Result<Path, StripPrefixError> strip_prefix(Path base) const noexcept {
    return as_path().strip_prefix(base);
  }
  PathBuf join(Path p) const { return as_path().join(p); }
  std::optional<Str> to_str() const noexcept { return inner_.as_os_str().to_str(); }
  string::CowStr to_string_lossy() const { return inner_.as_os_str().to_string_lossy(); }

  friend bool operator==(const PathBuf& a, const PathBuf& b) noexcept {
    return a.as_path() == b.as_path();
  }
  friend bool operator==(const PathBuf& a, Path b) noexcept { return a.as_path() == b; }
  friend std::strong_ordering operator<=>(const PathBuf& a, const PathBuf& b) noexcept {
    return a.as_path() <=> b.as_path();
  }
  friend std::strong_ordering operator<=>(const PathBuf& a, Path b) noexcept {
    return a.as_path() <=> b;
  }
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
