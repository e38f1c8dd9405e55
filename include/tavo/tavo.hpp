// layer: std
// Everything libtavo offers, in one include.
#pragma once

#include <tavo/cell.hpp>
#include <tavo/fmt.hpp>
#include <tavo/panic.hpp>
#include <tavo/result.hpp>
#include <tavo/str.hpp>
