// The standard descriptors as streams, without buffers or locks: descriptor 0, 1 or 2 through a
// BorrowedFd (never closed), with the FileDesc per-call limits. A standard descriptor that the
// program closed is not an error: EBADF turns into an empty source (0 bytes read) or a
// bottomless sink (everything written).
#pragma once

#include <cerrno>

#include <tavo/io/fd.hpp>

namespace tavo::inline TAVO_ABI::io::detail {

inline bool is_ebadf(const Error& e) noexcept {
  return e.raw_os_error() == EBADF;
}

template <class T>
Result<T> handle_ebadf(Result<T> r, T value) {
  if (r.is_err() && is_ebadf(r.error_unchecked())) return value;
  return r;
}
inline Result<void> handle_ebadf(Result<void> r) {
  if (r.is_err() && is_ebadf(r.error_unchecked())) return {};
  return r;
}

class StdinRaw final : public Read {
 public:
  Result<usize> read(std::span<std::uint8_t> buf) override {
    return handle_ebadf(fd_->read(buf), usize(0));
  }
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override {
    return handle_ebadf(fd_->read_vectored(bufs), usize(0));
  }
  bool is_read_vectored() const override { return true; }
  // Reads of a descriptor never look at the bytes they overwrite.
  Initializer initializer() const override { return Initializer::nop(); }
  Result<usize> read_to_end(Vec<std::uint8_t>& buf) override {
    return handle_ebadf(fd_->read_to_end(buf), usize(0));
  }
  Result<usize> read_to_string(String& buf) override {
    return handle_ebadf(Read::read_to_string(buf), usize(0));
  }

 private:
  BorrowedFd fd_{0};
};

// Standard output (descriptor 1) or standard error (descriptor 2).
class StdWriteRaw final : public Write {
 public:
  explicit StdWriteRaw(int fd) noexcept : fd_(fd) {}
  Result<usize> write(std::span<const std::uint8_t> buf) override {
    return handle_ebadf(fd_->write(buf), buf.size());
  }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    usize total = 0;
    for (const IoSlice& b : bufs) total += b.len();
    return handle_ebadf(fd_->write_vectored(bufs), total);
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    return handle_ebadf(Write::write_all(buf));
  }
  Result<void> write_all_vectored(std::span<IoSlice>& bufs) override {
    return handle_ebadf(Write::write_all_vectored(bufs));
  }
  Result<void> write_fmt(const fmt::Arguments& args) override {
    return handle_ebadf(Write::write_fmt(args));
  }
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }

 private:
  BorrowedFd fd_;
};

} // namespace tavo::io::detail
