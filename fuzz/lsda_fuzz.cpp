// libFuzzer harness for the LSDA reader. A real LSDA carries no length, so the harness copies
// the input into a heap block of exactly its size and bounds the reader with it: a read past
// the input is a failure of the bound (and, under ASan, a reported overflow). Two modes:
// - raw (first byte odd): the rest is an LSDA as it stands; a successful answer must not change
//   when bytes are appended (the answer depends only on what the parser consumed);
// - built (first byte even): the input describes sorted call-site records, the harness encodes
//   them as a table, and the answer must match a plain search over the records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "unwind/lsda.hpp"

namespace {

using namespace tavo::unwind;
using tavo::usize;

constexpr usize FN = 0x10000;

FrameContext context(usize ip) {
  FrameContext cx;
  cx.ip = ip;
  cx.function_start = FN;
  cx.text_base = [](void*) -> usize { return 0x7000; };
  cx.data_base = [](void*) -> usize { return 0x9000; };
  // Indirect values never touch memory: a fixed function of the address.
  cx.load = [](usize a) -> std::optional<usize> { return a * 31 + 7; };
  return cx;
}

std::optional<FrameAction> parse(const std::vector<std::uint8_t>& bytes, usize len, usize ip) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(len ? len : 1));
  if (len) std::memcpy(block, bytes.data(), len);
  const auto got = find_eh_action(block, LsdaReader::bounded(block, len), context(ip));
  std::free(block);
  return got;
}

void put_uleb(std::vector<std::uint8_t>& out, usize v) {
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(b);
  } while (v);
}

void raw_mode(const std::uint8_t* data, usize size) {
  if (size < 2) return;
  const usize ip = FN + data[0] * 4u;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  const auto got = parse(bytes, bytes.size(), ip);
  if (!got) return;
  bytes.insert(bytes.end(), 64, 0xA5);
  const auto again = parse(bytes, bytes.size(), ip);
  if (!again || !(*again == *got)) std::abort();
}

void built_mode(const std::uint8_t* data, usize size) {
  if (size < 2) return;
  const usize ip = FN + data[0] * 2u;
  struct Rec {
    usize start, len, pad, action;
  };
  std::vector<Rec> recs;
  usize at = 0;
  for (usize i = 1; i + 3 < size; i += 4) {
    Rec r{at + data[i] % 8, data[i + 1] % 32u + 1, data[i + 2] % 4 == 0 ? 0u : data[i + 2] * 3u,
          data[i + 3] % 3u};
    at = r.start + r.len;
    recs.push_back(r);
  }
  std::vector<std::uint8_t> body;
  for (const Rec& r : recs) {
    put_uleb(body, r.start);
    put_uleb(body, r.len);
    put_uleb(body, r.pad);
    put_uleb(body, r.action);
  }
  std::vector<std::uint8_t> t{DW_EH_PE_omit, DW_EH_PE_omit, DW_EH_PE_uleb128};
  put_uleb(t, body.size());
  t.insert(t.end(), body.begin(), body.end());
  FrameAction want{};
  for (const Rec& r : recs) {
    if (ip < FN + r.start) break;
    if (ip < FN + r.start + r.len) {
      if (r.pad != 0)
        want = {r.action == 0 ? FrameAction::RunCleanup : FrameAction::CatchAt, FN + r.pad};
      break;
    }
  }
  const auto got = parse(t, t.size(), ip);
  if (!got || !(*got == want)) std::abort();
  // Any cut through the table is an error, never a read past it.
  if (!t.empty() && parse(t, t.size() - 1, ip).has_value()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    raw_mode(data + 1, size - 1);
  else
    built_mode(data + 1, size - 1);
  return 0;
}
