// Frames compiled as C++ whose personality symbol the build renames (objcopy --redefine-sym) to
// the tests' counting wrapper around tavo_eh_personality: stand-ins for Tavo code, so that the
// routine parses real compiler-generated LSDA tables and runs their clean-ups. Only clean-ups:
// a C++ catch clause here would call into the C++ runtime, which a panic must never reach.
// No standard headers: their inline functions would come from other objects, with the C++
// personality.
#include "unwind/renamed/cleanup_frames.hpp"

namespace {

struct Guard {
  RenamedLog* log;
  int id;
  ~Guard() noexcept(false) { log->ids[log->n++] = id; }
};

} // namespace

extern "C" __attribute__((noinline)) void renamed_nest(int depth, RenamedLog* log,
                                                       void (*inner)(void*), void* data) {
  Guard g{log, depth};
  if (depth <= 1) {
    inner(data);
  } else {
    renamed_nest(depth - 1, log, inner, data);
  }
  log->returned++;
}

extern "C" __attribute__((noinline)) void renamed_two_scopes(RenamedLog* log, int fail_at,
                                                             void (*inner)(void*), void* data) {
  Guard a{log, 10};
  if (fail_at == 1) inner(data);
  {
    Guard b{log, 11};
    if (fail_at == 2) inner(data);
  }
  Guard c{log, 12};
  if (fail_at == 3) inner(data);
  log->returned++;
}
