// A NUL inside a name handed to the system becomes an InvalidInput error.
#include <tavo/ffi.hpp>

namespace tavo::inline TAVO_ABI::io {

Error::Error(ffi::NulError&& e)
    : Error(ErrorKind::InvalidInput, "data provided contains a nul byte") {
  (void)std::move(e).into_vec();
}

} // namespace tavo::io
