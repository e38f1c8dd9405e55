// The exit queue: callables registered to run once, at the runtime's one-time cleanup (standard
// output's final flush is one). The cleanup drains the queue in up to ten passes, so a callable
// may register further ones; after the tenth, registration is closed for good and at_exit
// destroys what it is given without running it.
#pragma once

#include <utility>

#include <tavo/boxed.hpp>

namespace tavo::inline TAVO_ABI::rt {

class ExitCallback {
 public:
  virtual ~ExitCallback() noexcept(false) = default;
  virtual void run() = 0;
};

namespace detail {

template <class F>
class ExitFn final : public ExitCallback {
 public:
  explicit ExitFn(F f) : f_(std::move(f)) {}
  void run() override { f_(); }

 private:
  F f_;
};

// Appends to the queue; false (and `f` destroyed unrun) once the queue is closed.
TAVO_API bool push_exit_callback(Box<ExitCallback> f);

} // namespace detail

// Registers f to run at cleanup, after those registered before it. False once the queue has
// closed: f is then destroyed without running.
template <class F>
[[nodiscard]] bool at_exit(F f) {
  return detail::push_exit_callback(Box<detail::ExitFn<F>>::make(std::move(f)));
}

// Drains the queue: called once, by the runtime's cleanup. The passes take the queue under the
// lock and run its callables without it, in the order they were registered; the last pass
// closes the queue. Called again, it panics with "assertion failed: queue != DONE".
TAVO_API void run_exit_queue();

// Whether the queue has been closed (the cleanup ran).
TAVO_API bool exit_queue_closed() noexcept;

} // namespace tavo::rt
