// The names of the platform this build targets, in tavo::sys::unix::platform: ARCH, FAMILY, OS,
// DLL_PREFIX, DLL_SUFFIX, DLL_EXTENSION, EXE_SUFFIX and EXE_EXTENSION, each host's in its own
// folder.
#pragma once

#include "host/platform_names.hpp"
