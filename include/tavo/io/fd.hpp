// layer: std
/// \file
/// \brief `FileDesc`, an owned file descriptor that is itself a reader and a writer, and
/// `BorrowedFd`.
///
/// A `FileDesc` closes its descriptor when destroyed; files, pipes, sockets and the standard
/// streams are built on it, and `read_exact`, `write_all` and `write_fmt` work on it. Each call
/// is clamped to what the system accepts in one request (`READ_LIMIT` bytes, `max_iov()`
/// slices); the generic loops finish the job. Nothing here retries after `EINTR`:
/// `Interrupted` reaches the caller. `BorrowedFd` is the same calls on a descriptor owned
/// elsewhere (the standard descriptors), which it never closes.
///
/// Example (examples/doc/io_fd.cpp):
/// \include io_fd.cpp
#pragma once

#include <cstdint>
#include <span>

#include <tavo/io/error.hpp>
#include <tavo/io/slice.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::io {

/// An owned file descriptor. Move-only; a moved-from one holds -1 and closes nothing.
class TAVO_API FileDesc final : public Read, public Write {
 public:
  /// The most bytes one read, write, pread or pwrite asks for: INT_MAX - 1, which macOS accepts.
  static constexpr usize READ_LIMIT = 2147483646;
  /// The most slices one readv or writev passes.
  static constexpr usize max_iov() noexcept { return 1024; }

  /// Takes ownership of an open descriptor.
  explicit FileDesc(int fd) noexcept : fd_(fd) {}
  /// Takes over `other`'s descriptor; `other` holds -1.
  FileDesc(FileDesc&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  /// Closes this descriptor and takes over `other`'s; `other` holds -1.
  FileDesc& operator=(FileDesc&& other) noexcept;
  FileDesc(const FileDesc&) = delete;
  FileDesc& operator=(const FileDesc&) = delete;
  /// Closes the descriptor; the result of close is ignored.
  ~FileDesc() noexcept override;

  /// The descriptor number.
  int as_raw_fd() const noexcept { return fd_; }
  /// Gives up ownership without closing: the number, which the caller now owns.
  int into_raw_fd() && noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  /// One `read` of at most `READ_LIMIT` bytes. These calls change nothing in the object, so they
  /// work on a const one too.
  Result<usize> read(std::span<std::uint8_t> buf) const;
  /// One `readv` of at most `max_iov()` slices.
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) const;
  /// One `pread` at `offset` (the position does not move).
  Result<usize> read_at(std::span<std::uint8_t> buf, std::uint64_t offset) const;
  /// One `write` of at most `READ_LIMIT` bytes.
  Result<usize> write(std::span<const std::uint8_t> buf) const;
  /// One `writev` of at most `max_iov()` slices.
  Result<usize> write_vectored(std::span<const IoSlice> bufs) const;
  /// One `pwrite` at `offset` (the position does not move).
  Result<usize> write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const;
  /// Everything to the end of the stream, appended without zeroing the buffer first; the count.
  Result<usize> read_to_end(Vec<std::uint8_t>& buf) const;

  /// As a reader and a writer: `readv` and `writev` gather, `flush` has nothing to do.
  Result<usize> read(std::span<std::uint8_t> buf) override {
    return static_cast<const FileDesc*>(this)->read(buf);
  }
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override {
    return static_cast<const FileDesc*>(this)->read_vectored(bufs);
  }
  bool is_read_vectored() const override { return true; }
  Result<usize> read_to_end(Vec<std::uint8_t>& buf) override {
    return static_cast<const FileDesc*>(this)->read_to_end(buf);
  }
  /// Reads on a descriptor never look at the bytes they overwrite: no zeroing.
  Initializer initializer() const override { return Initializer::nop(); }
  Result<usize> write(std::span<const std::uint8_t> buf) override {
    return static_cast<const FileDesc*>(this)->write(buf);
  }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    return static_cast<const FileDesc*>(this)->write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }

  /// Sets close-on-exec.
  Result<void> set_cloexec() const;
  /// Sets or clears `O_NONBLOCK`; the flags are written only when they change.
  Result<void> set_nonblocking(bool nonblocking) const;
  /// A new descriptor for the same open file: the lowest free number, close-on-exec.
  Result<FileDesc> duplicate() const;

  /// `FileDesc { fd: 3 }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

  /// The library's containers may move it with a byte copy.
  using tavo_trivially_relocatable = void;

 private:
  int fd_;
};

/// A descriptor owned by someone else (0, 1 and 2 belong to the process), used as a `FileDesc`.
/// The `FileDesc` inside is never destroyed, so the descriptor is never closed.
class BorrowedFd {
 public:
  /// Borrows `fd`, which must stay open while this lives.
  explicit BorrowedFd(int fd) noexcept : fd_(fd) {}
  /// Borrows the same descriptor.
  BorrowedFd(const BorrowedFd& other) noexcept : fd_(other.fd_.as_raw_fd()) {}
  BorrowedFd& operator=(const BorrowedFd&) = delete;
  /// Closes nothing.
  ~BorrowedFd() {}

  /// The descriptor as a `FileDesc`, for its calls.
  FileDesc& get() noexcept { return fd_; }
  /// \copydoc get()
  const FileDesc& get() const noexcept { return fd_; }
  /// \copydoc get()
  FileDesc* operator->() noexcept { return &fd_; }
  /// \copydoc get()
  const FileDesc* operator->() const noexcept { return &fd_; }
  /// The descriptor number.
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }

 private:
  union {
    FileDesc fd_;
  };
};

} // namespace tavo::io
