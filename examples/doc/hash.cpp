// SipHash and the per-map random keys of hash maps.
#include <tavo/hash.hpp>
#include <tavo/hash/sip.hpp>
#include <tavo/io/stdio.hpp>

using namespace tavo::literals;

int main() {
  // SipHash-2-4 with the reference key 00 01 .. 0f: the empty message's published hash.
  tavo::hash::SipHasher24 ref(0x0706050403020100, 0x0f0e0d0c0b0a0908);
  tavo::println("{:#x}"_f, ref.finish());

  // Feeding bytes in pieces gives the same answer as feeding them at once.
  tavo::hash::SipHasher13 whole(1, 2), pieces(1, 2);
  whole.write("hello, world", 12);
  pieces.write("hello", 5);
  pieces.write(", world", 7);
  tavo::println("{}"_f, whole.finish() == pieces.finish());

  // A RandomState's hashers share its keys, which differ from map to map and run to run.
  tavo::hash::RandomState state;
  tavo::println("{}"_f, state.hash_one("key", 3) == state.hash_one("key", 3));
  tavo::println("{:?}"_f, state); // the keys stay out of logs
}

// Output:
// 0x726fdb47dd0e0e31
// true
// true
// RandomState { .. }
