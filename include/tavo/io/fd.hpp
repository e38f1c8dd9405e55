// layer: std
// FileDesc: an owned file descriptor, closed when it is destroyed. Files, pipes, sockets and the
// standard streams are built on it. Each call is clamped to what the system accepts in one
// request (READ_LIMIT bytes, max_iov() slices); callers loop to finish the job. Nothing here
// retries after EINTR: Interrupted reaches the caller.
#pragma once

#include <cstdint>
#include <span>

#include <tavo/io/error.hpp>
#include <tavo/io/slice.hpp>
#include <tavo/vec.hpp>

namespace tavo::io {

class TAVO_API FileDesc {
 public:
  // The most bytes one read, write, pread or pwrite asks for: INT_MAX - 1, which macOS accepts.
  static constexpr usize READ_LIMIT = 2147483646;
  // The most slices one readv or writev passes.
  static constexpr usize max_iov() noexcept { return 1024; }

  // Takes ownership of an open descriptor.
  explicit FileDesc(int fd) noexcept : fd_(fd) {}
  FileDesc(FileDesc&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDesc& operator=(FileDesc&& other) noexcept;
  FileDesc(const FileDesc&) = delete;
  FileDesc& operator=(const FileDesc&) = delete;
  // Closes the descriptor; the result of close is ignored.
  ~FileDesc();

  int raw() const noexcept { return fd_; }
  // Gives up ownership without closing.
  int into_raw() && noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  Result<usize> read(std::span<std::uint8_t> buf) const;
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) const;
  Result<usize> read_at(std::span<std::uint8_t> buf, std::uint64_t offset) const;
  Result<usize> write(std::span<const std::uint8_t> buf) const;
  Result<usize> write_vectored(std::span<const IoSlice> bufs) const;
  Result<usize> write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const;
  // Everything to the end of the stream, without zeroing the buffer first.
  Result<usize> read_to_end(Vec<std::uint8_t>& buf) const;
  // Reads on a descriptor never look at the bytes they overwrite.
  static constexpr Initializer initializer() noexcept { return Initializer::nop(); }

  Result<void> set_cloexec() const;
  // Sets or clears O_NONBLOCK; the flags are written only when they change.
  Result<void> set_nonblocking(bool nonblocking) const;
  // A new descriptor for the same open file: the lowest free number, close-on-exec.
  Result<FileDesc> duplicate() const;

  // FileDesc { fd: 3 }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

  using tavo_trivially_relocatable = void;

 private:
  int fd_;
};

} // namespace tavo::io
