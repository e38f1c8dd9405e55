// Exercises every file operation that opens something, in the directory given as argv[1], plus
// the calls that must fail before reaching the system (a path with a NUL byte, set_len(2^63)); a
// test runs it under strace and reads the system calls it made.
#include <cstdio>
#include <string>

#include <tavo/fs.hpp>

using namespace tavo;

// Runs the steps in a fixed order, because later ones use what earlier ones made: a is written
// before it is opened, read and copied, and c is created before it is appended to. The exit code
// is 2 for a wrong argument count, 1 if any check failed, otherwise 0.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  auto at = [&](const char* name) { return dir + "/" + name; };
  const std::string a = at("a"), b = at("b"), c = at("c"), sub = at("sub"), deep = at("sub/x/y");
  int failures = 0;
  // Counts a failure and carries on, so one broken operation does not keep the later calls from
  // being made.
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failures;
    }
  };
  check(fs::write(fs::Path(std::string_view(a)), Str("data")).is_ok(), "write");
  {
    auto f = fs::File::open(fs::Path(std::string_view(a)));
    check(f.is_ok(), "open");
    if (f.is_ok()) {
      check(f.value().try_clone().is_ok(), "try_clone");
      auto w = fs::OpenOptions().write(true).open(fs::Path(std::string_view(a)));
      // 2^63 is one more than the largest signed 64-bit file offset, so the length has no valid
      // off_t value.
      check(w.is_ok() && w.value().set_len(std::uint64_t(1) << 63).is_err(), "set_len");
      check(!std::string(tavo::format("{:?}"_f, f.value()).view()).empty(), "debug");
    }
  }
  // create_new refuses an existing file, so the directory must not already hold c.
  check(fs::OpenOptions()
            .read(true)
            .write(true)
            .create_new(true)
            .open(fs::Path(std::string_view(c)))
            .is_ok(),
        "create_new");
  // No create flag here: this open relies on the c made just above.
  check(fs::OpenOptions()
            .append(true)
            .custom_flags(0x100000)
            .open(fs::Path(std::string_view(c)))
            .is_ok(),
        "append");
  check(fs::read(fs::Path(std::string_view(a))).is_ok(), "read");
  check(fs::read_to_string(fs::Path(std::string_view(a))).is_ok(), "read_to_string");
  check(fs::copy(fs::Path(std::string_view(a)), fs::Path(std::string_view(b))).is_ok(), "copy");
  // The same copy again, now onto a b that already exists.
  check(fs::copy(fs::Path(std::string_view(a)), fs::Path(std::string_view(b))).is_ok(), "copy 2");
  // Neither sub nor sub/x has been made yet, so three levels are needed.
  check(fs::create_dir_all(fs::Path(std::string_view(deep))).is_ok(), "create_dir_all");
  {
    auto rd = fs::read_dir(fs::Path(std::string_view(dir)));
    check(rd.is_ok(), "read_dir");
    if (rd.is_ok())
      for (auto& e : rd.value()) check(e.is_ok(), "entry");
  }
  check(fs::remove_dir_all(fs::Path(std::string_view(sub))).is_ok(), "remove_dir_all");
  // None of these may reach the system.
  const std::string nul = dir + "/tavo-nul-marker" + std::string("\0tail", 5);
  // The explicit size keeps the zero byte and "tail" in the path; a view taken from c_str() would
  // stop at the marker and name an ordinary path.
  const fs::Path np(std::string_view(nul.data(), nul.size()));
  check(fs::File::open(np).is_err(), "nul open");
  check(fs::metadata(np).is_err(), "nul metadata");
  check(fs::read_dir(np).is_err(), "nul read_dir");
  check(fs::copy(fs::Path(std::string_view(a)), np).is_err(), "nul copy");
  check(fs::remove_dir_all(np).is_err(), "nul remove_dir_all");
  check(fs::write(np, Str("x")).is_err(), "nul write");
  return failures == 0 ? 0 : 1;
}
