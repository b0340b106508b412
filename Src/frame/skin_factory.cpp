#include "frame/skin_factory.h"

#include "Cef3/browser/cef_container_ui.h"
#include "frame/page_tab_item.h"

#ifdef BROWSER_CEF_CONTROL_HEADER
#include BROWSER_CEF_CONTROL_HEADER
#endif

using namespace DuiLib;

CControlUI* CDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass, CPaintManagerUI* pManager) {
  if (!pstrClass) return nullptr;
  if (_wcsicmp(pstrClass, u"Cef") == 0) {
#ifdef BROWSER_CEF_CONTROL_HEADER
    return new CCefCommonUI(pManager);
#else
    return nullptr;
#endif
  }
  if (_wcsicmp(pstrClass, u"PageTabItem") == 0) return new CPageTabItemUI(pManager);
  if (_wcsicmp(pstrClass, u"CefContainerUI") == 0) return new CCefContainerUI();
  return nullptr;
}
