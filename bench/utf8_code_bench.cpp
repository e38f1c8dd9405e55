// Decoding and encoding characters one at a time, beside GLib: a search with a character
// predicate that never matches walks 64 KiB of mixed Latin/Greek/CJK text character by
// character (g_utf8_get_char + g_utf8_next_char), and String::push appends the same characters
// (g_unichar_to_utf8 appended to a std::string).
#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>
#include <vector>

#include <tavo/str/ops.hpp>
#include <tavo/string.hpp>

namespace {

// Pieces are appended whole until the text reaches 65536 bytes, so it ends slightly over. Since 7
// % 6 is 1, the index simply cycles 0 to 5: 1365 rounds of 48 bytes give 65520, then 6 and 17 more
// end it at 65543.
const std::string& mixed() {
  static const std::string s = [] {
    const char* pieces[] = {
        "caf\u00e9 ",         "\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 ",
        "\u4e2d\u6587\u5b57", "text ",
        "\U0001F600 ",        "\u00fcber "};
    std::string out;
    for (std::size_t i = 0; out.size() < (1 << 16); ++i) out += pieces[(i * 7) % 6];
    return out;
  }();
  return s;
}

// Decoded once, on first use, so the encoders' timed loops contain no decoding. The walk trusts
// each lead byte for the step length, which holds only while mixed() is valid UTF-8.
const std::vector<char32_t>& mixed_chars() {
  static const std::vector<char32_t> v = [] {
    std::vector<char32_t> out;
    const std::string& s = mixed();
    for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p))
      out.push_back(static_cast<char32_t>(g_utf8_get_char(p)));
    return out;
  }();
  return v;
}

// Encoders also report the UTF-8 size, not four bytes per char32_t, so their rates compare with
// the decoders'.
void bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mixed().size()));
}

void decode_tavo(benchmark::State& state) {
  const tavo::Str s(mixed());
  for (auto _ : state) {
    // No piece contains U+10FFFF; adding it would end both searches early.
    auto r = tavo::str::find(s, [](char32_t c) { return c == 0x10FFFF; });
    benchmark::DoNotOptimize(r);
  }
  bytes(state);
}

void decode_glib(benchmark::State& state) {
  const std::string& s = mixed();
  for (auto _ : state) {
    const char* end = s.data() + s.size();
    const char* p = s.data();
    for (; p < end; p = g_utf8_next_char(p))
      if (g_utf8_get_char(p) == 0x10FFFF) break;
    benchmark::DoNotOptimize(p);
  }
  bytes(state);
}

void encode_tavo(benchmark::State& state) {
  const std::vector<char32_t>& cs = mixed_chars();
  tavo::String out;
  // The re-encoded text has exactly this many bytes, so the space is reserved before timing
  // starts.
  out.reserve(mixed().size());
  for (auto _ : state) {
    out.clear();
    for (char32_t c : cs) out.push(c);
    benchmark::DoNotOptimize(out.as_str().data());
  }
  bytes(state);
}

void encode_glib(benchmark::State& state) {
  const std::vector<char32_t>& cs = mixed_chars();
  std::string out;
  out.reserve(mixed().size());
  for (auto _ : state) {
    out.clear();
    for (char32_t c : cs) {
      // g_unichar_to_utf8 requires room for six bytes and writes no terminator, so its returned
      // length bounds the append.
      char buf[6];
      out.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), buf)));
    }
    benchmark::DoNotOptimize(out.data());
  }
  bytes(state);
}

BENCHMARK(decode_tavo)->Name("utf8_decode_chars/tavo");
BENCHMARK(decode_glib)->Name("utf8_decode_chars/peer_glib");
BENCHMARK(encode_tavo)->Name("utf8_encode_chars/tavo");
BENCHMARK(encode_glib)->Name("utf8_encode_chars/peer_glib");

} // namespace
