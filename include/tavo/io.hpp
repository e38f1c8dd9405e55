// layer: std
// I/O: errors and their kinds, the system-call conventions, owned descriptors, the stream
// interfaces with their generic operations, scatter/gather slices, cursors, trivial streams and
// buffered streams, the standard streams and the print functions.
#pragma once

#include <tavo/io/buffered.hpp>
#include <tavo/io/cursor.hpp>
#include <tavo/io/cvt.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/error_kind.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/slice.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/io/util.hpp>
