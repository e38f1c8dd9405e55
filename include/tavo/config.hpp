// layer: core
// Build-wide attributes and the small vocabulary every header shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tavo/version.hpp>

// Everything is hidden by default (-fvisibility=hidden); the public API opts in.
#define TAVO_API __attribute__((visibility("default")))
// Failure paths stay out of line so the checks in hot code are a compare and a branch.
#define TAVO_COLD __attribute__((cold, noinline))
// The panic and start-up machinery: the functions between a panic and the code that panicked
// (the panic entry points, the checks of Vec::operator[], unwrap and expect, the panic macros'
// helpers) and between the runtime start and the program's main function. A short backtrace
// hides them at its two ends; they still print in the middle of a trace and in the full form.
// The tag is part of the linkage name ("B14tavo_machinery", "[abi:tavo_machinery]" in the
// demangled form), so it is found in the symbol table for out-of-line copies and in the
// debug information for inlined ones alike, whatever namespaces surround the name. A lambda's
// call operator inlined into a tagged function has no linkage name of its own, so machinery
// that must stay hidden calls named functions, not lambdas.
#define TAVO_MACHINERY __attribute__((abi_tag("tavo_machinery")))

namespace tavo::inline TAVO_ABI {
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using usize = std::size_t;
using isize = std::ptrdiff_t;
using u128 = unsigned __int128;
using i128 = __int128;
} // namespace tavo
