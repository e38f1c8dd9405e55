// The demangler of the language's names: length-prefixed path segments, joined with "::", with
// the "$..$" escapes for punctuation and ".." for "::" inside a segment. A final segment of "h"
// and 16 hexadecimal digits is the hash; the alternate form leaves it out.
#include "symbolize/demangle.hpp"

#include <cxxabi.h>

#include <cstdlib>

namespace tavo::inline TAVO_ABI::symbolize::detail {
namespace {

// The length 17 is the "h" plus its 16 digits; uppercase digits do not count, so "hABC..." stays
// an ordinary segment.
bool is_hash(Bytes seg) noexcept {
  if (seg.size() != 17 || seg[0] != 'h') return false;
  for (usize i = 1; i < 17; ++i) {
    const u8 c = seg[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void push_str(Vec<char>& out, const char* s) {
  while (*s) out.push(*s++);
}

// A code point takes up to four bytes in UTF-8, hence the buffer size.
void push_utf8(Vec<char>& out, u32 c) {
  char buf[4];
  out.extend_from_slice(std::span<const char>(buf, str::detail::encode_utf8(c, buf)));
}

// Decodes one segment's escapes; false on an unknown escape.
bool push_segment(Vec<char>& out, Bytes seg) {
  usize i = 0;
  if (seg.size() >= 2 && seg[0] == '_' && seg[1] == '$') i = 1;
  while (i < seg.size()) {
    const u8 c = seg[i];
    if (c == '.') {
      if (i + 1 < seg.size() && seg[i + 1] == '.') {
        push_str(out, "::");
        i += 2;
      } else {
        out.push('.');
        ++i;
      }
    } else if (c == '$') {
      usize j = i + 1;
      while (j < seg.size() && seg[j] != '$') ++j;
      if (j == seg.size()) return false;
      const Bytes esc = seg.subspan(i + 1, j - i - 1);
      static constexpr struct {
        const char* code;
        const char* text;
      } ESCAPES[] = {{"SP", "@"}, {"BP", "*"}, {"RF", "&"}, {"LT", "<"},
                     {"GT", ">"}, {"LP", "("}, {"RP", ")"}, {"C", ","}};
      bool done = false;
      for (const auto& e : ESCAPES)
        if (bytes_eq(esc, e.code)) {
          push_str(out, e.text);
          done = true;
          break;
        }
      if (!done) {
        if (esc.size() < 2 || esc[0] != 'u' || esc.size() > 7) return false;
        u32 v = 0;
        for (usize k = 1; k < esc.size(); ++k) {
          const u8 h = esc[k];
          const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
          if (d < 0) return false;
          v = v * 16 + u32(d);
        }
        if (v > 0x10ffff || (v >= 0xd800 && v < 0xe000)) return false;
        push_utf8(out, v);
      }
      i = j + 1;
    } else {
      out.push(char(c));
      ++i;
    }
  }
  return true;
}

} // namespace

// On false, out may already hold the segments decoded before the failure, so its contents count
// only when the result is true.
bool demangle_tavo(Bytes name, Demangled& out) {
  usize i;
  if (name.size() > 3 && name[0] == '_' && name[1] == 'Z' && name[2] == 'N')
    i = 3;
  else if (name.size() > 4 && name[0] == '_' && name[1] == '_' && name[2] == 'Z' && name[3] == 'N')
    i = 4;
  else if (name.size() > 2 && name[0] == 'Z' && name[1] == 'N')
    i = 2;
  else
    return false;
  // Segment bytes are copied to the text unchanged, so only ASCII is let in; other characters must
  // arrive as "$u...$" escapes.
  for (u8 c : name)
    if (c >= 0x80) return false;
  out.text.set_len(0);
  usize segments = 0;
  bool hashed = false;
  for (;;) {
    if (i >= name.size()) return false;
    if (name[i] == 'E') {
      ++i;
      break;
    }
    if (hashed) return false; // the hash is the last segment
    usize len = 0;
    if (name[i] < '0' || name[i] > '9') return false;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
      len = len * 10 + (name[i] - '0');
      // Checked after each digit, so a long run of digits is refused before len can overflow.
      if (len > name.size()) return false;
      ++i;
    }
    if (len == 0 || len > name.size() - i) return false;
    const Bytes seg = name.subspan(i, len);
    i += len;
    // A hash needs a segment before it and the closing "E" right after it.
    // "_ZN3foo17h0123456789abcdefE" gives "foo::h0123456789abcdef" with alternate_len 3, the
    // length of "foo".
    if (segments > 0 && is_hash(seg) && i < name.size() && name[i] == 'E') {
      out.alternate_len = out.text.size();
      push_str(out.text, "::");
      for (u8 c : seg) out.text.push(char(c));
      hashed = true;
      continue;
    }
    if (segments > 0) push_str(out.text, "::");
    if (!push_segment(out.text, seg)) return false;
    ++segments;
  }
  // Anything after the final "E" is only accepted as a compiler's ".suffix".
  if (i != name.size() && name[i] != '.') return false;
  if (!hashed) out.alternate_len = out.text.size();
  return segments > 0;
}

bool demangle(Bytes name, Demangled& out) {
  if (demangle_tavo(name, out)) return true;
  usize skip = 0;
  if (name.size() > 2 && name[0] == '_' && name[1] == 'Z')
    skip = 0;
  else if (name.size() > 3 && name[0] == '_' && name[1] == '_' && name[2] == 'Z')
    skip = 1; // Mach-O
  else
    return false;
  Vec<char> c;
  c.reserve(name.size() - skip + 1);
  for (usize k = skip; k < name.size(); ++k) c.push(char(name[k]));
  c.push('\0');
  int status = 0;
  char* text = abi::__cxa_demangle(c.data(), nullptr, nullptr, &status);
  if (status != 0 || !text) {
    std::free(text);
    return false;
  }
  out.text.set_len(0);
  for (const char* p = text; *p; ++p) out.text.push(*p);
  out.alternate_len = out.text.size();
  std::free(text);
  return true;
}

} // namespace tavo::symbolize::detail
