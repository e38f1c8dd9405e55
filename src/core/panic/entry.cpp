// The panic entry points that checks call when they fail. Each builds its message template on
// its own stack (pieces and specs are static data from the compiled templates, the arguments
// point at its parameters), wraps it in a PanicInfo and hands that to tavo_begin_unwind.
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI {

namespace {

// An already type-erased argument placed in a compiled template: its Debug is the operation the
// caller chose, called with the placeholder's own Formatter.
struct Erased {
  fmt::ArgumentV1 arg;
  fmt::Result fmt_debug(fmt::Formatter& f) const { return arg.formatter(arg.value, f); }
};

} // namespace

namespace panicking {

void panic(Str message, const Location& loc) {
  const Str pieces[1] = {message};
  const fmt::Arguments args(pieces, std::span<const fmt::ArgumentV1>());
  panic_fmt(args, loc);
}

void panic_fmt(const fmt::Arguments& message, const Location& loc) {
  const PanicInfo info(&message, loc);
  tavo_begin_unwind(&info);
}

void panic_bounds_check(usize index, usize len, const Location& loc) {
  panic_with<"index out of bounds: the len is {} but the index is {}">(loc, len, index);
}

void assert_failed(bool equal, fmt::ArgumentV1 left, fmt::ArgumentV1 right,
                   const fmt::Arguments* detail, const Location& loc) {
  const Erased l{left}, r{right};
  if (equal) {
    if (detail)
      panic_with<"assertion failed: `(left == right)`\n  left: `{:?}`,\n right: `{:?}`: {}">(
          loc, l, r, *detail);
    panic_with<"assertion failed: `(left == right)`\n  left: `{:?}`,\n right: `{:?}`">(loc, l, r);
  }
  if (detail)
    panic_with<"assertion failed: `(left != right)`\n  left: `{:?}`,\n right: `{:?}`: {}">(
        loc, l, r, *detail);
  panic_with<"assertion failed: `(left != right)`\n  left: `{:?}`,\n right: `{:?}`">(loc, l, r);
}

void unreachable_fmt(const fmt::Arguments& detail, const Location& loc) {
  panic_with<"internal error: entered unreachable code: {}">(loc, detail);
}

} // namespace panicking

namespace slice::index {

void slice_start_index_len_fail(usize start, usize len, const Location& loc) {
  panicking::panic_with<"range start index {} out of range for slice of length {}">(loc, start,
                                                                                    len);
}

void slice_end_index_len_fail(usize end, usize len, const Location& loc) {
  panicking::panic_with<"range end index {} out of range for slice of length {}">(loc, end, len);
}

void slice_index_order_fail(usize start, usize end, const Location& loc) {
  panicking::panic_with<"slice index starts at {} but ends at {}">(loc, start, end);
}

void slice_start_index_overflow_fail(const Location& loc) {
  panicking::panic("attempted to index slice from after maximum usize", loc);
}

void slice_end_index_overflow_fail(const Location& loc) {
  panicking::panic("attempted to index slice up to maximum usize", loc);
}

} // namespace slice::index

namespace slice {

void len_mismatch_fail(usize dst_len, usize src_len, const Location& loc) {
  panicking::panic_with<"source slice length ({}) does not match destination slice length ({})">(
      loc, src_len, dst_len);
}

} // namespace slice

namespace str::traits {

void str_index_overflow_fail(const Location& loc) {
  panicking::panic("attempted to index str up to maximum usize", loc);
}

} // namespace str::traits

namespace option {

void expect_failed(Str message, const Location& loc) {
  panicking::panic_with<"{}">(loc, message);
}

void expect_none_failed(Str message, fmt::ArgumentV1 value, const Location& loc) {
  const Erased v{value};
  panicking::panic_with<"{}: {:?}">(loc, message, v);
}

} // namespace option

namespace result {

void unwrap_failed(Str message, fmt::ArgumentV1 error, const Location& loc) {
  const Erased e{error};
  panicking::panic_with<"{}: {:?}">(loc, message, e);
}

} // namespace result

} // namespace tavo
