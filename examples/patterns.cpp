// The code of docs/patterns.md, each piece as the page shows it, and checks that it does what the
// page says: the program ends with a panic (exit code 101) if a claim is false. The line counts
// are compared with `wc -l` itself.
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <tavo/tavo.hpp>

using namespace tavo::literals;

namespace {

// ---- Borrowing and consuming a Result ----------------------------------------------------------

// Borrowing: test the result, then read the value where it is. *r and r-> do not check again;
// on a named result value(), unwrap() and expect() check, panic on an error, and return a
// reference to the value, which stays in the result.
tavo::usize config_len(tavo::path::Path file) {
  const auto text = tavo::fs::read_to_string(file); // io::Result<String>
  if (text.is_err()) return 0;
  return text->len();
}
tavo::usize config_len_or_panic(tavo::path::Path file) {
  const auto text = tavo::fs::read_to_string(file);
  const tavo::String& borrowed = text.expect("reading the configuration");
  return borrowed.len();
}

// Consuming: on an rvalue (a call's result, or std::move(r)) value(), unwrap() and expect()
// move the value out; unwrap_or(), ok(), map() and map_err() take rvalues only.
tavo::String config_or_default(tavo::path::Path file) {
  auto text = tavo::fs::read_to_string(file);
  return std::move(text).unwrap_or(tavo::String(tavo::Str("defaults")));
}
tavo::String config_or_panic(tavo::path::Path file) {
  return tavo::fs::read_to_string(file).expect("reading the configuration");
}

// ---- Passing errors on -------------------------------------------------------------------------

// An error is passed on by moving it out of the failed result into the caller's.
tavo::io::Result<tavo::u64> total_size(tavo::path::Path dir) {
  auto listing = tavo::fs::read_dir(dir);
  if (listing.is_err()) return tavo::Err(std::move(listing).error());
  tavo::u64 total = 0;
  for (auto& entry : *listing) {
    if (entry.is_err()) return tavo::Err(std::move(entry).error());
    auto meta = entry->metadata();
    if (meta.is_err()) return tavo::Err(std::move(meta).error());
    total += meta->len();
  }
  return total;
}

// A result of the caller's own type is returned as it is; an error of another kind becomes one
// in the caller's terms.
tavo::io::Result<void> save_twice(tavo::path::Path a, tavo::path::Path b, tavo::Str text) {
  auto first = tavo::fs::write(a, text);
  if (first.is_err()) return first;
  return tavo::fs::write(b, text);
}
tavo::io::Result<tavo::u16> parse_port(tavo::Str text) {
  auto port = tavo::parse<tavo::u16>(text);
  if (port.is_err() || *port == 0)
    return tavo::Err(tavo::io::Error(tavo::io::ErrorKind::InvalidInput, "not a port number"));
  return *port;
}

// ---- Widths ------------------------------------------------------------------------------------

void widths() {
  const auto err = tavo::io::Error::from_raw_os_error(ENOENT);
  // Text, numbers and addresses honour a width; an io::Error writes its text as it is.
  tavo::String honoured = tavo::format("[{:>6}] [{:>6}] [{:<6}]"_f, "abc", 42, 2.5);
  tavo::String ignored = tavo::format("[{:>44}]"_f, err);
  // Formatted into a String first, anything pads as text does.
  tavo::String padded = tavo::format("[{:>44}]"_f, tavo::format("{}"_f, err));
  TAVO_ASSERT_EQ(honoured, "[   abc] [    42] [2.5   ]");
  TAVO_ASSERT_EQ(ignored, "[No such file or directory (os error 2)]");
  TAVO_ASSERT_EQ(padded, "[      No such file or directory (os error 2)]");
}

// The rest of the page's table, one line each: what pads, what does not.
void width_table() {
  const auto v4 = tavo::parse<tavo::net::Ipv4Addr>("10.0.0.1").unwrap();
  const auto sock = tavo::parse<tavo::net::SocketAddr>("10.0.0.1:80").unwrap();
  TAVO_ASSERT_EQ(tavo::format("[{:>10}]"_f, v4), "[  10.0.0.1]");
  TAVO_ASSERT_EQ(tavo::format("[{:>13}]"_f, sock), "[  10.0.0.1:80]");
  TAVO_ASSERT_EQ(tavo::format("[{:>5}]"_f, true), "[ true]");
  TAVO_ASSERT_EQ(tavo::format("[{:>3}]"_f, U'é'), "[  é]");
  TAVO_ASSERT_EQ(tavo::format("[{:>32}]"_f, tavo::parse<int>("x").unwrap_err()),
                 "[   invalid digit found in string]");
  TAVO_ASSERT_EQ(tavo::format("[{:>4}]"_f, tavo::path::Path("a/b").display()), "[ a/b]");
  const tavo::u8 broken[] = {'a', 0xFF};
  TAVO_ASSERT_EQ(tavo::format("[{:>4}]"_f, tavo::ffi::OsStr::from_bytes(broken)),
                 "[a\xEF\xBF\xBD]");
  TAVO_ASSERT_EQ(tavo::format("[{:>4}]"_f, tavo::string::from_utf8_lossy(std::span(broken))),
                 "[  a\xEF\xBF\xBD]");
  TAVO_ASSERT_EQ(tavo::format("[{:>8?}]"_f, tavo::time::Duration::from_millis(1500)), "[1.5s]");
  TAVO_ASSERT_EQ(tavo::format("[{:>30}]"_f, tavo::parse<tavo::net::Ipv4Addr>("x").unwrap_err()),
                 "[invalid IP address syntax]");
  TAVO_ASSERT_EQ(
      tavo::format("[{:>4}]"_f, tavo::path::Path(tavo::ffi::OsStr::from_bytes(broken)).display()),
      "[a\xEF\xBF\xBD]");
  const auto v6 = tavo::parse<tavo::net::SocketAddr>("[::1]:80").unwrap();
  TAVO_ASSERT_EQ(tavo::format("[{:>10}]"_f, v6), "[  [::1]:80]");
  TAVO_ASSERT_EQ(tavo::format("[{:>23}]"_f, tavo::parse<double>("x").unwrap_err()),
                 "[  invalid float literal]");
  TAVO_ASSERT_EQ(tavo::format("[{:>48}]"_f, tavo::fmt::Error{}),
                 "[   an error occurred when formatting an argument]");
  const auto status = tavo::process::Command(tavo::ffi::OsStr("sh"))
                          .arg(tavo::ffi::OsStr("-c"))
                          .arg(tavo::ffi::OsStr("exit 1"))
                          .status()
                          .expect("running sh");
  TAVO_ASSERT_EQ(tavo::format("[{:>20}]"_f, status), "[exit code: 1]");
  const tavo::Location here = TAVO_HERE();
  TAVO_ASSERT_EQ(tavo::format("[{:>80}]"_f, here), tavo::format("[{}]"_f, here));
  // Debug of a structure hands the width to each field.
  tavo::Vec<int> list{1, 2};
  TAVO_ASSERT_EQ(tavo::format("{:>3?}"_f, list), "[  1,   2]");
}

// ---- Lines -------------------------------------------------------------------------------------

// str::lines yields every line without its ending, the last one also when no newline ends it,
// and takes "\r\n" as one ending. `wc -l` counts newline bytes, so the two differ by one when
// the text does not end in a newline.
tavo::usize count_lines(tavo::Str text) {
  tavo::usize n = 0;
  for (tavo::Str line : tavo::str::lines(text)) {
    (void)line;
    ++n;
  }
  return n;
}
tavo::usize count_newlines(tavo::Str text) { // what wc -l prints
  tavo::usize n = 0;
  for (tavo::usize i = 0; i < text.len(); ++i) n += text.byte(i) == '\n';
  return n;
}

// The oracle: wc -l over the same bytes.
tavo::usize wc_l(tavo::Str text) {
  auto out = tavo::process::Command(tavo::ffi::OsStr("sh"))
                 .arg(tavo::ffi::OsStr("-c"))
                 .arg(tavo::ffi::OsStr("printf %s \"$0\" | wc -l"))
                 .arg(tavo::ffi::OsStr(text))
                 .output()
                 .expect("running wc -l");
  TAVO_ASSERT(out.status.success(), "wc -l failed: {:?}", out);
  tavo::Str digits = tavo::str::trim(tavo::str::from_utf8(out.std_out.as_slice()).unwrap());
  return tavo::parse<tavo::usize>(digits).unwrap();
}

void lines() {
  struct Case {
    tavo::Str text;
    tavo::usize lines;
  };
  const Case cases[] = {{"", 0},      {"a", 1},          {"a\n", 1},  {"a\nb", 2},
                        {"a\n\n", 2}, {"a\r\nb\r\n", 2}, {"\n\n", 2}, {"a\rb", 1}};
  for (const Case& c : cases) {
    TAVO_ASSERT_EQ(count_lines(c.text), c.lines, "lines of {:?}", c.text);
    TAVO_ASSERT_EQ(count_newlines(c.text), wc_l(c.text), "newlines of {:?}", c.text);
  }
}

// ---- Bounded line reading ----------------------------------------------------------------------

// read_line reads until it sees a newline, however long the line. Through take(max) it stops
// after max bytes: a longer line comes without its newline, and the rest stays in the reader.
tavo::io::Result<tavo::usize> read_line_max(tavo::io::BufRead& in, tavo::String& line,
                                            tavo::usize max) {
  auto n = in.take(max).read_line(line);
  if (n.is_err()) return n;
  if (*n == max && line.as_str().byte(line.len() - 1) != '\n')
    return tavo::Err(tavo::io::Error(tavo::io::ErrorKind::InvalidData, "line too long"));
  return n;
}

void bounded() {
  tavo::String text = tavo::format("short\n{}\nlast"_f, tavo::repeat("x", 100));
  tavo::Vec<tavo::u8> bytes;
  bytes.extend_from_slice(tavo::io::as_bytes(text.as_str()));
  tavo::io::BufReader<tavo::io::Cursor<tavo::Vec<tavo::u8>>> in(
      tavo::io::Cursor<tavo::Vec<tavo::u8>>(std::move(bytes)));
  tavo::String line;
  TAVO_ASSERT_EQ(read_line_max(in, line, 16).unwrap(), 6u);
  TAVO_ASSERT_EQ(line, "short\n");
  auto long_line = read_line_max(in, line, 16);
  TAVO_ASSERT(long_line.is_err());
  TAVO_ASSERT_EQ(tavo::format("{}"_f, long_line.error()), "line too long");
  TAVO_ASSERT_EQ(line.len(), 6u + 16u);
  line = tavo::String();
  TAVO_ASSERT_EQ(read_line_max(in, line, 200).unwrap(), 85u); // the rest of the long line
  line = tavo::String();
  TAVO_ASSERT_EQ(read_line_max(in, line, 5).unwrap(), 4u); // "last", ended by the stream
}

void results() {
  char tmpl[] = "/tmp/tavo_patterns_XXXXXX";
  TAVO_ASSERT(mkdtemp(tmpl) != nullptr);
  const tavo::path::PathBuf dir{tavo::Str(tmpl)};
  const tavo::path::PathBuf a = dir.as_path().join("a.txt");
  const tavo::path::PathBuf b = dir.as_path().join("b.txt");
  const tavo::path::PathBuf missing = dir.as_path().join("missing.txt");

  TAVO_ASSERT_EQ(config_len(missing), 0u);
  TAVO_ASSERT_EQ(config_or_default(missing), "defaults");
  save_twice(a, b, "port = 80\n").unwrap();
  TAVO_ASSERT_EQ(config_len(a), 10u);
  TAVO_ASSERT_EQ(config_or_panic(b), "port = 80\n");
  TAVO_ASSERT_EQ(config_len_or_panic(b), 10u);
  TAVO_ASSERT_EQ(total_size(dir).unwrap(), 20u);
  TAVO_ASSERT_EQ(total_size(missing).unwrap_err().kind(), tavo::io::ErrorKind::NotFound);
  TAVO_ASSERT_EQ(save_twice(a, missing.as_path().join("x"), "").unwrap_err().kind(),
                 tavo::io::ErrorKind::NotFound);
  TAVO_ASSERT_EQ(parse_port("8080").unwrap(), 8080u);
  TAVO_ASSERT_EQ(tavo::format("{}"_f, parse_port("0").unwrap_err()), "not a port number");
  TAVO_ASSERT_EQ(parse_port("http").unwrap_err().kind(), tavo::io::ErrorKind::InvalidInput);
  tavo::fs::remove_dir_all(dir).unwrap();
}

int app_main() {
  results();
  widths();
  width_table();
  lines();
  bounded();
  tavo::println("every pattern does what docs/patterns.md says"_f);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  return tavo::rt::lang_start(app_main, argc, argv);
}
