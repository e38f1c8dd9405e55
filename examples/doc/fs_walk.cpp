// Walking a small tree depth first, in name order, and skipping a directory's contents.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace fs = tavo::fs;

int main() {
  const tavo::path::PathBuf root =
      tavo::env::temp_dir().join(tavo::format("tavo-doc-walk-{}"_f, tavo::process::id()).as_str());
  fs::create_dir_all(root.join("b/deep")).unwrap();
  fs::create_dir_all(root.join("a")).unwrap();
  fs::write(root.join("a/one.txt"), tavo::Str("1")).unwrap();
  fs::write(root.join("b/deep/two.txt"), tavo::Str("2")).unwrap();

  for (const auto& r : fs::walk_dir(root).sort_by_file_name().min_depth(1)) {
    const fs::WalkEntry& e = r.value();
    tavo::println("{} {}"_f, e.depth(), e.file_name());
  }

  // Directories at max_depth are yielded but not opened.
  tavo::usize n = 0;
  for (const auto& r : fs::walk_dir(root).max_depth(1)) n += r.is_ok();
  tavo::println("{} entries down to depth 1"_f, n);

  fs::remove_dir_all(root).unwrap();
  return 0;
}
// Output:
// 1 a
// 2 one.txt
// 1 b
// 2 deep
// 3 two.txt
// 3 entries down to depth 1
