// The inside of a text's Debug form, shared by Str's Debug and the lossy-chunk Debug.
#pragma once

#include <tavo/fmt.hpp>
#include <tavo/str.hpp>

namespace tavo::inline TAVO_ABI::unicode {

// The inside of a string's Debug form (no quotes): characters whose Debug escape is not the
// character itself are written escaped, runs that need none in one write_str.
fmt::Result write_debug_escaped(Str s, fmt::Write& w);

} // namespace tavo::unicode
