// Scripted streams and small helpers shared by the I/O tests.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <tavo/io.hpp>
#include <tavo/string.hpp>

namespace tavo::io::test {

using namespace tavo::literals;

template <class T>
std::string display(const T& v) {
  return std::string(tavo::format("{}"_f, v).view());
}
template <class T>
std::string debug(const T& v) {
  return std::string(tavo::format("{:?}"_f, v).view());
}

inline std::string str(const Vec<std::uint8_t>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.len());
}
inline std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One step of a scripted reader: some bytes, or an OS error (errno value).
struct Step {
  std::string data;
  int err = 0;
  // Claim this many bytes regardless of what was offered (a lying reader).
  usize claim = 0;
};
inline Step data(std::string d) {
  return {std::move(d), 0, 0};
}
inline Step fail(int err) {
  return {"", err, 0};
}
inline Step lie(usize claim) {
  return {"", 0, claim};
}

// Serves its steps in order, each at most as large as the buffer offered (a step larger than the
// buffer is served across several reads); then end of stream. Records the sizes it was offered
// and whether the offered bytes were all zero.
class ScriptReader : public Read {
 public:
  explicit ScriptReader(std::vector<Step> steps, bool zeroing = true)
      : steps_(steps.begin(), steps.end()), zeroing_(zeroing) {}
  Result<usize> read(std::span<std::uint8_t> buf) override {
    offered.push_back(buf.size());
    bool zero = true;
    for (auto b : buf) zero = zero && b == 0;
    offered_zeroed.push_back(zero);
    if (steps_.empty()) return usize(0);
    Step& s = steps_.front();
    if (s.err != 0) {
      const int e = s.err;
      steps_.pop_front();
      return Err(Error::from_raw_os_error(e));
    }
    if (s.claim != 0) return s.claim;
    const usize n = std::min(buf.size(), s.data.size());
    std::memcpy(buf.data(), s.data.data(), n);
    s.data.erase(0, n);
    if (s.data.empty()) steps_.pop_front();
    return n;
  }
  Initializer initializer() const override {
    return zeroing_ ? Initializer::zeroing() : Initializer::nop();
  }
  std::vector<usize> offered;
  std::vector<bool> offered_zeroed;

 private:
  std::deque<Step> steps_;
  bool zeroing_;
};

// Accepts at most `per_call` bytes per write; fails with the scripted errors first, in order,
// one per call, each before the write whose index it names.
class SlowWriter : public Write {
 public:
  explicit SlowWriter(usize per_call) : per_call_(per_call) {}
  Result<usize> write(std::span<const std::uint8_t> buf) override {
    ++calls;
    if (!errors.empty() && errors.front().first == calls) {
      const int e = errors.front().second;
      errors.pop_front();
      return Err(Error::from_raw_os_error(e));
    }
    if (limit && out.size() >= *limit) return usize(0);
    const usize n = std::min(buf.size(), per_call_);
    out.append(reinterpret_cast<const char*>(buf.data()), n);
    return n;
  }
  Result<void> flush() override { return {}; }

  std::string out;
  int calls = 0;
  std::deque<std::pair<int, int>> errors; // (call number, errno)
  std::optional<usize> limit;             // accept nothing once this much is written

 private:
  usize per_call_;
};

} // namespace tavo::io::test
