// The component parser: both ends of a path, consumed independently, with the leading "." and
// root rules, and the trimming that as_path() does at each end still in the body.
#include <cstring>

#include <tavo/memchr.hpp>
#include <tavo/path.hpp>

namespace tavo::inline TAVO_ABI::path {

namespace {

using u8 = std::uint8_t;

OsStr os(const u8* p, usize n) noexcept {
  return OsStr::from_bytes(std::span<const u8>(p, n));
}

// "" and "." give nothing, ".." is the parent, anything else a name.
std::optional<Component> parse_single(const u8* p, usize n) noexcept {
  if (n == 0) return std::nullopt;
  // No component does not mean the end of the path: callers skip the piece and go on, so "a//b"
  // and "a/./b" both give a, b. A leading "." is handled by the StartDir state instead.
  if (n == 1 && p[0] == '.') return std::nullopt;
  if (n == 2 && p[0] == '.' && p[1] == '.') return Component::parent_dir();
  return Component::normal(os(p, n));
}

} // namespace

// A leading "." counts only when it is a whole piece: true for "." and "./a", false for ".a", ".."
// and "/.". It looks at p_, so the answer means something only while the front has not passed that
// spot.
bool Components::include_cur_dir() const noexcept {
  if (has_physical_root_) return false;
  return n_ >= 1 && p_[0] == '.' && (n_ == 1 || p_[1] == '/');
}

// The bytes at the front that the back end must not parse as body: 1 for "/a" and "./a", 0 for
// "a". Once the front is in Body they have been consumed, and the result is 0.
usize Components::len_before_body() const noexcept {
  if (front_ > State::StartDir) return 0;
  return usize(has_physical_root_) + usize(include_cur_dir());
}

// Parses the first piece without consuming it. size includes the separator and is set even when
// nothing is returned, so callers can step over empty pieces: "a/b" gives a with size 2, "/b"
// gives nothing with size 1.
std::optional<Component> Components::parse_next(usize& size) const noexcept {
  const void* sep = n_ ? std::memchr(p_, '/', n_) : nullptr;
  const usize len = sep ? usize(static_cast<const u8*>(sep) - p_) : n_;
  size = len + (sep ? 1 : 0);
  return parse_single(p_, len);
}

// Requires n_ >= len_before_body(), or body_len would wrap around. Searching only the body keeps
// the root's slash from being taken as a separator: "/a" gives a with size 1 and leaves "/", while
// "a/b" gives b with size 2 and leaves "a".
std::optional<Component> Components::parse_next_back(usize& size) const noexcept {
  const usize start = len_before_body();
  const u8* body = p_ + start;
  const usize body_len = n_ - start;
  const std::optional<usize> sep = memchr::memrchr('/', body, body_len);
  const u8* comp = sep ? body + *sep + 1 : body;
  const usize len = usize(p_ + n_ - comp);
  size = len + (sep ? 1 : 0);
  return parse_single(comp, len);
}

// Stops in front of the first real component without taking it: "/./b" shrinks to "./b", then to
// "b".
void Components::trim_left() noexcept {
  while (n_ > 0) {
    usize size;
    if (parse_next(size)) return;
    p_ += size;
    n_ -= size;
  }
}

void Components::trim_right() noexcept {
  // The bound keeps an unconsumed root or leading "." in place; "a/./" becomes "a/." and then "a".
  while (n_ > len_before_body()) {
    usize size;
    if (parse_next_back(size)) return;
    n_ -= size;
  }
}

std::optional<Component> Components::next() noexcept {
  while (!finished()) {
    switch (front_) {
    // No prefix component is produced; the state is only passed through.
    case State::Prefix: front_ = State::StartDir; break;
    case State::StartDir:
      // The state moves together with the byte removed below, since len_before_body() stops
      // counting that byte from here on.
      front_ = State::Body;
      if (has_physical_root_) {
        // Only one slash belongs to the root. In "//a" the second becomes an empty piece that Body
        // skips.
        ++p_, --n_;
        return Component::root_dir();
      }
      if (include_cur_dir()) {
        // Takes the "." alone; the slash of "./a" is left for Body to skip as an empty piece.
        ++p_, --n_;
        return Component::cur_dir();
      }
      break;
    case State::Body:
      if (n_ > 0) {
        usize size;
        std::optional<Component> c = parse_next(size);
        p_ += size;
        n_ -= size;
        if (c) return c;
      } else {
        front_ = State::Done;
      }
      break;
    case State::Done: return std::nullopt;
    }
  }
  return std::nullopt;
}

// The mirror of next(), walking Body, StartDir, Prefix, Done and shortening n_ while p_ stays put.
// "/a" gives a, then the root.
std::optional<Component> Components::next_back() noexcept {
  while (!finished()) {
    switch (back_) {
    case State::Body:
      if (n_ > len_before_body()) {
        usize size;
        std::optional<Component> c = parse_next_back(size);
        n_ -= size;
        if (c) return c;
      } else {
        back_ = State::StartDir;
      }
      break;
    case State::StartDir:
      back_ = State::Prefix;
      // The flag stays set after next() has given out the root, so it cannot tell whether the root
      // is still there; the two states have to settle that.
      if (has_physical_root_) {
        --n_;
        return Component::root_dir();
      }
      if (include_cur_dir()) {
        --n_;
        return Component::cur_dir();
      }
      break;
    case State::Prefix: back_ = State::Done; break;
    case State::Done: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Works on a copy, so the iterator does not move. An end is trimmed only in Body, because before
// that a leading "." is still a component. After a is taken from "a/./b", the rest "./b" must
// become "b", or parsing it again would yield a CurDir that next() never gives.
Path Components::as_path() const noexcept {
  Components c = *this;
  if (c.front_ == State::Body) c.trim_left();
  if (c.back_ == State::Body) c.trim_right();
  return Path(os(c.p_, c.n_));
}

// Compares components rather than bytes: "a//b/" equals "a/b", but "./a" differs from "a".
bool operator==(const Components& a, const Components& b) noexcept {
  Components x = a, y = b;
  for (;;) {
    std::optional<Component> cx = x.next(), cy = y.next();
    if (!cx || !cy) return !cx && !cy;
    if (!(*cx == *cy)) return false;
  }
}

std::strong_ordering operator<=>(const Components& a, const Components& b) noexcept {
  Components x = a, y = b;
  for (;;) {
    std::optional<Component> cx = x.next(), cy = y.next();
    // Running out first sorts lower, so "a" comes before "a/b".
    if (!cx) return cy ? std::strong_ordering::less : std::strong_ordering::equal;
    if (!cy) return std::strong_ordering::greater;
    if (auto o = *cx <=> *cy; o != 0) return o;
  }
}

fmt::Result fmt_debug(const Components& c, fmt::Formatter& f) {
  // The entries are the components of what remains, as a fresh parser sees them.
  struct Remaining {
    Path path;
    fmt::Result fmt_debug(fmt::Formatter& f) const {
      fmt::DebugList l = f.debug_list();
      for (const Component& x : path.components()) l.entry(x);
      return l.finish();
    }
  };
  return f.debug_tuple("Components").field(Remaining{c.as_path()}).finish();
}

fmt::Result fmt_debug(const Iter& it, fmt::Formatter& f) {
  struct Remaining {
    Path path;
    fmt::Result fmt_debug(fmt::Formatter& f) const {
      fmt::DebugList l = f.debug_list();
      // The member path does not hide the namespace here, as a name before :: is looked up only
      // among namespaces and types.
      path::Iter i = path.iter();
      while (std::optional<OsStr> s = i.next()) l.entry(*s);
      return l.finish();
    }
  };
  return f.debug_tuple("Iter").field(Remaining{it.as_path()}).finish();
}

fmt::Result fmt_debug(State s, fmt::Formatter& f) {
  // Indexed by the enumerator's value, so the order must follow State's declaration.
  static constexpr Str names[] = {"Prefix", "StartDir", "Body", "Done"};
  return f.write_str(names[static_cast<int>(s)]);
}

fmt::Result fmt_debug(const Prefix& p, fmt::Formatter& f) {
  switch (p.kind_) {
  case Prefix::Kind::Verbatim: return f.debug_tuple("Verbatim").field(p.a_).finish();
  case Prefix::Kind::VerbatimUNC:
    return f.debug_tuple("VerbatimUNC").field(p.a_).field(p.b_).finish();
  case Prefix::Kind::VerbatimDisk: return f.debug_tuple("VerbatimDisk").field(p.disk_).finish();
  case Prefix::Kind::DeviceNS: return f.debug_tuple("DeviceNS").field(p.a_).finish();
  case Prefix::Kind::UNC: return f.debug_tuple("UNC").field(p.a_).field(p.b_).finish();
  case Prefix::Kind::Disk: return f.debug_tuple("Disk").field(p.disk_).finish();
  }
  return {};
}

fmt::Result fmt_debug(const PrefixComponent& p, fmt::Formatter& f) {
  return f.debug_struct("PrefixComponent").field("raw", p.raw_).field("parsed", p.parsed_).finish();
}

fmt::Result fmt_debug(const Component& c, fmt::Formatter& f) {
  switch (c.kind_) {
  // prefix_ is dereferenced unchecked and must be set whenever kind_ is Prefix.
  case Component::Kind::Prefix: return f.debug_tuple("Prefix").field(*c.prefix_).finish();
  case Component::Kind::RootDir: return f.write_str("RootDir");
  case Component::Kind::CurDir: return f.write_str("CurDir");
  case Component::Kind::ParentDir: return f.write_str("ParentDir");
  case Component::Kind::Normal: return f.debug_tuple("Normal").field(c.text_).finish();
  }
  return {};
}

} // namespace tavo::path
