// Address parsing beside the C library's inet_pton, and address text beside inet_ntop. Each side
// handles the same set of texts (or addresses); items are addresses.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <tavo/net.hpp>

#include "support.hpp"

namespace {

using tavo::net::Ipv4Addr;
using tavo::net::Ipv6Addr;

// 4096 texts of one family, made once: IPv4 addresses of mixed lengths, and IPv6 addresses in
// their shortest form (with "::" runs and a share of embedded IPv4 forms).
const std::vector<std::string>& texts(int family) {
  static std::vector<std::string> v4, v6;
  // Any family other than AF_INET lands in the IPv6 set, so callers pass just AF_INET or AF_INET6.
  auto& v = family == AF_INET ? v4 : v6;
  // A filled set is returned as it is, so both sides of a comparison get identical strings. The
  // benchmarks call this before their timed loops, which keeps generation out of the measurement.
  if (!v.empty()) return v;
  // The fixed seed gives the same texts in every run, so results can be compared between runs.
  std::mt19937_64 rng(5);
  char buf[64];
  for (int i = 0; i < 4096; ++i) {
    if (family == AF_INET) {
      const std::uint32_t bits = static_cast<std::uint32_t>(rng());
      std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", bits >> 24, (bits >> 16) & 0xff,
                    (bits >> 8) & 0xff, bits & 0xff);
    } else {
      unsigned char o[16];
      // One draw decides whether the byte is zero (about one time in three) and a second supplies
      // its value. The many zero bytes are what produce "::" runs in the text.
      for (auto& b : o) b = static_cast<unsigned char>(rng() % 3 ? rng() : 0);
      // Every eighth address, 512 of the 4096, becomes IPv4-mapped: ten zero bytes, two 0xff
      // bytes, then the four random bytes already there. inet_ntop writes these as
      // "::ffff:a.b.c.d".
      if (i % 8 == 0) {
        for (int k = 0; k < 10; ++k) o[k] = 0;
        o[10] = o[11] = 0xff;
      }
      inet_ntop(AF_INET6, o, buf, sizeof buf);
    }
    v.emplace_back(buf);
  }
  return v;
}

// T must fit the family: the family only chooses the texts, while T chooses the parser.
template <class T>
void parse_tavo(benchmark::State& state, int family) {
  const auto& in = texts(family);
  for (auto _ : state) {
    for (const auto& t : in) {
      auto r = T::from_str(tavo::Str(std::string_view(t)));
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

void parse_pton(benchmark::State& state, int family) {
  const auto& in = texts(family);
  // Sixteen bytes hold an IPv6 address; an IPv4 parse fills only the first four.
  unsigned char out[16];
  for (auto _ : state) {
    for (const auto& t : in) {
      int r = inet_pton(family, t.c_str(), out);
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

void addr_parse_v4_tavo(benchmark::State& s) {
  parse_tavo<Ipv4Addr>(s, AF_INET);
}
void addr_parse_v4_pton(benchmark::State& s) {
  parse_pton(s, AF_INET);
}
void addr_parse_v6_tavo(benchmark::State& s) {
  parse_tavo<Ipv6Addr>(s, AF_INET6);
}
void addr_parse_v6_pton(benchmark::State& s) {
  parse_pton(s, AF_INET6);
}
BENCHMARK(addr_parse_v4_tavo)->Name("addr_parse_v4/tavo");
BENCHMARK(addr_parse_v4_pton)->Name("addr_parse_v4/peer_glibc");
BENCHMARK(addr_parse_v6_tavo)->Name("addr_parse_v6/tavo");
BENCHMARK(addr_parse_v6_pton)->Name("addr_parse_v6/peer_glibc");

// Text forms: Display into a fixed sink beside inet_ntop into a buffer.
template <class T>
const std::vector<T>& addrs(int family) {
  // Each T has its own vector, so the family matters only on the first call for that T. The texts
  // are parsed here, ahead of the timed loops that print them.
  static std::vector<T> v;
  if (v.empty())
    for (const auto& t : texts(family))
      v.push_back(T::from_str(tavo::Str(std::string_view(t))).unwrap());
  return v;
}

template <class T>
void text_tavo(benchmark::State& state, int family) {
  using namespace tavo::literals;
  const auto& in = addrs<T>(family);
  tavo::bench::FixedSink sink;
  for (auto _ : state) {
    for (const auto& a : in) {
      // Without this, the text of each address would follow that of the one before it in the same
      // sink.
      sink.clear();
      (void)tavo::fmt::write_to(sink, "{}"_f, a);
      benchmark::DoNotOptimize(sink.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

template <class T>
void text_ntop(benchmark::State& state, int family) {
  const auto& in = addrs<T>(family);
  char buf[64];
  for (auto _ : state) {
    for (const auto& a : in) {
      // Fetching the octets is inside the timed loop, so its cost counts towards the inet_ntop
      // side.
      const auto o = a.octets();
      benchmark::DoNotOptimize(inet_ntop(family, o.data(), buf, sizeof buf));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

void addr_text_v4_tavo(benchmark::State& s) {
  text_tavo<Ipv4Addr>(s, AF_INET);
}
void addr_text_v4_ntop(benchmark::State& s) {
  text_ntop<Ipv4Addr>(s, AF_INET);
}
void addr_text_v6_tavo(benchmark::State& s) {
  text_tavo<Ipv6Addr>(s, AF_INET6);
}
void addr_text_v6_ntop(benchmark::State& s) {
  text_ntop<Ipv6Addr>(s, AF_INET6);
}
BENCHMARK(addr_text_v4_tavo)->Name("addr_text_v4/tavo");
BENCHMARK(addr_text_v4_ntop)->Name("addr_text_v4/peer_glibc");
BENCHMARK(addr_text_v6_tavo)->Name("addr_text_v6/tavo");
BENCHMARK(addr_text_v6_ntop)->Name("addr_text_v6/peer_glibc");

} // namespace
