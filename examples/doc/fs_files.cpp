// Files and directories in a fresh directory under the temporary directory.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace fs = tavo::fs;

int main() {
  const tavo::path::PathBuf dir =
      tavo::env::temp_dir().join(tavo::format("tavo-doc-fs-{}"_f, tavo::process::id()).as_str());
  fs::create_dir_all(dir.join("sub")).unwrap();

  const tavo::path::PathBuf notes = dir.join("notes.txt");
  fs::write(notes, tavo::Str("first line\nsecond line\n")).unwrap();
  tavo::println("{:?}"_f, fs::read_to_string(notes).unwrap());
  tavo::println("{} bytes, a file: {}"_f, fs::metadata(notes).unwrap().len(), notes.is_file());

  // Appending through OpenOptions; a missing file is NotFound.
  fs::File f = fs::OpenOptions().append(true).open(notes).unwrap();
  f.write_all(tavo::io::as_bytes("third line\n")).unwrap();
  tavo::println("{:?}"_f, fs::read_to_string(notes).unwrap());
  tavo::println("{:?}"_f, fs::File::open(dir.join("missing")).unwrap_err().kind());

  // The listing has no "." or "..", in the system's order: sorted here.
  tavo::Vec<tavo::String> names;
  for (auto& entry : fs::read_dir(dir).unwrap())
    names.push(tavo::String(tavo::unwrap(entry.value().name().to_str())));
  names.sort();
  tavo::println("{:?}"_f, names);

  fs::remove_dir_all(dir).unwrap();
  tavo::println("removed: {}"_f, !dir.exists());
  return 0;
}
// Output:
// "first line\nsecond line\n"
// 23 bytes, a file: true
// "first line\nsecond line\nthird line\n"
// NotFound
// ["notes.txt", "sub"]
// removed: true
