// The Debug builders and the indenting adapter of the pretty form.
#include <tavo/detail/try.hpp>
#include <tavo/fmt.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::fmt {

// Cuts the text after each '\n' and indents a piece only when it is about to be written, so a
// trailing newline leaves no indentation behind it. From a line start, "a\nb" goes out as four
// spaces, "a\n", four spaces, "b". A blank line inside the text is indented too.
Result PadAdapter::write_str(Str s) {
  while (!s.is_empty()) {
    if (state_->at_line_start) TAVO_TRY(buf_->write_str("    "));
    // Without a newline the whole rest is one piece. Since s is not empty, cut is at least 1 and
    // the byte at cut - 1 exists.
    usize cut = s.len();
    for (usize i = 0; i < s.len(); ++i)
      if (s.byte(i) == '\n') {
        cut = i + 1;
        break;
      }
    // Kept in the caller's state, not in the adapter, so a later write or another adapter on the
    // same state knows whether it continues a line.
    state_->at_line_start = s.byte(cut - 1) == '\n';
    TAVO_TRY(buf_->write_str(s.slice_unchecked(0, cut)));
    s = s.slice_unchecked(cut, s.len());
  }
  return {};
}

namespace {

// Formats a value through a fresh indenting adapter, with the builder's options.
Result pretty_value(Formatter& f, PadAdapterState& state, ArgumentV1 value, Str after) {
  PadAdapter pad(f.sink(), state);
  Formatter child = f.with_sink(pad);
  TAVO_TRY(value.formatter(value.value, child));
  // Goes through the same adapter as the value, so a closing ",\n" marks the state as being at a
  // line start.
  return pad.write_str(after);
}

} // namespace

// The outcome of writing the name is the first value of result_; once that holds an error, later
// calls write nothing and finish returns it.
DebugStruct::DebugStruct(Formatter& f, Str name) : fmt_(&f), result_(f.write_str(name)) {
}

DebugStruct& DebugStruct::field_arg(Str name, ArgumentV1 value) {
  if (result_.is_ok()) {
    if (fmt_->alternate()) {
      // The lambda gives TAVO_TRY a Result to return into, so a failed write ends up in result_
      // while the method still returns the builder.
      result_ = [&]() -> Result {
        // Written to the formatter itself, not the adapter: the opening brace belongs to the outer
        // indentation.
        if (!has_items_) TAVO_TRY(fmt_->write_str(" {\n"));
        PadAdapterState state;
        PadAdapter pad(fmt_->sink(), state);
        TAVO_TRY(pad.write_str(name));
        TAVO_TRY(pad.write_str(": "));
        Formatter child = fmt_->with_sink(pad);
        TAVO_TRY(value.formatter(value.value, child));
        return pad.write_str(",\n");
      }();
    } else {
      result_ = [&]() -> Result {
        // The first field opens the brace, later ones are separated: S { a: 1, b: 2.
        TAVO_TRY(fmt_->write_str(has_items_ ? ", " : " { "));
        TAVO_TRY(fmt_->write_str(name));
        TAVO_TRY(fmt_->write_str(": "));
        return value.formatter(value.value, *fmt_);
      }();
    }
  }
  has_items_ = true;
  return *this;
}

// Unlike finish, this also opens the braces when there were no fields, giving S { .. }; after a
// field the compact form is S { a: 1, .. }.
Result DebugStruct::finish_non_exhaustive() {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      if (fmt_->alternate()) {
        if (!has_items_) TAVO_TRY(fmt_->write_str(" {\n"));
        PadAdapterState state;
        PadAdapter pad(fmt_->sink(), state);
        TAVO_TRY(pad.write_str("..\n"));
        return fmt_->write_str("}");
      }
      TAVO_TRY(fmt_->write_str(has_items_ ? ", .." : " { .."));
      return fmt_->write_str(" }");
    }();
  }
  return result_;
}

Result DebugStruct::finish() {
  // Without fields no brace was opened, so the bare name stands. In the pretty form the last field
  // already ended its line, so the brace needs no space.
  if (has_items_ && result_.is_ok()) result_ = fmt_->write_str(fmt_->alternate() ? "}" : " }");
  return result_;
}

DebugTuple::DebugTuple(Formatter& f, Str name)
    : fmt_(&f), result_(f.write_str(name)), anonymous_(name.is_empty()) {
}

DebugTuple& DebugTuple::field_arg(ArgumentV1 value) {
  if (result_.is_ok()) {
    if (fmt_->alternate()) {
      result_ = [&]() -> Result {
        if (item_count_ == 0) TAVO_TRY(fmt_->write_str("(\n"));
        PadAdapterState state;
        return pretty_value(*fmt_, state, value, ",\n");
      }();
    } else {
      result_ = [&]() -> Result {
        TAVO_TRY(fmt_->write_str(item_count_ == 0 ? "(" : ", "));
        return value.formatter(value.value, *fmt_);
      }();
    }
  }
  // Counted rather than flagged, because finish treats exactly one item specially.
  ++item_count_;
  return *this;
}

Result DebugTuple::finish() {
  // With no items no parenthesis was opened, and only the name remains.
  if (item_count_ > 0 && result_.is_ok()) {
    result_ = [&]() -> Result {
      // A one-element anonymous tuple reads (x,), as distinct from a parenthesised x.
      if (item_count_ == 1 && anonymous_ && !fmt_->alternate()) TAVO_TRY(fmt_->write_str(","));
      return fmt_->write_str(")");
    }();
  }
  return result_;
}

DebugInner::DebugInner(Formatter& f, Str open) : fmt_(&f), result_(f.write_str(open)) {
}

void DebugInner::entry_arg(ArgumentV1 value) {
  if (result_.is_ok()) {
    if (fmt_->alternate()) {
      result_ = [&]() -> Result {
        // The constructor has already written the opening text, so only the line break is missing;
        // an empty collection therefore stays on one line.
        if (!has_items_) TAVO_TRY(fmt_->write_str("\n"));
        PadAdapterState state;
        return pretty_value(*fmt_, state, value, ",\n");
      }();
    } else {
      result_ = [&]() -> Result {
        if (has_items_) TAVO_TRY(fmt_->write_str(", "));
        return value.formatter(value.value, *fmt_);
      }();
    }
  }
  has_items_ = true;
}

Result DebugInner::finish(Str close) {
  if (result_.is_ok()) result_ = fmt_->write_str(close);
  return result_;
}

DebugMap::DebugMap(Formatter& f) : fmt_(&f), result_(f.write_str("{")) {
}

DebugMap& DebugMap::key_arg(ArgumentV1 k) {
  if (result_.is_ok()) {
    if (key_pending_)
      panicking::panic("attempted to begin a new map entry without completing the previous one",
                       TAVO_HERE());
    if (fmt_->alternate()) {
      result_ = [&]() -> Result {
        if (!has_items_) TAVO_TRY(fmt_->write_str("\n"));
        // state_ outlives this call so that the value can continue the key's line; each key must
        // start it afresh as an indented line.
        state_.at_line_start = true;
        return pretty_value(*fmt_, state_, k, ": ");
      }();
    } else {
      result_ = [&]() -> Result {
        if (has_items_) TAVO_TRY(fmt_->write_str(", "));
        TAVO_TRY(k.formatter(k.value, *fmt_));
        return fmt_->write_str(": ");
      }();
    }
    // Set even if writing the key failed; value_arg and finish look at result_ first, so such a
    // failure is returned and does not panic.
    key_pending_ = true;
  }
  return *this;
}

DebugMap& DebugMap::value_arg(ArgumentV1 v) {
  if (result_.is_ok()) {
    if (!key_pending_)
      panicking::panic("attempted to format a map value before its key", TAVO_HERE());
    if (fmt_->alternate()) {
      // The value continues the key's line: same adapter state, no new indentation.
      result_ = pretty_value(*fmt_, state_, v, ",\n");
    } else {
      result_ = v.formatter(v.value, *fmt_);
    }
    key_pending_ = false;
    // Set only once the value is done, so the next key knows to write a separator.
    has_items_ = true;
  }
  return *this;
}

Result DebugMap::finish() {
  // Must precede the pending check: a failed key leaves key_pending_ set, and its error has to be
  // returned instead of a panic.
  TAVO_TRY(result_);
  if (key_pending_) panicking::panic("attempted to finish a map with a partial entry", TAVO_HERE());
  result_ = fmt_->write_str("}");
  return result_;
}

} // namespace tavo::fmt
