// CPU feature detection, with the feature names checked while the program compiles.
#include <tavo/detect.hpp>
#include <tavo/io/stdio.hpp>

using namespace tavo::literals;
namespace detect = tavo::detect;

int main() {
  // Every x86-64 processor has SSE2; is_x86_feature_detected("avx9") would not compile.
  tavo::println("{}"_f, detect::is_x86_feature_detected("sse2"));
  if (detect::is_x86_feature_detected("avx2")) {
    // ... the AVX2 path ...
  }
  tavo::println("{} {}"_f, detect::Feature::to_str(detect::Feature::sse4_1),
                detect::Feature::from_name("avx512f").has_value());
  tavo::usize n = 0;
  for (auto [name, usable] : detect::features()) n += name.len() > 0 ? 1 : 0;
  tavo::println("{} features"_f, n);
}

// Output:
// true
// sse4.1 true
// 49 features
