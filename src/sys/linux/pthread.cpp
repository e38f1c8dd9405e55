// Naming the calling thread on Linux, which keeps at most 15 bytes.
#include "sys/macos/pthread.hpp"

#include <pthread.h>

#include <cstring>

namespace tavo::inline TAVO_ABI::sys::macos {

int pthread_setname_np(const char* name) noexcept {
  constexpr std::size_t MAX = 15;
  char cut[MAX + 1];
  std::size_t n = std::strlen(name);
  if (n > MAX) {
    n = MAX;
    // Back off continuation bytes so the cut never splits a character.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(cut, name, n);
  cut[n] = '\0';
  return ::pthread_setname_np(pthread_self(), cut);
}

} // namespace tavo::sys::macos
