// Raw standard-error output for the panic and fatal-error paths: a sink that gathers text (1 KiB
// for the panic report, 512 bytes for dumb_print) so a line normally reaches descriptor 2 in one
// write, and the one-line messages written before the process ends.
#pragma once

#include <cstring>

#include <tavo/fmt.hpp>

#include "sys/unix/stdio.hpp"

namespace tavo::inline TAVO_ABI::panic::detail {

// Writes `line` to descriptor 2, ignoring errors.
void write_stderr(Str line) noexcept;

// Gathers text in a buffer of N bytes and writes it to descriptor 2 when full, on flush() and
// when it goes. Write errors are dropped: there is nowhere left to report them, and a closed
// descriptor 2 must not stop the rest of the text (or the abort that follows).
template <usize N>
class StderrSink final : public fmt::Write {
 public:
  StderrSink() = default;
  StderrSink(const StderrSink&) = delete;
  StderrSink& operator=(const StderrSink&) = delete;
  ~StderrSink() override { flush(); }
  fmt::Result write_str(Str s) override {
    const char* p = s.data();
    usize n = s.len();
    while (n > 0) {
      if (len_ == N) flush();
      usize k = N - len_;
      if (k > n) k = n;
      std::memcpy(buf_ + len_, p, k);
      len_ += k;
      p += k;
      n -= k;
    }
    return {};
  }
  void flush() noexcept {
    (void)sys::unix::write_all_fd(2, buf_, len_);
    len_ = 0;
  }

 private:
  char buf_[N];
  usize len_ = 0;
};

} // namespace tavo::panic::detail
