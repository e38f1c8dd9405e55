// pthread keys, widened to machine words.
#include "sys/unix/thread_key.hpp"

#include <pthread.h>

namespace tavo::inline TAVO_ABI::sys::unix {

// Forwards to the pthread key functions, casting keys between pthread_key_t and usize; this
// assertion ensures widening loses no bits, so narrowing gives back the same key.
static_assert(sizeof(pthread_key_t) <= sizeof(usize));

int key_create(usize* key, void (*dtor)(void*)) noexcept {
  pthread_key_t k;
  const int r = pthread_key_create(&k, dtor);
  // On failure k holds no key, so *key stays untouched.
  if (r == 0) *key = static_cast<usize>(k);
  return r;
}
int key_delete(usize key) noexcept {
  return pthread_key_delete(static_cast<pthread_key_t>(key));
}
void* key_get(usize key) noexcept {
  return pthread_getspecific(static_cast<pthread_key_t>(key));
}
int key_set(usize key, void* value) noexcept {
  return pthread_setspecific(static_cast<pthread_key_t>(key), value);
}

} // namespace tavo::sys::unix
