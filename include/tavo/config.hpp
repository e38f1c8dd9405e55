// layer: core
/// \file
/// The small vocabulary every header shares: the fixed-width integer names (`u8` ... `u64`,
/// `i8` ... `i64`, `usize`, `isize`, `u128`, `i128`), and the attributes the library's own
/// declarations carry. Every other header includes it.
///
/// Example (examples/doc/config.cpp):
/// \include config.cpp
#pragma once

#include <cstddef>
#include <cstdint>

#include <tavo/version.hpp>

/// \name Attributes of the library's declarations
/// @{

/// Marks a declaration the shared library exports. Everything else is hidden (the library is
/// built with -fvisibility=hidden); the public API opts in.
#define TAVO_API __attribute__((visibility("default")))
/// Marks a failure path: kept out of line so that the check in hot code is a compare and a
/// branch.
#define TAVO_COLD __attribute__((cold, noinline))
/// Marks the panic and start-up machinery: the functions between a panic and the code that panicked
/// (the panic entry points, the checks of Vec::operator[], unwrap and expect, the panic macros'
/// helpers) and between the runtime start and the program's main function. A short backtrace
/// hides them at its two ends; they still print in the middle of a trace and in the full form.
/// The tag is part of the linkage name ("B14tavo_machinery", "[abi:tavo_machinery]" in the
/// demangled form), so it is found in the symbol table for out-of-line copies and in the
/// debug information for inlined ones alike, whatever namespaces surround the name. A lambda's
/// call operator inlined into a tagged function has no linkage name of its own, so machinery
/// that must stay hidden calls named functions, not lambdas.
#define TAVO_MACHINERY __attribute__((abi_tag("tavo_machinery")))

/// @}

/// libtavo: the standard runtime library of the Tavo language. Users spell every name `tavo::`;
/// the inline namespace that carries the ABI version (TAVO_ABI) shows only in symbols.
namespace tavo::inline TAVO_ABI {

/// \name Integer names
/// The fixed-width integers under the short names the library's signatures use: `u8` ... `u64`
/// and `i8` ... `i64` are the `std::` fixed-width types, `usize` is `std::size_t` and `isize`
/// `std::ptrdiff_t` (64 bits on the target), `u128` and `i128` the compiler's 128-bit integers.
/// @{
using u8 = std::uint8_t;        ///< Unsigned 8-bit integer.
using u16 = std::uint16_t;      ///< Unsigned 16-bit integer.
using u32 = std::uint32_t;      ///< Unsigned 32-bit integer.
using u64 = std::uint64_t;      ///< Unsigned 64-bit integer.
using i8 = std::int8_t;         ///< Signed 8-bit integer.
using i16 = std::int16_t;       ///< Signed 16-bit integer.
using i32 = std::int32_t;       ///< Signed 32-bit integer.
using i64 = std::int64_t;       ///< Signed 64-bit integer.
using usize = std::size_t;      ///< Sizes, lengths and indices: std::size_t.
using isize = std::ptrdiff_t;   ///< Signed differences of sizes: std::ptrdiff_t.
using u128 = unsigned __int128; ///< Unsigned 128-bit integer.
using i128 = __int128;          ///< Signed 128-bit integer.
/// @}
} // namespace tavo
