// BufRead::lines (terminators dropped, a last line without one, invalid UTF-8 ending the
// iteration after its error) and Read::take / BufRead::take (reads, buffers and read_line cut
// at the limit, the rest left in the inner reader), over buffers small enough that lines cross
// their refills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tavo/io/buffered.hpp>
#include <tavo/io/cursor.hpp>

#include "std/io/io_support.hpp"

namespace tavo::io {
namespace {

using test::debug;
using test::display;

// A reader that gives at most 3 bytes per read, and says how much it was offered.
struct Trickle final : Read {
  explicit Trickle(std::string s) : data(std::move(s)) {}
  Result<usize> read(std::span<std::uint8_t> buf) override {
    offered.push_back(buf.size());
    const usize n = std::min<usize>({buf.size(), 3, data.size() - pos});
    std::copy(data.data() + pos, data.data() + pos + n, buf.data());
    pos += n;
    return n;
  }
  std::string data;
  usize pos = 0;
  std::vector<usize> offered;
};

Vec<std::uint8_t> bytes(const std::string& s) {
  return Vec<std::uint8_t>::from(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

std::vector<std::string> lines_of(const std::string& input, usize capacity) {
  auto r = BufReader<Trickle>::with_capacity(capacity, Trickle(input));
  std::vector<std::string> out;
  for (auto& line : r.lines()) {
    if (line.is_err()) {
      out.push_back("error: " + debug(line.error().kind()) + " " + display(line.error()));
      continue;
    }
    out.emplace_back(line->as_str().view());
  }
  return out;
}

TEST(Lines, TerminatorsAndTheLastLine) {
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"a\nb\r\nc", {"a", "b", "c"}},
      {"\n\n", {"", ""}},
      {"\r\n", {""}},
      {"a\r", {"a\r"}},     // a lone \r at the end is text
      {"a\rb\n", {"a\rb"}}, // and so is one inside
      {"a\r\r\n", {"a\r"}}, // one \r goes with the \n
      {"long line crossing several refills\r\nx", {"long line crossing several refills", "x"}},
      {"ok\n\xff\nnever\n", {"ok", "error: InvalidData stream did not contain valid UTF-8"}},
      {"caf\xc3\xa9\n\xc3",
       {"caf\xc3\xa9", "error: InvalidData stream did not contain valid UTF-8"}},
  };
  for (const auto& c : cases) {
    for (usize cap : {usize(1), usize(4), usize(8192)}) {
      SCOPED_TRACE(c.input + " / capacity " + std::to_string(cap));
      EXPECT_EQ(lines_of(c.input, cap), c.lines);
    }
  }
}

TEST(Take, ReadsStopAtTheLimit) {
  for (usize limit : {0, 1, 3, 4, 7, 11, 12, 100}) {
    SCOPED_TRACE(limit);
    const std::string data = "hello world!";
    Trickle src(data);
    Vec<std::uint8_t> got;
    auto t = src.take(limit);
    const usize expect = std::min(limit, data.size());
    EXPECT_EQ(t.read_to_end(got).unwrap(), expect);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()), got.len()),
              data.substr(0, expect));
    EXPECT_EQ(t.limit(), limit - expect);
    for (usize o : src.offered) EXPECT_LE(o, limit); // never asks the inner reader for more
    EXPECT_EQ(src.pos, expect);                      // the rest is still there
    std::uint8_t b[4];
    EXPECT_EQ(t.read(b).unwrap(), 0u);
    t.set_limit(2);
    if (expect < data.size()) {
      EXPECT_EQ(t.read(b).unwrap(), std::min<usize>(2, data.size() - expect));
    }
  }
}

TEST(Take, ABoundedReadLine) {
  const struct {
    std::string input;
    u64 limit;
    std::string line, rest;
  } cases[] = {
      {"123456789\nnext", 10, "123456789\n", "next"},   // the newline is the 10th byte
      {"1234567890\nnext", 10, "1234567890", "\nnext"}, // cut: the newline stays behind
      {"12\n34", 10, "12\n", "34"},
      {"short", 10, "short", ""},
      {"x\n", 0, "", "x\n"},
      {"caf\xc3\xa9\n", 4, "", "caf\xc3\xa9\n"}, // cut inside a character: not UTF-8, nothing taken
  };
  for (const auto& c : cases) {
    for (usize cap : {usize(2), usize(8192)}) {
      SCOPED_TRACE(c.input + " / capacity " + std::to_string(cap));
      auto r = BufReader<Cursor<Vec<std::uint8_t>>>::with_capacity(
          cap, Cursor<Vec<std::uint8_t>>(bytes(c.input)));
      String line;
      auto n = r.take(c.limit).read_line(line);
      if (c.input.rfind("caf", 0) == 0) {
        ASSERT_TRUE(n.is_err());
        EXPECT_EQ(n.error().kind(), ErrorKind::InvalidData);
        continue;
      }
      EXPECT_EQ(n.unwrap(), c.line.size());
      EXPECT_EQ(std::string(line.as_str().view()), c.line);
      String rest;
      (void)r.read_to_string(rest).unwrap();
      EXPECT_EQ(std::string(rest.as_str().view()), c.rest);
    }
  }
  // lines() of a Take stop at the limit too.
  auto r = BufReader<Cursor<Vec<std::uint8_t>>>::with_capacity(
      4, Cursor<Vec<std::uint8_t>>(bytes("ab\ncd\nef\n")));
  auto t = r.take(7);
  std::vector<std::string> seen;
  for (auto& l : t.lines()) seen.emplace_back(l.value().as_str().view());
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", "cd", "e"}));
}

} // namespace
} // namespace tavo::io
