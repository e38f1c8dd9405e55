// The address parser: the grammar's edge cases for every target, whole-input success and the
// rule that a second alternative is tried only when the first matched nothing; octets with
// leading zeros refused (the C library reads them as octal); and random texts, valid and mutated,
// against the C library's inet_pton and Python's ipaddress.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <unistd.h>

#include <tavo/net.hpp>
#include <tavo/num.hpp>

#include "std/io/io_support.hpp"

namespace tavo::net {
namespace {

using io::test::display;

// A refusal and a success share one string type, so a table row can hold either. A row that passes
// checks the parser and the formatter together: the parsed value is printed again and compared,
// not the input text.
template <class T>
std::string parsed(const char* text) {
  auto r = tavo::parse<T>(text);
  if (r.is_err()) return "ERR";
  return display(r.value());
}

TEST(AddrParser, Ipv4) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {" 127.0.0.1", "ERR"},
      {"127.0.0.1 ", "ERR"},
      {"0x7f.0.0.1", "ERR"},
      {"256.0.0.1", "ERR"},
      {"1.2.3", "ERR"},
      {"1.2.3.4.5", "ERR"},
      {"1..2.3", "ERR"},
      {"1.2.3.", "ERR"},
      {"", "ERR"},
      {"1.2.3.4:80", "ERR"},
      {"+1.2.3.4", "ERR"},
      // Leading zeros: refused, since the C library's resolver reads "010" as octal.
      {"001.002.003.004", "ERR"},
      {"0000000255.0.0.1", "ERR"},
      {"010.0.0.1", "ERR"},
      {"1.2.3.00", "ERR"},
      {"10.0.0.01", "ERR"},
      {"0.0.0.0", "0.0.0.0"},
      {"10.0.0.100", "10.0.0.100"},
      {"1.2.3.4\xc3\xa9", "ERR"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parsed<Ipv4Addr>(in), out) << in;
}

TEST(AddrParser, Ipv6) {
  const std::pair<const char*, const char*> cases[] = {
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"1:2:3:4:5:6:7:8:9", "ERR"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
      {"1::2:3:4:5:6:7:8", "ERR"},
      {"1::2::3", "ERR"},
      {":1::", "ERR"},
      {"1:::2", "ERR"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"::192.0.2.1", "::192.0.2.1"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"1:2:3:4:5:6:7:1.2.3.4", "ERR"},
      {"1:2:3:4:5::1.2.3.4", "1:2:3:4:5:0:102:304"},
      {"1:2:3:4:5:6::1.2.3.4", "ERR"},
      {"1.2.3.4::", "ERR"},
      {"1.2.3.4", "ERR"},
      {"::1.2.3", "ERR"},
      {"12345::", "ERR"},
      {"0ABC::def", "abc::def"},
      {"00000::", "ERR"},
      {"0000::", "::"},
      {"::ffff:010.0.0.1", "ERR"},
      {"::ffff:1.2.3.04", "ERR"},
      {"fe80::1%4", "ERR"},
      {"[::1]", "ERR"},
      {" ::1", "ERR"},
      {"::g", "ERR"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parsed<Ipv6Addr>(in), out) << in;
}

TEST(AddrParser, IpAddrTriesIpv6OnlyWhenIpv4MatchedNothing) {
  EXPECT_EQ(parsed<IpAddr>("1.2.3.4"), "1.2.3.4");
  EXPECT_EQ(parsed<IpAddr>("::1"), "::1");
  EXPECT_EQ(parsed<IpAddr>("1:2::"), "1:2::");
  EXPECT_EQ(parsed<IpAddr>("1.2.3.4:80"), "ERR");
  // The text starts with a complete IPv4 address, so that alternative has consumed input and the
  // rest makes the whole parse fail.
  EXPECT_EQ(parsed<IpAddr>("1.2.3.4::"), "ERR");
  EXPECT_EQ(parsed<IpAddr>("1.2.3"), "ERR");
  EXPECT_TRUE(IpAddr::from_str("1.2.3.4").value().is_ipv4());
  // A dotted tail does not make the result IPv4: the text as a whole is an IPv6 address.
  EXPECT_TRUE(IpAddr::from_str("::1.2.3.4").value().is_ipv6());
}

TEST(AddrParser, SocketAddresses) {
  const std::pair<const char*, const char*> v4[] = {
      {"1.2.3.4:65535", "1.2.3.4:65535"},
      {"1.2.3.4:65536", "ERR"},
      {"1.2.3.4:0080", "1.2.3.4:80"},
      {"1.2.3.4:", "ERR"},
      {"1.2.3.4", "ERR"},
      {"1.2.3.4:80 ", "ERR"},
      {"01.2.3.4:80", "ERR"},
      {"1.2.3.4:0", "1.2.3.4:0"},
  };
  for (const auto& [in, out] : v4) {
    EXPECT_EQ(parsed<SocketAddrV4>(in), out) << in;
    // The general type must give the same answer as the specific one, refusals included.
    EXPECT_EQ(parsed<SocketAddr>(in), out) << in;
  }
  // The scope is a decimal 32-bit number: 4294967295 is the last one accepted and one more is
  // refused, as are an empty scope and an interface name. Scope 0 is accepted but not printed, so
  // "[fe80::1%0]:22" comes back without it.
  const std::pair<const char*, const char*> v6[] = {
      {"[::1]:8080", "[::1]:8080"},
      {"[fe80::1%4]:22", "[fe80::1%4]:22"},
      {"[fe80::1%0]:22", "[fe80::1]:22"},
      {"[fe80::1%4294967295]:1", "[fe80::1%4294967295]:1"},
      {"[fe80::1%4294967296]:1", "ERR"},
      {"[fe80::1%]:22", "ERR"},
      {"[fe80::1%eth0]:22", "ERR"},
      {"[::1]", "ERR"},
      {"::1:8080", "ERR"},
      {"[::1]:", "ERR"},
      {"[::ffff:1.2.3.4]:1", "[::ffff:1.2.3.4]:1"},
      {"[1.2.3.4]:1", "ERR"},
  };
  for (const auto& [in, out] : v6) {
    EXPECT_EQ(parsed<SocketAddrV6>(in), out) << in;
    EXPECT_EQ(parsed<SocketAddr>(in), out) << in;
  }
  const auto scoped = SocketAddrV6::from_str("[fe80::1%4]:22").unwrap();
  EXPECT_EQ(scoped.scope_id(), 4u);
  EXPECT_EQ(scoped.flowinfo(), 0u);
  EXPECT_EQ(scoped.port(), 22);
  EXPECT_EQ(SocketAddrV6::from_str("[::1]:8080").unwrap().scope_id(), 0u);
  // The family-specific types refuse the other family's text, which the general type would take.
  EXPECT_EQ(parsed<SocketAddrV4>("[::1]:80"), "ERR");
  EXPECT_EQ(parsed<SocketAddrV6>("1.2.3.4:80"), "ERR");
}

// Text variants of an address: its own form, every group written out (with leading zeros and
// mixed case), and the embedded IPv4 form; then random edits of them.
std::vector<std::string> texts_of(const Ipv6Addr& a, std::mt19937_64& rng) {
  std::vector<std::string> out{display(a)};
  const auto s = a.segments();
  std::string full;
  for (int i = 0; i < 8; ++i) {
    char g[8];
    // The style is drawn for each group on its own, so one address mixes both: 0xab gives "00ab"
    // or "AB".
    std::snprintf(g, sizeof g, rng() % 2 ? "%04x" : "%X", s[i]);
    if (i > 0) full.push_back(':');
    full.append(g);
  }
  out.push_back(full);
  std::string v4tail;
  for (int i = 0; i < 6; ++i) {
    char g[8];
    std::snprintf(g, sizeof g, "%x:", s[i]);
    v4tail.append(g);
  }
  char tail[20];
  std::snprintf(tail, sizeof tail, "%u.%u.%u.%u", s[6] >> 8, s[6] & 0xff, s[7] >> 8, s[7] & 0xff);
  out.push_back(v4tail + tail);
  return out;
}

std::string mutate(std::string t, std::mt19937_64& rng) {
  static const char alphabet[] = "0123456789abcdefABCDEFgx:.:.%[] 0";
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int e = 0; e < edits; ++e) {
    // The position may equal the length, where an insertion appends while an erase or a
    // replacement does nothing. An edit can therefore leave the text unchanged, so a mutated text
    // may still be valid.
    const size_t pos = t.empty() ? 0 : rng() % (t.size() + 1);
    // The array's closing NUL is left out of the draw. Characters listed twice, such as ':' and
    // '.', come up twice as often.
    const char c = alphabet[rng() % (sizeof alphabet - 1)];
    switch (rng() % 3) {
    case 0: t.insert(pos, 1, c); break;
    case 1:
      if (pos < t.size()) t.erase(pos, 1);
      break;
    default:
      if (pos < t.size()) t[pos] = c;
    }
  }
  return t;
}

Ipv6Addr random_v6(std::mt19937_64& rng) {
  std::array<std::uint16_t, 8> s{};
  for (auto& g : s) {
    const unsigned r = static_cast<unsigned>(rng());
    // About a third of the groups are zero, so runs that print as "::" are common. Of the others,
    // odd draws use all 16 bits and even draws keep only 0 to 15.
    g = (r % 3 == 0) ? 0 : static_cast<std::uint16_t>((r >> 8) & (r % 2 ? 0xffff : 0xf));
  }
  // One address in four takes the ::ffff:a.b.c.d form. The commas make this a single statement, so
  // every assignment depends on the condition.
  if (rng() % 4 == 0) s[5] = 0xffff, s[0] = s[1] = s[2] = s[3] = s[4] = 0;
  return Ipv6Addr(s);
}

std::string random_v4_text(std::mt19937_64& rng) {
  std::string t;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) t.push_back('.');
    const unsigned r = static_cast<unsigned>(rng());
    // Values reach 299, so some octets are out of range on purpose and callers can't assume the
    // text is valid.
    unsigned v = r % 4 == 0 ? r % 10 : (r >> 4) % 300;
    if (r % 17 == 0) t.push_back('0'); // a leading zero now and then
    t += std::to_string(v);
  }
  return t;
}

// Our result in the C library's terms: the 4 or 16 bytes, or "ERR".
std::string ours(const std::string& t, int family) {
  // The result is raw bytes, 4 or 16 of them, so no address can be mistaken for the
  // three-character "ERR".
  if (family == AF_INET) {
    auto r = Ipv4Addr::from_str(t.c_str());
    if (r.is_err()) return "ERR";
    const auto o = r.value().octets();
    return std::string(o.begin(), o.end());
  }
  auto r = Ipv6Addr::from_str(t.c_str());
  if (r.is_err()) return "ERR";
  const auto o = r.value().octets();
  return std::string(o.begin(), o.end());
}
std::string libc(const std::string& t, int family) {
  unsigned char buf[16];
  // Only 1 means success; malformed text gives 0.
  if (inet_pton(family, t.c_str(), buf) != 1) return "ERR";
  return std::string(buf, buf + (family == AF_INET ? 4 : 16));
}

TEST(AddrParser, AgreesWithInetPton) {
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937_64 rng(8);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<std::pair<std::string, int>> inputs;
    const std::string v4 = random_v4_text(rng);
    inputs.push_back({v4, AF_INET});
    inputs.push_back({mutate(v4, rng), AF_INET});
    for (auto& t : texts_of(random_v6(rng), rng)) {
      inputs.push_back({t, AF_INET6});
      inputs.push_back({mutate(t, rng), AF_INET6});
    }
    for (const auto& [t, family] : inputs) {
      if (t.find('\0') != std::string::npos) continue;
      const std::string want = libc(t, family);
      accepted += want != "ERR";
      ASSERT_EQ(ours(t, family), want) << "'" << t << "'";
    }
  }
  // Two parsers that refuse everything would also agree. Each round has eight inputs, and its
  // three unedited IPv6 texts alone make 60000 valid ones over the run.
  EXPECT_GT(accepted, 40000) << "the inputs should be mostly valid";
}

TEST(AddrParser, AgreesWithPythonIpaddress) {
  std::mt19937_64 rng(99);
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i) {
    texts.push_back(random_v4_text(rng));
    for (auto& t : texts_of(random_v6(rng), rng)) {
      texts.push_back(t);
      const std::string m = mutate(t, rng);
      // Known difference: Python takes a "%scope" suffix on an IPv6 address; the grammar here has
      // scopes only inside a bracketed socket address.
      if (m.find('%') == std::string::npos && m.find(' ') == std::string::npos) texts.push_back(m);
    }
  }
  std::string input;
  // One text per line, so output line n answers text n. An emptied text still takes up its line.
  for (auto& t : texts) input.append(t).push_back('\n');
  char path[] = "/tmp/tavo_net_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  // The script sits inside single quotes in the shell command, so it must contain none itself. The
  // [:-1] drops just the piece after the final newline. The python3 used must refuse leading zeros
  // in octets, as the parser here does.
  const std::string script = "import ipaddress,sys\n"
                             "for l in sys.stdin.read().split(chr(10))[:-1]:\n"
                             "  try: print(ipaddress.ip_address(l).packed.hex())\n"
                             "  except ValueError: print(\"ERR\")\n";
  const std::string cmd = "python3 -c '" + script + "' < " + path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // A nonzero status, as when python3 can't be started, fails here rather than as a confusing
  // mismatch below.
  ASSERT_EQ(pclose(p), 0);
  unlink(path);
  size_t pos = 0;
  for (const auto& t : texts) {
    const size_t nl = out.find('\n', pos);
    ASSERT_NE(nl, std::string::npos);
    const std::string want = out.substr(pos, nl - pos);
    pos = nl + 1;
    auto r = IpAddr::from_str(t.c_str());
    std::string got = "ERR";
    if (r.is_ok()) {
      got.clear();
      char h[3];
      if (auto a = r.value().as_v4()) {
        for (auto b : a->octets()) std::snprintf(h, sizeof h, "%02x", b), got.append(h);
      } else {
        for (auto b : r.value().as_v6()->octets())
          std::snprintf(h, sizeof h, "%02x", b), got.append(h);
      }
    }
    ASSERT_EQ(got, want) << "'" << t << "'";
  }
}

} // namespace
} // namespace tavo::net
