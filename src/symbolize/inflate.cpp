// A small canonical-Huffman inflater: codes are decoded bit by bit from per-length counts, which
// is plenty for the one-off decompression of a debug section.
#include "symbolize/inflate.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {
namespace {

// Unpacks a zlib stream into a buffer whose size the caller already knows. zlib_inflate checks the
// two header bytes, lets Inflater::run work through the deflate blocks, then compares the four
// trailing bytes with adler32 of the output. Each block is either copied by stored() or goes
// through codes(), with tables that fixed() or dynamic() prepares through build(). These steps
// share one input position, a small bit buffer and one output position, so they must read in
// stream order.
constexpr int MAX_BITS = 15;

struct Huffman {
  // Number of codes of each length; count[0] holds the symbols that have no code.
  u16 count[MAX_BITS + 1];
  // Symbols ordered by code length, then by value, which is the order canonical codes are assigned
  // in.
  u16 symbol[320];
};

class Inflater {
 public:
  Inflater(Bytes in, std::span<u8> out) noexcept : in_(in), out_(out) {}

  bool run() noexcept {
    int last;
    do {
      last = bits(1);
      const int type = bits(2);
      bool ok;
      if (type == 0)
        ok = stored();
      else if (type == 1)
        ok = fixed();
      else if (type == 2)
        ok = dynamic();
      else
        ok = false;
      // bits() returns 0 once input runs out, which looks like valid data, so the sticky failed_
      // flag has to be checked too.
      if (!ok || failed_) return false;
    } while (!last);
    return outpos_ == out_.size();
  }
  usize consumed() const noexcept { return inpos_; }

 private:
  // Takes bits from the low end of each byte: from 0x05 (binary 101), bits(1) gives 1, then
  // bits(2) gives 2. Fewer than 8 bits stay buffered after a successful call, so inpos_ is just
  // past the last byte touched. need may be 0, which reads nothing.
  int bits(int need) noexcept {
    long val = bitbuf_;
    while (bitcnt_ < need) {
      if (inpos_ >= in_.size()) {
        failed_ = true;
        return 0;
      }
      val |= long(in_[inpos_++]) << bitcnt_;
      bitcnt_ += 8;
    }
    bitbuf_ = int(val >> need);
    bitcnt_ -= need;
    return int(val & ((1L << need) - 1));
  }

  bool stored() noexcept {
    // A stored block starts on a byte boundary; dropping the buffer loses only the rest of the
    // current byte.
    bitbuf_ = 0;
    bitcnt_ = 0;
    if (in_.size() - inpos_ < 4) return false;
    const unsigned len = in_[inpos_] | (unsigned(in_[inpos_ + 1]) << 8);
    const unsigned nlen = in_[inpos_ + 2] | (unsigned(in_[inpos_ + 3]) << 8);
    inpos_ += 4;
    // The length is followed by its one's complement: 0x0005 pairs with 0xfffa.
    if (len != (~nlen & 0xffff)) return false;
    if (in_.size() - inpos_ < len || out_.size() - outpos_ < len) return false;
    for (unsigned i = 0; i < len; ++i) out_[outpos_++] = in_[inpos_++];
    return true;
  }

  int decode(const Huffman& h) noexcept {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= MAX_BITS; ++len) {
      code |= bits(1);
      if (failed_) return -1;
      const int count = h.count[len];
      // first is the lowest code of this length and index the position of its symbol. With the
      // fixed table, 00110000 fails at 7 bits (24 - 24 is not below 0), then at 8 bits code and
      // first are both 48 and index is 24, giving symbol[24], literal 0.
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return -1;
  }

  // Builds the decoding table; false for an over-subscribed code (incomplete ones are allowed,
  // as deflate permits them for single-code distance trees).
  static bool build(Huffman& h, const u16* lengths, int n) noexcept {
    for (int len = 0; len <= MAX_BITS; ++len) h.count[len] = 0;
    for (int s = 0; s < n; ++s) h.count[lengths[s]]++;
    // An empty table is accepted, since a block of literals needs no distance codes; decode()
    // returns -1 on it.
    if (h.count[0] == n) return true;
    // Codes still free at the current length; three 1-bit codes would give 2 - 3 = -1.
    int left = 1;
    for (int len = 1; len <= MAX_BITS; ++len) {
      left <<= 1;
      left -= h.count[len];
      if (left < 0) return false;
    }
    u16 offs[MAX_BITS + 1];
    // Start of each length's run in symbol: lengths {2, 1, 2} give offs[1] = 0 and offs[2] = 1, so
    // symbol becomes {1, 0, 2}.
    offs[1] = 0;
    for (int len = 1; len < MAX_BITS; ++len) offs[len + 1] = u16(offs[len] + h.count[len]);
    for (int s = 0; s < n; ++s)
      if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = u16(s);
    return true;
  }

  bool codes(const Huffman& lencode, const Huffman& distcode) noexcept {
    static constexpr u16 LBASE[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr u16 LEXT[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr u16 DBASE[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr u16 DEXT[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int sym = decode(lencode);
      if (sym < 0) return false;
      if (sym < 256) {
        if (outpos_ == out_.size()) return false;
        out_[outpos_++] = u8(sym);
      } else if (sym == 256) {
        return true;
      } else {
        sym -= 257;
        // The fixed code can also yield 286 and 287, which have no table entry.
        if (sym >= 29) return false;
        // Symbol 266 becomes 9: base 13 plus one extra bit, so length 13 or 14.
        const usize len = LBASE[sym] + usize(bits(LEXT[sym]));
        const int dsym = decode(distcode);
        if (dsym < 0 || dsym >= 30) return false;
        const usize dist = DBASE[dsym] + usize(bits(DEXT[dsym]));
        if (failed_ || dist > outpos_ || out_.size() - outpos_ < len) return false;
        // Copies byte by byte because source and target may overlap: distance 1 with length 5
        // repeats the last byte five times.
        for (usize i = 0; i < len; ++i, ++outpos_) out_[outpos_] = out_[outpos_ - dist];
      }
    }
  }

  bool fixed() noexcept {
    static Huffman lencode, distcode;
    static bool ready = false;
    if (!ready) {
      u16 lengths[288];
      int s = 0;
      for (; s < 144; ++s) lengths[s] = 8;
      for (; s < 256; ++s) lengths[s] = 9;
      for (; s < 280; ++s) lengths[s] = 7;
      for (; s < 288; ++s) lengths[s] = 8;
      build(lencode, lengths, 288);
      for (s = 0; s < 30; ++s) lengths[s] = 5;
      build(distcode, lengths, 30);
      ready = true;
    }
    return codes(lencode, distcode);
  }

  bool dynamic() noexcept {
    static constexpr u8 ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int nlen = bits(5) + 257;
    const int ndist = bits(5) + 1;
    const int ncode = bits(4) + 4;
    // With these limits at most 286 + 30 = 316 lengths are stored, which fits the array below.
    if (failed_ || nlen > 286 || ndist > 30) return false;
    u16 lengths[320] = {};
    // Lengths that are not sent stay 0, meaning no code.
    for (int i = 0; i < ncode; ++i) lengths[ORDER[i]] = u16(bits(3));
    Huffman lencode, distcode;
    if (!build(lencode, lengths, 19)) return false;
    int index = 0;
    // Literal and distance lengths form one sequence, so a repeat may run across the border
    // between them. Writing over the code-length lengths is fine, as lencode is already built from
    // them.
    while (index < nlen + ndist) {
      int sym = decode(lencode);
      if (sym < 0) return false;
      if (sym < 16) {
        lengths[index++] = u16(sym);
      } else {
        u16 len = 0;
        int rep;
        if (sym == 16) {
          if (index == 0) return false;
          len = lengths[index - 1];
          rep = 3 + bits(2);
        } else if (sym == 17) {
          rep = 3 + bits(3);
        } else {
          rep = 11 + bits(7);
        }
        if (index + rep > nlen + ndist) return false;
        while (rep--) lengths[index++] = len;
      }
    }
    // Without symbol 256 the block could never end.
    if (lengths[256] == 0) return false;
    if (!build(lencode, lengths, nlen) || !build(distcode, lengths + nlen, ndist)) return false;
    return codes(lencode, distcode);
  }

  Bytes in_;
  std::span<u8> out_;
  usize inpos_ = 0;
  usize outpos_ = 0;
  int bitbuf_ = 0;
  int bitcnt_ = 0;
  bool failed_ = false;
};

u32 adler32(std::span<const u8> data) noexcept {
  u32 a = 1, b = 0;
  usize i = 0;
  while (i < data.size()) {
    // 5552 is the most bytes that can be summed before b could overflow 32 bits, so the modulo can
    // wait until then.
    const usize end = i + 5552 < data.size() ? i + 5552 : data.size();
    for (; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

} // namespace

bool zlib_inflate(Bytes in, std::span<u8> out) noexcept {
  if (in.size() < 6) return false;
  const unsigned cmf = in[0], flg = in[1];
  // The two header bytes, read as one big-endian number, must divide by 31: 0x789c is 30876, or 31
  // * 996. A stream that needs a preset dictionary (0x20) is refused.
  if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20))
    return false;
  Inflater inf(in.subspan(2), out);
  if (!inf.run()) return false;
  const usize end = 2 + inf.consumed();
  if (in.size() - end < 4) return false;
  const u32 want =
      (u32(in[end]) << 24) | (u32(in[end + 1]) << 16) | (u32(in[end + 2]) << 8) | in[end + 3];
  return want == adler32(out);
}

} // namespace tavo::symbolize::detail
