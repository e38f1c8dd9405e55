// libFuzzer harness for the path component parser. The oracle is a plain splitter (split at
// every "/", drop empty and "." pieces, keep a leading "." and the root); the parser must agree
// from the front, from the back and with the two ends mixed, and as_path, parent, file_name and
// strip_prefix must be consistent with the components. Each input is tried as it is and mapped
// onto a small alphabet of "/", "." and names, so that random inputs are path-like.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tavo/path.hpp>

namespace {

using tavo::path::Component;
using tavo::path::Components;
using tavo::path::Path;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "path oracle mismatch: %s\n", what);
    std::abort();
  }
}

std::vector<std::string> oracle(const std::string& p) {
  std::vector<std::string> out;
  std::size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    out.push_back("/");
  } else if (p == "." || p.rfind("./", 0) == 0) {
    out.push_back(".");
    i = 1;
  }
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    const std::string piece = p.substr(i, j - i);
    if (!piece.empty() && piece != ".") out.push_back(piece);
    i = j + 1;
  }
  return out;
}

std::string text(const Component& c) {
  return std::string(c.as_os_str().view());
}

void run(const std::string& s, std::uint64_t mix) {
  const Path p{std::string_view(s)};
  const std::vector<std::string> want = oracle(s);

  std::vector<std::string> front, back;
  for (const Component& c : p.components()) front.push_back(text(c));
  check(front == want, "components from the front");
  Components b = p.components();
  while (auto c = b.next_back()) back.insert(back.begin(), text(*c));
  check(back == want, "components from the back");

  // Both ends, in an order taken from the input: the front part then the back part in order.
  Components m = p.components();
  std::vector<std::string> head, tail;
  for (int k = 0;; ++k) {
    const bool from_front = (mix >> (k % 64)) & 1;
    auto c = from_front ? m.next() : m.next_back();
    if (!c) break;
    if (from_front)
      head.push_back(text(*c));
    else
      tail.insert(tail.begin(), text(*c));
    // What remains parses to exactly the components not yielded yet.
    std::vector<std::string> rest;
    for (const Component& r : m.as_path().components()) rest.push_back(text(r));
    const std::vector<std::string> expect(want.begin() + std::ptrdiff_t(head.size()),
                                          want.end() - std::ptrdiff_t(tail.size()));
    check(rest == expect, "as_path of the remainder");
  }
  head.insert(head.end(), tail.begin(), tail.end());
  check(head == want, "components from both ends");

  if (auto parent = p.parent()) {
    check(!want.empty() && want.back() != "/", "a parent only below a component");
    std::vector<std::string> pc;
    for (const Component& c : parent->components()) pc.push_back(text(c));
    const std::vector<std::string> expect(want.begin(), want.end() - 1);
    check(pc == expect, "parent's components");
    auto rest = p.strip_prefix(*parent);
    check(rest.is_ok(), "a path starts with its parent");
    std::vector<std::string> rc;
    for (const Component& c : rest.value().components()) rc.push_back(text(c));
    check(rc == std::vector<std::string>{want.back()},
          "the path minus its parent is its last component");
  } else {
    check(want.empty() || want == std::vector<std::string>{"/"}, "no parent only at the top");
  }
  const auto name = p.file_name();
  check(name.has_value() ==
            (!want.empty() && want.back() != "/" && want.back() != "." && want.back() != ".."),
        "file_name exactly for a trailing name");
  if (name) check(std::string(name->view()) == want.back(), "file_name is the last component");
  check(p == Path(p.components().as_path()), "as_path keeps the path");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t mix = 0;
  for (std::size_t i = 0; i < size && i < 8; ++i) mix = mix << 8 | data[i];
  run(std::string(reinterpret_cast<const char*>(data), size), mix);
  static const char* alphabet[] = {"/", "/", ".", "..", "a", "b.c", "\xff", "/."};
  std::string mapped;
  for (std::size_t i = 0; i < size; ++i) mapped += alphabet[data[i] % 8];
  run(mapped, mix ^ 0x5555555555555555ull);
  return 0;
}
