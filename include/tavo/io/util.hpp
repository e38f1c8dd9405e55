// layer: std
/// \file
/// \brief The trivial streams: `Empty` (always at its end), `Sink` (takes everything, keeps
/// nothing) and `Repeat` (one byte, endlessly).
///
/// Example (examples/doc/io_buffered.cpp):
/// \include io_buffered.cpp
#pragma once

#include <cstdint>

#include <tavo/io/traits.hpp>

namespace tavo::inline TAVO_ABI::io {

/// A reader at its end: every read gives 0 bytes.
class TAVO_API Empty final : public BufRead {
 public:
  Result<usize> read(std::span<std::uint8_t>) override { return usize(0); }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<std::span<const std::uint8_t>> fill_buf() override {
    // A successful empty span is how BufRead reports the end, so callers stop without an error.
    return std::span<const std::uint8_t>();
  }
  void consume(usize) override {}
  /// The Debug form. Shows `Empty { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.pad("Empty { .. }"); }
};

/// A writer that takes every byte and keeps none.
class TAVO_API Sink final : public Write {
 public:
  // Claims the full length, since a zero count for a non-empty buffer makes write_all fail with
  // WriteZero.
  Result<usize> write(std::span<const std::uint8_t> buf) override { return buf.size(); }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    // Counts every slice, where the inherited form takes only the first non-empty one: lengths 3,
    // 0 and 5 report 8.
    usize n = 0;
    for (const IoSlice& b : bufs) n += b.len();
    return n;
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
  /// The Debug form. Shows `Sink { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.pad("Sink { .. }"); }
};

/// A reader that gives one byte, endlessly.
class TAVO_API Repeat final : public Read {
 public:
  /// A reader of `byte`.
  explicit Repeat(std::uint8_t byte) noexcept : byte_(byte) {}
  Result<usize> read(std::span<std::uint8_t> buf) override;
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  // Holds only while read never looks at the old bytes of buf, which may be uninitialized.
  Initializer initializer() const override { return Initializer::nop(); }
  /// The Debug form. Shows `Repeat { .. }`, padded.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.pad("Repeat { .. }"); }

 private:
  std::uint8_t byte_;
};

/// An `Empty` reader.
inline Empty empty() noexcept {
  return Empty();
}
/// A `Sink` writer.
inline Sink sink() noexcept {
  return Sink();
}
/// A reader of `byte`, endlessly.
inline Repeat repeat(std::uint8_t byte) noexcept {
  return Repeat(byte);
}

} // namespace tavo::io
