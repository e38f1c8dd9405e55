// Per-processor variants of a routine, chosen once. A routine with faster forms for some
// processors lists them in a table, portable form first and widest last, each with the
// instruction-set level it needs; a Dispatch object resolves the table on first use to the widest
// variant this processor runs. Tests walk the same table and run every available variant.
#pragma once

#include <atomic>
#include <span>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::dispatch {

// Instruction-set levels that variants are built for, narrowest first.
enum class Level : std::uint8_t {
  Portable, // any processor
  Sse2,     // x86-64 baseline
  Avx2,
  Avx512, // AVX-512 F, BW and VL: 64-byte vectors of bytes, compares into mask registers
};

// Whether this processor (and the operating system, for the register state) runs code built
// for `level`. The one processor query behind every per-processor choice in the library.
TAVO_API bool supports(Level level) noexcept;

// Whether a table may resolve to a variant of `level`: the processor runs it and no cap set by
// cap_level excludes it.
TAVO_API bool selectable(Level level) noexcept;

// Caps the levels that tables resolve to (Level::Avx512 lifts the cap) and has every table
// resolved so far choose again on its next call. For the benchmarks, which measure each tier
// against a peer's code for the same tier; it is not part of the library's interface (the
// export list of the shared library leaves it out). Calls racing with it may still run the
// variant chosen before: every variant gives the same results.
TAVO_API void cap_level(Level max) noexcept;

template <class Fn>
struct Variant {
  const char* name;
  Level level;
  Fn fn;
  bool available() const noexcept { return supports(level); }
};

// The widest variant of `table` that may be chosen (the first entry runs everywhere).
template <class Fn>
Fn best(std::span<const Variant<Fn>> table) noexcept {
  for (usize i = table.size(); i-- > 1;)
    if (selectable(table[i].level)) return table[i].fn;
  return table[0].fn;
}

// What cap_level needs of every Dispatch: a list of those that have resolved, and a way to make
// each forget its choice.
class Resolved {
 public:
  constexpr Resolved() noexcept = default;
  Resolved(const Resolved&) = delete;
  Resolved& operator=(const Resolved&) = delete;

 protected:
  // Puts this object on the list, once.
  TAVO_API void enlist() const noexcept;
  virtual void forget() const noexcept = 0;
  ~Resolved() = default;

 private:
  friend void cap_level(Level) noexcept;
  mutable std::atomic<bool> listed_{false};
  mutable const Resolved* next_ = nullptr;
};

// A function pointer resolved from its table (given by the function that returns it) on first
// use; afterwards one relaxed load. Racing first calls resolve to the same pointer. `set`
// replaces the choice (tests pin a variant) until cap_level has it choose again.
template <class Fn>
class Dispatch final : Resolved {
 public:
  using Table = std::span<const Variant<Fn>> (*)() noexcept;
  constexpr explicit Dispatch(Table table) noexcept : table_(table) {}

  Fn get() const noexcept {
    Fn f = chosen_.load(std::memory_order_relaxed);
    if (f == nullptr) [[unlikely]]
      f = resolve();
    return f;
  }
  // Calls the chosen function. Both paths end in a tail call, so a caller that only forwards its
  // arguments keeps no frame.
  template <class... A>
  auto operator()(A... a) const noexcept {
    Fn f = chosen_.load(std::memory_order_relaxed);
    if (f == nullptr) [[unlikely]]
      return resolve_and_call(a...);
    return f(a...);
  }
  void set(Fn f) noexcept {
    enlist();
    chosen_.store(f, std::memory_order_relaxed);
  }

 private:
  // Out of line, so the callers' fast path stays a load and a test.
  [[gnu::noinline, gnu::cold]] Fn resolve() const noexcept {
    enlist();
    Fn f = best(table_());
    chosen_.store(f, std::memory_order_relaxed);
    return f;
  }
  template <class... A>
  [[gnu::noinline, gnu::cold]] auto resolve_and_call(A... a) const noexcept {
    return resolve()(a...);
  }
  void forget() const noexcept override { chosen_.store(nullptr, std::memory_order_relaxed); }

  Table table_;
  mutable std::atomic<Fn> chosen_{nullptr};
};

} // namespace tavo::dispatch
