/*
 * Lets a client supply strings by message id; the default supplies none.
 */
#pragma once

#include "include/cef_base.h"

class CefResourceBundleHandler : public virtual CefBase {
 public:
  virtual bool GetLocalizedString(int message_id, CefString& string) { return false; }
};
