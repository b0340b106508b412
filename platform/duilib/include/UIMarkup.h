// A parsed skin document.
#pragma once

#include <memory>

#include "UIString.h"

namespace DuiLib {

class CMarkupNode;

class CMarkup {
 public:
  CMarkup();
  ~CMarkup();

  bool Load(LPCTSTR pstrXML);
  bool LoadFromMem(const char* data, size_t size);
  // From the resource archive or folder (see CPaintManagerUI).
  bool LoadFromFile(LPCTSTR pstrFilename);
  void Release();
  bool IsValid() const;
  void GetLastErrorMessage(LPTSTR pstrMessage, SIZE_T cchMax) const;
  void GetLastErrorLocation(LPTSTR pstrSource, SIZE_T cchMax) const;
  CMarkupNode GetRoot();
  // An element's position in document order (the root is 0), and back;
  // -1 and an invalid node when there is none.
  int IndexOf(const CMarkupNode& node) const;
  CMarkupNode NodeAt(int index);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  friend class CMarkupNode;
};

class CMarkupNode {
 public:
  CMarkupNode() = default;
  bool IsValid() const { return m_node != nullptr; }
  CMarkupNode GetParent();
  CMarkupNode GetSibling();
  CMarkupNode GetChild();
  CMarkupNode GetChild(LPCTSTR pstrName);
  bool HasSiblings() const;
  bool HasChildren() const;
  LPCTSTR GetName() const;
  LPCTSTR GetValue() const;
  bool HasAttributes();
  bool HasAttribute(LPCTSTR pstrName);
  int GetAttributeCount();
  LPCTSTR GetAttributeName(int iIndex);
  LPCTSTR GetAttributeValue(int iIndex);
  LPCTSTR GetAttributeValue(LPCTSTR pstrName);

 private:
  friend class CMarkup;
  CMarkupNode(CMarkup::Impl* owner, void* node) : m_owner(owner), m_node(node) {}
  CMarkup::Impl* m_owner = nullptr;
  void* m_node = nullptr;
};

}  // namespace DuiLib
