// On macOS the tick counter is the system's, called from darwin/mach_time.cpp.
#pragma once
