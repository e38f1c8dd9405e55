// Templates the template compiler must reject. Each case below is compiled on its own
// (-DTAVO_CASE_<name>) and must fail with one error, matching its "case" line: the fault and
// its byte offset in the template, or the index of the argument at fault; with no case
// defined the file holds the accepted neighbour of every case and must compile, which proves the
// command line itself works.
//
// clang-format off
// case unmatched_open: template_error_unmatched_open_brace_at_byte(<2UL>|\(\) \[with [a-z ]+ byte = 2\])
// case unmatched_close: template_error_unmatched_close_brace_at_byte(<2UL>|\(\) \[with [a-z ]+ byte = 2\])
// case unknown_type: template_error_unknown_type_letter_at_byte(<2UL>|\(\) \[with [a-z ]+ byte = 2\])
// case bad_spec: template_error_bad_format_spec_at_byte(<3UL>|\(\) \[with [a-z ]+ byte = 3\])
// case bad_fill: template_error_invalid_utf8_at_byte(<2UL>|\(\) \[with [a-z ]+ byte = 2\])
// case cut_fill: template_error_invalid_utf8_at_byte(<2UL>|\(\) \[with [a-z ]+ byte = 2\])
// case arg_index_too_large: template_error_argument_index_too_large_at_byte(<4UL>|\(\) \[with [a-z ]+ byte = 4\])
// case too_few_args: template_error_missing_argument(<2UL>|\(\) \[with [a-z ]+ index = 2\])
// case unused_arg: template_error_unused_argument(<1UL>|\(\) \[with [a-z ]+ index = 1\])
// clang-format on
// case wrong_trait: no formatting operation
// case count_not_usize: must be a usize
#include <tavo/fmt.hpp>

using namespace tavo::literals;

struct Sink : tavo::fmt::Write {
  tavo::fmt::Result write_str(tavo::Str) override { return {}; }
};

int main() {
  Sink s;
#if defined(TAVO_CASE_unmatched_open)
  (void)tavo::fmt::write_to(s, "a { b"_f, 1);
#elif defined(TAVO_CASE_unmatched_close)
  (void)tavo::fmt::write_to(s, "a } b {}"_f, 1);
#elif defined(TAVO_CASE_unknown_type)
  (void)tavo::fmt::write_to(s, "{:q}"_f, 1);
#elif defined(TAVO_CASE_bad_spec)
  (void)tavo::fmt::write_to(s, "{:.}"_f, 1);
#elif defined(TAVO_CASE_bad_fill)
  (void)tavo::fmt::write_to(s, "{:\xff>3}"_f, 1);
#elif defined(TAVO_CASE_cut_fill)
  (void)tavo::fmt::write_to(s, "{:\xc3>3}"_f, 1);
#elif defined(TAVO_CASE_arg_index_too_large)
  (void)tavo::fmt::write_to(s, "a b {300}"_f, 1);
#elif defined(TAVO_CASE_too_few_args)
  (void)tavo::fmt::write_to(s, "{} {} {}"_f, 1, 2);
#elif defined(TAVO_CASE_unused_arg)
  (void)tavo::fmt::write_to(s, "{}"_f, 1, 2);
#elif defined(TAVO_CASE_wrong_trait)
  (void)tavo::fmt::write_to(s, "{:x}"_f, "text");
#elif defined(TAVO_CASE_count_not_usize)
  (void)tavo::fmt::write_to(s, "{:1$}"_f, 1, 3);
#else
  (void)tavo::fmt::write_to(s, "a {} b"_f, 1);
  (void)tavo::fmt::write_to(s, "a }} b {}"_f, 1);
  (void)tavo::fmt::write_to(s, "{:x}"_f, 1);
  (void)tavo::fmt::write_to(s, "{:>8}"_f, 1);
  (void)tavo::fmt::write_to(s, "{:\xc3\xa9>3}"_f, 1);
  (void)tavo::fmt::write_to(s, "{0}"_f, 1);
  (void)tavo::fmt::write_to(s, "{} {}"_f, 1, 2);
  (void)tavo::fmt::write_to(s, "{}"_f, "text");
  (void)tavo::fmt::write_to(s, "{:1$}"_f, 1, tavo::usize(3));
#endif
}
