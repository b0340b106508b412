// The address bar's notifications in the main window. The edit is disabled
// (a display of the page's address or title), so these come only from an
// enabled edit; no address list window is ever created.
#include "frame/main_frame.h"

using namespace DuiLib;

bool CWndMainFrame::OnAddressBarNotify(TNotifyUI& msg) {
  const CDuiString& type = msg.sType;
  if (type == u"return") {
    if (m_addressEdit) NavigateCurrentTab(CStringW(m_addressEdit->GetText().GetData()));
    return true;
  }
  // Without a list window there is nothing to show, hide or move through.
  return type == u"ShowAddressList" || type == u"HideAddressList" || type == u"Select2List";
}
