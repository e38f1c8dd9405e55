// Runs a fuzz harness without libFuzzer: over the files named on the command line, or, with
// none, over seeded random inputs (UTF-8-like pieces and random bytes), for the smoke test that
// every build runs.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) != "--random") {
    for (int i = 1; i < argc; ++i) {
      std::FILE* f = std::fopen(argv[i], "rb");
      if (!f) return 1;
      std::vector<std::uint8_t> buf;
      for (int c; (c = std::fgetc(f)) != EOF;) buf.push_back(static_cast<std::uint8_t>(c));
      std::fclose(f);
      LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    return 0;
  }
  long iterations = argc > 2 ? std::stol(argv[2]) : 20000;
  std::mt19937_64 rng(12345);
  const std::string pieces[] = {
      "a",    "hello ",   "\xC3\xA9",     "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\x80",
      "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\xAF",         "\xF4\x90\x80\x80",
      "\xFF", "\xE0\x80"};
  for (long it = 0; it < iterations; ++it) {
    std::string s;
    int n = static_cast<int>(rng() % 200);
    for (int k = 0; k < n; ++k) {
      if (rng() % 4 == 0)
        s += static_cast<char>(rng() & 0xFF);
      else
        s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }
  std::printf("fuzz driver: %ld random inputs agree\n", iterations);
  return 0;
}
