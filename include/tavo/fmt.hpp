// layer: core
// The format engine: compiled templates, sinks, Formatter, and the formatting of the built-in
// types.
#pragma once

#include <tavo/fmt/builders.hpp>
#include <tavo/fmt/core.hpp>
#include <tavo/fmt/float.hpp>
#include <tavo/fmt/parts.hpp>
#include <tavo/fmt/template.hpp>
#include <tavo/fmt/traits.hpp>
