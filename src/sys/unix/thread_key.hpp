// POSIX thread-specific keys as raw results (0 or an error number). Keys travel as machine
// words so that callers need no pthread types.
#pragma once

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

int key_create(usize* key, void (*dtor)(void*)) noexcept;
int key_delete(usize key) noexcept;
void* key_get(usize key) noexcept;
int key_set(usize key, void* value) noexcept;

} // namespace tavo::sys::unix
