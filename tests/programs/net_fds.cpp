// Lists the descriptors this program was started with, beyond the standard three: one line per
// descriptor, nothing when none leaked across exec.
#include <cstdio>
#include <cstdlib>

#include <dirent.h>

int main() {
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return 2;
  const int own = dirfd(d);
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) std::printf("%d\n", fd);
  }
  closedir(d);
  return 0;
}
