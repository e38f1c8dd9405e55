// Shared pieces of the resolver tests: an image list over files on disk, our frames for an
// address, and llvm-symbolizer's frames for the same address as the reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "symbolize/resolve.hpp"

namespace tavo::test {

inline std::string fixture(const std::string& rel) {
  return std::string(TAVO_SYMBOLIZE_FIXTURES) + "/" + rel;
}

struct Frame {
  std::string name; // "??" when unknown
  std::string file; // "??" when unknown
  unsigned line = 0;
  unsigned column = 0;
  bool operator==(const Frame&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Frame& f) {
  return os << f.name << " at " << f.file << ":" << f.line << ":" << f.column;
}

// Files on disk presented as loaded images: each mapped whole, its header at the start of the
// mapping (or at a given offset, for a slice of a universal file).
class FileImages final : public symbolize::ImageList {
 public:
  struct Image {
    std::string path;
    void* map = nullptr;
    size_t len = 0;
    const void* header = nullptr;
    std::intptr_t slide = 0;
  };

  ~FileImages() {
    symbolize::set_image_list(nullptr);
    for (Image& i : images_)
      if (i.map) munmap(i.map, i.len);
  }

  // Maps `header_file` for the header and names the image `path`. For ELF files the slide puts
  // the first segment at the mapping, as a loader would; Mach-O images keep `slide`.
  Image& add(const std::string& path, const std::string& header_file = "", std::intptr_t slide = 0,
             size_t header_offset = 0) {
    Image img;
    img.path = path;
    const std::string hf = header_file.empty() ? path : header_file;
    const int fd = open(hf.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << hf;
    struct stat st;
    fstat(fd, &st);
    img.len = size_t(st.st_size);
    img.map = mmap(nullptr, img.len, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    EXPECT_NE(img.map, MAP_FAILED);
    img.header = static_cast<const char*>(img.map) + header_offset;
    img.slide = slide;
    const unsigned char* h = static_cast<const unsigned char*>(img.header);
    if (h[0] == 0x7f && h[1] == 'E') img.slide = reinterpret_cast<std::intptr_t>(img.map);
    images_.push_back(img);
    return images_.back();
  }
  void install() { symbolize::set_image_list(this); }

  std::uint32_t count() const override { return std::uint32_t(images_.size()); }
  const char* name(std::uint32_t i) const override { return images_[i].path.c_str(); }
  const void* header(std::uint32_t i) const override { return images_[i].header; }
  std::intptr_t slide(std::uint32_t i) const override { return images_[i].slide; }

  const Image& operator[](size_t i) const { return images_[i]; }

 private:
  std::vector<Image> images_;
};

inline std::string text(std::optional<symbolize::Bytes> b) {
  if (!b) return "??";
  return std::string(reinterpret_cast<const char*>(b->data()), b->size());
}

// Our frames for a return address (the resolver subtracts one).
inline std::vector<Frame> ours(usize addr, std::vector<symbolize::Symbol::Kind>* kinds = nullptr) {
  std::vector<Frame> out;
  symbolize::resolve(addr, [&](const symbolize::Symbol& s) {
    Frame f{text(s.name), text(s.file), s.line.value_or(0), s.column.value_or(0)};
    if (!s.file) f.line = 0;
    out.push_back(f);
    if (kinds) kinds->push_back(s.kind);
  });
  return out;
}

inline std::vector<unsigned long> read_addrs(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<unsigned long> out;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(std::stoul(line, nullptr, 16));
  return out;
}

// llvm-symbolizer's frames at addr - 1 for each address, in one run over the whole list.
inline std::vector<std::vector<Frame>> reference(const std::string& obj,
                                                 const std::vector<unsigned long>& addrs) {
  const std::string list = testing::TempDir() + "/symbolize_addrs_" + std::to_string(getpid());
  {
    std::ofstream o(list);
    for (unsigned long a : addrs) o << "0x" << std::hex << (a - 1) << "\n";
  }
  const std::string cmd =
      "llvm-symbolizer-14 --inlining --no-demangle --obj='" + obj + "' < '" + list + "'";
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  unlink(list.c_str());
  std::vector<std::vector<Frame>> out;
  std::istringstream in(all);
  std::string name, loc;
  std::vector<Frame> cur;
  while (std::getline(in, name)) {
    if (name.empty()) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    std::getline(in, loc);
    Frame f;
    f.name = name;
    // file:line:column, the file possibly holding colons itself
    const size_t c2 = loc.rfind(':');
    const size_t c1 = loc.rfind(':', c2 - 1);
    f.file = loc.substr(0, c1);
    f.line = unsigned(std::stoul(loc.substr(c1 + 1, c2 - c1 - 1)));
    f.column = unsigned(std::stoul(loc.substr(c2 + 1)));
    if (f.file == "??") f.line = 0;
    cur.push_back(f);
  }
  return out;
}

// The reference with llvm-symbolizer's "nothing known" shapes mapped onto ours: a lone "??"
// frame is no frame at all.
inline std::vector<Frame> normalised(std::vector<Frame> ref) {
  if (ref.size() == 1 && ref[0].name == "??" && ref[0].file == "??") ref.clear();
  return ref;
}

} // namespace tavo::test
