// Scripted streams and small helpers shared by the I/O tests.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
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

// A writer that records every call. Each call takes the next reply of its script (after the
// script, Accept::all); on top of that, with a budget, it accepts only that many bytes in all
// and then fails with ENOSPC, so a write can fail after part of a line was handed on. Gathered
// calls are recorded as the concatenation of their slices.
struct Reply {
  enum Kind { Take, Fail, Claim, Throw } kind = Take;
  usize n = ~usize(0); // Take: at most n bytes; Claim: report n bytes, take nothing
  int err = 0;         // Fail: this errno
};
inline Reply take(usize n) {
  return {Reply::Take, n, 0};
}
inline Reply fail_with(int err) {
  return {Reply::Fail, 0, err};
}
inline Reply claim(usize n) {
  return {Reply::Claim, n, 0};
}
// Leaves the call by a C++ exception: the same exit a panic that unwinds takes.
inline Reply throw_out() {
  return {Reply::Throw, 0, 0};
}
struct Thrown {};

class Recorder : public Write {
 public:
  explicit Recorder(bool gathers = true) : gathers_(gathers) {}
  Recorder(std::vector<Reply> script, bool gathers = true)
      : script(script.begin(), script.end()), gathers_(gathers) {}

  Result<usize> write(std::span<const std::uint8_t> buf) override {
    return step(std::string(reinterpret_cast<const char*>(buf.data()), buf.size()), false);
  }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    if (!gathers_) return Write::write_vectored(bufs);
    std::string all;
    for (const IoSlice& b : bufs) all.append(reinterpret_cast<const char*>(b.data()), b.len());
    return step(all, true);
  }
  bool is_write_vectored() const override { return gathers_; }
  Result<void> flush() override {
    ++flushes;
    return {};
  }

  std::string out;                   // everything accepted
  std::vector<std::string> offered;  // what each call was given
  std::vector<std::string> accepted; // what each call took
  std::vector<bool> gathered;        // whether each call came through write_vectored
  std::vector<bool> failed;          // whether each call failed
  std::deque<Reply> script;
  std::optional<usize> budget;
  int flushes = 0;

 private:
  Result<usize> step(const std::string& given, bool vectored) {
    offered.push_back(given);
    gathered.push_back(vectored);
    failed.push_back(false);
    Reply r;
    if (!script.empty()) {
      r = script.front();
      script.pop_front();
    }
    if (r.kind == Reply::Throw) {
      accepted.emplace_back();
      failed.back() = true;
      throw Thrown{};
    }
    if (r.kind == Reply::Fail) {
      accepted.emplace_back();
      failed.back() = true;
      return Err(Error::from_raw_os_error(r.err));
    }
    if (r.kind == Reply::Claim) {
      accepted.emplace_back();
      return r.n;
    }
    usize n = std::min(given.size(), r.n);
    if (budget) {
      if (*budget == 0 && !given.empty()) {
        accepted.emplace_back();
        failed.back() = true;
        return Err(Error::from_raw_os_error(ENOSPC));
      }
      n = std::min(n, *budget);
      *budget -= n;
    }
    accepted.push_back(given.substr(0, n));
    out += accepted.back();
    return n;
  }
  bool gathers_;
};

// The calls a Recorder saw from index `from` on: the text offered, then "|" and what was taken
// when that was less, or "|!" for a failed call; "v:" marks a gathered call.
inline std::vector<std::string> calls_since(const Recorder& r, usize from = 0) {
  std::vector<std::string> out;
  for (usize i = from; i < r.offered.size(); ++i) {
    std::string c = r.gathered[i] ? "v:" : "";
    c += r.offered[i];
    if (r.failed[i])
      c += "|!";
    else if (r.accepted[i] != r.offered[i])
      c += "|" + r.accepted[i];
    out.push_back(std::move(c));
  }
  return out;
}

// "ok", a count, "err <errno>" for OS errors, "err <Display>" for the others.
inline std::string outcome(const Result<usize>& r) {
  if (r.is_ok()) return std::to_string(r.value());
  if (auto code = r.error().raw_os_error()) return "err " + std::to_string(*code);
  return "err " + display(r.error());
}
inline std::string outcome(const Result<void>& r) {
  if (r.is_ok()) return "ok";
  if (auto code = r.error().raw_os_error()) return "err " + std::to_string(*code);
  return "err " + display(r.error());
}

} // namespace tavo::io::test
