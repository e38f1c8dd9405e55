// layer: core
// Debug builders: structures, tuples, lists, sets and maps in the compact one-line form or, with
// `alternate` ({:#?}), the pretty form with one item per line and four-space indentation.
#pragma once

#include <tavo/fmt/core.hpp>
#include <tavo/fmt/traits.hpp>

namespace tavo::inline TAVO_ABI::fmt {

struct PadAdapterState {
  bool at_line_start = true;
};

// Indents everything written through it by four spaces at the start of each line.
class TAVO_API PadAdapter final : public Write {
 public:
  PadAdapter(Write& inner, PadAdapterState& state) noexcept : buf_(&inner), state_(&state) {}
  Result write_str(Str s) override;

 private:
  Write* buf_;
  PadAdapterState* state_;
};

class TAVO_API DebugStruct {
 public:
  DebugStruct(Formatter& f, Str name);
  template <class T>
  DebugStruct& field(Str name, const T& value) {
    return field_arg(name, debug_arg(value));
  }
  DebugStruct& field_arg(Str name, ArgumentV1 value);
  Result finish_non_exhaustive();
  Result finish();

 private:
  Formatter* fmt_;
  Result result_;
  bool has_items_ = false;
};

class TAVO_API DebugTuple {
 public:
  DebugTuple(Formatter& f, Str name);
  template <class T>
  DebugTuple& field(const T& value) {
    return field_arg(debug_arg(value));
  }
  DebugTuple& field_arg(ArgumentV1 value);
  Result finish();

 private:
  Formatter* fmt_;
  Result result_;
  usize item_count_ = 0;
  bool anonymous_;
};

// Shared by lists and sets.
class TAVO_API DebugInner {
 public:
  DebugInner(Formatter& f, Str open);
  void entry_arg(ArgumentV1 value);
  Result finish(Str close);

 private:
  Formatter* fmt_;
  Result result_;
  bool has_items_ = false;
};

class DebugList {
 public:
  explicit DebugList(Formatter& f) : inner_(f, "[") {}
  template <class T>
  DebugList& entry(const T& value) {
    inner_.entry_arg(debug_arg(value));
    return *this;
  }
  template <class R>
  DebugList& entries(const R& range) {
    for (const auto& v : range) entry(v);
    return *this;
  }
  Result finish() { return inner_.finish("]"); }

 private:
  DebugInner inner_;
};

class DebugSet {
 public:
  explicit DebugSet(Formatter& f) : inner_(f, "{") {}
  template <class T>
  DebugSet& entry(const T& value) {
    inner_.entry_arg(debug_arg(value));
    return *this;
  }
  template <class R>
  DebugSet& entries(const R& range) {
    for (const auto& v : range) entry(v);
    return *this;
  }
  Result finish() { return inner_.finish("}"); }

 private:
  DebugInner inner_;
};

class TAVO_API DebugMap {
 public:
  explicit DebugMap(Formatter& f);
  template <class K>
  DebugMap& key(const K& k) {
    return key_arg(debug_arg(k));
  }
  template <class V>
  DebugMap& value(const V& v) {
    return value_arg(debug_arg(v));
  }
  template <class K, class V>
  DebugMap& entry(const K& k, const V& v) {
    key_arg(debug_arg(k));
    return value_arg(debug_arg(v));
  }
  // A range of pairs (anything with structured bindings of two).
  template <class R>
  DebugMap& entries(const R& range) {
    for (const auto& [k, v] : range) entry(k, v);
    return *this;
  }
  DebugMap& key_arg(ArgumentV1 k);
  DebugMap& value_arg(ArgumentV1 v);
  Result finish();

 private:
  Formatter* fmt_;
  Result result_;
  bool has_items_ = false;
  bool key_pending_ = false;
  PadAdapterState state_;
};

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

template <class T>
Result fmt_debug(const std::optional<T>& o, Formatter& f) {
  if (o) return f.debug_tuple("Some").field(*o).finish();
  return f.write_str("None");
}
template <class A, class B>
Result fmt_debug(const std::pair<A, B>& p, Formatter& f) {
  return f.debug_tuple("").field(p.first).field(p.second).finish();
}

} // namespace tavo::fmt
