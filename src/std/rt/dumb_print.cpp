// The runtime's last-resort writer and the fatal-error path. Text is gathered in a stack buffer so
// that a short message normally reaches descriptor 2 in one write (it does not interleave with
// other threads' output); a longer one goes out in pieces.
#include <cstdlib>

#include <tavo/rt.hpp>

#include "sys/unix/stdio.hpp"

namespace tavo::inline TAVO_ABI::rt {

namespace {

class StderrSink final : public fmt::Write {
 public:
  fmt::Result write_str(Str s) override {
    const char* p = s.data();
    usize n = s.len();
    while (n > 0) {
      if (len_ == sizeof buf_) flush();
      usize k = sizeof buf_ - len_;
      if (k > n) k = n;
      for (usize i = 0; i < k; ++i) buf_[len_ + i] = p[i];
      len_ += k;
      p += k;
      n -= k;
    }
    return {};
  }
  // Errors are dropped: there is nowhere left to report them, and a closed descriptor 2 must not
  // stop the rest of the text (or the abort that follows) from happening.
  void flush() {
    (void)sys::unix::write_all_fd(2, buf_, len_);
    len_ = 0;
  }

 private:
  char buf_[512];
  usize len_ = 0;
};

} // namespace

void dumb_print(const fmt::Arguments& args) {
  StderrSink sink;
  (void)fmt::write(sink, args);
  sink.flush();
}

void rtabort(const fmt::Arguments& message) {
  using namespace literals;
  dumb_print("fatal runtime error: {}\n"_f, message);
  std::abort();
}

void rtabort(Str message) {
  using namespace literals;
  dumb_print("fatal runtime error: {}\n"_f, message);
  std::abort();
}

} // namespace tavo::rt
