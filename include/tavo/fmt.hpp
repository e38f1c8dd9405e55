// layer: core
/// \file
/// The format engine: compiled templates, sinks, Formatter, and the formatting of the built-in
/// types. This header includes the engine's parts: tavo/fmt/template.hpp (the `"..."_f`
/// templates and write_to), tavo/fmt/core.hpp (Formatter, the sink interface), tavo/fmt/traits.hpp
/// (which types format how), tavo/fmt/builders.hpp (Debug of structures), tavo/fmt/float.hpp and
/// tavo/fmt/parts.hpp.
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <tavo/fmt/builders.hpp>
#include <tavo/fmt/core.hpp>
#include <tavo/fmt/float.hpp>
#include <tavo/fmt/parts.hpp>
#include <tavo/fmt/template.hpp>
#include <tavo/fmt/traits.hpp>
