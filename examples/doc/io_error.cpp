// The three forms of io::Error, their kinds and texts, and the system-call conventions.
#include <cerrno>

#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace io = tavo::io;

int main() {
  const io::Error os = io::Error::from_raw_os_error(ENOENT);
  tavo::println("{:?} / {:?}"_f, os.kind(), os.raw_os_error());
  tavo::println("{:?}"_f, io::Error(io::ErrorKind::WouldBlock));
  tavo::println("{}"_f, io::Error(io::ErrorKind::WouldBlock));
  const io::Error custom(io::ErrorKind::InvalidInput, "the width must be positive");
  tavo::println("{} ({:?})"_f, custom, custom.kind());

  // cvt turns -1 into the errno of the moment; cvt_nz an error number returned directly.
  errno = EACCES;
  io::Result<int> r = io::cvt(-1);
  tavo::println("{:?}"_f, std::move(r).unwrap_err().kind());
  tavo::println("{}"_f, io::cvt_nz(0).is_ok());
  return 0;
}
// Output:
// NotFound / Some(2)
// Kind(WouldBlock)
// operation would block
// the width must be positive (InvalidInput)
// PermissionDenied
// true
