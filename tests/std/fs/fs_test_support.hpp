// A scratch directory per test, and small helpers for the file-module tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <tavo/fs.hpp>

#include "std/io/io_support.hpp"

namespace tavo::fs::test {

using io::test::debug;
using io::test::display;

// Gives each test its own new directory, which SetUp creates and TearDown deletes; put and get use
// C stdio, so file contents are set up and checked independently of the tavo calls.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string templ =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tavo-fs-XXXXXX";
    // mkdtemp replaces the six X's in place, so dir_ can be set only afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    // A test may have removed the owner's rights on the directory, which would stop remove_all
    // from listing or emptying it.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  static void put(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failure here returns from put only; the calling test runs on.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  static std::string get(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    std::string out;
    char buf[4096];
    // Appending by count keeps NUL bytes, and a 5000-byte file arrives as 4096 then 904.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
  }
  // Runs a shell command and gives its standard output.
  static std::string run(const std::string& cmd) {
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return "<popen failed>";
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
  }

  std::string dir_;
};

inline Path path_of(const std::string& s) {
  return Path(std::string_view(s));
}

template <class T>
std::string err_text(const io::Result<T>& r) {
  // The marker makes a comparison with an expected error text fail visibly, without calling
  // error() on a success.
  if (r.is_ok()) return "<ok>";
  return display(r.error());
}

} // namespace tavo::fs::test
