// HashMap: an unordered map with per-map random keys; entries iterate in insertion order until a
// removal moves the last entry into the hole.
#include <tavo/hash_map.hpp>
#include <tavo/io/stdio.hpp>

using namespace tavo::literals;

struct Part {
  tavo::u32 id;
  tavo::u32 rev;
};
bool operator==(const Part& a, const Part& b) {
  return a.id == b.id && a.rev == b.rev;
}
// A key type of your own: write its fields (equal keys write equal bytes).
template <class H>
void hash_value(const Part& p, H& h) {
  h.write_u32(p.id);
  h.write_u32(p.rev);
}

int main() {
  tavo::HashMap<tavo::String, int> stock;
  stock.insert(tavo::String("bolts"), 120);
  stock.insert(tavo::String("nuts"), 80);
  stock.insert(tavo::String("washers"), 300);
  if (int* n = stock.get("bolts")) *n += 1;                        // a Str finds a String key
  tavo::println("{:?}"_f, stock.insert(tavo::String("nuts"), 75)); // the old value
  tavo::println("{:?}"_f, stock);
  stock.remove("bolts"); // the last entry moves into its place
  tavo::println("{:?} {}"_f, stock, stock.contains_key("bolts"));

  tavo::HashMap<Part, tavo::Str> names;
  names.insert(Part{7, 2}, "bracket");
  tavo::println("{:?}"_f, *names.get(Part{7, 2}));
}

// Output:
// Some(80)
// {"bolts": 121, "nuts": 75, "washers": 300}
// {"washers": 300, "nuts": 75} false
// "bracket"
