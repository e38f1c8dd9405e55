// Shared by the object-file harnesses: a base file held in memory and the decoding of a fuzz
// input into edits of it (byte patches and a cut), applied in place and undone afterwards so
// that each input costs only its own edits.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <vector>

namespace tavo::fuzz {

inline std::vector<std::uint8_t> read_file(const char* path) {
  std::vector<std::uint8_t> out;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  std::uint8_t buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  close(fd);
  return out;
}

// Input layout: 4 bytes of cut length (as a fraction of the base), then 5-byte patches (a
// 32-bit position scaled onto the base, a byte to XOR in). Positions are drawn towards the
// start of the file, where headers and tables live, half of the time.
class Edits {
 public:
  Edits(std::vector<std::uint8_t>& base, const std::uint8_t* data, size_t size) : base_(base) {
    len_ = base.size();
    if (size >= 4) {
      const std::uint32_t cut = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
      if (cut & 1) len_ = size_t((std::uint64_t(cut >> 1) * base.size()) >> 31);
      data += 4;
      size -= 4;
    }
    for (; size >= 5 && patches_.size() < 64; data += 5, size -= 5) {
      std::uint32_t at = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                         std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
      size_t pos = (at & 1) ? size_t(at >> 1) % std::min<size_t>(base.size(), 4096)
                            : size_t((std::uint64_t(at) * base.size()) >> 32);
      if (pos >= base.size()) continue;
      patches_.push_back({pos, data[4]});
      base[pos] ^= data[4];
    }
  }
  ~Edits() {
    for (auto it = patches_.rbegin(); it != patches_.rend(); ++it) base_[it->pos] ^= it->x;
  }
  std::span<const std::uint8_t> bytes() const { return {base_.data(), len_}; }

 private:
  struct Patch {
    size_t pos;
    std::uint8_t x;
  };
  std::vector<std::uint8_t>& base_;
  std::vector<Patch> patches_;
  size_t len_;
};

} // namespace tavo::fuzz
