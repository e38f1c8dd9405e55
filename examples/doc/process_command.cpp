// Running programs: collecting output, feeding standard input, and exit statuses.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
using tavo::process::Command;
using tavo::process::Stdio;

int main() {
  tavo::process::Output out = Command("echo").args({"hello", "world"}).output().unwrap();
  tavo::println("{} {:?}"_f, out.status, tavo::str::from_utf8(out.std_out.as_slice()).unwrap());

  // A child that reads its standard input from a pipe of ours: closing it ends the input.
  tavo::process::Child child = Command("tr")
                                   .args({"a-z", "A-Z"})
                                   .std_in(Stdio::piped())
                                   .std_out(Stdio::piped())
                                   .spawn()
                                   .unwrap();
  child.std_in->write_all(tavo::io::as_bytes("shout\n")).unwrap();
  tavo::process::Output upper = std::move(child).wait_with_output().unwrap();
  tavo::println("{:?}"_f, tavo::str::from_utf8(upper.std_out.as_slice()).unwrap());

  tavo::process::ExitStatus st = Command("sh").args({"-c", "exit 3"}).status().unwrap();
  tavo::println("{}, code {:?}, success {}"_f, st, st.code(), st.success());
  tavo::println("{:?}"_f, Command("no-such-program-here").status().unwrap_err().kind());
  return 0;
}
// Output:
// exit code: 0 "hello world\n"
// "SHOUT\n"
// exit code: 3, code Some(3), success false
// NotFound
