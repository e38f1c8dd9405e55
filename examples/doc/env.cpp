// Environment variables, search paths and the process's arguments.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace env = tavo::env;

int main(int, char**) {
  env::set_var("TAVO_EXAMPLE", "42");
  tavo::println("{:?}"_f, env::var("TAVO_EXAMPLE"));
  env::remove_var("TAVO_EXAMPLE");
  tavo::println("{:?} / {}"_f, env::var("TAVO_EXAMPLE"), env::var("TAVO_EXAMPLE").unwrap_err());

  // A search path splits at ":" with its empty pieces; joining refuses a piece holding ":".
  for (auto it = env::split_paths("/bin::/usr/bin"); auto p = it.next();)
    tavo::println("{:?}"_f, *p);
  const tavo::Str parts[] = {"/opt/bin", "/usr/local/bin"};
  tavo::println("{:?}"_f, env::join_paths(parts));
  const tavo::Str bad[] = {"a:b"};
  tavo::println("{}"_f, env::join_paths(bad).unwrap_err());

  // The arguments, the program's name first.
  tavo::println("{} argument(s)"_f, env::args().len());
  return 0;
}
// Output:
// Ok("42")
// Err(NotPresent) / environment variable not found
// "/bin"
// ""
// "/usr/bin"
// Ok("/opt/bin:/usr/local/bin")
// path segment contains separator `:`
// 1 argument(s)
