// Sorting in place: stable and unstable, by a comparison or by a key.
#include <array>

#include <tavo/io/stdio.hpp>
#include <tavo/sort.hpp>
#include <tavo/str.hpp>
#include <tavo/vec.hpp>

using namespace tavo::literals;

struct Entry {
  tavo::Str name;
  int size;
};

int main() {
  std::array<int, 6> a{5, 1, 4, 1, 5, 9};
  tavo::slice::sort_unstable(a); // allocates nothing
  for (int x : a) tavo::print("[{}]"_f, x);
  tavo::println(""_f);

  // Stable: entries of equal size keep their order.
  tavo::Vec<Entry> v{{"b", 2}, {"a", 1}, {"c", 2}, {"d", 1}};
  tavo::slice::sort_by_key(v, [](const Entry& e) { return e.size; });
  for (const Entry& e : v) tavo::print("[{}{}]"_f, e.name, e.size);
  tavo::println(""_f);

  // A three-way comparison works as well as a less-than.
  tavo::slice::sort_by(
      v, [](const Entry& x, const Entry& y) { return y.name.view() <=> x.name.view(); });
  for (const Entry& e : v) tavo::print("[{}]"_f, e.name);
  tavo::println(""_f);
}

// Output:
// [1][1][4][5][5][9]
// [a1][d1][b2][c2]
// [d][c][b][a]
