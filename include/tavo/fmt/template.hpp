// layer: core
/// \file
/// The template compiler for C++ callers. A template literal `"x = {:>5}"_f` is parsed while the
/// program compiles into static pieces, placeholder specs and the list of (argument, operation)
/// pairs; at run time only the ArgumentV1 records (value addresses) are filled in. A malformed
/// template, an unknown type letter, an argument that cannot be formatted as asked, or a wrong
/// argument count is a compile error.
///
/// Syntax: `{}` `{:?}` `{0}` `{1:x}` `{:<8}` `{:*^9}` `{:+#010x}` `{:.3}` `{:1$}` `{:.2$}` `{:.*}`
/// `{:x?}` `{:#?}` `{{` `}}`. Type letters: `?` `x?` `X?` `x` `X` `o` `b` `e` `E` `p`.
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <array>
#include <concepts>
#include <utility>

#include <tavo/detail/template_parse.hpp>
#include <tavo/fmt/direct.hpp>
#include <tavo/fmt/traits.hpp>

namespace tavo::inline TAVO_ABI::fmt {

/// A compiled template, made by the `_f` literal: an empty value whose type carries the parsed
/// template. Pass it to write_to, tavo::format, the print functions or the panic macros.
template <detail::Lit S>
struct Template {
  /// The parsed template.
  using C = detail::Compiled<S>;

  /// Whether arguments of types A fit the template: every argument used, none missing, each with
  /// the operation its placeholders ask for.
  template <class... A>
  static constexpr bool fits() {
    if constexpr (C::failed || C::n_args > sizeof...(A) ||
                  C::first_unused(sizeof...(A)) < sizeof...(A))
      return false;
    else
      return first_bad_slot<A...>(std::make_index_sequence<C::n_slots>{}) == C::n_slots;
  }

  /// Reports what is wrong with the template or with arguments of types A, as one compile error: a
  /// fault of the template itself, else the first missing argument, else the first unused one, else
  /// the first placeholder whose argument lacks its operation. Does nothing when they fit.
  template <class... A>
  static constexpr void check() {
    detail::verify<C>();
    if constexpr (C::failed) {
    } else if constexpr (C::n_args > sizeof...(A)) {
      [[maybe_unused]] constexpr bool e =
          (detail::template_error_missing_argument<sizeof...(A)>(), 0);
    } else if constexpr (C::first_unused(sizeof...(A)) < sizeof...(A)) {
      [[maybe_unused]] constexpr bool e =
          (detail::template_error_unused_argument<C::first_unused(sizeof...(A))>(), 0);
    } else if constexpr (constexpr usize bad =
                             first_bad_slot<A...>(std::make_index_sequence<C::n_slots>{});
                         bad < C::n_slots) {
      constexpr detail::Slot s = C::slots[bad];
      using T = detail::NthType<s.arg, A...>;
      if constexpr (s.trait == Trait::Count)
        static_assert(std::same_as<T, usize>, "a width or precision argument must be a usize");
      else
        static_assert(supports<T, s.trait>(),
                      "an argument's type has no formatting operation for its placeholder "
                      "(give it fmt_display / fmt_debug / fmt_lower_hex ...)");
    }
  }

  /// The template's records (Arguments) bound to `a`, for fmt::write. It keeps the addresses of its
  /// arguments, so they must outlive the result: named values only (write_to, the panic macros and
  /// the print functions take temporaries).
  template <class... A>
  static detail::BoundArgs<C, C::n_slots> bind(A&&... a) {
    static_assert((std::is_lvalue_reference_v<A> && ...),
                  "bind() keeps the addresses of its arguments: pass named values, a temporary "
                  "would be gone before the template is used");
    check<std::remove_cvref_t<A>...>();
    if constexpr (fits<std::remove_cvref_t<A>...>())
      return bind_slots(std::make_index_sequence<C::n_slots>{}, std::as_const(a)...);
    else
      return {};
  }

 private:
  template <usize I, class... A>
  static constexpr bool slot_fits() {
    constexpr detail::Slot s = C::slots[I];
    using T = detail::NthType<s.arg, A...>;
    if constexpr (s.trait == Trait::Count)
      return std::same_as<T, usize>;
    else
      return supports<T, s.trait>();
  }
  template <class... A, usize... I>
  static constexpr usize first_bad_slot(std::index_sequence<I...>) {
    usize bad = C::n_slots;
    ((bad == C::n_slots && !slot_fits<I, A...>() ? (void)(bad = I) : (void)0), ...);
    return bad;
  }
  template <usize I, class... A>
  static constexpr FormatFn fn_for() {
    constexpr detail::Slot s = C::slots[I];
    if constexpr (s.trait == Trait::Count)
      return &count_marker;
    else
      return &invoke<s.trait, detail::NthType<s.arg, A...>>;
  }
  template <usize... I, class... A>
  static detail::BoundArgs<C, C::n_slots> bind_slots(std::index_sequence<I...>, const A&... a) {
    const void* ptrs[sizeof...(A) + 1] = {static_cast<const void*>(&a)..., nullptr};
    (void)ptrs;
    return {{{ArgumentV1{ptrs[C::slots[I].arg], fn_for<I, A...>()}...}}};
  }
};

/// The inline expansion behind write_to: a compiled template expanded straight into a sink, with
/// the same sequence of sink calls and formatting operations as fmt::write over the template's
/// records, unrolled at compile time, so a known sink type is called directly and each operation
/// is a direct call. Built-in integers without a width skip the Formatter and make the same sink
/// calls inline (tavo/fmt/direct.hpp).
template <detail::Lit S>
struct Expand {
  /// The parsed template.
  using C = detail::Compiled<S>;

  /// Expands the template with `a` into `sink`. Fails with the first failure of the sink or of a
  /// formatting operation.
  template <class W, class... A>
  static Result run(W& sink, const A&... a) {
    Template<S>::template check<A...>();
    if constexpr (!Template<S>::template fits<A...>()) {
      return Error{};
    } else {
      // A fresh state even when the sink is itself a Formatter (a Display operation writing its
      // parts): the outer placeholder's options are not the parts' options.
      Formatter f(static_cast<Write&>(sink));
      if (![&]<usize... I>(std::index_sequence<I...>) {
            return (step<I>(sink, f, a...) && ...);
          }(std::make_index_sequence<C::P.n_ph>{}))
        return Error{};
      if constexpr (C::n_pieces > C::P.n_ph) return sink.write_str(C::pieces[C::P.n_ph]);
      return {};
    }
  }

 private:
  template <CountSpec CS, class... A>
  static std::optional<usize> count(const A&... a) {
    if constexpr (CS.tag == CountSpec::Literal)
      return CS.value;
    else if constexpr (CS.tag == CountSpec::FromArgument)
      return detail::nth_value<C::slots[CS.value].arg>(a...);
    else
      return std::nullopt;
  }
  template <usize I, class W, class... A>
  static bool step(W& sink, Formatter& f, const A&... a) {
    if (sink.write_str(C::pieces[I]).is_err()) return false;
    constexpr usize slot = C::P.spec_pos[I];
    constexpr detail::Slot s = C::slots[slot];
    using T = detail::NthType<s.arg, A...>;
    // Every placeholder sets all of the Formatter's options, so one that leaves it alone changes
    // nothing for the next.
    constexpr std::uint32_t flags = [] {
      if constexpr (C::n_specs > 0)
        return C::specs[I].flags;
      else
        return std::uint32_t(0);
    }();
    constexpr bool has_width = [] {
      if constexpr (C::n_specs > 0)
        return C::specs[I].width.tag != CountSpec::Unspecified;
      else
        return false;
    }();
    if constexpr (detail::writes_directly<T, s.trait, flags, has_width>()) {
      return detail::write_int_directly<s.trait, flags>(sink, detail::nth_value<s.arg>(a...))
          .is_ok();
    } else {
      if constexpr (C::n_specs > 0) {
        constexpr ArgumentSpec spec = C::specs[I];
        f.set_fill(spec.fill);
        f.set_align(spec.align);
        f.set_flags(spec.flags);
        f.set_width(count<spec.width>(a...));
        f.set_precision(count<spec.precision>(a...));
      }
      return invoke<s.trait, T>(&detail::nth_value<s.arg>(a...), f).is_ok();
    }
  }
};

/// Writes a template into any sink (a fmt::Write, or a class derived from one): the `write!` of
/// C++ callers. The template and the arguments are checked while the program compiles. Fails with
/// the first failure of the sink or of a formatting operation.
template <class W, detail::Lit S, class... A>
requires std::derived_from<W, Write> Result write_to(W& sink, Template<S>, const A&... a) {
  return Expand<S>::run(sink, a...);
}

} // namespace tavo::fmt

namespace tavo::inline TAVO_ABI {
/// The `_f` literal: `using namespace tavo::literals;` brings it into scope.
inline namespace literals {
/// `"..."_f`: a format template compiled with the program (`using namespace tavo::literals;`).
template <fmt::detail::Lit S>
constexpr fmt::Template<S> operator""_f() {
  fmt::detail::verify<fmt::detail::Compiled<S>>();
  return {};
}
} // namespace literals
} // namespace tavo
