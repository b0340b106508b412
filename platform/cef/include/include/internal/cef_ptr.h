// Intrusive reference-counting pointer over CefBase-derived objects.
#pragma once

#include <cstddef>
#include <utility>

// Owns exactly one reference while ptr_ is non-null and none while it is null; each constructor,
// assignment and the destructor keeps that balance.
template <class T>
class CefRefPtr {
 public:
  typedef T element_type;

  CefRefPtr() : ptr_(nullptr) {}
  CefRefPtr(std::nullptr_t) : ptr_(nullptr) {}
  CefRefPtr(T* p) : ptr_(p) { if (ptr_) ptr_->AddRef(); }
  CefRefPtr(const CefRefPtr<T>& r) : ptr_(r.ptr_) { if (ptr_) ptr_->AddRef(); }
  // Takes over r's reference without touching the count; r must become null, or its destructor
  // would release the same reference again.
  CefRefPtr(CefRefPtr<T>&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
  template <typename U>
  CefRefPtr(const CefRefPtr<U>& r) : ptr_(r.get()) { if (ptr_) ptr_->AddRef(); }
  ~CefRefPtr() { if (ptr_) ptr_->Release(); }

  T* get() const { return ptr_; }
  operator T*() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }

  CefRefPtr<T>& operator=(T* p) {
    // AddRef comes before Release so that self-assignment of a sole reference goes 1, 2, 1 and
    // never reaches zero.
    if (p) p->AddRef();
    T* old = ptr_;
    ptr_ = p;
    // Released last, when ptr_ already holds the new value, because Release may run a destructor
    // that reaches this pointer.
    if (old) old->Release();
    return *this;
  }
  CefRefPtr<T>& operator=(const CefRefPtr<T>& r) { return *this = r.ptr_; }
  CefRefPtr<T>& operator=(CefRefPtr<T>&& r) noexcept {
    if (this != &r) {
      T* old = ptr_;
      ptr_ = r.ptr_;
      r.ptr_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  template <typename U>
  CefRefPtr<T>& operator=(const CefRefPtr<U>& r) { return *this = r.get(); }
  CefRefPtr<T>& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

  // No counting: the references change hands with the pointers, so *pp must be null or own a
  // reference.
  void swap(T** pp) { T* p = ptr_; ptr_ = *pp; *pp = p; }
  void swap(CefRefPtr<T>& r) { std::swap(ptr_, r.ptr_); }

 private:
  T* ptr_;
};
