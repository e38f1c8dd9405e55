// Test helpers for the freestanding layer: string sinks, formatting into std::string, and
// catching panics raised through the test's own tavo_begin_unwind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tavo/panic.hpp>

namespace tavo::test {

// Collects everything written, and counts the calls so tests can check how text arrives.
struct StringSink : fmt::Write {
  std::string out;
  int str_calls = 0;
  int char_calls = 0;
  fmt::Result write_str(Str s) override {
    ++str_calls;
    out.append(s.data(), s.len());
    return {};
  }
  fmt::Result write_char(char32_t c) override {
    ++char_calls;
    // Encoded here rather than through write_str, so the two counts stay apart.
    char buf[4];
    int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (n == 1)
      buf[0] = char(c);
    else {
      static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
      for (int i = n - 1; i > 0; --i, c >>= 6) buf[i] = char(0x80 | (c & 0x3F));
      buf[0] = char(lead[n] | c);
    }
    out.append(buf, n);
    return {};
  }
};

// Fails once `limit` bytes have been written.
struct FailingSink : fmt::Write {
  explicit FailingSink(usize limit) : limit(limit) {}
  std::string out;
  usize limit;
  fmt::Result write_str(Str s) override {
    if (out.size() + s.len() > limit) return fmt::Error{};
    out.append(s.data(), s.len());
    return {};
  }
};

// Logs every call as "s:<text>" or "c:<code point>", failing from call number `fail_at` on.
struct LogSink final : fmt::Write {
  std::vector<std::string> calls;
  usize fail_at = ~usize(0);
  fmt::Result write_str(Str s) override {
    calls.push_back("s:" + std::string(s.view()));
    return calls.size() > fail_at ? fmt::Result(fmt::Error{}) : fmt::Result();
  }
  fmt::Result write_char(char32_t c) override {
    calls.push_back("c:" + std::to_string(unsigned(c)));
    return calls.size() > fail_at ? fmt::Result(fmt::Error{}) : fmt::Result();
  }
};

inline std::string render(const fmt::Arguments& a) {
  StringSink s;
  EXPECT_TRUE(fmt::write(s, a).is_ok());
  return s.out;
}

// render("x = {:>4}"_f, 5) == "x =    5"
template <fmt::detail::Lit S, class... A>
std::string render(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  return render(b.arguments());
}

// What the test's tavo_begin_unwind saw: the expanded message and the location.
struct PanicRecord {
  std::string message;
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t col = 0;
  bool had_message = false;
  bool payload_is_none = false;
};

// Thrown by the test's tavo_begin_unwind to leave the panicking code.
struct PanicCaught {
  PanicRecord record;
};

// Runs `f`, which must panic, and returns what was reported.
template <class F>
PanicRecord expect_panic(F&& f) {
  try {
    f();
  } catch (const PanicCaught& p) {
    return p.record;
  }
  ADD_FAILURE() << "expected a panic";
  return {};
}

} // namespace tavo::test
