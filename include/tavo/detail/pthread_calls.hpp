// layer: std
// The system's mutex and reader-writer lock calls, declared here under names of our own: each asm
// label binds the declaration to the C library's symbol, so the inline lock paths of tavo/sync call
// the system directly (no wrapper in between) without including its header. Every object passed is
// a POSIX mutex in the library's opaque storage; the library checks the storage sizes.
#pragma once

#include <tavo/version.hpp>

#define TAVO_DETAIL_STR2(x) #x
#define TAVO_DETAIL_STR(x) TAVO_DETAIL_STR2(x)
#define TAVO_DETAIL_C_SYMBOL(name) TAVO_DETAIL_STR(__USER_LABEL_PREFIX__) name

namespace tavo::inline TAVO_ABI::sync::detail::pthread_calls {

int mutex_lock(void* m) noexcept __asm__(TAVO_DETAIL_C_SYMBOL("pthread_mutex_lock"));
int mutex_trylock(void* m) noexcept __asm__(TAVO_DETAIL_C_SYMBOL("pthread_mutex_trylock"));
int mutex_unlock(void* m) noexcept __asm__(TAVO_DETAIL_C_SYMBOL("pthread_mutex_unlock"));
int rwlock_rdlock(void* l) noexcept __asm__(TAVO_DETAIL_C_SYMBOL("pthread_rwlock_rdlock"));
int rwlock_unlock(void* l) noexcept __asm__(TAVO_DETAIL_C_SYMBOL("pthread_rwlock_unlock"));

} // namespace tavo::sync::detail::pthread_calls
