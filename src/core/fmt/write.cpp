// Template expansion, the default sink operations, and the Display/Debug of the engine's records.
#include <tavo/detail/try.hpp>
#include <tavo/fmt.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::fmt {

Result Write::write_char(char32_t c) {
  char buf[4];
  usize n = str::detail::encode_utf8(c, buf);
  return write_str(Str::from_utf8_unchecked(buf, n));
}

Result Write::write_fmt(const Arguments& args) {
  return fmt::write(*this, args);
}

Result count_marker(const void*, Formatter&) {
  // Only its address matters; reaching it means a count was used as a value.
  return Error{};
}

namespace {

// Turns a width or precision spec into a number; nullopt leaves that setting unset.
std::optional<usize> resolve_count(const CountSpec& c, std::span<const ArgumentV1> args) {
  switch (c.tag) {
  case CountSpec::Literal: return c.value;
  case CountSpec::FromArgument: {
    if (c.value >= args.size()) panicking::panic_bounds_check(c.value, args.size(), TAVO_HERE());
    const ArgumentV1& a = args[c.value];
    // The formatter's address serves as the type tag: only an argument carrying count_marker has
    // its value read as a usize.
    if (a.formatter == &count_marker) return *static_cast<const usize*>(a.value);
    return std::nullopt;
  }
  default: return std::nullopt;
  }
}

} // namespace

// Alternates literal pieces with arguments, piece i before argument i, and stops at the first
// error.
Result write(Write& out, const Arguments& args) {
  Formatter f(out);
  const std::span<const Str> pieces = args.pieces();
  const std::span<const ArgumentV1> a = args.args();
  usize n;
  if (!args.has_specs()) {
    n = a.size() < pieces.size() ? a.size() : pieces.size();
    for (usize i = 0; i < n; ++i) {
      TAVO_TRY(out.write_str(pieces[i]));
      TAVO_TRY(a[i].formatter(a[i].value, f));
    }
  } else {
    const std::span<const ArgumentSpec> specs = args.specs();
    n = specs.size() < pieces.size() ? specs.size() : pieces.size();
    for (usize i = 0; i < n; ++i) {
      TAVO_TRY(out.write_str(pieces[i]));
      const ArgumentSpec& s = specs[i];
      // All five settings are assigned for each spec, so nothing carries over from the argument
      // before.
      f.fill_ = s.fill;
      f.align_ = s.align;
      f.flags_ = s.flags;
      // Counts index the whole argument list, independently of the position of the value being
      // formatted.
      f.width_ = resolve_count(s.width, a);
      f.precision_ = resolve_count(s.precision, a);
      if (s.position >= a.size()) panicking::panic_bounds_check(s.position, a.size(), TAVO_HERE());
      const ArgumentV1& arg = a[s.position];
      TAVO_TRY(arg.formatter(arg.value, f));
    }
  }
  // The literal after the last argument: two pieces around one argument give n = 1, so pieces[1]
  // is written here.
  if (n < pieces.size()) TAVO_TRY(out.write_str(pieces[n]));
  return {};
}

Result fmt_display(const Arguments& a, Formatter& f) {
  // The nested template gets its own Formatter on the same sink, so the outer width, fill and
  // precision do not reach its arguments.
  return fmt::write(f.sink(), a);
}

Str description(Error) {
  return "an error occurred when formatting an argument";
}
Result fmt_display(Error e, Formatter& f) {
  // Goes through pad, so width and precision apply here, unlike in the Debug form below.
  return f.pad(description(e));
}
Result fmt_debug(Error, Formatter& f) {
  return f.write_str("Error");
}

Result fmt_debug(Alignment a, Formatter& f) {
  switch (a) {
  case Alignment::Left: return f.write_str("Left");
  case Alignment::Right: return f.write_str("Right");
  case Alignment::Center: return f.write_str("Center");
  }
  // Reached only by a value outside the enumerators; padding() likewise centers in its default
  // case.
  return f.write_str("Center");
}

} // namespace tavo::fmt
