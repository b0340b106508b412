/*
 * Abstract, reference-counted holder for dragged content, which can be described as a link, a text
 * or HTML fragment, or files; Create is the static way to get one, and the setters and getters
 * then work on it.
 */
#pragma once

#include <vector>

#include "include/cef_base.h"

class CefDragData : public virtual CefBase {
 public:
  static CefRefPtr<CefDragData> Create();
  virtual CefRefPtr<CefDragData> Clone() = 0;
  virtual bool IsReadOnly() = 0;
  virtual bool IsLink() = 0;
  virtual bool IsFragment() = 0;
  virtual bool IsFile() = 0;
  virtual CefString GetLinkURL() = 0;
  virtual CefString GetLinkTitle() = 0;
  /* Read-only through this interface: unlike the link URL and title, the metadata has no setter
     here, and neither does the fragment's base URL. */
  virtual CefString GetLinkMetadata() = 0;
  virtual CefString GetFragmentText() = 0;
  virtual CefString GetFragmentHtml() = 0;
  virtual CefString GetFragmentBaseURL() = 0;
  virtual CefString GetFileName() = 0;
  virtual bool GetFileNames(std::vector<CefString>& names) = 0;
  virtual void SetLinkURL(const CefString& url) = 0;
  virtual void SetLinkTitle(const CefString& title) = 0;
  virtual void SetFragmentText(const CefString& text) = 0;
  virtual void SetFragmentHtml(const CefString& html) = 0;
  virtual void AddFile(const CefString& path, const CefString& display_name) = 0;
};
