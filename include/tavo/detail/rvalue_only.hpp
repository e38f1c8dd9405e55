// layer: core
// The tag of the deleted lvalue overloads of operations that consume their object
// (Mutex::into_inner, Child::wait_with_output, ...). A call on a named object picks the deleted
// overload, and both compilers print its signature, so the tag's name is the advice the user
// reads; the declaration's own line, which the compilers quote, says the exact call.
#pragma once

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::detail {

// NOLINTNEXTLINE(readability-identifier-naming): the name is the compile error's message
struct consumes_its_object_so_call_it_on_std_move_of_the_object {};

} // namespace tavo::detail
