// Feature names the query must reject at compile time. Each case is compiled on its own
// (-DTAVO_CASE_<name>) and must fail with the diagnostic named in its "case" line; with no case
// defined the file holds the accepted spellings and must compile.
//
// case unknown_name: unknown_x86_feature_name
// case kernel_spelling: unknown_x86_feature_name
#include <tavo/detect.hpp>

int main() {
#if defined(TAVO_CASE_unknown_name)
  return tavo::detect::is_x86_feature_detected("avx3");
#elif defined(TAVO_CASE_kernel_spelling)
  return tavo::detect::is_x86_feature_detected("sse4_1");
#else
  return tavo::detect::is_x86_feature_detected("avx2") +
         tavo::detect::is_x86_feature_detected("sse4.1");
#endif
}
