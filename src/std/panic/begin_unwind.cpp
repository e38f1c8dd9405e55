// The interim panic implementation: report the panic on standard error and abort. The panic
// runtime (hook, counts, unwinding to a guard) replaces this file.
#include <cstdlib>

#include <tavo/panic.hpp>

#include "sys/unix/stdio.hpp"

namespace {

// Gathers the report so that it normally reaches the descriptor in one write and does not
// interleave with other threads' output; a longer report is written in pieces.
class StderrSink final : public tavo::fmt::Write {
 public:
  tavo::fmt::Result write_str(tavo::Str s) override {
    const char* p = s.data();
    tavo::usize n = s.len();
    while (n > 0) {
      if (len_ == sizeof buf_ && flush() != 0) return tavo::fmt::Error{};
      tavo::usize k = sizeof buf_ - len_;
      if (k > n) k = n;
      for (tavo::usize i = 0; i < k; ++i) buf_[len_ + i] = p[i];
      len_ += k;
      p += k;
      n -= k;
    }
    return {};
  }
  int flush() noexcept {
    const int err = tavo::sys::unix::write_all_fd(2, buf_, len_);
    len_ = 0;
    return err;
  }

 private:
  char buf_[1024];
  tavo::usize len_ = 0;
};

} // namespace

extern "C" void tavo_begin_unwind(const tavo::PanicInfo* info) {
  using namespace tavo::literals;
  StderrSink sink;
  // Write errors are ignored: there is nowhere left to report them.
  (void)tavo::fmt::write_to(sink, "thread '<unnamed>' {}\n"_f, *info);
  (void)sink.flush();
  std::abort();
}
