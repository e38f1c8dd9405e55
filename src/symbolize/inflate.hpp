// Decompression of zlib streams (RFC 1950 around RFC 1951 deflate), for compressed debug
// sections.
#pragma once

#include "symbolize/bytes.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {

// Inflates the zlib stream `in` into exactly out.size() bytes. False on any malformed input, a
// stream that produces more or fewer bytes, or a bad Adler-32 checksum.
TAVO_API bool zlib_inflate(Bytes in, std::span<u8> out) noexcept;

} // namespace tavo::symbolize::detail
