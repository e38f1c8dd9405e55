// Number parsing: text to f64/f32 beside glibc's strtod/strtof, std::from_chars and fast_float
// (fast_float::from_chars), and integers beside strtoull/strtoll and std::from_chars. Each
// benchmark parses the same set of strings; items are strings.
#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <tavo/num.hpp>

namespace {

// Times text-to-number conversion over sets of 4096 strings, for floats and then for integers. A
// set is generated on first use and kept in a static array, and the runners fetch it before their
// timed loop, so generation is not measured. The runners take the parser as a parameter and add up
// its results, so the parsers differ only in small adapters that turn a std::string into a number.
// One iteration parses a whole set, and the item count is scaled to match.
enum class Kind { Shortest, Fixed17, Short, Long, Shortest32 };

// 4096 strings of one kind, made once per kind.
const std::vector<std::string>& inputs(Kind kind) {
  // One slot per Kind, indexed by its value: a new enumerator needs a larger array. An empty slot
  // means not yet made.
  static std::vector<std::string> sets[5];
  auto& v = sets[static_cast<int>(kind)];
  if (!v.empty()) return v;
  // Seeded afresh for each set, so its strings do not depend on which sets were made earlier.
  std::mt19937_64 rng(42);
  char buf[1024];
  for (int i = 0; i < 4096; ++i) {
    // Drawn for all kinds, though only Shortest and Fixed17 print it. Skipping it for the others
    // would shift the random sequence and change their strings.
    double d;
    do {
      std::uint64_t b = rng();
      std::memcpy(&d, &b, 8);
    } while (!std::isfinite(d));
    switch (kind) {
    // to_chars writes no NUL, so the string is built from the start and the returned end pointer.
    case Kind::Shortest: v.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, d).ptr); break;
    // 17 significant digits identify any double but are often more than needed: 0.1 becomes
    // 0.10000000000000001.
    case Kind::Fixed17: std::snprintf(buf, sizeof buf, "%.17g", d), v.emplace_back(buf); break;
    case Kind::Short: // prices, measurements: a few digits around the point
      // Values 0 to 999.99 with 0 to 3 decimals: a draw of 12345 is 123.45, printed as "123" with
      // none and "123.450" with three.
      std::snprintf(buf, sizeof buf, "%.*f", int(rng() % 4), double(rng() % 100000) / 100);
      v.emplace_back(buf);
      break;
    // Far more digits than a 64-bit integer can hold, with an exponent from -300 to 299 that keeps
    // typical values inside the range of double.
    case Kind::Long: { // 100 digits
      std::string s = "0.";
      for (int j = 0; j < 100; ++j) s += char('0' + rng() % 10);
      s += "e" + std::to_string(int(rng() % 600) - 300);
      v.push_back(s);
      break;
    }
    // Redrawn as float, since most random doubles lie outside its range. The float overload
    // matters too: 0.1f prints as 0.1, but widened to double it would print as
    // 0.10000000149011612.
    case Kind::Shortest32: {
      float f;
      do {
        std::uint32_t b = static_cast<std::uint32_t>(rng());
        std::memcpy(&f, &b, 4);
      } while (!std::isfinite(f));
      v.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
      break;
    }
    }
  }
  return v;
}

template <class F, class Parse>
void run(benchmark::State& state, Kind kind, Parse parse) {
  const auto& in = inputs(kind);
  for (auto _ : state) {
    // Only keeps the parses alive. Adding values of any magnitude may overflow to infinity, so the
    // total carries no meaning.
    F sum = 0;
    for (const auto& s : in) sum += parse(s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// A failed parse counts as 0. Any F other than double takes the f32 path.
template <class F>
F tavo_parse(const std::string& s) {
  if constexpr (std::is_same_v<F, double>)
    return tavo::num::parse_f64(tavo::Str(std::string_view(s))).unwrap_or(0);
  else
    return tavo::num::parse_f32(tavo::Str(std::string_view(s))).unwrap_or(0);
}
// These functions read up to a NUL, hence c_str(); the other adapters pass a length or an end
// pointer.
template <class F>
F strto_parse(const std::string& s) {
  if constexpr (std::is_same_v<F, double>)
    return std::strtod(s.c_str(), nullptr);
  else
    return std::strtof(s.c_str(), nullptr);
}
template <class F>
F std_parse(const std::string& s) {
  // Starts at 0 because from_chars leaves it untouched on failure, and the returned error code is
  // ignored.
  F v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}
template <class F>
F fast_float_parse(const std::string& s) {
  F v = 0;
  fast_float::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Wraps each parser in a plain function, since BENCHMARK passes only the state and run also needs
// the kind and the parser. With float, the strtod entry runs strtof. The semicolons are inside, so
// uses need none.
#define TAVO_FLOAT_CASE(name, F, kind)                                                             \
  void name##_tavo(benchmark::State& s) {                                                          \
    run<F>(s, kind, tavo_parse<F>);                                                                \
  }                                                                                                \
  void name##_strtod(benchmark::State& s) {                                                        \
    run<F>(s, kind, strto_parse<F>);                                                               \
  }                                                                                                \
  void name##_std(benchmark::State& s) {                                                           \
    run<F>(s, kind, std_parse<F>);                                                                 \
  }                                                                                                \
  void name##_fast_float(benchmark::State& s) {                                                    \
    run<F>(s, kind, fast_float_parse<F>);                                                          \
  }                                                                                                \
  BENCHMARK(name##_tavo)->Name(#name "/tavo");                                                     \
  BENCHMARK(name##_strtod)->Name(#name "/peer_strtod");                                            \
  BENCHMARK(name##_std)->Name(#name "/peer_from_chars");                                           \
  BENCHMARK(name##_fast_float)->Name(#name "/peer_fast_float");

TAVO_FLOAT_CASE(parse_f64_shortest, double, Kind::Shortest)
TAVO_FLOAT_CASE(parse_f64_17_digits, double, Kind::Fixed17)
TAVO_FLOAT_CASE(parse_f64_short, double, Kind::Short)
TAVO_FLOAT_CASE(parse_f64_100_digits, double, Kind::Long)
TAVO_FLOAT_CASE(parse_f32_shortest, float, Kind::Shortest32)

// ---- integers ----------------------------------------------------------------------------------
const std::vector<std::string>& int_inputs(bool is_signed) {
  // Slot 0 holds the unsigned set and slot 1 the signed one.
  static std::vector<std::string> sets[2];
  auto& v = sets[is_signed];
  if (!v.empty()) return v;
  std::mt19937_64 rng(7);
  for (int i = 0; i < 4096; ++i) {
    // Shifting by 0 to 63 spreads the bit lengths, giving numbers of 1 to 20 digits; unshifted
    // draws would nearly all have 19 or 20.
    std::uint64_t n = rng() >> (rng() % 64);
    // Keeps the low 32 bits as a signed number, then shortens it with a shift that preserves the
    // sign: -1000 >> 3 is -125.
    if (is_signed)
      v.push_back(std::to_string(static_cast<std::int32_t>(n) >> (rng() % 32)));
    else
      v.push_back(std::to_string(n));
  }
  return v;
}

// The signedness of T selects the set. The signed strings span the int32 range, so a narrower
// signed T would not hold them.
template <class T, class Parse>
void run_int(benchmark::State& state, Parse parse) {
  const auto& in = int_inputs(std::is_signed_v<T>);
  for (auto _ : state) {
    T sum = 0;
    for (const auto& s : in) sum += parse(s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void parse_u64_tavo(benchmark::State& s) {
  run_int<std::uint64_t>(s, [](const std::string& t) {
    return tavo::num::from_str<std::uint64_t>(tavo::Str(std::string_view(t))).unwrap_or(0);
  });
}
void parse_u64_strtoull(benchmark::State& s) {
  run_int<std::uint64_t>(
      s, [](const std::string& t) { return std::strtoull(t.c_str(), nullptr, 10); });
}
void parse_u64_std(benchmark::State& s) {
  run_int<std::uint64_t>(s, [](const std::string& t) {
    std::uint64_t v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  });
}
void parse_i32_tavo(benchmark::State& s) {
  run_int<std::int32_t>(s, [](const std::string& t) {
    return tavo::num::from_str<std::int32_t>(tavo::Str(std::string_view(t))).unwrap_or(0);
  });
}
void parse_i32_strtol(benchmark::State& s) {
  run_int<std::int32_t>(s, [](const std::string& t) {
    // strtol returns long; the inputs were made from int32 values, so the cast loses nothing.
    return static_cast<std::int32_t>(std::strtol(t.c_str(), nullptr, 10));
  });
}
void parse_i32_std(benchmark::State& s) {
  run_int<std::int32_t>(s, [](const std::string& t) {
    // from_chars accepts a minus sign but no plus, which suits the output of std::to_string.
    std::int32_t v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  });
}
BENCHMARK(parse_u64_tavo)->Name("parse_u64/tavo");
BENCHMARK(parse_u64_strtoull)->Name("parse_u64/peer_strtoull");
BENCHMARK(parse_u64_std)->Name("parse_u64/peer_from_chars");
BENCHMARK(parse_i32_tavo)->Name("parse_i32/tavo");
BENCHMARK(parse_i32_strtol)->Name("parse_i32/peer_strtol");
BENCHMARK(parse_i32_std)->Name("parse_i32/peer_from_chars");

} // namespace
