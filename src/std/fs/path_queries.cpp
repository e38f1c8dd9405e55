// The file-system queries of Path and PathBuf, over the free operations.
#include <tavo/fs.hpp>

namespace tavo::inline TAVO_ABI::path {

// Queries the file system on each call; nothing is cached in the Path.
io::Result<fs::Metadata> Path::metadata() const {
  return fs::metadata(*this);
}
io::Result<fs::Metadata> Path::symlink_metadata() const {
  return fs::symlink_metadata(*this);
}
// An error here concerns opening the directory; later read errors come from ReadDir::next().
io::Result<fs::ReadDir> Path::read_dir() const {
  return fs::read_dir(*this);
}
io::Result<PathBuf> Path::read_link() const {
  return fs::read_link(*this);
}
io::Result<PathBuf> Path::canonicalize() const {
  return fs::canonicalize(*this);
}
// Any failure counts as absence, so a dangling link or an unsearchable parent directory also gives
// false.
bool Path::exists() const {
  return fs::metadata(*this).is_ok();
}
// Links are followed, so a link to a regular file gives true. The is_ok() test must come first,
// since value() needs a success.
bool Path::is_file() const {
  auto m = fs::metadata(*this);
  return m.is_ok() && m.value().is_file();
}
bool Path::is_dir() const {
  auto m = fs::metadata(*this);
  return m.is_ok() && m.value().is_dir();
}

// The PathBuf queries forward through as_path(), so a change to the Path versions reaches both.
io::Result<fs::Metadata> PathBuf::metadata() const {
  return as_path().metadata();
}
io::Result<fs::Metadata> PathBuf::symlink_metadata() const {
  return as_path().symlink_metadata();
}
io::Result<fs::ReadDir> PathBuf::read_dir() const {
  return as_path().read_dir();
}
io::Result<PathBuf> PathBuf::read_link() const {
  return as_path().read_link();
}
io::Result<PathBuf> PathBuf::canonicalize() const {
  return as_path().canonicalize();
}
bool PathBuf::exists() const {
  return as_path().exists();
}
bool PathBuf::is_file() const {
  return as_path().is_file();
}
bool PathBuf::is_dir() const {
  return as_path().is_dir();
}

} // namespace tavo::path
