// The records that describe a panic, Location and PanicInfo: construction and formatting.
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI {

namespace {

// The payload of every PanicInfo until the panic runtime sets its own.
const NoPayload NO_PAYLOAD;

// The payload in a PanicInfo's Debug output: its value cannot be shown, only that it exists.
struct AnyPlaceholder {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("Any"); }
};

// The optional message in Debug output, written like any optional value: Some(...) or None.
struct OptionalMessage {
  const fmt::Arguments* message;
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    if (!message) return f.write_str("None");
    return f.debug_tuple("Some").field(*message).finish();
  }
};

} // namespace

fmt::Result fmt_display(const Location& l, fmt::Formatter& f) {
  return fmt::write_to(f, "{}:{}:{}"_f, l.file_, l.line_, l.col_);
}

fmt::Result fmt_debug(const Location& l, fmt::Formatter& f) {
  return f.debug_struct("Location")
      .field("file", l.file_)
      .field("line", l.line_)
      .field("col", l.col_)
      .finish();
}

PanicInfo::PanicInfo(const fmt::Arguments* message, const Location& location) noexcept
    : payload_(&NO_PAYLOAD), message_(message), location_(&location) {
}

fmt::Result fmt_display(const PanicInfo& p, fmt::Formatter& f) {
  if (p.message_) return fmt::write_to(f, "panicked at '{}', {}"_f, *p.message_, *p.location_);
  // A static string payload stands in for the message that a platform panic may lack.
  if (const auto* s = dynamic_cast<const StrPayload*>(p.payload_))
    return fmt::write_to(f, "panicked at '{}', {}"_f, s->text, *p.location_);
  return fmt::write_to(f, "panicked at {}"_f, *p.location_);
}

fmt::Result fmt_debug(const PanicInfo& p, fmt::Formatter& f) {
  return f.debug_struct("PanicInfo")
      .field("payload", AnyPlaceholder{})
      .field("message", OptionalMessage{p.message_})
      .field("location", *p.location_)
      .finish();
}

} // namespace tavo
