// The few macOS system interfaces the darwin files call, declared here from their documented C
// interfaces (no system header is needed to read them), so those files compile, and are checked
// for the macOS target, without the SDK. Where a translation unit also sees the system's header,
// the two declarations must agree: the first build on macOS checks that.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct mach_header;

extern "C" {

// <crt_externs.h>
int* _NSGetArgc(void);
char*** _NSGetArgv(void);
char*** _NSGetEnviron(void);

// <mach-o/dyld.h>
uint32_t _dyld_image_count(void);
const char* _dyld_get_image_name(uint32_t image_index);
const struct mach_header* _dyld_get_image_header(uint32_t image_index);
intptr_t _dyld_get_image_vmaddr_slide(uint32_t image_index);
int _NSGetExecutablePath(char* buf, uint32_t* bufsize);

// <mach/mach_time.h>; kern_return_t is an int.
struct mach_timebase_info {
  uint32_t numer;
  uint32_t denom;
};
typedef struct mach_timebase_info mach_timebase_info_data_t;
typedef struct mach_timebase_info* mach_timebase_info_t;
uint64_t mach_absolute_time(void);
int mach_timebase_info(mach_timebase_info_t info);

// <pthread.h>: the macOS form names the calling thread only.
int pthread_setname_np(const char* name);

// The thread-local destructor registration of the C runtime (no public header declares it).
void _tlv_atexit(void (*termfunc)(void* obj), void* obj);

// <sys/sysctl.h>
int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);

} // extern "C"
