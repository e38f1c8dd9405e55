// The cursor rules that do not depend on what the cursor holds.
#include <cstring>

#include <tavo/io/cursor.hpp>

namespace tavo::inline TAVO_ABI::io::detail {

Result<std::uint64_t> cursor_seek(std::uint64_t pos, std::uint64_t len, SeekFrom to) {
  std::uint64_t base;
  switch (to.tag()) {
  case SeekFrom::Tag::Start: return to.offset();
  case SeekFrom::Tag::End: base = len; break;
  default: base = pos; break;
  }
  const std::int64_t d = to.delta();
  std::uint64_t out;
  // Negating after the cast to unsigned gives the magnitude even of INT64_MIN, which has no
  // positive counterpart. From base 10, a delta of -3 gives 7, while -11 borrows and is refused.
  const bool bad = d >= 0 ? __builtin_add_overflow(base, static_cast<std::uint64_t>(d), &out)
                          : __builtin_sub_overflow(base, -static_cast<std::uint64_t>(d), &out);
  if (bad)
    return Err(
        Error(ErrorKind::InvalidInput, "invalid seek to a negative or overflowing position"));
  return out;
}

usize vec_write(std::uint64_t& pos, Vec<std::uint8_t>& vec, std::span<const std::uint8_t> buf) {
  // Keeps pos + buf.size() within usize, so neither the narrowing below nor the new position can
  // wrap.
  if (pos > ~usize(0) - buf.size()) alloc::detail::capacity_overflow();
  const usize p = static_cast<usize>(pos);
  // A position past the end fills the gap with zeros: length 3, position 5 and two bytes give
  // length 7.
  if (vec.len() < p) vec.resize(p, 0);
  const usize overwrite = vec.len() - p < buf.size() ? vec.len() - p : buf.size();
  if (overwrite != 0) std::memmove(vec.data() + p, buf.data(), overwrite);
  vec.extend_from_slice(buf.subspan(overwrite));
  pos = p + buf.size();
  return buf.size();
}

} // namespace tavo::io::detail
