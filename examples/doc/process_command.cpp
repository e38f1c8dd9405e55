// Running programs: collecting output, feeding standard input, and exit statuses.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
using tavo::process::Command;
using tavo::process::Stdio;

int main() {
  tavo::process::Output out = Command("echo").args({"hello", "world"}).output().unwrap();
  tavo::println("{} {:?}"_f, out.status, tavo::str::from_utf8(out.stdout_.as_slice()).unwrap());

  // A child that reads its standard input from a pipe of ours: closing it ends the input.
  tavo::process::Child child = Command("tr")
                                   .args({"a-z", "A-Z"})
                                   .stdin_(Stdio::piped())
                                   .stdout_(Stdio::piped())
                                   .spawn()
                                   .unwrap();
  child.stdin_->write_all(tavo::io::as_bytes("shout\n")).unwrap();
  tavo::process::Output upper = std::move(child).wait_with_output().unwrap();
  tavo::println("{:?}"_f, tavo::str::from_utf8(upper.stdout_.as_slice()).unwrap());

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
