// ErrorKind's texts and names, and the mapping from errno values (by the host's names: the
// numbers differ between systems).
#include <cerrno>

#include <tavo/io/error_kind.hpp>

namespace tavo::inline TAVO_ABI::io {

namespace {

// name is what fmt_debug prints, description is what as_str returns.
struct KindText {
  Str name;
  Str description;
};

// Indexed by the numeric value of ErrorKind, so the rows must stay in the enum's order.
constexpr KindText KINDS[] = {
    {"NotFound", "entity not found"},
    {"PermissionDenied", "permission denied"},
    {"ConnectionRefused", "connection refused"},
    {"ConnectionReset", "connection reset"},
    {"ConnectionAborted", "connection aborted"},
    {"NotConnected", "not connected"},
    {"AddrInUse", "address in use"},
    {"AddrNotAvailable", "address not available"},
    {"BrokenPipe", "broken pipe"},
    {"AlreadyExists", "entity already exists"},
    {"WouldBlock", "operation would block"},
    {"InvalidInput", "invalid input parameter"},
    {"InvalidData", "invalid data"},
    {"TimedOut", "timed out"},
    {"WriteZero", "write zero"},
    {"Interrupted", "operation interrupted"},
    {"Other", "other os error"},
    {"UnexpectedEof", "unexpected end of file"},
};
// Catches a missing or extra row as long as UnexpectedEof is the last kind: 18 rows require it to
// be 17. Two swapped rows would still pass, and kinds would then show each other's texts.
static_assert(sizeof KINDS / sizeof KINDS[0] == usize(ErrorKind::UnexpectedEof) + 1);

const KindText& text_of(ErrorKind kind) noexcept {
  const auto i = static_cast<usize>(kind);
  // A value outside the table, such as one cast from a stray integer, reads the row of Other
  // instead of memory past the end.
  return KINDS[i < sizeof KINDS / sizeof KINDS[0] ? i : usize(ErrorKind::Other)];
}

} // namespace

Str as_str(ErrorKind kind) noexcept {
  return text_of(kind).description;
}

fmt::Result fmt_debug(ErrorKind kind, fmt::Formatter& f) {
  return f.write_str(text_of(kind).name);
}

// Numbers without a case, 0 among them, become Other. InvalidData, WriteZero and UnexpectedEof
// have no errno here; they arise only where code builds an Error with that kind.
ErrorKind decode_error_kind(int code) noexcept {
  // EWOULDBLOCK equals EAGAIN on the systems we build for; a system where it does not would
  // need its own case here.
  static_assert(EWOULDBLOCK == EAGAIN);
  switch (code) {
  // Both refusals share one kind, so a caller that must tell them apart needs the raw code.
  case EPERM:
  case EACCES: return ErrorKind::PermissionDenied;
  case ENOENT: return ErrorKind::NotFound;
  case EINTR: return ErrorKind::Interrupted;
  case EEXIST: return ErrorKind::AlreadyExists;
  case EINVAL: return ErrorKind::InvalidInput;
  case EPIPE: return ErrorKind::BrokenPipe;
  case EAGAIN: return ErrorKind::WouldBlock;
  case EADDRINUSE: return ErrorKind::AddrInUse;
  case EADDRNOTAVAIL: return ErrorKind::AddrNotAvailable;
  case ECONNABORTED: return ErrorKind::ConnectionAborted;
  case ECONNRESET: return ErrorKind::ConnectionReset;
  case ENOTCONN: return ErrorKind::NotConnected;
  case ETIMEDOUT: return ErrorKind::TimedOut;
  case ECONNREFUSED: return ErrorKind::ConnectionRefused;
  default: return ErrorKind::Other;
  }
}

} // namespace tavo::io
