// C strings, OS strings and WTF-8: what each accepts, and how each is shown.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace ffi = tavo::ffi;

int main() {
  ffi::CString c = ffi::CString::make("hello").unwrap();
  tavo::println("{:?} holds {} bytes with its NUL"_f, c, c.as_bytes_with_nul().size());
  // A NUL inside is refused, and the bytes come back in the error.
  const std::uint8_t with_nul[] = {'a', 0, 'b'};
  ffi::NulError e = ffi::CString::make(std::span<const std::uint8_t>(with_nul)).unwrap_err();
  tavo::println("{} ({} bytes back)"_f, e, std::move(e).into_vec().len());

  // An OS string is any bytes: Display is lossy, Debug escapes what is not UTF-8.
  const std::uint8_t raw[] = {'n', 'a', 0xFF, 'm', 'e'};
  const ffi::OsStr name = ffi::OsStr::from_bytes(raw);
  tavo::println("{} {:?} {:?}"_f, name, name, name.to_str());

  // WTF-8 keeps a lone surrogate from 16-bit text; a pair becomes one character.
  const char16_t units[] = {u'a', 0xD800, u'b', 0xD83D, 0xDE00};
  ffi::Wtf8Buf w = ffi::Wtf8Buf::from_wide(units);
  tavo::println("{:?} {}"_f, w, w);
  return 0;
}
// Output:
// "hello" holds 6 bytes with its NUL
// nul byte found in provided data at position: 1 (3 bytes back)
// na�me "na\xFFme" None
// "a\u{d800}b😀" a�b😀
