// The calling thread's handle as the panic report reads it: only a handle that already exists.
// Creating one would take the id counter's lock, which the panicking code may be holding.
#pragma once

#include <optional>

#include <tavo/thread.hpp>

namespace tavo::inline TAVO_ABI::thread::detail {

// The handle in this thread's information record; none when the record is empty, destroyed or
// being written. Takes no lock.
std::optional<Thread> existing_current();

} // namespace tavo::thread::detail
