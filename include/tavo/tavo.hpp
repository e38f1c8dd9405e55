// layer: std
// Everything libtavo offers, in one include.
#pragma once

#include <tavo/alloc.hpp>
#include <tavo/boxed.hpp>
#include <tavo/btree_map.hpp>
#include <tavo/btree_set.hpp>
#include <tavo/cell.hpp>
#include <tavo/char.hpp>
#include <tavo/cow.hpp>
#include <tavo/detect.hpp>
#include <tavo/error.hpp>
#include <tavo/ffi.hpp>
#include <tavo/fmt.hpp>
#include <tavo/io.hpp>
#include <tavo/iter.hpp>
#include <tavo/memchr.hpp>
#include <tavo/net.hpp>
#include <tavo/num.hpp>
#include <tavo/option.hpp>
#include <tavo/panic.hpp>
#include <tavo/result.hpp>
#include <tavo/slice.hpp>
#include <tavo/sort.hpp>
#include <tavo/str.hpp>
#include <tavo/str/escape.hpp>
#include <tavo/str/ops.hpp>
#include <tavo/str/replace.hpp>
#include <tavo/str/utf8.hpp>
#include <tavo/string.hpp>
#include <tavo/string_utf8.hpp>
#include <tavo/system_alloc.hpp>
#include <tavo/time.hpp>
#include <tavo/unicode.hpp>
#include <tavo/vec.hpp>
