// layer: std
// The trivial streams: Empty (always at its end), Sink (takes everything, keeps nothing) and
// Repeat (one byte, endlessly).
#pragma once

#include <cstdint>

#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io {

class TAVO_API Empty final : public BufRead {
 public:
  Result<usize> read(std::span<std::uint8_t>) override { return usize(0); }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<std::span<const std::uint8_t>> fill_buf() override {
    return std::span<const std::uint8_t>();
  }
  void consume(usize) override {}
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.pad("Empty { .. }"); }
};

class TAVO_API Sink final : public Write {
 public:
  Result<usize> write(std::span<const std::uint8_t> buf) override { return buf.size(); }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    usize n = 0;
    for (const IoSlice& b : bufs) n += b.len();
    return n;
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.pad("Sink { .. }"); }
};

class TAVO_API Repeat final : public Read {
 public:
  explicit Repeat(std::uint8_t byte) noexcept : byte_(byte) {}
  Result<usize> read(std::span<std::uint8_t> buf) override;
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  Initializer initializer() const override { return Initializer::nop(); }
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.pad("Repeat { .. }"); }

 private:
  std::uint8_t byte_;
};

inline Empty empty() noexcept {
  return Empty();
}
inline Sink sink() noexcept {
  return Sink();
}
inline Repeat repeat(std::uint8_t byte) noexcept {
  return Repeat(byte);
}

} // namespace tavo::io
