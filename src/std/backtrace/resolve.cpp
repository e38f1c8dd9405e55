// The public face of the resolver: symbol names with their demangled forms, symbols, and
// resolve(), which copies what it finds under the printing lock and calls back after releasing
// it (the resolver's own symbols borrow from its cache, which the next lookup may change).
#include <tavo/backtrace/resolve.hpp>
#include <tavo/str/utf8.hpp>

#include "std/backtrace/printing.hpp"

namespace tavo::inline TAVO_ABI::backtrace {

using namespace tavo::literals;

// Demangling is tried only on valid UTF-8. On success, text_ holds the full form and its first
// alternate_len_ bytes are the alternate form, so one buffer serves both.
SymbolName::SymbolName(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
  if (str::from_utf8(bytes).is_ok()) {
    symbolize::detail::Demangled d;
    demangled_ = symbolize::detail::demangle(bytes, d);
    if (demangled_) {
      text_ = std::move(d.text);
      alternate_len_ = d.alternate_len;
    }
  }
}

// For a demangled name the result points into text_, so it must not be used after this object is
// gone. A name that is neither demangled nor valid UTF-8 gives nullopt, while the formatters below
// fall back to lossy text.
std::optional<Str> SymbolName::as_str() const noexcept {
  if (demangled_) return Str::from_utf8_unchecked(text_.data(), text_.size());
  auto s = str::from_utf8(bytes_);
  if (s.is_ok()) return std::move(s).unwrap();
  return std::nullopt;
}

fmt::Result SymbolName::fmt_display(fmt::Formatter& f) const {
  if (demangled_) {
    // The short trace layout asks for the prefix with "{:#}", the full layout for the whole text
    // with "{}".
    const usize n = f.alternate() ? alternate_len_ : text_.size();
    return f.write_str(Str::from_utf8_unchecked(text_.data(), n));
  }
  return fmt::write_to(f, "{}"_f, str::Utf8Lossy::from_bytes(bytes_));
}

fmt::Result SymbolName::fmt_debug(fmt::Formatter& f) const {
  if (demangled_)
    return fmt::write_to(f, "{:?}"_f, Str::from_utf8_unchecked(text_.data(), text_.size()));
  return fmt::write_to(f, "{:?}"_f, str::Utf8Lossy::from_bytes(bytes_));
}

std::optional<SymbolName> Symbol::name() const {
  if (!name_) return std::nullopt;
  return SymbolName(*name_);
}

// Only symbols recorded with Kind::Frame report an address; for others addr_ is filled in but
// withheld here.
std::optional<usize> Symbol::addr() const noexcept {
  if (!from_debug_info_) return std::nullopt;
  return addr_;
}

fmt::Result Symbol::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("Symbol");
  const std::optional<SymbolName> n = name();
  if (n) d.field("name", *n);
  if (from_debug_info_) d.field("addr", reinterpret_cast<const void*>(addr_));
  if (line_) d.field("lineno", *line_);
  return d.finish();
}

namespace detail {

// The resolver's symbols, copied out of its cache: the records and one buffer for their bytes.
struct SymbolParts {
  // Offsets rather than pointers, because bytes may reallocate while later symbols are added. With
  // an empty buffer, a 4-byte name gets {0, 4} and a 6-byte file after it {4, 6}.
  struct Range {
    usize at, len;
  };
  struct Record {
    bool frame;
    usize addr;
    std::optional<Range> name, file;
    std::optional<std::uint32_t> line, column;
  };
  Vec<Record> records;
  Vec<std::uint8_t> bytes;

  Range keep(std::span<const std::uint8_t> b) {
    const Range r{bytes.size(), b.size()};
    bytes.extend_from_slice(b);
    return r;
  }
  void add(const symbolize::Symbol& s) {
    Record r{s.kind == symbolize::Symbol::Kind::Frame,
             s.addr,
             std::nullopt,
             std::nullopt,
             s.line,
             s.column};
    if (s.name) r.name = keep(*s.name);
    if (s.file) r.file = keep(*s.file);
    records.push(r);
  }
  // Runs once all symbols are added: the spans made by view point into bytes, so the buffer must
  // not grow during the calls. They last only as long as this object, which resolve() destroys on
  // return.
  void call(ResolveCallback callback, void* context) const {
    const auto view =
        [this](const std::optional<Range>& r) -> std::optional<std::span<const std::uint8_t>> {
      if (!r) return std::nullopt;
      return bytes.as_slice().subspan(r->at, r->len);
    };
    for (const Record& r : records) {
      Symbol s;
      s.from_debug_info_ = r.frame;
      s.addr_ = r.addr;
      s.name_ = view(r.name);
      s.file_ = view(r.file);
      s.line_ = r.line;
      s.column_ = r.column;
      callback(s, context);
    }
  }
};

} // namespace detail

// Symbols reach the callback in the order the resolver reported them; if it reports none, the
// callback is not called.
void resolve(usize addr, ResolveCallback callback, void* context) {
  detail::SymbolParts parts;
  {
    // The inner block ends the guard's life before parts.call, so a callback may itself call
    // resolve() without meeting a lock its own thread still holds.
    auto guard = lock();
    symbolize::resolve(addr, [&parts](const symbolize::Symbol& s) { parts.add(s); });
  }
  parts.call(callback, context);
}

} // namespace tavo::backtrace
