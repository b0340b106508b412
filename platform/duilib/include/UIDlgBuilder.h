// Builds a control tree from a skin.
#pragma once

#include "UIContainer.h"
#include "UIMarkup.h"

namespace DuiLib {

class IDialogBuilderCallback {
 public:
  // A control for a tag the toolkit does not know, or null.
  virtual CControlUI* CreateControl(LPCTSTR pstrClass, CPaintManagerUI* pManager) = 0;
};

class CDialogBuilder {
 public:
  CDialogBuilder();
  // xml: XML text (starting with '<') or a skin file name in the resource
  // archive or folder. Window attributes, fonts and defaults go to the
  // manager. A missing or malformed skin gives null.
  CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  // Builds again from the skin parsed by the last Create.
  CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr);

  CMarkup* GetMarkup();
  void GetLastErrorMessage(LPTSTR pstrMessage, SIZE_T cchMax) const;
  void GetLastErrorLocation(LPTSTR pstrSource, SIZE_T cchMax) const;

  // The control the toolkit makes for a tag (without the callback), or null.
  static CControlUI* CreateBuiltin(LPCTSTR pstrClass);
  // Adds a tag the builder creates by itself (before asking the callback).
  static void RegisterControl(LPCTSTR pstrClass, CControlUI* (*create)());

 private:
  CControlUI* _Parse(CMarkupNode* parent, CControlUI* pParent = nullptr, CPaintManagerUI* pManager = nullptr);
  // One element (and its subtree); null when it makes no control.
  CControlUI* _ParseNode(CMarkupNode& node, CControlUI* pParent, CPaintManagerUI* pManager,
                         IContainerUI*& pContainer);

  CMarkup m_xml;
  CDuiString m_sFile;  // the skin file m_xml came from, if any
  IDialogBuilderCallback* m_pCallback;
  LPCTSTR m_pstrtype;
};

}  // namespace DuiLib
