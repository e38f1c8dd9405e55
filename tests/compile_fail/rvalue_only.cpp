// Operations that consume their object, called on a named one. Each case is compiled on its own
// (-DTAVO_CASE_<name>) and must fail with one error that names the advice (the deleted
// overload's tag); with no case defined the file holds the accepted calls (on rvalues, and the
// lvalue forms of unwrap, expect and join) and must compile.
//
// case mutex_into_inner: consumes_its_object_so_call_it_on_std_move_of_the_object
// case rwlock_into_inner: consumes_its_object_so_call_it_on_std_move_of_the_object
// case const_mutex_into_inner: consumes_its_object_so_call_it_on_std_move_of_the_object
// case wait_with_output: consumes_its_object_so_call_it_on_std_move_of_the_object
// case builder_name: consumes_its_object_so_call_it_on_std_move_of_the_object
// case builder_spawn: consumes_its_object_so_call_it_on_std_move_of_the_object
#include <utility>

#include <tavo/process.hpp>
#include <tavo/sync.hpp>
#include <tavo/thread/spawn.hpp>

int main() {
  tavo::sync::Mutex<int> m(1);
  tavo::sync::RwLock<int> l(2);
  tavo::thread::Builder b;
#if defined(TAVO_CASE_mutex_into_inner)
  (void)m.into_inner();
#elif defined(TAVO_CASE_rwlock_into_inner)
  (void)l.into_inner();
#elif defined(TAVO_CASE_const_mutex_into_inner)
  const auto& cm = m;
  (void)cm.into_inner();
#elif defined(TAVO_CASE_wait_with_output)
  auto child = tavo::process::Command("true").spawn().unwrap();
  (void)child.wait_with_output();
#elif defined(TAVO_CASE_builder_name)
  (void)b.name(tavo::String("worker"));
#elif defined(TAVO_CASE_builder_spawn)
  (void)b.spawn([] { return 1; });
#else
  (void)std::move(m).into_inner();
  (void)std::move(l).into_inner();
  auto child = tavo::process::Command("true").spawn().unwrap();
  (void)std::move(child).wait_with_output();
  auto h = std::move(b).name(tavo::String("worker")).spawn([] { return 1; }).unwrap();
  tavo::Result<int, tavo::Box<tavo::Any>> joined = h.join();
  tavo::io::Result<int> r = 1;
  int& one = r.unwrap();
  const int& same = r.expect("one");
  (void)(one + same + joined.is_ok());
#endif
}
