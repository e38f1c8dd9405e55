// Replaces the C library's XSI strerror_r (this executable's definition comes before libc's for
// libtavo's calls too) and shows an OS error in the way argv[1] names:
//   latin1      the text is Latin-1, not UTF-8: Display and Debug on stdout
//   unterminated  128 bytes without a terminating zero: Display on stdout
//   negative    strerror_r reports failure: the error is displayed (and must panic)
#include <cstdio>
#include <cstring>
#include <string>

#include <tavo/io.hpp>

namespace {
const char* MODE = "";
}

extern "C" int __xpg_strerror_r(int, char* buf, std::size_t len) {
  if (std::strcmp(MODE, "negative") == 0) return -1;
  if (std::strcmp(MODE, "unterminated") == 0) {
    std::memset(buf, 'z', len);
    return 0;
  }
  // "Opération non permise", then a lone continuation byte and a cut 3-byte sequence.
  std::snprintf(buf, len, "Op\xe9ration non permise \x80|\xe2\x82");
  return 0;
}

int main(int argc, char** argv) {
  using namespace tavo::literals;
  MODE = argc > 1 ? argv[1] : "";
  const tavo::io::Error e = tavo::io::Error::from_raw_os_error(1);
  tavo::String out = tavo::format("{}\n{:?}\n"_f, e, e);
  std::fwrite(out.data(), 1, out.len(), stdout);
  return 0;
}
