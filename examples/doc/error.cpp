// Error objects behind the error interface: Display for people, Debug for programmers, and the
// chain of errors each one comes from.
#include <tavo/error.hpp>
#include <tavo/io/stdio.hpp>

using namespace tavo::literals;

class ParseError : public tavo::error::Error {
 public:
  tavo::fmt::Result fmt_display(tavo::fmt::Formatter& f) const override {
    return f.write_str("not a number");
  }
  tavo::fmt::Result fmt_debug(tavo::fmt::Formatter& f) const override {
    return f.write_str("ParseError");
  }
};

class ConfigError : public tavo::error::Error {
 public:
  explicit ConfigError(const ParseError& cause) : cause_(&cause) {}
  tavo::fmt::Result fmt_display(tavo::fmt::Formatter& f) const override {
    return f.write_str("bad setting `threads`");
  }
  tavo::fmt::Result fmt_debug(tavo::fmt::Formatter& f) const override {
    return f.debug_struct("ConfigError").field("cause", *cause_).finish();
  }
  const tavo::error::Error* source() const override { return cause_; }

 private:
  const ParseError* cause_;
};

int main() {
  ParseError parse;
  ConfigError config(parse);
  tavo::println("{:?}"_f, config);
  for (const tavo::error::Error* e = &config; e != nullptr; e = e->source())
    tavo::println("{}"_f, *e);
  tavo::println("{}"_f, config.description());
}

// Output:
// ConfigError { cause: ParseError }
// bad setting `threads`
// not a number
// error
