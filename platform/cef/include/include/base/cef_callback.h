// Callbacks made by base::Bind. Callback<void()> is the Closure that tasks run.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace base {

// Primary template, declared only: just the function-signature specialization below has a body, so
// Callback<int> fails to compile.
template <typename Signature>
class Callback;

template <typename R, typename... Args>
class Callback<R(Args...)> {
 public:
  typedef R RunType(Args...);

  Callback() {}
  // The constraint keeps this template from capturing copies of a Callback, which must share run_,
  // and rejects callables that cannot be invoked with Args.
  template <typename F,
            typename = std::enable_if_t<!std::is_same<std::decay_t<F>, Callback>::value &&
                                        std::is_invocable_r<R, F&, Args...>::value>>
  Callback(F&& f) : run_(std::make_shared<std::function<R(Args...)>>(std::forward<F>(f))) {}

  // Needs a non-null callback, since run_ is dereferenced unchecked; test is_null first.
  R Run(Args... args) const { return (*run_)(std::forward<Args>(args)...); }
  bool is_null() const { return !run_; }
  explicit operator bool() const { return !is_null(); }
  void Reset() { run_.reset(); }
  // Compares identity: copies share run_ and are equal, while two callbacks built separately from
  // one function are not.
  bool Equals(const Callback& other) const { return run_ == other.run_; }

 private:
  std::shared_ptr<std::function<R(Args...)>> run_;
};

typedef Callback<void()> Closure;

}  // namespace base
