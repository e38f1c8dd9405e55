// libFuzzer harness for the LSDA reader. A real LSDA carries no length, so the harness copies
// the input into a heap block and bounds the reader with its size: a read past the input is a
// failure of the bound (and, under ASan, a reported overflow). Two modes:
// - raw (first byte odd): the rest is an LSDA as it stands; a successful answer depends only on
//   the bytes up to the end of the call-site table (the action and type tables after it are never
//   read) and on where the table lies (position-relative values): cutting the input there, or
//   replacing and extending what follows, must not change it at the same address;
// - built (first byte even): the input describes sorted call-site records, the harness encodes
//   them as a table, and the answer must match a plain search over the records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "unwind/lsda.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LSDA_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LSDA_FUZZ_ASAN 1
#endif
#ifdef LSDA_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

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

// Where the call-site table of an LSDA that parsed ends: the header read again.
usize call_site_end(const std::uint8_t* lsda, usize len, const FrameContext& cx) {
  LsdaReader r = LsdaReader::bounded(lsda, len);
  const std::uint8_t lpad_enc = *r.read_u8();
  if (lpad_enc != DW_EH_PE_omit) (void)read_encoded_pointer(r, cx, lpad_enc);
  if (*r.read_u8() != DW_EH_PE_omit) (void)r.read_uleb128();
  (void)r.read_u8();
  const usize cs_len = *r.read_uleb128();
  return r.pos + cs_len - reinterpret_cast<usize>(lsda);
}

constexpr usize EXTRA = 64;

void raw_mode(const std::uint8_t* data, usize size) {
  if (size < 2) return;
  const usize ip = FN + data[0] * 4u;
  const usize len = size - 1;
  // One block for every parse: position-relative values make the answer depend on the address.
  // Under ASan the room for the extra bytes is unaddressable until they are written.
  auto* block = static_cast<std::uint8_t*>(std::malloc(len + EXTRA));
  std::memcpy(block, data + 1, len);
  ASAN_POISON_MEMORY_REGION(block + len, EXTRA);
  const FrameContext cx = context(ip);
  const auto got = find_eh_action(block, LsdaReader::bounded(block, len), cx);
  if (got) {
    const usize end = call_site_end(block, len, cx);
    const auto cut = find_eh_action(block, LsdaReader::bounded(block, end), cx);
    if (!cut || !(*cut == *got)) std::abort();
    ASAN_UNPOISON_MEMORY_REGION(block + len, EXTRA);
    std::memset(block + end, 0xA5, len + EXTRA - end);
    const auto again = find_eh_action(block, LsdaReader::bounded(block, len + EXTRA), cx);
    if (!again || !(*again == *got)) std::abort();
  }
  ASAN_UNPOISON_MEMORY_REGION(block + len, EXTRA);
  std::free(block);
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
