// The LSDA reader on hand-built tables: pointer encodings, LEB128 limits, and the call-site
// search, each case a table row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "unwind/lsda.hpp"

namespace {

using namespace tavo::unwind;
using tavo::usize;

constexpr usize FN = 0x400000;

FrameContext context(usize ip, usize fn = FN) {
  FrameContext cx;
  cx.ip = ip;
  cx.function_start = fn;
  cx.text_base = [](void*) -> usize { return 0x1000000; };
  cx.data_base = [](void*) -> usize { return 0x2000000; };
  return cx;
}

// An LSDA with no landing-pad base, no type table and ULEB128 call sites.
std::vector<std::uint8_t> table(std::vector<std::vector<std::uint8_t>> records) {
  std::vector<std::uint8_t> body;
  for (auto& r : records) body.insert(body.end(), r.begin(), r.end());
  std::vector<std::uint8_t> t{0xFF, 0xFF, 0x01, static_cast<std::uint8_t>(body.size())};
  t.insert(t.end(), body.begin(), body.end());
  return t;
}

std::optional<FrameAction> find(const std::vector<std::uint8_t>& t, usize ip, usize fn = FN) {
  return find_eh_action(t.data(), LsdaReader::bounded(t.data(), t.size()), context(ip, fn));
}

TEST(Lsda, CallSiteSearch) {
  const auto cleanup = table({{0x10, 0x20, 0x40, 0}});
  const auto catching = table({{0x10, 0x20, 0x40, 1}});
  const auto no_pad = table({{0x10, 0x20, 0x00, 0}});
  // Sorted records: the search stops at the first record that starts past ip.
  const auto two = table({{0x00, 0x08, 0x30, 0}, {0x10, 0x08, 0x38, 3}});
  const FrameAction none{};
  const FrameAction run{FrameAction::RunCleanup, FN + 0x40};
  const FrameAction cat{FrameAction::CatchAt, FN + 0x40};
  const struct {
    const std::vector<std::uint8_t>* t;
    usize offset;
    FrameAction want;
  } cases[] = {
      {&cleanup, 0x10, run},   {&cleanup, 0x2F, run},
      {&cleanup, 0x30, none},  {&cleanup, 0x0F, none},
      {&catching, 0x10, cat},  {&catching, 0x2F, cat},
      {&catching, 0x30, none}, {&no_pad, 0x10, none},
      {&no_pad, 0x2F, none},   {&two, 0x07, {FrameAction::RunCleanup, FN + 0x30}},
      {&two, 0x08, none},      {&two, 0x17, {FrameAction::CatchAt, FN + 0x38}},
      {&two, 0x100, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const auto got = find(*c.t, FN + c.offset);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, c.want.kind);
    EXPECT_EQ(got->landing_pad, c.want.landing_pad);
  }
}

TEST(Lsda, NullLsdaHasNothingToDo) {
  const auto got = find_eh_action(nullptr, LsdaReader::bounded(nullptr, 0), context(FN));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->kind, FrameAction::NoAction);
}

TEST(Lsda, LandingPadBaseAndTypeTable) {
  // Landing-pad base given as an absolute udata4, a type table offset that is skipped, and
  // udata4 call sites.
  std::vector<std::uint8_t> t{0x03, 0x00, 0x10, 0x50, 0x00, // base 0x501000
                              0x9B, 0x81, 0x01,             // type table, offset 129 (2 bytes)
                              0x03, 13,                     // udata4 call sites, 13 bytes
                              0x10, 0,    0,    0,    0x20, 0, 0, 0, 0x40, 0, 0, 0, 0};
  const auto got = find(t, FN + 0x20);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->kind, FrameAction::RunCleanup);
  EXPECT_EQ(got->landing_pad, 0x501000u + 0x40u);
}

TEST(Lsda, TruncatedTablesAreParseErrors) {
  const auto full = table({{0x10, 0x20, 0x40, 0}, {0x40, 0x10, 0x50, 1}});
  // Every proper prefix either fails or, when the record that matters is complete, answers.
  for (usize n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    const auto got =
        find_eh_action(full.data(), LsdaReader::bounded(full.data(), n), context(FN + 0x45));
    EXPECT_FALSE(got.has_value());
  }
  const auto got = find(full, FN + 0x45);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->kind, FrameAction::CatchAt);
}

// A call-site record must lie inside the table's stated length: what follows is the action
// table, whose bytes must not complete a record.
TEST(Lsda, RecordsEndWithTheCallSiteTable) {
  // Found by the fuzz harness (raw mode, ip byte 0xA9): landing-pad base 0x99 (indirect pcrel
  // sleb128), a type-table offset, udata2 call sites in a 2-byte table, then 128 more bytes. The
  // one record starts inside the table and takes its length, pad and action from after it.
  std::vector<std::uint8_t> fuzzed{0x99, 0x50};
  fuzzed.insert(fuzzed.end(), 128, 0x02);
  fuzzed.insert(fuzzed.end(), {0x00, 0x00, 0x0D, 0x21});
  // ULEB128 records of 4 bytes; the stated lengths cut the last one short by one byte, and
  // the byte after the table (0x00 or 0x01) would be taken as its action.
  const std::vector<std::uint8_t> one_short{0xFF, 0xFF, 0x01, 3, 0x10, 0x20, 0x40, 0x00};
  const std::vector<std::uint8_t> second_short{0xFF, 0xFF, 0x01, 7,    0x00, 0x08,
                                               0x30, 0x00, 0x10, 0x08, 0x38, 0x01};
  const std::vector<std::uint8_t> whole{0xFF, 0xFF, 0x01, 4, 0x10, 0x20, 0x40, 0x00, 0x01};
  const struct {
    const char* name;
    const std::vector<std::uint8_t>* t;
    usize offset;
    std::optional<FrameAction> want;
  } cases[] = {
      {"fuzzed", &fuzzed, 0xA9 * 4, std::nullopt},
      {"one_short", &one_short, 0x10, std::nullopt},
      // The search stops at the first record that matches, before the bad one.
      {"second_short ip in first", &second_short, 0x04,
       FrameAction{FrameAction::RunCleanup, FN + 0x30}},
      {"second_short ip in second", &second_short, 0x14, std::nullopt},
      {"whole", &whole, 0x10, FrameAction{FrameAction::RunCleanup, FN + 0x40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameContext cx = context(FN + c.offset);
    cx.load = [](usize a) -> std::optional<usize> { return a ^ 0x5555; };
    const auto& t = *c.t;
    const auto got = find_eh_action(t.data(), LsdaReader::bounded(t.data(), t.size()), cx);
    EXPECT_EQ(got.has_value(), c.want.has_value());
    if (!got || !c.want) continue;
    EXPECT_EQ(*got, *c.want);
    // The bytes after the table change nothing: cut there, or different.
    const usize end = 4 + t[3]; // the tables that parse here have a one-byte header each
    EXPECT_EQ(find_eh_action(t.data(), LsdaReader::bounded(t.data(), end), cx), got);
    std::vector<std::uint8_t> other = t;
    for (usize i = end; i < other.size(); ++i) other[i] ^= 0xFF;
    other.insert(other.end(), 16, 0xA5);
    EXPECT_EQ(find_eh_action(other.data(), LsdaReader::bounded(other.data(), other.size()), cx),
              got);
  }
}

struct Encoded {
  std::uint8_t encoding;
  std::vector<std::uint8_t> bytes;
  usize fn;
  std::optional<usize> want; // relative to the value's address when pcrel is marked by `rel`
  bool rel = false;
};

TEST(Lsda, ReadEncodedPointer) {
  const Encoded cases[] = {
      {DW_EH_PE_absptr, {1, 2, 3, 4, 5, 6, 7, 8}, FN, 0x0807060504030201},
      {DW_EH_PE_udata2, {0xFE, 0xFF}, FN, 0xFFFE},
      {DW_EH_PE_sdata2, {0xFE, 0xFF}, FN, static_cast<usize>(-2)},
      {DW_EH_PE_udata4, {0xF8, 0xFF, 0xFF, 0xFF}, FN, 0xFFFFFFF8},
      {DW_EH_PE_sdata4, {0xF8, 0xFF, 0xFF, 0xFF}, FN, static_cast<usize>(-8)},
      {DW_EH_PE_udata8, {0, 0, 0, 0, 0, 0, 0, 0x80}, FN, 0x8000000000000000},
      {DW_EH_PE_sdata8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, FN, ~usize{0}},
      {DW_EH_PE_uleb128, {0xE5, 0x8E, 0x26}, FN, 624485},
      {DW_EH_PE_sleb128, {0xC0, 0xBB, 0x78}, FN, static_cast<usize>(-123456)},
      {DW_EH_PE_sleb128, {0x3F}, FN, 63},
      {DW_EH_PE_sleb128, {0x40}, FN, static_cast<usize>(-64)},
      {DW_EH_PE_sdata4 | DW_EH_PE_pcrel,
       {0xF8, 0xFF, 0xFF, 0xFF},
       FN,
       static_cast<usize>(-8),
       true},
      {DW_EH_PE_udata2 | DW_EH_PE_textrel, {0x10, 0}, FN, 0x1000010},
      {DW_EH_PE_udata2 | DW_EH_PE_datarel, {0x10, 0}, FN, 0x2000010},
      {DW_EH_PE_udata2 | DW_EH_PE_funcrel, {0x10, 0}, FN, FN + 0x10},
      // Parse errors: a function-relative value without a function start, unknown formats
      // and applications, omit, and values cut short.
      {DW_EH_PE_udata2 | DW_EH_PE_funcrel, {0x10, 0}, 0, std::nullopt},
      {0x05, {0, 0, 0, 0, 0, 0, 0, 0}, FN, std::nullopt},
      {0x08, {0, 0, 0, 0, 0, 0, 0, 0}, FN, std::nullopt},
      {0x0D, {0, 0, 0, 0, 0, 0, 0, 0}, FN, std::nullopt},
      {0x0F, {0, 0, 0, 0, 0, 0, 0, 0}, FN, std::nullopt},
      {0x53, {0, 0, 0, 0, 0, 0, 0, 0}, FN, std::nullopt},
      {0x63, {0, 0, 0, 0, 0, 0, 0, 0}, FN, std::nullopt},
      {0x73, {0, 0, 0, 0, 0, 0, 0, 0}, FN, std::nullopt},
      {DW_EH_PE_omit, {0, 0, 0, 0, 0, 0, 0, 0}, FN, std::nullopt},
      {DW_EH_PE_udata4, {1, 2, 3}, FN, std::nullopt},
      {DW_EH_PE_uleb128, {0x80, 0x80}, FN, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoding " << int(c.encoding));
    LsdaReader r = LsdaReader::bounded(c.bytes.data(), c.bytes.size());
    const usize at = r.pos;
    const auto got = read_encoded_pointer(r, context(0, c.fn), c.encoding);
    if (!c.want) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.rel ? at + *c.want : *c.want);
    EXPECT_EQ(r.pos, at + c.bytes.size()); // consumed exactly the value
  }
}

TEST(Lsda, IndirectPcrelLoadsThroughTheComputedAddress) {
  // 0x9B: the sdata4 value -8 at A points at A - 8, where the result is stored.
  alignas(8) std::uint8_t buf[16];
  const usize value = 0x1122334455667788;
  std::memcpy(buf, &value, 8);
  const std::int32_t minus8 = -8;
  std::memcpy(buf + 8, &minus8, 4);
  LsdaReader r = LsdaReader::bounded(buf + 8, 4);
  const auto got = read_encoded_pointer(r, context(0), 0x9B);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, value);
  // A failing load is a parse error.
  FrameContext cx = context(0);
  cx.load = [](usize) -> std::optional<usize> { return std::nullopt; };
  r = LsdaReader::bounded(buf + 8, 4);
  EXPECT_FALSE(read_encoded_pointer(r, cx, 0x9B).has_value());
}

TEST(Lsda, AlignedSkipsToTheNextEightByteBoundary) {
  alignas(8) std::uint8_t buf[24] = {};
  const usize value = 0xA1B2C3D4E5F60718;
  std::memcpy(buf + 8, &value, 8);
  for (usize start = 1; start <= 8; ++start) {
    SCOPED_TRACE(start);
    LsdaReader r = LsdaReader::bounded(buf + start, sizeof buf - start);
    const auto got = read_encoded_pointer(r, context(0), DW_EH_PE_aligned);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, value);
    EXPECT_EQ(r.pos, reinterpret_cast<usize>(buf + 16));
  }
  // 3 bytes past a boundary: 5 bytes are skipped, and they must exist.
  LsdaReader r = LsdaReader::bounded(buf + 3, 8);
  EXPECT_FALSE(read_encoded_pointer(r, context(0), DW_EH_PE_aligned).has_value());
}

TEST(Lsda, Leb128StopsAtTheWordSize) {
  // Ten groups hold 64 bits; an eleventh would shift past bit 63.
  std::vector<std::uint8_t> max{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  LsdaReader r = LsdaReader::bounded(max.data(), max.size());
  EXPECT_EQ(r.read_uleb128(), ~std::uint64_t{0});
  std::vector<std::uint8_t> too_long{0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                     0x80, 0x80, 0x80, 0x80, 0x00};
  r = LsdaReader::bounded(too_long.data(), too_long.size());
  EXPECT_FALSE(r.read_uleb128().has_value());
  r = LsdaReader::bounded(too_long.data(), too_long.size());
  EXPECT_FALSE(r.read_sleb128().has_value());
  // Negative ten-group value: no fill is applied once 64 bits are read.
  std::vector<std::uint8_t> neg{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F};
  r = LsdaReader::bounded(neg.data(), neg.size());
  EXPECT_EQ(r.read_sleb128(), std::int64_t{INT64_MIN});
  // Redundant continuation groups are fine while they fit.
  std::vector<std::uint8_t> padded{0x85, 0x80, 0x00};
  r = LsdaReader::bounded(padded.data(), padded.size());
  EXPECT_EQ(r.read_uleb128(), 5u);
}

} // namespace
