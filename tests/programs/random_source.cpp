// The random source seen from a fresh process. This program defines its own getentropy, which the
// library's run-time lookup finds before the C library's: each call is recorded (and answered by
// the kernel's getrandom), or fails, in the way argv[1] names:
//   count         fill 600 bytes, then take the thread keys twice here and once in a new thread;
//                 prints the size of every getentropy call, one group per step
//   fail          getentropy fails with EIO; fill_bytes must panic
//   default_hash  prints DefaultHasher's hash of "tavo" (keys 0 and 0)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include <tavo/hash.hpp>

namespace {
bool FAILING = false;
std::vector<std::size_t> CALLS;

void print_calls(const char* step) {
  std::printf("%s:", step);
  for (std::size_t n : CALLS) std::printf(" %zu", n);
  std::printf("\n");
  CALLS.clear();
}
} // namespace

extern "C" int getentropy(void* buf, size_t len) {
  CALLS.push_back(len);
  if (FAILING) {
    errno = EIO;
    return -1;
  }
  auto* p = static_cast<unsigned char*>(buf);
  while (len > 0) {
    const long n = syscall(SYS_getrandom, p, len, 0);
    if (n <= 0) return -1;
    p += n;
    len -= std::size_t(n);
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "count") == 0) {
    std::vector<std::uint8_t> buf(600);
    tavo::hash::fill_bytes(buf);
    print_calls("fill 600");
    const tavo::hash::Keys first = tavo::hash::thread_keys();
    print_calls("keys");
    const tavo::hash::Keys again = tavo::hash::thread_keys();
    print_calls("keys again");
    tavo::hash::Keys other{};
    std::thread([&] { other = tavo::hash::thread_keys(); }).join();
    print_calls("keys in a new thread");
    std::printf("same keys again: %d\n", first.k0 == again.k0 && first.k1 == again.k1);
    std::printf("other thread differs: %d\n", first.k0 != other.k0 || first.k1 != other.k1);
    return 0;
  }
  if (std::strcmp(mode, "fail") == 0) {
    FAILING = true;
    std::uint8_t buf[8];
    tavo::hash::fill_bytes(buf);
    return 0;
  }
  if (std::strcmp(mode, "default_hash") == 0) {
    tavo::hash::DefaultHasher h;
    h.write("tavo", 4);
    std::printf("%llu\n", static_cast<unsigned long long>(h.finish()));
    return 0;
  }
  return 2;
}
