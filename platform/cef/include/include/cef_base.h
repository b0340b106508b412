// Base of every reference-counted object of the engine API.
#pragma once

#include <atomic>

#include "include/internal/cef_ptr.h"
#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"
#include "include/internal/cef_types_wrappers.h"

class CefBase {
 public:
  virtual void AddRef() const = 0;
  // True when this call released the last reference (the object is gone).
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;

 protected:
  // Protected, so code holding a CefBase pointer cannot delete the object and has to go through
  // Release.
  virtual ~CefBase() {}
};

// An atomic reference count.
class CefRefCount {
 public:
  // Starts at zero, not one: the creator owns nothing until the first AddRef.
  CefRefCount() : count_(0) {}
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // fetch_sub gives the value before the subtraction, so 1 means the count has just reached 0. The
  // acquire-release order makes the other owners' writes visible before the object is deleted.
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }

 private:
  // Mutable because AddRef and Release are const, which lets const objects be counted too.
  mutable std::atomic<int> count_;
  CefRefCount(const CefRefCount&) = delete;
  CefRefCount& operator=(const CefRefCount&) = delete;
};

// Put it last in the class body, followed by a semicolon, because it leaves the access level at
// private. Release touches no member after the delete. Objects must come from new and be dropped
// through Release.
#define IMPLEMENT_REFCOUNTING(ClassName)                              \
 public:                                                              \
  void AddRef() const override { ref_count_.AddRef(); }               \
  bool Release() const override {                                     \
    if (ref_count_.Release()) {                                       \
      delete static_cast<const ClassName*>(this);                     \
      return true;                                                    \
    }                                                                 \
    return false;                                                     \
  }                                                                   \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }  \
                                                                      \
 private:                                                             \
  CefRefCount ref_count_

// Kept for code written against older versions; counts are atomic anyway.
#define IMPLEMENT_LOCKING(ClassName)
