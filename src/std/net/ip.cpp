// The text forms of IP addresses and the names of the multicast scopes.
#include <tavo/net/ip.hpp>

#include "std/net/text.hpp"

namespace tavo::inline TAVO_ABI::net {

namespace detail {

// Writes the text at p and returns the position just past it, without a closing NUL. The caller's
// buffer must have room for the longest form.
char* put_ipv6(char* p, const Ipv6Addr& a) noexcept {
  const auto s = a.segments();
  const auto o = a.octets();
  bool first_five_zero = true;
  for (int i = 0; i < 5; ++i) first_five_zero = first_five_zero && s[i] == 0;
  // The addresses :: and ::1 are taken out first, because the next branch would also match them
  // and print their last four bytes in IPv4 form.
  if (first_five_zero && s[5] == 0 && s[6] == 0 && s[7] <= 1) {
    *p++ = ':';
    *p++ = ':';
    if (s[7] == 1) *p++ = '1';
    return p;
  }
  // With groups 0,0,0,0,0,ffff,c0a8,0001 the prefix is "::ffff:" and octets 12 to 15 follow as
  // 192.168.0.1.
  if (first_five_zero && (s[5] == 0xffff || s[5] == 0)) {
    static constexpr char mapped[] = "::ffff:";
    const char* prefix = s[5] == 0xffff ? mapped : "::";
    while (*prefix != 0) *p++ = *prefix++;
    return put_ipv4(p, o.data() + 12);
  }
  // The first of the longest runs of zero groups.
  int best_start = 0, best_len = 0, cur_start = 0, cur_len = 0;
  for (int i = 0; i < 8; ++i) {
    if (s[i] == 0) {
      if (cur_len == 0) cur_start = i;
      ++cur_len;
      // The strict comparison keeps the earlier of two equal runs: in 2001:db8:0:0:1:0:0:1 the
      // runs start at 2 and 5, both of length 2, and best_start stays 2.
      if (cur_len > best_len) {
        best_len = cur_len;
        best_start = cur_start;
      }
    } else {
      cur_len = 0;
    }
  }
  // A single zero group is written out; "::" replaces two or more.
  if (best_len < 2) {
    for (int i = 0; i < 8; ++i) {
      if (i > 0) *p++ = ':';
      p = put_hex16(p, s[i]);
    }
    return p;
  }
  for (int i = 0; i < best_start; ++i) {
    if (i > 0) *p++ = ':';
    p = put_hex16(p, s[i]);
  }
  *p++ = ':';
  *p++ = ':';
  // When the run reaches the last group, as in fe80::, the start is already 8 and the text ends
  // with the two colons.
  for (int i = best_start + best_len; i < 8; ++i) {
    if (i > best_start + best_len) *p++ = ':';
    p = put_hex16(p, s[i]);
  }
  return p;
}

} // namespace detail

fmt::Result Ipv4Addr::fmt_display(fmt::Formatter& f) const {
  char buf[detail::IPV4_TEXT_MAX];
  return detail::emit(f, buf, detail::put_ipv4(buf, o_));
}

fmt::Result Ipv6Addr::fmt_display(fmt::Formatter& f) const {
  char buf[detail::IPV6_TEXT_MAX];
  return detail::emit(f, buf, detail::put_ipv6(buf, *this));
}

fmt::Result fmt_debug(Ipv6MulticastScope s, fmt::Formatter& f) {
  switch (s) {
  case Ipv6MulticastScope::InterfaceLocal: return f.write_str("InterfaceLocal");
  case Ipv6MulticastScope::LinkLocal: return f.write_str("LinkLocal");
  case Ipv6MulticastScope::RealmLocal: return f.write_str("RealmLocal");
  case Ipv6MulticastScope::AdminLocal: return f.write_str("AdminLocal");
  case Ipv6MulticastScope::SiteLocal: return f.write_str("SiteLocal");
  case Ipv6MulticastScope::OrganizationLocal: return f.write_str("OrganizationLocal");
  case Ipv6MulticastScope::Global: return f.write_str("Global");
  }
  // Reached only by a value that matches no enumerator, for instance one made by a cast.
  return f.write_str("Global");
}

fmt::Result AddrParseError::fmt_display(fmt::Formatter& f) const {
  return f.write_str(description());
}

fmt::Result AddrParseError::fmt_debug(fmt::Formatter& f) const {
  // Gives the tuple a field that prints as empty parentheses.
  struct Unit {
    fmt::Result fmt_debug(fmt::Formatter& g) const { return g.write_str("()"); }
  };
  return f.debug_tuple("AddrParseError").field(Unit{}).finish();
}

} // namespace tavo::net
