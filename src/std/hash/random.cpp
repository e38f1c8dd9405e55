// The operating system's random source, and the per-thread keys of hash maps drawn from it.
#include <cstring>

#include <tavo/hash.hpp>
#include <tavo/io/cvt.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/panic.hpp>
#include <tavo/thread/local.hpp>

#include "sys/unix/os.hpp"
#include "sys/unix/random.hpp"

namespace tavo::inline TAVO_ABI::hash {

namespace {

void fill_from_urandom(std::span<std::uint8_t> buf) {
  io::FileDesc fd = io::cvt_r([] {
                      return sys::unix::open_urandom();
                    }).map([](int raw) {
                        return io::FileDesc(raw);
                      }).expect("failed to open /dev/urandom");
  fd.read_exact(buf).expect("failed to read /dev/urandom");
}

// 16 bytes from the random source: the first 8 are k0, the next 8 k1, in the machine's order.
Keys draw_keys() {
  std::uint8_t bytes[16];
  fill_bytes(bytes);
  Keys keys;
  std::memcpy(&keys.k0, bytes, 8);
  std::memcpy(&keys.k1, bytes + 8, 8);
  return keys;
}

// Keys are trivially destructible, so the cell registers no destructor and stays readable for as
// long as its thread runs.
TAVO_THREAD_LOCAL(static, KEYS, Keys, draw_keys());

} // namespace

void detail::fill_bytes_with(std::span<std::uint8_t> buf, GetEntropyFn getentropy) {
  if (getentropy == nullptr) return fill_from_urandom(buf);
  for (usize done = 0; done < buf.size();) {
    const usize n = buf.size() - done < sys::unix::GETENTROPY_MAX ? buf.size() - done
                                                                  : sys::unix::GETENTROPY_MAX;
    if (getentropy(buf.data() + done, n) == -1)
      TAVO_PANIC("unexpected getentropy error: {}", sys::unix::errno_value());
    done += n;
  }
}

void fill_bytes(std::span<std::uint8_t> buf) {
  detail::fill_bytes_with(buf, sys::unix::GETENTROPY.get());
}

Keys& thread_keys() {
  return KEYS.with([](Keys& keys) -> Keys& { return keys; });
}

} // namespace tavo::hash
