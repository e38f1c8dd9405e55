// Compiled, never run, by cmake/TavoHost.cmake: the object it makes carries the sizes and
// alignments of the POSIX lock types as text, and the bytes of their static initialisers behind
// markers, for CMake to read back. A build for another target reads its own target's values.
#include <pthread.h>

#define TAVO_PROBE_DIGITS(v)                                                                       \
  char('0' + (v) / 1000 % 10), char('0' + (v) / 100 % 10), char('0' + (v) / 10 % 10),              \
      char('0' + (v) % 10)
#define TAVO_PROBE_TYPE(name, t)                                                                   \
  name, '=', TAVO_PROBE_DIGITS(sizeof(t)), '/', TAVO_PROBE_DIGITS(alignof(t)), ','

static_assert(sizeof(pthread_mutex_t) < 10000 && sizeof(pthread_rwlock_t) < 10000 &&
              sizeof(pthread_cond_t) < 10000);

// "tavo-host:m=SIZE/ALIGN,c=SIZE/ALIGN,r=SIZE/ALIGN," for the mutex, condition variable and
// reader-writer lock.
extern const char tavo_host_types[];
// clang-format off
[[gnu::used]] const char tavo_host_types[] = {
    't', 'a', 'v', 'o', '-', 'h', 'o', 's', 't', ':',
    TAVO_PROBE_TYPE('m', pthread_mutex_t),
    TAVO_PROBE_TYPE('c', pthread_cond_t),
    TAVO_PROBE_TYPE('r', pthread_rwlock_t),
    '\0'};
// clang-format on

// A 16-byte marker, then the initialised object (its alignment is at most 16, so it follows the
// marker directly).
template <class T>
struct Marked {
  char marker[16];
  T value;
};
static_assert(alignof(pthread_mutex_t) <= 16 && alignof(pthread_rwlock_t) <= 16);

extern const Marked<pthread_mutex_t> tavo_host_mutex_init;
[[gnu::used]] const Marked<pthread_mutex_t> tavo_host_mutex_init = {"<tavo:mutex=!!>",
                                                                    PTHREAD_MUTEX_INITIALIZER};
extern const Marked<pthread_rwlock_t> tavo_host_rwlock_init;
[[gnu::used]] const Marked<pthread_rwlock_t> tavo_host_rwlock_init = {"<tavo:rwlock=!>",
                                                                      PTHREAD_RWLOCK_INITIALIZER};
