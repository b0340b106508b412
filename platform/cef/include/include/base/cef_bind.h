// base::Bind: binds a function or a method and some leading arguments.
// A raw pointer to a CefBase-derived object is held by reference (the
// object lives at least as long as the callback); base::Unretained(p)
// opts out.
#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "include/base/cef_callback.h"
#include "include/internal/cef_ptr.h"

class CefBase;

namespace base {

template <typename T>
struct UnretainedWrapper {
  T* ptr;
};
template <typename T>
UnretainedWrapper<T> Unretained(T* p) { return UnretainedWrapper<T>{p}; }

template <typename T>
struct ConstRefWrapper {
  const T* ptr;
};
template <typename T>
ConstRefWrapper<T> ConstRef(const T& r) { return ConstRefWrapper<T>{&r}; }

namespace internal {

template <typename T, typename = void>
struct BoundStorage {
  typedef std::decay_t<T> type;
  static type Make(T&& v) { return type(std::forward<T>(v)); }
};
// Raw pointers to reference-counted objects are retained.
template <typename T>
struct BoundStorage<T, std::enable_if_t<std::is_pointer<std::decay_t<T>>::value &&
                                        std::is_base_of<CefBase, std::remove_cv_t<std::remove_pointer_t<
                                                                     std::decay_t<T>>>>::value>> {
  typedef CefRefPtr<std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>> type;
  static type Make(T&& v) {
    return type(const_cast<std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>*>(v));
  }
};

template <typename T>
T& Unwrap(T& v) { return v; }
template <typename T>
T* Unwrap(CefRefPtr<T>& v) { return v.get(); }
template <typename T>
T* Unwrap(UnretainedWrapper<T>& v) { return v.ptr; }
template <typename T>
const T& Unwrap(ConstRefWrapper<T>& v) { return *v.ptr; }

template <typename F, typename... Bound>
class BindState {
 public:
  BindState(F f, typename BoundStorage<Bound>::type... bound)
      : f_(f), bound_(std::move(bound)...) {}

  template <typename... Rest>
  decltype(auto) operator()(Rest&&... rest) {
    return std::apply(
        [&](auto&... b) -> decltype(auto) {
          return std::invoke(f_, Unwrap(b)..., std::forward<Rest>(rest)...);
        },
        bound_);
  }

 private:
  F f_;
  std::tuple<typename BoundStorage<Bound>::type...> bound_;
};

}  // namespace internal

template <typename F, typename... Args>
internal::BindState<std::decay_t<F>, Args...> Bind(F&& f, Args&&... args) {
  return internal::BindState<std::decay_t<F>, Args...>(
      std::forward<F>(f), internal::BoundStorage<Args>::Make(std::forward<Args>(args))...);
}

}  // namespace base
