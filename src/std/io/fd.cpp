// FileDesc: the descriptor calls with their per-call clamps.
#include <cstddef>

#include <tavo/io/cvt.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/traits.hpp>

#include "sys/unix/fd.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::io {

namespace sys = tavo::sys::unix;

// Arrays of slices go to readv/writev as they are.
struct detail::IovecLayout {
  // Size and both field offsets must match, since read_vectored and write_vectored pass
  // bufs.data() without converting. A mismatch would hand the system wrong addresses or lengths.
  static_assert(sizeof(IoSlice) == sys::IOVEC_SIZE && sizeof(IoSliceMut) == sys::IOVEC_SIZE);
  static_assert(offsetof(IoSlice, base_) == sys::IOVEC_BASE_OFFSET &&
                offsetof(IoSlice, len_) == sys::IOVEC_LEN_OFFSET);
  static_assert(offsetof(IoSliceMut, base_) == sys::IOVEC_BASE_OFFSET &&
                offsetof(IoSliceMut, len_) == sys::IOVEC_LEN_OFFSET);
};

namespace {

// Serves reads and writes alike. A longer buffer is not an error: the call transfers at most
// READ_LIMIT bytes, and the caller has to go on from the returned count.
usize clamp_len(usize n) noexcept {
  return n < FileDesc::READ_LIMIT ? n : FileDesc::READ_LIMIT;
}
// Slices beyond the limit are left out of this call, so the returned count may cover only the
// first ones.
int clamp_iov(usize n) noexcept {
  return static_cast<int>(n < FileDesc::max_iov() ? n : FileDesc::max_iov());
}
// cvt has to sort out failures before the cast, where a result of -1 would turn into a huge byte
// count.
Result<usize> count(isize r) {
  return static_cast<usize>(TAVO_TRY(cvt(r)));
}

} // namespace

// -1 marks an object that owns no descriptor. The old descriptor is closed before the new one is
// taken, and other is set to -1 so that the number is not closed twice.
FileDesc& FileDesc::operator=(FileDesc&& other) noexcept {
  if (this != &other) {
    if (fd_ != -1) (void)sys::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDesc::~FileDesc() noexcept {
  // An error from close (even EINTR) leaves nothing to retry: the descriptor is gone either way.
  if (fd_ != -1) (void)sys::close(fd_);
}

Result<usize> FileDesc::read(std::span<std::uint8_t> buf) const {
  return count(sys::read(fd_, buf.data(), clamp_len(buf.size())));
}

Result<usize> FileDesc::read_vectored(std::span<IoSliceMut> bufs) const {
  return count(sys::readv(fd_, bufs.data(), clamp_iov(bufs.size())));
}

Result<usize> FileDesc::read_at(std::span<std::uint8_t> buf, std::uint64_t offset) const {
  return count(
      sys::pread(fd_, buf.data(), clamp_len(buf.size()), static_cast<std::int64_t>(offset)));
}

Result<usize> FileDesc::write(std::span<const std::uint8_t> buf) const {
  return count(sys::write(fd_, buf.data(), clamp_len(buf.size())));
}

Result<usize> FileDesc::write_vectored(std::span<const IoSlice> bufs) const {
  return count(sys::writev(fd_, bufs.data(), clamp_iov(bufs.size())));
}

Result<usize> FileDesc::write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const {
  return count(
      sys::pwrite(fd_, buf.data(), clamp_len(buf.size()), static_cast<std::int64_t>(offset)));
}

Result<usize> FileDesc::read_to_end(Vec<std::uint8_t>& buf) const {
  auto read_fn = [](void* self, std::span<std::uint8_t> b) -> Result<usize> {
    return static_cast<const FileDesc*>(self)->read(b);
  };
  // The const_cast only satisfies the void* parameter; read_fn turns it back into a const pointer.
  // The helper appends to buf, retries Interrupted, and on any other error keeps the bytes already
  // read.
  return detail::read_to_end_with(read_fn, const_cast<FileDesc*>(this), initializer(), buf);
}

Result<void> FileDesc::set_cloexec() const {
  TAVO_TRY(cvt(sys::set_cloexec(fd_)));
  return {};
}

// Reads the flags first so that the others survive the change, and skips the second call when the
// bit is already right. The two calls are not atomic: a flag changed in between by someone sharing
// the open file would be lost.
Result<void> FileDesc::set_nonblocking(bool nonblocking) const {
  auto prev = TAVO_TRY(cvt(sys::get_status_flags(fd_)));
  const int old_flags = prev;
  const int new_flags =
      nonblocking ? old_flags | sys::NONBLOCK_FLAG : old_flags & ~sys::NONBLOCK_FLAG;
  if (new_flags != old_flags) {
    TAVO_TRY(cvt(sys::set_status_flags(fd_, new_flags)));
  }
  return {};
}

Result<FileDesc> FileDesc::duplicate() const {
  auto r = TAVO_TRY(cvt(sys::dup_cloexec(fd_, 0)));
  // The new FileDesc owns its own number, so either one can be closed without closing the other.
  return FileDesc(r);
}

fmt::Result FileDesc::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("FileDesc").field("fd", fd_).finish();
}

} // namespace tavo::io
