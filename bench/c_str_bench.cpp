// Making a C string from a short byte string: CString::make (one allocation of n + 1, the NUL
// search, the NUL) beside std::string with the same NUL check, then c_str(). At 8 bytes the
// peer's string fits its inline buffer and allocates nothing; at 24 and 48 both allocate.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include <tavo/ffi.hpp>

namespace {

constexpr char TEXT[] = "/usr/local/lib/libtavo.so.0.1.0/and/some/more/text";

void c_string_new_tavo(benchmark::State& st) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(TEXT),
                                            std::size_t(st.range(0)));
  for (auto _ : st) {
    auto c = tavo::ffi::CString::make(bytes);
    if (c.is_err()) st.SkipWithError("nul");
    benchmark::DoNotOptimize(c.value().as_ptr());
  }
}
void c_string_new_std(benchmark::State& st) {
  const std::string_view text(TEXT, std::size_t(st.range(0)));
  for (auto _ : st) {
    if (text.find('\0') != std::string_view::npos) st.SkipWithError("nul");
    std::string s(text);
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(c_string_new_tavo)->Name("c_string_new/tavo")->Arg(8)->Arg(24)->Arg(48);
BENCHMARK(c_string_new_std)->Name("c_string_new/peer_std")->Arg(8)->Arg(24)->Arg(48);

} // namespace
