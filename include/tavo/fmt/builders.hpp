// layer: core
/// \file
/// Debug builders: structures, tuples, lists, sets and maps in the compact one-line form or, with
/// `alternate` ({:#?}), the pretty form with one item per line and four-space indentation.
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <tavo/fmt/core.hpp>
#include <tavo/fmt/traits.hpp>

namespace tavo::inline TAVO_ABI::fmt {

/// The state a PadAdapter keeps between writes.
struct PadAdapterState {
  /// Whether the next byte starts a line (and is indented).
  bool at_line_start = true;
};

/// Indents everything written through it by four spaces at the start of each line.
/// The pretty Debug forms write their items through it.
class TAVO_API PadAdapter final : public Write {
 public:
  /// Indents what is written to `inner`; `state` carries over between adapters of one item list.
  PadAdapter(Write& inner, PadAdapterState& state) noexcept : buf_(&inner), state_(&state) {}
  /// Writes `s` to the inner sink, four spaces before each line's first byte.
  Result write_str(Str s) override;

 private:
  Write* buf_;
  PadAdapterState* state_;
};

/// The Debug form of a structure (Formatter::debug_struct()): `Name { a: 1, b: 2 }`, or with
/// `{:#?}` one field per line. A write error stops it; later calls do nothing and finish() returns
/// the error.
class TAVO_API DebugStruct {
 public:
  /// Starts the form, writing `name`.
  DebugStruct(Formatter& f, Str name);
  /// Adds a field: `name: <value's Debug>`.
  template <class T>
  DebugStruct& field(Str name, const T& value) {
    return field_arg(name, debug_arg(value));
  }
  /// Adds a field whose value is already an argument record.
  DebugStruct& field_arg(Str name, ArgumentV1 value);
  /// Ends the form with `..` for the fields not shown: `Name { a: 1, .. }`.
  Result finish_non_exhaustive();
  /// Ends the form.
  Result finish();

 private:
  Formatter* fmt_;
  Result result_;
  bool has_items_ = false;
};

/// The Debug form of a tuple structure (Formatter::debug_tuple()): `Name(1, 2)`, or with `{:#?}`
/// one field per line. An empty name gives a plain tuple, `(1, 2)`, and `(1,)` for one field.
class TAVO_API DebugTuple {
 public:
  /// Starts the form, writing `name`.
  DebugTuple(Formatter& f, Str name);
  /// Adds a field: its Debug form.
  template <class T>
  DebugTuple& field(const T& value) {
    return field_arg(debug_arg(value));
  }
  /// Adds a field whose value is already an argument record.
  DebugTuple& field_arg(ArgumentV1 value);
  /// Ends the form.
  Result finish();

 private:
  Formatter* fmt_;
  Result result_;
  usize item_count_ = 0;
  bool anonymous_;
};

/// What lists and sets share: entries between an opening and a closing bracket.
class TAVO_API DebugInner {
 public:
  /// Starts the form, writing `open`.
  DebugInner(Formatter& f, Str open);
  /// Adds an entry whose value is already an argument record.
  void entry_arg(ArgumentV1 value);
  /// Ends the form, writing `close`.
  Result finish(Str close);

 private:
  Formatter* fmt_;
  Result result_;
  bool has_items_ = false;
};

/// The Debug form of a list (Formatter::debug_list()): `[1, 2]`, or with `{:#?}` one entry per
/// line.
class DebugList {
 public:
  /// Starts the form.
  explicit DebugList(Formatter& f) : inner_(f, "[") {}
  /// Adds an entry: its Debug form.
  template <class T>
  DebugList& entry(const T& value) {
    inner_.entry_arg(debug_arg(value));
    return *this;
  }
  /// Adds every element of a range.
  template <class R>
  DebugList& entries(const R& range) {
    // Runs through the whole range even after a failed write, since entry returns no status.
    for (const auto& v : range) entry(v);
    return *this;
  }
  /// Ends the form.
  Result finish() { return inner_.finish("]"); }

 private:
  DebugInner inner_;
};

/// The Debug form of a set (Formatter::debug_set()): `{1, 2}`, or with `{:#?}` one entry per line.
class DebugSet {
 public:
  /// Starts the form.
  explicit DebugSet(Formatter& f) : inner_(f, "{") {}
  /// Adds an entry: its Debug form.
  template <class T>
  DebugSet& entry(const T& value) {
    inner_.entry_arg(debug_arg(value));
    return *this;
  }
  /// Adds every element of a range.
  template <class R>
  DebugSet& entries(const R& range) {
    for (const auto& v : range) entry(v);
    return *this;
  }
  /// Ends the form.
  Result finish() { return inner_.finish("}"); }

 private:
  DebugInner inner_;
};

/// The Debug form of a map (Formatter::debug_map()): `{"a": 1, "b": 2}`, or with `{:#?}` one entry
/// per line. Entries are key() then value(), or entry(); out of that order it panics with
/// "attempted to begin a new map entry without completing the previous one" (a key after a key),
/// "attempted to format a map value before its key" or "attempted to finish a map with a partial
/// entry".
class TAVO_API DebugMap {
 public:
  /// Starts the form.
  explicit DebugMap(Formatter& f);
  /// Starts an entry with its key.
  template <class K>
  DebugMap& key(const K& k) {
    return key_arg(debug_arg(k));
  }
  /// Ends an entry with its value.
  template <class V>
  DebugMap& value(const V& v) {
    return value_arg(debug_arg(v));
  }
  /// Adds an entry: key and value.
  template <class K, class V>
  DebugMap& entry(const K& k, const V& v) {
    // The key must come first, as value_arg completes the entry that key_arg opens.
    key_arg(debug_arg(k));
    return value_arg(debug_arg(v));
  }
  /// Adds every pair of a range (anything with structured bindings of two).
  template <class R>
  DebugMap& entries(const R& range) {
    for (const auto& [k, v] : range) entry(k, v);
    return *this;
  }
  /// Starts an entry with a key that is already an argument record.
  DebugMap& key_arg(ArgumentV1 k);
  /// Ends an entry with a value that is already an argument record.
  DebugMap& value_arg(ArgumentV1 v);
  /// Ends the form.
  Result finish();

 private:
  Formatter* fmt_;
  Result result_;
  bool has_items_ = false;
  bool key_pending_ = false;
  // A member, not a local, because a key and its value arrive in separate calls and the line
  // position must last between them.
  PadAdapterState state_;
};

// Defined here because core.hpp only declares the builder types, which must be complete to be
// returned by value.
inline DebugStruct Formatter::debug_struct(Str name) {
  return DebugStruct(*this, name);
}
inline DebugTuple Formatter::debug_tuple(Str name) {
  return DebugTuple(*this, name);
}
inline DebugList Formatter::debug_list() {
  return DebugList(*this);
}
inline DebugSet Formatter::debug_set() {
  return DebugSet(*this);
}
inline DebugMap Formatter::debug_map() {
  return DebugMap(*this);
}

/// Debug of std::optional: `Some(<value's Debug>)` or `None`.
template <class T>
Result fmt_debug(const std::optional<T>& o, Formatter& f) {
  if (o) return f.debug_tuple("Some").field(*o).finish();
  // Goes straight to the sink, so a width or fill does not pad it.
  return f.write_str("None");
}
/// Debug of std::pair: `(a, b)`.
template <class A, class B>
Result fmt_debug(const std::pair<A, B>& p, Formatter& f) {
  return f.debug_tuple("").field(p.first).field(p.second).finish();
}

} // namespace tavo::fmt
