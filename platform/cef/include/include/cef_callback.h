/*
 * Reference-counted interfaces through which an asynchronous operation is continued or cancelled,
 * or reports that it has finished.
 */
#pragma once

#include "include/cef_base.h"

// A generic asynchronous continuation.
class CefCallback : public virtual CefBase {
 public:
  virtual void Continue() = 0;
  virtual void Cancel() = 0;
};

class CefCompletionCallback : public virtual CefBase {
 public:
  virtual void OnComplete() = 0;
};
