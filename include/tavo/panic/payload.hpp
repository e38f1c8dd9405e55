// layer: alloc
/// \file
/// \brief Panic payloads: `AnyValue`, `downcast_ref`, `make_payload`.
///
/// A panic carries one owned, dynamically typed value, a `Box<Any>`: a static string payload is
/// a `StrPayload`, an owned text (the message of `TAVO_PANIC` and the other macros) an
/// `AnyValue<String>`, anything else any `Any`. `catch_unwind` and `JoinHandle::join` hand it
/// out; `downcast_ref<T>` looks inside.
///
/// Example (examples/doc/panic_catch.cpp):
/// \include panic_catch.cpp
///
/// For compiled code, after the user API: `panic::BoxMeUp`, what the panic runtime hands the
/// unwinder.
#pragma once

#include <typeinfo>

#include <tavo/boxed.hpp>
#include <tavo/panic.hpp>
#include <tavo/string.hpp>

namespace tavo::inline TAVO_ABI {

/// Any value of type `T` as a payload; `is<T>()` answers true for it.
template <class T>
class AnyValue final : public Any {
 public:
  /// Holds `v`.
  explicit AnyValue(T v) : value(std::move(v)) {}
  /// `typeid(T)`.
  const std::type_info& type_id() const noexcept override { return typeid(T); }
  /// The value.
  T value;
};

/// The `T` inside a payload, or null when it holds another type. A static string (`Str`) is found
/// in a `StrPayload` as well as in an `AnyValue<Str>`. The pointer is valid as long as the payload.
template <class T>
const T* downcast_ref(const Any& a) noexcept {
  if (!a.is<T>()) return nullptr;
  if constexpr (std::is_same_v<T, Str>) {
    if (const auto* s = dynamic_cast<const StrPayload*>(&a)) return &s->text;
  }
  return &static_cast<const AnyValue<T>&>(a).value;
}

/// The Debug form. Shows `Any { .. }`, padded: a payload's contents are not shown (its type is only
/// known to whoever asks).
inline fmt::Result fmt_debug(const Any&, fmt::Formatter& f) {
  return f.pad("Any { .. }");
}

/// Boxes a value as a payload (for `resume_unwind`).
template <class T>
Box<Any> make_payload(T value) {
  return Box<Any>(Box<AnyValue<T>>::make(std::move(value)));
}

namespace panic {

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// @{

/// The payload of a panic in flight, as the panic runtime hands it to `tavo_panic`: `take_box` is
/// called once, when the unwind starts; `get` may be called before that (by the hook).
class BoxMeUp {
 public:
  /// The payload, moved out; called once.
  virtual Box<Any> take_box() = 0;
  /// The payload, borrowed.
  virtual const Any& get() = 0;

 protected:
  /// Not destroyed through this interface.
  ~BoxMeUp() = default;
};

/// @}

} // namespace panic
} // namespace tavo
