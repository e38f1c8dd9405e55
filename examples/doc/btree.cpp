// BTreeMap and BTreeSet: ordered maps and sets, iterated in key order from both ends.
#include <tavo/btree_map.hpp>
#include <tavo/btree_set.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/string.hpp>

using namespace tavo::literals;

int main() {
  tavo::BTreeMap<int, tavo::Str> m{{3, "c"}, {1, "a"}, {2, "b"}};
  m.insert(5, "e");
  tavo::println("{:?} len {}"_f, m, m.len());
  tavo::println("{:?} {:?}"_f, m.first_key_value(), m.get(4) == nullptr);

  // A range between bounds; any insertion or removal would invalidate it.
  for (auto [k, v] : m.range(tavo::Bound<int>::included(2), tavo::Bound<int>::excluded(5)))
    tavo::print("[{} {}]"_f, k, v);
  tavo::println(""_f);

  // Entries: insert when absent, change when present.
  tavo::BTreeMap<tavo::String, int> counts;
  for (tavo::Str w : {"b", "a", "b"}) counts.entry(tavo::String(w)).or_insert(0) += 1;
  tavo::println("{:?}"_f, counts);

  tavo::BTreeSet<int> s{4, 1, 3, 1};
  std::optional<int> greatest = s.pop_last();
  tavo::println("{:?} {} {:?}"_f, s, s.contains(3), greatest);
  tavo::BTreeMap<int, tavo::Str> moved = std::move(m); // a moved-from map is empty
  tavo::println("{} {}"_f, m.len(), moved.len());
}

// Output:
// {1: "a", 2: "b", 3: "c", 5: "e"} len 4
// Some((1, "a")) true
// [2 b][3 c]
// {"a": 1, "b": 2}
// {1, 3} true Some(4)
// 0 4
