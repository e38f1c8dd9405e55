// Path queries (parent, file name, stem and extension, prefix and suffix matching), comparison by
// components, and the PathBuf edits.
#include <tavo/path.hpp>

namespace tavo::inline TAVO_ABI::path {

namespace {

using u8 = std::uint8_t;

// Walks the path's components past those of the prefix; the parser after the match, or none.
std::optional<Components> iter_after(Components path, Components prefix) noexcept {
  for (;;) {
    Components next = path;
    std::optional<Component> x = next.next();
    std::optional<Component> y = prefix.next();
    if (!y) return path;
    if (!x || !(*x == *y)) return std::nullopt;
    path = next;
  }
}

// The same from the back.
bool iter_after_back(Components path, Components suffix) noexcept {
  for (;;) {
    std::optional<Component> y = suffix.next_back();
    if (!y) return true;
    std::optional<Component> x = path.next_back();
    if (!x || !(*x == *y)) return false;
  }
}

// A file name split at its last "." into (stem, extension), with the rules for "..", for a dot
// that starts the name and for no dot at all.
std::pair<OsStr, std::optional<OsStr>> split_file_at_dot(OsStr name) noexcept {
  const std::string_view v = name.view();
  if (v == "..") return {name, std::nullopt};
  const usize dot = v.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {OsStr(v.substr(0, dot)), OsStr(v.substr(dot + 1))};
}

} // namespace

std::optional<Path> Path::parent() const noexcept {
  Components c = components();
  std::optional<Component> last = c.next_back();
  if (!last) return std::nullopt;
  switch (last->kind()) {
  case Component::Kind::Normal:
  case Component::Kind::CurDir:
  case Component::Kind::ParentDir: return c.as_path();
  default: return std::nullopt;
  }
}

std::optional<OsStr> Path::file_name() const noexcept {
  std::optional<Component> last = components().next_back();
  if (last && last->kind() == Component::Kind::Normal) return last->as_os_str();
  return std::nullopt;
}

std::optional<OsStr> Path::file_stem() const noexcept {
  std::optional<OsStr> name = file_name();
  if (!name) return std::nullopt;
  return split_file_at_dot(*name).first;
}

std::optional<OsStr> Path::extension() const noexcept {
  std::optional<OsStr> name = file_name();
  if (!name) return std::nullopt;
  return split_file_at_dot(*name).second;
}

bool Path::starts_with(Path base) const noexcept {
  return iter_after(components(), base.components()).has_value();
}

bool Path::ends_with(Path child) const noexcept {
  return iter_after_back(components(), child.components());
}

tavo::Result<Path, StripPrefixError> Path::strip_prefix(Path base) const noexcept {
  std::optional<Components> rest = iter_after(components(), base.components());
  if (!rest) return Err(StripPrefixError{});
  return rest->as_path();
}

PathBuf Path::join(Path p) const {
  PathBuf b = PathBuf::with_capacity(len());
  b.push(*this);
  b.push(p);
  return b;
}

bool operator==(Path a, Path b) noexcept {
  return a.components() == b.components();
}

std::strong_ordering operator<=>(Path a, Path b) noexcept {
  return a.components() <=> b.components();
}

fmt::Result fmt_display(const StripPrefixError&, fmt::Formatter& f) {
  return f.write_str("prefix not found");
}

fmt::Result fmt_debug(const StripPrefixError&, fmt::Formatter& f) {
  struct Unit {
    fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("()"); }
  };
  return f.debug_tuple("StripPrefixError").field(Unit{}).finish();
}

fmt::Result fmt_debug(const Ancestors& a, fmt::Formatter& f) {
  return f.debug_struct("Ancestors").field("next", a.next_).finish();
}

// ---- PathBuf -----------------------------------------------------------------------------------

void PathBuf::push(Path p) {
  Vec<u8>& v = inner_.as_mut_vec();
  const bool need_sep = !v.is_empty() && v[v.len() - 1] != '/';
  if (p.has_root())
    v.clear();
  else if (need_sep)
    v.push('/');
  v.extend_from_slice(p.as_bytes());
}

bool PathBuf::pop() noexcept {
  std::optional<Path> parent = as_path().parent();
  if (!parent) return false;
  inner_.truncate(parent->len());
  return true;
}

void PathBuf::set_file_name(OsStr name) {
  if (file_name()) pop();
  push(Path(name));
}

bool PathBuf::set_extension(OsStr ext) {
  std::optional<OsStr> stem = file_stem();
  if (!stem) return false;
  // The stem is a view into this buffer: cut right after it.
  const usize end = usize(stem->data() + stem->len() - as_os_str().data());
  inner_.truncate(end);
  if (!ext.is_empty()) {
    inner_.reserve_exact(ext.len() + 1);
    inner_.push(OsStr("."));
    inner_.push(ext);
  }
  return true;
}

} // namespace tavo::path
