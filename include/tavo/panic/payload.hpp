// layer: alloc
// Panic payloads: a panic carries one owned, dynamically typed value (`Box<Any>`). A static
// string payload is a `StrPayload`, an owned text an `AnyValue<String>`, anything else any
// `Any`. `BoxMeUp` is what the panic runtime hands the unwinder: it gives the payload out once
// (`take_box`) and lets the hook look at it before (`get`).
#pragma once

#include <typeinfo>

#include <tavo/boxed.hpp>
#include <tavo/panic.hpp>
#include <tavo/string.hpp>

namespace tavo::inline TAVO_ABI {

// Any value of type T as a payload; `is<T>()` answers true for it.
template <class T>
class AnyValue final : public Any {
 public:
  explicit AnyValue(T v) : value(std::move(v)) {}
  const std::type_info& type_id() const noexcept override { return typeid(T); }
  T value;
};

// The T inside a payload, or null when it holds another type. A static string (`Str`) is found
// in a `StrPayload` as well as in an `AnyValue<Str>`.
template <class T>
const T* downcast_ref(const Any& a) noexcept {
  if (!a.is<T>()) return nullptr;
  if constexpr (std::is_same_v<T, Str>) {
    if (const auto* s = dynamic_cast<const StrPayload*>(&a)) return &s->text;
  }
  return &static_cast<const AnyValue<T>&>(a).value;
}

// Any { .. }: a payload's contents are not shown (its type is only known to whoever asks).
inline fmt::Result fmt_debug(const Any&, fmt::Formatter& f) {
  return f.pad("Any { .. }");
}

// Boxes a value as a payload.
template <class T>
Box<Any> make_payload(T value) {
  return Box<Any>(Box<AnyValue<T>>::make(std::move(value)));
}

namespace panic {

// The payload of a panic in flight. `take_box` is called once, when the unwind starts; `get`
// may be called before that.
class BoxMeUp {
 public:
  virtual Box<Any> take_box() = 0;
  virtual const Any& get() = 0;

 protected:
  ~BoxMeUp() = default;
};

} // namespace panic
} // namespace tavo
