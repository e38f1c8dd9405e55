// fmt::Result's checked operations fail here, with the texts of Result<void, fmt::Error>.
#include <tavo/fmt.hpp>
#include <tavo/panic/core.hpp>

namespace tavo::inline TAVO_ABI::fmt {

namespace {
struct Unit {
  Result fmt_debug(Formatter& f) const { return f.write_str("()"); }
};
} // namespace

namespace detail {

void result_unwrap_failed(const Location& loc) {
  result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, debug_arg(Error{}), loc);
}

void result_expect_failed(Str message, const Location& loc) {
  result::unwrap_failed(message, debug_arg(Error{}), loc);
}

void result_unwrap_err_failed(const Location& loc) {
  result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR_ON_OK, debug_arg(Unit{}), loc);
}

} // namespace detail
} // namespace tavo::fmt
