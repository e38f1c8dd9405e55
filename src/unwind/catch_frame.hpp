// The library's catching frame (catch_frame.S): calls a function and reports whether an
// exception unwound out of it, handing over the exception object.
#pragma once

extern "C" int tavo_unwind_try_frame(void (*call)(void*), void* data, void** exception_out);
