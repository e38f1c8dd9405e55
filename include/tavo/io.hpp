// layer: std
/// \file
/// \brief I/O: errors and their kinds, the system-call conventions, owned descriptors, the stream
/// interfaces with their generic operations, scatter/gather slices, cursors, trivial streams,
/// buffered streams, and the standard streams with the print functions.
///
/// One header per concept, all included here:
/// - tavo/io/error.hpp and tavo/io/error_kind.hpp: `io::Error`, `ErrorKind`, `io::Result`;
/// - tavo/io/cvt.hpp: `cvt`, `cvt_r`, `cvt_nz`;
/// - tavo/io/traits.hpp: `Read`, `BufRead`, `Write`, `Seek`, `write_to`, `copy`;
/// - tavo/io/fd.hpp: `FileDesc`, `BorrowedFd`;
/// - tavo/io/slice.hpp: `IoSlice`, `IoSliceMut`, `SeekFrom`, `Initializer`;
/// - tavo/io/cursor.hpp: `Cursor`;
/// - tavo/io/util.hpp: `empty`, `sink`, `repeat`;
/// - tavo/io/buffered.hpp: `BufReader`, `BufWriter`, `LineWriter`;
/// - tavo/io/stdio.hpp: `std_in`, `std_out`, `std_err`, `print`, `println`, output capture.
///
/// Example (examples/doc/io_buffered.cpp; each header above shows its own):
/// \include io_buffered.cpp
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
