// CString and CStr: construction with the NUL searches, conversions that hand their input back on
// failure, comparison and the Debug form, and the errors' texts.
#include <cstring>

#include <tavo/detail/try.hpp>
#include <tavo/ffi/c_str.hpp>

namespace tavo::inline TAVO_ABI::ffi {

namespace {

using namespace tavo::literals;

// The bytes of an 8-byte word that are zero, as their top bits; the lowest set bit marks the first
// zero byte exactly (bits above it may be spurious).
inline std::uint64_t zero_bytes(std::uint64_t x) noexcept {
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

// The first NUL in the bytes, or n. Names and paths made into C strings are mostly short, where
// a library call costs more than the search: up to 16 bytes are looked at a word at a time.
usize find_nul(const u8* p, usize n) noexcept {
  if (n < 8) {
    for (usize i = 0; i < n; ++i)
      if (p[i] == 0) return i;
    return n;
  }
  if (n <= 16) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (const std::uint64_t z = zero_bytes(w)) return usize(__builtin_ctzll(z)) / 8;
    // The last 8 bytes, overlapping the first word where n < 16; the overlap holds no NUL.
    std::memcpy(&w, p + n - 8, 8);
    if (const std::uint64_t z = zero_bytes(w)) return n - 8 + usize(__builtin_ctzll(z)) / 8;
    return n;
  }
  const void* hit = std::memchr(p, 0, n);
  return hit ? usize(static_cast<const u8*>(hit) - p) : n;
}

// The vector as a C string's memory: exactly its length.
Box<u8[]> exact(Vec<u8>&& v) {
  return Box<u8[]>(std::move(v));
}

// Bytes shown as a byte string: ASCII escapes, other bytes as lower-case \xNN.
fmt::Result debug_bytes(std::span<const u8> bytes, fmt::Formatter& f) {
  static constexpr char HEX[] = "0123456789abcdef";
  TAVO_TRY(f.write_char(U'"'));
  for (u8 b : bytes) {
    char buf[4];
    usize n = 0;
    switch (b) {
    case '\t': buf[0] = '\\', buf[1] = 't', n = 2; break;
    case '\r': buf[0] = '\\', buf[1] = 'r', n = 2; break;
    case '\n': buf[0] = '\\', buf[1] = 'n', n = 2; break;
    case '\\':
    case '\'':
    case '"': buf[0] = '\\', buf[1] = char(b), n = 2; break;
    default:
      if (b >= 0x20 && b <= 0x7E) {
        buf[0] = char(b), n = 1;
      } else {
        buf[0] = '\\', buf[1] = 'x', buf[2] = HEX[b >> 4], buf[3] = HEX[b & 15], n = 4;
      }
    }
    TAVO_TRY(f.write_str(Str::from_utf8_unchecked(buf, n)));
  }
  return f.write_char(U'"');
}

} // namespace

// ---- errors ----------------------------------------------------------------------------------

fmt::Result fmt_display(const NulError& e, fmt::Formatter& f) {
  return fmt::write_to(f, "nul byte found in provided data at position: {}"_f, e.pos_);
}

fmt::Result fmt_debug(const NulError& e, fmt::Formatter& f) {
  return f.debug_tuple("NulError").field(e.pos_).field(e.bytes_).finish();
}

fmt::Result fmt_debug(const FromBytesWithNulErrorKind& k, fmt::Formatter& f) {
  if (k.tag_ == FromBytesWithNulErrorKind::Tag::InteriorNul)
    return f.debug_tuple("InteriorNul").field(k.pos_).finish();
  return f.write_str("NotNulTerminated");
}

Str FromBytesWithNulError::description() const noexcept {
  if (kind_.tag() == FromBytesWithNulErrorKind::Tag::InteriorNul)
    return "data provided contains an interior nul byte";
  return "data provided is not nul terminated";
}

fmt::Result fmt_display(const FromBytesWithNulError& e, fmt::Formatter& f) {
  if (e.kind_.tag() == FromBytesWithNulErrorKind::Tag::InteriorNul)
    return fmt::write_to(f, "data provided contains an interior nul byte at byte pos {}"_f,
                         e.kind_.position());
  return f.write_str("data provided is not nul terminated");
}

fmt::Result fmt_debug(const FromBytesWithNulError& e, fmt::Formatter& f) {
  return f.debug_struct("FromBytesWithNulError").field("kind", e.kind_).finish();
}

fmt::Result fmt_display(const FromVecWithNulError& e, fmt::Formatter& f) {
  if (e.kind_.tag() == FromBytesWithNulErrorKind::Tag::InteriorNul)
    return fmt::write_to(f, "data provided contains an interior nul byte at pos {}"_f,
                         e.kind_.position());
  return f.write_str("data provided is not nul terminated");
}

fmt::Result fmt_debug(const FromVecWithNulError& e, fmt::Formatter& f) {
  return f.debug_struct("FromVecWithNulError")
      .field("error_kind", e.kind_)
      .field("bytes", e.bytes_)
      .finish();
}

fmt::Result fmt_display(const IntoStringError&, fmt::Formatter& f) {
  return f.write_str("C string contained non-utf8 bytes");
}

fmt::Result fmt_debug(const IntoStringError& e, fmt::Formatter& f) {
  return f.debug_struct("IntoStringError")
      .field("inner", e.inner_)
      .field("error", e.error_)
      .finish();
}

// ---- CStr ------------------------------------------------------------------------------------

CStr CStr::from_ptr(const char* p) noexcept {
  return CStr(p, std::strlen(p) + 1);
}

tavo::Result<CStr, FromBytesWithNulError>
CStr::from_bytes_with_nul(std::span<const u8> bytes) noexcept {
  const usize nul = find_nul(bytes.data(), bytes.size());
  if (nul == bytes.size())
    return Err(FromBytesWithNulError(FromBytesWithNulErrorKind::not_nul_terminated()));
  if (nul + 1 != bytes.size())
    return Err(FromBytesWithNulError(FromBytesWithNulErrorKind::interior_nul(nul)));
  return from_bytes_with_nul_unchecked(bytes);
}

CString CStr::into_c_string() const {
  return CString(Box<u8[]>::from(to_bytes_with_nul()));
}

void CStr::clone_into(CString& target) const {
  // Copy the common prefix in place, append the rest, then fit the memory to the length.
  Vec<u8> v = std::move(target.inner_).into_vec();
  v.truncate(n_);
  if (v.len()) std::memcpy(v.data(), p_, v.len());
  v.extend_from_slice(to_bytes_with_nul().subspan(v.len()));
  target.inner_ = exact(std::move(v));
}

bool operator==(CStr a, CStr b) noexcept {
  return a.n_ == b.n_ && std::memcmp(a.p_, b.p_, a.n_ - 1) == 0;
}

std::strong_ordering operator<=>(CStr a, CStr b) noexcept {
  const usize n = a.n_ < b.n_ ? a.n_ : b.n_;
  const int c = std::memcmp(a.p_, b.p_, n - 1);
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.n_ <=> b.n_;
}

fmt::Result fmt_debug(const CStr& s, fmt::Formatter& f) {
  return debug_bytes(s.to_bytes(), f);
}

// ---- CString ---------------------------------------------------------------------------------

CString::CString() : inner_(Box<u8[]>::from(CStr().to_bytes_with_nul())) {
}

tavo::Result<CString, NulError> CString::make(std::span<const u8> bytes) {
  const usize n = bytes.size();
  // The source is searched rather than the fresh copy: reading back bytes just stored stalls on
  // store forwarding.
  const usize nul = find_nul(bytes.data(), n);
  // Room for the NUL from the start, so appending it never reallocates.
  u8* p = static_cast<u8*>(__tavo_alloc(n + 1, 1));
  if (p == nullptr) [[unlikely]]
    alloc::handle_alloc_error(alloc::Layout::from_size_align_unchecked(n + 1, 1));
  Vec<u8> v = Vec<u8>::from_raw_parts(p, 0, n + 1);
  if (nul != n) [[unlikely]] {
    v.extend_from_slice(bytes);
    return Err(NulError(nul, std::move(v)));
  }
  if (n) std::memcpy(v.data(), bytes.data(), n);
  v.data()[n] = 0;
  v.set_len(n + 1);
  return CString(exact(std::move(v)));
}

tavo::Result<CString, NulError> CString::make(Vec<u8>&& bytes) {
  const usize nul = find_nul(bytes.data(), bytes.len());
  if (nul != bytes.len()) return Err(NulError(nul, std::move(bytes)));
  return from_vec_unchecked(std::move(bytes));
}

CString CString::from_vec_unchecked(Vec<u8> bytes) {
  bytes.reserve_exact(1);
  bytes.push(0);
  return CString(exact(std::move(bytes)));
}

tavo::Result<CString, FromVecWithNulError> CString::from_vec_with_nul(Vec<u8> bytes) {
  const usize nul = find_nul(bytes.data(), bytes.len());
  if (nul == bytes.len())
    return Err(
        FromVecWithNulError(FromBytesWithNulErrorKind::not_nul_terminated(), std::move(bytes)));
  if (nul + 1 != bytes.len())
    return Err(FromVecWithNulError(FromBytesWithNulErrorKind::interior_nul(nul), std::move(bytes)));
  return CString(exact(std::move(bytes)));
}

CString CString::from_vec_with_nul_unchecked(Vec<u8> bytes) {
  return CString(exact(std::move(bytes)));
}

CString CString::from_raw(char* p) noexcept {
  const usize n = std::strlen(p) + 1;
  return CString(Box<u8[]>(Vec<u8>::from_raw_parts(reinterpret_cast<u8*>(p), n, n)));
}

char* CString::into_raw() && noexcept {
  if (inner_.len() == 0) *this = CString();
  Vec<u8> v = std::move(inner_).into_vec();
  return reinterpret_cast<char*>(std::move(v).into_raw_parts().ptr);
}

tavo::Result<String, IntoStringError> CString::into_string() && {
  Vec<u8> bytes = std::move(*this).into_bytes();
  if (auto e = str::run_utf8_validation(bytes.data(), bytes.len()))
    return Err(IntoStringError(from_vec_unchecked(std::move(bytes)), *e));
  return String::from_utf8_unchecked(std::move(bytes));
}

Vec<u8> CString::into_bytes() && {
  Vec<u8> v = std::move(*this).into_bytes_with_nul();
  v.pop();
  return v;
}

} // namespace tavo::ffi
