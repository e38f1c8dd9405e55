// Started through the runtime, this panics in the way that argv[1] names:
//   value, error, void_error   a checked accessor of Result on the wrong side, in this file; the
//                              program first prints on stdout the location the report must name
//                              ("file:line:"; the column is the compiler's)
//   index                      a Vec index past the end, which panics inside the library
//   print                      println to /dev/full, which fails inside the library
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <tavo/fs.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/rt.hpp>
#include <tavo/vec.hpp>

using namespace tavo::literals;

namespace {

const char* MODE = "";

#define SAY_NEXT_LINE() std::printf("%s:%d:", __FILE__, __LINE__ + 1), std::fflush(stdout)

int app_main() {
  if (std::strcmp(MODE, "value") == 0) {
    auto text = tavo::fs::read_to_string(tavo::Str("/nonexistent/checked_access"));
    SAY_NEXT_LINE();
    return static_cast<int>(text.value().len());
  }
  if (std::strcmp(MODE, "error") == 0) {
    tavo::io::Result<int> seven = 7;
    SAY_NEXT_LINE();
    return static_cast<int>(seven.error().kind());
  }
  if (std::strcmp(MODE, "void_error") == 0) {
    tavo::io::Result<void> fine;
    SAY_NEXT_LINE();
    return static_cast<int>(fine.error().kind());
  }
  if (std::strcmp(MODE, "index") == 0) {
    tavo::Vec<int> v;
    v.push(1);
    return v[3];
  }
  if (std::strcmp(MODE, "print") == 0) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0 || dup2(full, 1) != 1) return 3;
    tavo::println("nowhere to go"_f);
    return 4;
  }
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  MODE = argc > 1 ? argv[1] : "";
  return tavo::rt::lang_start(app_main, argc, argv);
}
