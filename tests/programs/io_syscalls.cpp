// Records the requests FileDesc makes of the system. This executable defines the descriptor
// calls itself, so libtavo's calls reach these definitions; while recording they log their
// length or count and return without a system call, otherwise they forward to the kernel.
//   limits    one call of each kind with oversized requests: a 3 GiB buffer, 2000 slices
//   nonblock  the fcntl calls of set_nonblocking and duplicate
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <tavo/io.hpp>

namespace {
bool RECORDING = false;
std::vector<std::string> CALLS;
std::string LINE; // the fcntl calls of one step

void note(const char* what, unsigned long long a) {
  CALLS.push_back(std::string(what) + " " + std::to_string(a));
}
void note(const char* what, unsigned long long a, long long b) {
  CALLS.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
}
} // namespace

extern "C" {
ssize_t read(int fd, void* buf, size_t n) {
  if (!RECORDING) return syscall(SYS_read, fd, buf, n);
  note("read", n);
  return 0;
}
ssize_t write(int fd, const void* buf, size_t n) {
  if (!RECORDING) return syscall(SYS_write, fd, buf, n);
  note("write", n);
  return 0;
}
ssize_t pread(int fd, void* buf, size_t n, off_t off) {
  if (!RECORDING) return syscall(SYS_pread64, fd, buf, n, off);
  note("pread", n, off);
  return 0;
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  if (!RECORDING) return syscall(SYS_pwrite64, fd, buf, n, off);
  note("pwrite", n, off);
  return 0;
}
ssize_t readv(int fd, const struct iovec* iov, int count) {
  if (!RECORDING) return syscall(SYS_readv, fd, iov, count);
  note("readv", static_cast<unsigned>(count));
  return 0;
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
  if (!RECORDING) return syscall(SYS_writev, fd, iov, count);
  note("writev", static_cast<unsigned>(count));
  return 0;
}
// Always forwarded: the flags must really change.
int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  const long arg = va_arg(ap, long);
  va_end(ap);
  if (RECORDING) {
    if (cmd == F_GETFL)
      LINE += " F_GETFL";
    else if (cmd == F_SETFL)
      LINE += " F_SETFL";
    else if (cmd == F_DUPFD_CLOEXEC)
      LINE += " F_DUPFD_CLOEXEC " + std::to_string(arg);
    else
      LINE += " cmd" + std::to_string(cmd);
  }
  return static_cast<int>(syscall(SYS_fcntl, fd, cmd, arg));
}
}

int main(int argc, char** argv) {
  using tavo::io::FileDesc;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "limits") {
    // Address space only: nothing here is ever touched.
    const size_t big = size_t(3) << 30;
    void* p = mmap(nullptr, big, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return 3;
    auto* b = static_cast<std::uint8_t*>(p);
    std::uint8_t small[1];
    std::vector<tavo::io::IoSliceMut> many_mut(2000, tavo::io::IoSliceMut({small, 1}));
    std::vector<tavo::io::IoSlice> many(2000, tavo::io::IoSlice({small, 1}));
    const FileDesc fd(open("/dev/null", O_RDWR | O_CLOEXEC));
    RECORDING = true;
    (void)fd.read({b, big});
    (void)fd.write({b, big});
    (void)fd.read_at({b, big}, 7);
    (void)fd.write_at({b, big}, 9);
    (void)fd.read({b, 5});
    (void)fd.read_vectored(many_mut);
    (void)fd.write_vectored(many);
    (void)fd.read_vectored(std::span(many_mut).first(10));
    (void)fd.write_vectored(std::span(many).first(0));
    RECORDING = false;
  } else if (mode == "nonblock") {
    int fds[2];
    if (pipe(fds) != 0) return 3;
    const FileDesc r(fds[0]);
    const FileDesc w(fds[1]);
    const struct {
      const char* name;
      bool on;
    } steps[] = {{"on", true}, {"on again", true}, {"off", false}, {"off again", false}};
    for (const auto& st : steps) {
      LINE = st.name + std::string(":");
      RECORDING = true;
      const bool ok = r.set_nonblocking(st.on).is_ok();
      RECORDING = false;
      if (!ok) return 4;
      CALLS.push_back(LINE);
    }
    LINE = "duplicate:";
    RECORDING = true;
    auto d = w.duplicate();
    RECORDING = false;
    if (d.is_err()) return 5;
    CALLS.push_back(LINE);
  } else {
    return 2;
  }
  for (const auto& c : CALLS) std::printf("%s\n", c.c_str());
  return 0;
}
