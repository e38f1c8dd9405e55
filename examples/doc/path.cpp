// Paths are compared, split and edited by components.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
using tavo::path::Path;
using tavo::path::PathBuf;

int main() {
  const Path p = "/usr//lib/./libtavo.so";
  tavo::println("{:?} {:?} {:?}"_f, p.file_name(), p.file_stem(), p.extension());
  tavo::println("{:?}"_f, p.components());
  tavo::println("same path: {}"_f, p == Path("/usr/lib/libtavo.so"));
  tavo::println("{:?}"_f, p.strip_prefix("/usr"));
  tavo::println("{}"_f, p.strip_prefix("/opt").unwrap_err());

  PathBuf b("notes");
  b.push("2027/january.txt");
  b.set_extension("md");
  tavo::println("{}"_f, b.display());
  TAVO_ASSERT(b.pop());
  tavo::println("{:?}, absolute: {}"_f, b, b.is_absolute());
  b.push("/etc"); // an absolute path replaces the whole
  tavo::println("{:?}"_f, b);
  return 0;
}
// Output:
// Some("libtavo.so") Some("libtavo") Some("so")
// Components([RootDir, Normal("usr"), Normal("lib"), Normal("libtavo.so")])
// same path: true
// Ok("lib/./libtavo.so")
// prefix not found
// notes/2027/january.md
// "notes/2027", absolute: false
// "/etc"
