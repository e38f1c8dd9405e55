// io::Error: the three forms, their texts, and the C library's message for an error number.
#include <cstring>

#include <tavo/io/error.hpp>
#include <tavo/str/utf8.hpp>

#include "sys/unix/os.hpp"

namespace tavo::inline TAVO_ABI::io {

using namespace tavo::literals;

// Kept on the heap behind the raw pointer p_.custom. The Error whose tag_ is Custom owns it, so
// exactly one Error may carry that tag for a given pointer.
struct Error::Custom {
  ErrorKind kind;
  Box<error::Error> error;
};

namespace {

// The message of an OS error, made on the stack when it is shown. The C library's text follows
// the locale and need not be UTF-8, so it is decoded lossily (one U+FFFD per broken run):
// strerror_r fills at most 128 bytes, and the decode at most triples them.
class OsMessage {
 public:
  explicit OsMessage(std::int32_t code) {
    char raw[128] = {};
    if (sys::unix::strerror_r(code, raw, sizeof raw) < 0)
      panicking::panic("strerror_r failure", TAVO_HERE());
    // When no terminator is found, all 128 bytes count as text, so the length never runs past raw.
    const void* nul = std::memchr(raw, 0, sizeof raw);
    const usize n = nul ? static_cast<usize>(static_cast<const char*>(nul) - raw) : sizeof raw;
    len_ = 0;
    for (const str::Utf8LossyChunk& c :
         str::Utf8LossyChunksIter({reinterpret_cast<const std::uint8_t*>(raw), n})) {
      append(c.valid.data(), c.valid.len());
      if (!c.broken.empty()) append("\xEF\xBF\xBD", 3);
    }
  }
  // The text borrows from this object, which has to outlive it. Skipping the check is sound
  // because append only receives valid runs and the encoded U+FFFD.
  Str as_str() const noexcept { return Str::from_utf8_unchecked(text_, len_); }

 private:
  // Does not check for room. It relies on text_ being three times raw: a broken run holds at least
  // one byte and becomes three, so 128 bytes yield at most 384.
  void append(const char* p, usize n) noexcept {
    std::memcpy(text_ + len_, p, n);
    len_ += n;
  }
  char text_[3 * 128];
  usize len_;
};

} // namespace

fmt::Result StringError::fmt_display(fmt::Formatter& f) const {
  return f.pad(text_.as_str());
}

fmt::Result StringError::fmt_debug(fmt::Formatter& f) const {
  return fmt::debug_str(text_.as_str(), f);
}

Error::Error(ErrorKind kind, Str message) : Error(kind, String(message)) {
}

Error::Error(ErrorKind kind, String message)
    : Error(kind, Box<error::Error>(Box<StringError>::make(std::move(message)))) {
}

// into_raw gives up the box's ownership to p_; drop_custom or into_inner has to take it back
// through from_raw.
Error::Error(ErrorKind kind, Box<error::Error> payload) : tag_(Tag::Custom) {
  p_.custom = Box<Custom>::make(Custom{kind, std::move(payload)}).into_raw();
}

// The union is copied bit by bit, so other is reset to a Simple error afterwards; otherwise both
// would own the same Custom. The self check keeps a self-move from freeing the payload it is about
// to keep.
Error& Error::operator=(Error&& other) noexcept {
  if (this != &other) {
    if (tag_ == Tag::Custom) drop_custom();
    tag_ = other.tag_;
    p_ = other.p_;
    other.tag_ = Tag::Simple;
    other.p_.kind = ErrorKind::Other;
  }
  return *this;
}

// The temporary box frees the Custom at once. tag_ and p_ still name it afterwards, so a caller
// that goes on using the object must overwrite them, as the move assignment does.
void Error::drop_custom() noexcept {
  (void)Box<Custom>::from_raw(p_.custom);
}

// Call this right after the failed call, since a later C library call may overwrite errno.
Error Error::last_os_error() noexcept {
  return Error(static_cast<std::int32_t>(sys::unix::errno_value()));
}

ErrorKind Error::kind() const noexcept {
  switch (tag_) {
  case Tag::Os: return decode_error_kind(p_.code);
  case Tag::Simple: return p_.kind;
  case Tag::Custom: return p_.custom->kind;
  }
  return ErrorKind::Other;
}

const error::Error* Error::get_ref() const noexcept {
  return tag_ == Tag::Custom ? p_.custom->error.get() : nullptr;
}

error::Error* Error::get_mut() noexcept {
  return tag_ == Tag::Custom ? p_.custom->error.get() : nullptr;
}

std::optional<Box<error::Error>> Error::into_inner() && {
  if (tag_ != Tag::Custom) return std::nullopt;
  Box<Custom> c = Box<Custom>::from_raw(p_.custom);
  // The box now belongs to c, so the tag must stop claiming it. On return the payload moves out
  // and c frees only the emptied Custom.
  tag_ = Tag::Simple;
  p_.kind = ErrorKind::Other;
  return std::move(c->error);
}

Str Error::description() const {
  if (tag_ == Tag::Custom) return p_.custom->error->description();
  // An Os error gives its kind's fixed text here, not the C library's message that fmt_display
  // shows.
  return as_str(kind());
}

const error::Error* Error::source() const {
  // Asks the payload for its own source, so the payload itself is skipped in the chain; get_ref is
  // the way to reach it.
  return tag_ == Tag::Custom ? p_.custom->error->source() : nullptr;
}

const error::Error* Error::cause() const {
  return tag_ == Tag::Custom ? p_.custom->error->cause() : nullptr;
}

fmt::Result Error::fmt_display(fmt::Formatter& f) const {
  switch (tag_) {
  case Tag::Os: {
    const OsMessage message(p_.code);
    return fmt::write_to(f, "{} (os error {})"_f, message.as_str(), p_.code);
  }
  case Tag::Simple: return f.write_str(as_str(p_.kind));
  case Tag::Custom: return p_.custom->error->fmt_display(f);
  }
  return {};
}

fmt::Result Error::fmt_debug(fmt::Formatter& f) const {
  switch (tag_) {
  case Tag::Os: {
    const OsMessage message(p_.code);
    const ErrorKind kind = decode_error_kind(p_.code);
    return f.debug_struct("Os")
        .field("code", p_.code)
        .field("kind", kind)
        .field("message", message.as_str())
        .finish();
  }
  case Tag::Simple: return f.debug_tuple("Kind").field(p_.kind).finish();
  case Tag::Custom:
    return f.debug_struct("Custom")
        .field("kind", p_.custom->kind)
        .field("error", *p_.custom->error)
        .finish();
  }
  return {};
}

String error_string(std::int32_t code) {
  const OsMessage message(code);
  // Copies the text, because message and its stack buffer end with this call.
  return String(message.as_str());
}

} // namespace tavo::io
