// Raw standard-error output for the panic paths: a sink that gathers up to 1 KiB so a report
// line normally reaches descriptor 2 in one write, and the one-line messages written before the
// process ends.
#pragma once

#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::panic::detail {

class StderrSink final : public fmt::Write {
 public:
  ~StderrSink() override { flush(); }
  fmt::Result write_str(Str s) override;
  void flush() noexcept;

 private:
  char buf_[1024];
  usize len_ = 0;
};

// Writes `line` to descriptor 2, ignoring errors.
void write_stderr(Str line) noexcept;

} // namespace tavo::panic::detail
