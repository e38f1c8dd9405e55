// layer: std
/// \file
/// Everything libtavo offers, in one include: every public header of the library.
///
/// Example: examples/tour.cpp, the tour of the library that `scripts/demo` builds and runs; each
/// header's page shows a short example of its own.
#pragma once

#include <tavo/alloc.hpp>
#include <tavo/ascii.hpp>
#include <tavo/backtrace.hpp>
#include <tavo/backtrace/resolve.hpp>
#include <tavo/boxed.hpp>
#include <tavo/btree_map.hpp>
#include <tavo/btree_set.hpp>
#include <tavo/cell.hpp>
#include <tavo/chars.hpp>
#include <tavo/cow.hpp>
#include <tavo/detect.hpp>
#include <tavo/env.hpp>
#include <tavo/error.hpp>
#include <tavo/ffi.hpp>
#include <tavo/fmt.hpp>
#include <tavo/fs.hpp>
#include <tavo/fs/walk.hpp>
#include <tavo/hash.hpp>
#include <tavo/hash_map.hpp>
#include <tavo/io.hpp>
#include <tavo/iter.hpp>
#include <tavo/memchr.hpp>
#include <tavo/net.hpp>
#include <tavo/num.hpp>
#include <tavo/option.hpp>
#include <tavo/panic.hpp>
#include <tavo/panic/payload.hpp>
#include <tavo/panic/runtime.hpp>
#include <tavo/panic_count.hpp>
#include <tavo/path.hpp>
#include <tavo/process.hpp>
#include <tavo/result.hpp>
#include <tavo/rt.hpp>
#include <tavo/sort.hpp>
#include <tavo/str.hpp>
#include <tavo/str/escape.hpp>
#include <tavo/str/ops.hpp>
#include <tavo/str/replace.hpp>
#include <tavo/str/utf8.hpp>
#include <tavo/string.hpp>
#include <tavo/string/utf8.hpp>
#include <tavo/sync.hpp>
#include <tavo/system_alloc.hpp>
#include <tavo/thread.hpp>
#include <tavo/thread/local.hpp>
#include <tavo/thread/spawn.hpp>
#include <tavo/time.hpp>
#include <tavo/unicode.hpp>
#include <tavo/vec.hpp>
