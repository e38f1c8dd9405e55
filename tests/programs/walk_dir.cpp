// Walks a tree through fs::walk_dir and prints what it yields, one line each:
//   <depth> TAB <type letter, as find's %y> TAB <path>     an entry
//   error TAB <path>                                       a system error
//   loop TAB <path> TAB <ancestor>                         a link back to a directory walked
// Arguments: the root, then any of follow, sorted, min=N, max=N.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tavo/fs/walk.hpp>

namespace {

char letter(tavo::fs::FileType t) {
  if (t.is_dir()) return 'd';
  if (t.is_file()) return 'f';
  if (t.is_symlink()) return 'l';
  if (t.is_fifo()) return 'p';
  if (t.is_socket()) return 's';
  if (t.is_char_device()) return 'c';
  if (t.is_block_device()) return 'b';
  return '?';
}

void put(tavo::fs::Path p) {
  const auto b = p.as_bytes();
  std::fwrite(b.data(), 1, b.size(), stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  tavo::fs::WalkDir walk = tavo::fs::walk_dir(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "follow")
      walk.follow_links(true);
    else if (a == "sorted")
      walk.sort_by_file_name();
    else if (a.rfind("min=", 0) == 0)
      walk.min_depth(std::strtoul(a.c_str() + 4, nullptr, 10));
    else if (a.rfind("max=", 0) == 0)
      walk.max_depth(std::strtoul(a.c_str() + 4, nullptr, 10));
    else
      return 2;
  }
  for (const auto& r : walk) {
    if (r.is_ok()) {
      std::printf("%zu\t%c\t", r->depth(), letter(r->file_type()));
      put(r->path());
    } else if (auto a = r.error_unchecked().loop_ancestor()) {
      std::printf("loop\t");
      put(r.error_unchecked().path());
      std::printf("\t");
      put(*a);
    } else {
      std::printf("error\t");
      put(r.error_unchecked().path());
    }
    std::printf("\n");
  }
  return 0;
}
