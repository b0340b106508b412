// Tasks that call a method or a function with arguments fixed when the task
// is made. The object of a method task is held by reference.
#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "include/cef_task.h"

namespace cef_runnable_internal {

// Keeps the target, the method pointer and the arguments together until the task is destroyed, so
// nothing from the posting scope is needed when it runs, unless an argument is itself a pointer.
template <typename Obj, typename Method, typename... Params>
class RunnableMethod : public CefTask {
 public:
  RunnableMethod(Obj obj, Method method, std::tuple<Params...> params)
      : obj_(obj), method_(method), params_(std::move(params)) {}
  void Execute() override {
    // The stored arguments are passed as lvalues and not moved out. A method taking a non-const
    // reference therefore changes the task's copy, not the poster's variable.
    std::apply([this](auto&... p) { ((*obj_).*method_)(p...); }, params_);
  }

 private:
  Obj obj_;
  Method method_;
  std::tuple<Params...> params_;
  IMPLEMENT_REFCOUNTING(RunnableMethod);
};

template <typename Function, typename... Params>
class RunnableFunction : public CefTask {
 public:
  RunnableFunction(Function f, std::tuple<Params...> params) : f_(f), params_(std::move(params)) {}
  void Execute() override {
    std::apply([this](auto&... p) { f_(p...); }, params_);
  }

 private:
  Function f_;
  std::tuple<Params...> params_;
  IMPLEMENT_REFCOUNTING(RunnableFunction);
};

// Chooses how a task holds its object: a CefBase-derived type is kept alive by a counted pointer,
// while any other type is held by raw pointer and must outlive the task.
template <typename T>
struct ObjHolder {
  typedef std::conditional_t<std::is_base_of<CefBase, T>::value, CefRefPtr<T>, T*> type;
};

}  // namespace cef_runnable_internal

// Arguments are stored as the method's parameter types (decayed).
template <typename T, typename C, typename R, typename... P, typename... A>
CefRefPtr<CefTask> NewCefRunnableMethod(T* object, R (C::*method)(P...), A&&... args) {
  typedef typename cef_runnable_internal::ObjHolder<T>::type Holder;
  // Arguments are converted here, on the posting thread. For a method taking (int, const
  // CefString&) the tuple is <int, CefString>, so a passed char literal is already a CefString
  // when the task runs.
  return new cef_runnable_internal::RunnableMethod<Holder, R (C::*)(P...), std::decay_t<P>...>(
      Holder(object), method, std::tuple<std::decay_t<P>...>(std::forward<A>(args)...));
}
// A const method has a different pointer type, which the overload above cannot deduce.
template <typename T, typename C, typename R, typename... P, typename... A>
CefRefPtr<CefTask> NewCefRunnableMethod(T* object, R (C::*method)(P...) const, A&&... args) {
  typedef typename cef_runnable_internal::ObjHolder<T>::type Holder;
  return new cef_runnable_internal::RunnableMethod<Holder, R (C::*)(P...) const, std::decay_t<P>...>(
      Holder(object), method, std::tuple<std::decay_t<P>...>(std::forward<A>(args)...));
}
// Accepts a CefRefPtr, from which T* could not be deduced. It covers non-const methods; for a
// const one pass object.get().
template <typename T, typename C, typename R, typename... P, typename... A>
CefRefPtr<CefTask> NewCefRunnableMethod(const CefRefPtr<T>& object, R (C::*method)(P...), A&&... args) {
  return NewCefRunnableMethod(object.get(), method, std::forward<A>(args)...);
}

// Deduces from a plain function pointer; a lambda does not match without a conversion.
template <typename R, typename... P, typename... A>
CefRefPtr<CefTask> NewCefRunnableFunction(R (*function)(P...), A&&... args) {
  return new cef_runnable_internal::RunnableFunction<R (*)(P...), std::decay_t<P>...>(
      function, std::tuple<std::decay_t<P>...>(std::forward<A>(args)...));
}
