// layer: core
// The template parser behind the `_f` literals (tavo/fmt/template.hpp): it runs while the program
// compiles and produces the pieces, placeholder specs and (argument, operation) slots of a
// template, or the first fault and its byte offset.
#pragma once

#include <array>
#include <utility>

#include <tavo/fmt/traits.hpp>

namespace tavo::inline TAVO_ABI::fmt {

namespace detail {

// What is wrong with a template, found while it is parsed.
enum class Fault : std::uint8_t {
  None,
  UnmatchedOpenBrace,
  UnmatchedCloseBrace,
  UnknownTypeLetter,
  BadFormatSpec,
  InvalidUtf8,
  ArgumentIndexTooLarge,
};

// Deliberately not constexpr: evaluating a call to one of them while compiling stops the build,
// and the compiler's message names the fault and where it is (a byte offset into the template,
// or an argument's index).
template <usize byte>
void template_error_unmatched_open_brace_at_byte();
template <usize byte>
void template_error_unmatched_close_brace_at_byte();
template <usize byte>
void template_error_unknown_type_letter_at_byte();
template <usize byte>
void template_error_bad_format_spec_at_byte();
template <usize byte>
void template_error_invalid_utf8_at_byte();
template <usize byte>
void template_error_argument_index_too_large_at_byte();
template <usize index>
void template_error_missing_argument();
template <usize index>
void template_error_unused_argument();

// Templates refer to at most this many arguments.
inline constexpr usize MAX_ARGS = 256;

template <usize N>
struct Lit {
  char s[N];
  consteval Lit(const char (&a)[N]) {
    for (usize i = 0; i < N; ++i) s[i] = a[i];
  }
  static constexpr usize len = N - 1;
};

struct Placeholder {
  usize arg = 0;
  Trait trait = Trait::Display;
  ArgumentSpec spec; // width/precision FromArgument hold argument numbers until slots are known
  usize at = 0;      // byte offset of its '{'
};

struct Slot {
  usize arg;
  Trait trait;
};

// Parse results, sized by the literal's length (a placeholder takes at least two bytes). After
// a fault the parse stops: the first fault is the one reported.
template <usize N>
struct Parsed {
  static constexpr usize MAX_PH = N / 2 + 1;
  char text[N + 1] = {}; // unescaped literal text
  usize text_len = 0;
  usize piece_off[MAX_PH + 1] = {};
  usize piece_len[MAX_PH + 1] = {};
  usize n_pieces = 0;
  Placeholder ph[MAX_PH] = {};
  usize n_ph = 0;
  Slot slots[3 * MAX_PH] = {};
  usize n_slots = 0;
  usize spec_pos[MAX_PH] = {}; // placeholder -> slot
  bool need_specs = false;
  usize max_arg_plus_one = 0;
  bool used[MAX_ARGS] = {};
  Fault fault = Fault::None;
  usize fault_at = 0;

  constexpr bool failed() const { return fault != Fault::None; }
  constexpr void fail(Fault f, usize at) {
    if (!failed()) fault = f, fault_at = at;
  }
};

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

template <usize N>
constexpr usize add_slot(Parsed<N>& p, usize arg, Trait t, usize at) {
  for (usize i = 0; i < p.n_slots; ++i)
    if (p.slots[i].arg == arg && p.slots[i].trait == t) return i;
  if (arg >= MAX_ARGS) {
    p.fail(Fault::ArgumentIndexTooLarge, at);
    return 0;
  }
  p.slots[p.n_slots] = {arg, t};
  if (arg + 1 > p.max_arg_plus_one) p.max_arg_plus_one = arg + 1;
  return p.n_slots++;
}

template <usize N>
constexpr usize parse_int(Parsed<N>& p, const char* s, usize& i, usize end) {
  usize v = 0;
  while (i < end && is_digit(s[i])) {
    usize d = usize(s[i] - '0');
    if (v > (~usize(0) - d) / 10) {
      p.fail(Fault::BadFormatSpec, i);
      return 0;
    }
    v = v * 10 + d;
    ++i;
  }
  return v;
}

// Parses a count (width or precision): an integer, or an argument number followed by '$'.
template <usize N>
constexpr CountSpec parse_count(Parsed<N>& p, const char* s, usize& i, usize end) {
  if (i >= end || !is_digit(s[i])) return {};
  usize v = parse_int(p, s, i, end);
  if (i < end && s[i] == '$') {
    ++i;
    return {CountSpec::FromArgument, v};
  }
  return {CountSpec::Literal, v};
}

// Parses the inside of one placeholder, s[b, e) (between the braces).
template <usize N>
constexpr Placeholder parse_placeholder(Parsed<N>& p, const char* s, usize b, usize e,
                                        usize& next_arg) {
  Placeholder ph;
  ph.at = b - 1;
  usize i = b;
  bool explicit_arg = false;
  usize arg = 0;
  if (i < e && is_digit(s[i])) {
    arg = parse_int(p, s, i, e);
    explicit_arg = true;
  }
  bool precision_star = false;
  if (i < e) {
    if (s[i] != ':') {
      p.fail(Fault::BadFormatSpec, i);
      return ph;
    }
    ++i;
    // [[fill]align]
    auto align_of = [](char c) -> int { return c == '<' ? 0 : c == '>' ? 1 : c == '^' ? 2 : -1; };
    if (i < e) {
      usize fl = 0;
      const char32_t fill = str::detail::decode_utf8(s + i, e - i, fl);
      if (fl != str::detail::utf8_width(static_cast<unsigned char>(s[i]))) {
        p.fail(Fault::InvalidUtf8, i);
        return ph;
      }
      if (i + fl < e && align_of(s[i + fl]) >= 0) {
        ph.spec.fill = fill;
        ph.spec.align = static_cast<std::uint8_t>(align_of(s[i + fl]));
        i += fl + 1;
      } else if (align_of(s[i]) >= 0) {
        ph.spec.align = static_cast<std::uint8_t>(align_of(s[i]));
        ++i;
      }
    }
    if (i < e && s[i] == '+')
      ph.spec.flags |= flags::SIGN_PLUS, ++i;
    else if (i < e && s[i] == '-')
      ph.spec.flags |= flags::SIGN_MINUS, ++i;
    if (i < e && s[i] == '#') ph.spec.flags |= flags::ALTERNATE, ++i;
    if (i < e && s[i] == '0' && !(i + 1 < e && s[i + 1] == '$'))
      ph.spec.flags |= flags::SIGN_AWARE_ZERO_PAD, ++i;
    ph.spec.width = parse_count(p, s, i, e);
    if (i < e && s[i] == '.') {
      ++i;
      if (i < e && s[i] == '*') {
        precision_star = true;
        ++i;
      } else {
        if (i >= e || !is_digit(s[i])) {
          p.fail(Fault::BadFormatSpec, i);
          return ph;
        }
        ph.spec.precision = parse_count(p, s, i, e);
      }
    }
    // type
    usize rest = e - i;
    if (rest == 0) {
      ph.trait = Trait::Display;
    } else if (rest == 1) {
      switch (s[i]) {
      case '?': ph.trait = Trait::Debug; break;
      case 'x': ph.trait = Trait::LowerHex; break;
      case 'X': ph.trait = Trait::UpperHex; break;
      case 'o': ph.trait = Trait::Octal; break;
      case 'b': ph.trait = Trait::Binary; break;
      case 'e': ph.trait = Trait::LowerExp; break;
      case 'E': ph.trait = Trait::UpperExp; break;
      case 'p': ph.trait = Trait::Pointer; break;
      default: p.fail(Fault::UnknownTypeLetter, i); return ph;
      }
    } else if (rest == 2 && s[i + 1] == '?' && (s[i] == 'x' || s[i] == 'X')) {
      ph.trait = Trait::Debug;
      ph.spec.flags |= s[i] == 'x' ? flags::DEBUG_LOWER_HEX : flags::DEBUG_UPPER_HEX;
    } else {
      p.fail(Fault::UnknownTypeLetter, i);
      return ph;
    }
  }
  // `.*` takes the next implicit argument as the precision, before the value.
  if (precision_star) ph.spec.precision = {CountSpec::FromArgument, next_arg++};
  ph.arg = explicit_arg ? arg : next_arg++;
  return ph;
}

template <usize N>
constexpr Parsed<N> parse(const char (&s)[N]) {
  Parsed<N> p;
  constexpr usize len = N - 1;
  usize next_arg = 0;
  usize piece_start = 0; // in p.text
  usize i = 0;
  while (i < len) {
    char c = s[i];
    if (c == '{') {
      if (i + 1 < len && s[i + 1] == '{') {
        p.text[p.text_len++] = '{';
        i += 2;
        continue;
      }
      usize j = i + 1;
      while (j < len && s[j] != '}' && s[j] != '{') ++j;
      if (j >= len || s[j] == '{') {
        p.fail(Fault::UnmatchedOpenBrace, i);
        return p;
      }
      p.piece_off[p.n_pieces] = piece_start;
      p.piece_len[p.n_pieces] = p.text_len - piece_start;
      ++p.n_pieces;
      piece_start = p.text_len;
      p.ph[p.n_ph++] = parse_placeholder<N>(p, s, i + 1, j, next_arg);
      if (p.failed()) return p;
      i = j + 1;
    } else if (c == '}') {
      if (i + 1 < len && s[i + 1] == '}') {
        p.text[p.text_len++] = '}';
        i += 2;
        continue;
      }
      p.fail(Fault::UnmatchedCloseBrace, i);
      return p;
    } else {
      p.text[p.text_len++] = c;
      ++i;
    }
  }
  // At most one further piece follows the last placeholder, and only when it has text.
  if (p.text_len > piece_start) {
    p.piece_off[p.n_pieces] = piece_start;
    p.piece_len[p.n_pieces] = p.text_len - piece_start;
    ++p.n_pieces;
  }
  // Slots in order of first use; counts become their own slots.
  for (usize k = 0; k < p.n_ph; ++k) {
    Placeholder& ph = p.ph[k];
    if (ph.spec.width.tag == CountSpec::FromArgument)
      ph.spec.width.value = add_slot(p, ph.spec.width.value, Trait::Count, ph.at);
    if (ph.spec.precision.tag == CountSpec::FromArgument)
      ph.spec.precision.value = add_slot(p, ph.spec.precision.value, Trait::Count, ph.at);
    p.spec_pos[k] = add_slot(p, ph.arg, ph.trait, ph.at);
    if (p.failed()) return p;
    ph.spec.position = p.spec_pos[k];
    const ArgumentSpec& sp = ph.spec;
    bool plain = sp.fill == U' ' && sp.align == ALIGN_UNKNOWN && sp.flags == 0 &&
                 sp.width.tag == CountSpec::Unspecified &&
                 sp.precision.tag == CountSpec::Unspecified && sp.position == k;
    if (!plain) p.need_specs = true;
  }
  for (usize k = 0; k < p.n_slots; ++k) p.used[p.slots[k].arg] = true;
  return p;
}

template <Lit S>
struct Compiled {
  static constexpr Parsed<sizeof(S.s)> P = parse(S.s);
  static constexpr usize n_pieces = P.n_pieces;
  static constexpr usize n_specs = P.need_specs ? P.n_ph : 0;
  static constexpr usize n_slots = P.n_slots;
  static constexpr usize n_args = P.max_arg_plus_one;
  static constexpr bool failed = P.failed();

  static constexpr std::array<char, P.text_len + 1> text = [] {
    std::array<char, P.text_len + 1> t{};
    for (usize i = 0; i < P.text_len; ++i) t[i] = P.text[i];
    return t;
  }();
  static constexpr std::array<Str, n_pieces> pieces = [] {
    std::array<Str, n_pieces> a{};
    for (usize i = 0; i < n_pieces; ++i)
      a[i] = Str::from_utf8_unchecked(text.data() + P.piece_off[i], P.piece_len[i]);
    return a;
  }();
  static constexpr std::array<ArgumentSpec, n_specs> specs = [] {
    std::array<ArgumentSpec, n_specs> a{};
    for (usize i = 0; i < n_specs; ++i) a[i] = P.ph[i].spec;
    return a;
  }();
  static constexpr std::array<Slot, n_slots> slots = [] {
    std::array<Slot, n_slots> a{};
    for (usize i = 0; i < n_slots; ++i) a[i] = P.slots[i];
    return a;
  }();
  // The first of `count` arguments the template never uses, or `count` when it uses them all.
  static constexpr usize first_unused(usize count) {
    for (usize i = 0; i < count; ++i)
      if (i >= MAX_ARGS || !P.used[i]) return i;
    return count;
  }
};

// Reports a parse fault of a compiled template (once: one instantiation per template).
template <class C>
constexpr void verify() {
  constexpr Fault f = C::P.fault;
  constexpr usize at = C::P.fault_at;
  if constexpr (f == Fault::UnmatchedOpenBrace) {
    [[maybe_unused]] constexpr bool e = (template_error_unmatched_open_brace_at_byte<at>(), 0);
  } else if constexpr (f == Fault::UnmatchedCloseBrace) {
    [[maybe_unused]] constexpr bool e = (template_error_unmatched_close_brace_at_byte<at>(), 0);
  } else if constexpr (f == Fault::UnknownTypeLetter) {
    [[maybe_unused]] constexpr bool e = (template_error_unknown_type_letter_at_byte<at>(), 0);
  } else if constexpr (f == Fault::BadFormatSpec) {
    [[maybe_unused]] constexpr bool e = (template_error_bad_format_spec_at_byte<at>(), 0);
  } else if constexpr (f == Fault::InvalidUtf8) {
    [[maybe_unused]] constexpr bool e = (template_error_invalid_utf8_at_byte<at>(), 0);
  } else if constexpr (f == Fault::ArgumentIndexTooLarge) {
    [[maybe_unused]] constexpr bool e = (template_error_argument_index_too_large_at_byte<at>(), 0);
  }
}

// The I-th type of a pack, without <tuple>.
template <usize I, class T, class... R>
struct NthTypeOf {
  using type = typename NthTypeOf<I - 1, R...>::type;
};
template <class T, class... R>
struct NthTypeOf<0, T, R...> {
  using type = T;
};
template <usize I, class... A>
using NthType = std::remove_cvref_t<typename NthTypeOf<I, A...>::type>;

template <usize I, class T, class... R>
constexpr const auto& nth_value(const T& v, const R&... rest) {
  if constexpr (I == 0)
    return v;
  else
    return nth_value<I - 1>(rest...);
}

// The bound form of a template: its ArgumentV1 records, filled in at run time. It refers to the
// argument values, so it lives no longer than the full expression that made it.
template <class C, usize K>
struct BoundArgs {
  std::array<ArgumentV1, K> args;
  Arguments arguments() const noexcept {
    if constexpr (C::n_specs > 0)
      return Arguments(C::pieces, C::specs, args);
    else
      return Arguments(C::pieces, args);
  }
};

} // namespace detail

} // namespace tavo::fmt
