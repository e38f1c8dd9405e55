// Reports what the environment module sees in this process, in the form argv[1] names, as
// NUL-terminated items on standard output; the panic modes make one bad call.
#include <cstdio>
#include <cstring>
#include <string_view>

#include <tavo/env.hpp>

using namespace tavo;

namespace {

void item(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\0', stdout);
  // Items already taken must be visible even if the next one panics.
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "vars") {
    env::VarsOs v = env::vars_os();
    while (auto kv = v.next()) {
      item(kv->first.as_os_str().view());
      item(kv->second.as_os_str().view());
    }
  } else if (mode == "vars_text") {
    env::Vars v = env::vars();
    while (auto kv = v.next()) item(kv->first.as_str().view());
  } else if (mode == "environ") {
    FILE* f = std::fopen("/proc/self/environ", "rb");
    char buf[4096];
    for (size_t n; f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
      std::fwrite(buf, 1, n, stdout);
  } else if (mode == "args_os") {
    env::ArgsOs a = env::args_os();
    while (auto s = a.next()) item(s->as_os_str().view());
  } else if (mode == "args") {
    env::Args a = env::args();
    while (auto s = a.next()) item(s->as_str().view());
  } else if (mode == "exe") {
    item(env::current_exe().unwrap().as_os_str().view());
  } else if (mode == "var_os_nul") {
    (void)env::var_os(env::OsStr(std::string_view("A\0B", 3)));
  } else if (mode == "var_nul") {
    (void)env::var(env::OsStr(std::string_view("A\0B", 3)));
  } else if (mode == "set_var_empty") {
    env::set_var("", "x");
  } else if (mode == "set_var_eq") {
    env::set_var("A=B", "x");
  } else if (mode == "set_var_nul_value") {
    env::set_var("K", env::OsStr(std::string_view("v\0w", 3)));
  } else if (mode == "remove_var_nul") {
    env::remove_var(env::OsStr(std::string_view("K\0", 2)));
  } else if (mode == "remove_var_empty") {
    env::remove_var("");
  } else {
    return 2;
  }
  return 0;
}
