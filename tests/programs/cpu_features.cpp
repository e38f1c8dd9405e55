// CPU feature detection in a fresh process, in the way argv[1] names: "cache" prints the cache
// words before and after the first query; "end_marker" asks for the end marker's name.
#include <cstdio>
#include <cstring>

#include <tavo/detect.hpp>

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  using tavo::detect::detail::CACHE;
  if (std::strcmp(mode, "cache") == 0) {
    std::printf("before %llx %llx\n", (unsigned long long)CACHE[0], (unsigned long long)CACHE[1]);
    (void)tavo::detect::is_x86_feature_detected("sse2");
    std::printf("after %llx %llx\n", (unsigned long long)CACHE[0], (unsigned long long)CACHE[1]);
    return 0;
  }
  if (std::strcmp(mode, "end_marker") == 0) {
    const tavo::Str name = tavo::detect::Feature::to_str(tavo::detect::Feature::_last);
    std::printf("%.*s\n", int(name.len()), name.data());
    return 0;
  }
  return 2;
}
