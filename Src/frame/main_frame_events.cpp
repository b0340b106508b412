// What the main window does with its browsers' events: titles, addresses,
// the loading icon, developer tools and navigation.
#include "Cef3/browser/browser_event_handler.h"
#include "frame/main_frame.h"
#include "util/win_util.h"

using namespace DuiLib;

namespace {
// GetInterface answers null for a control of another kind, so callers need one null test for both
// a missing control and a wrong one.
CButtonUI* AsButton(CControlUI* control) {
  return control ? static_cast<CButtonUI*>(control->GetInterface(DUI_CTR_BUTTON)) : nullptr;
}
}  // namespace

void CWndMainFrame::OnTitleChange(WCHAR* title, int browserId) {
  std::unique_ptr<WCHAR[]> owned(title);
  CStringW text(title ? title : u"");
  UpdateNavigationButtons();

  CNyxFileVersion version;
  CStringW versionText;
  if (version.Open(GetExePath())) versionText = version.GetFileVersion();
  CStringW shown = text + u"(Ver:" + versionText + u")";
  if (m_addressEdit) m_addressEdit->SetText(shown);

  if (TabRecord* record = FindTab(browserId)) {
    record->title = text;
    if (record->option) record->option->SetText(text);
  }
}

// Owns its buffer as OnTitleChange does. The url stored in the record is what SelectTab puts back
// into the address edit when the tab is chosen again.
void CWndMainFrame::OnAddressChange(WCHAR* address, int browserId) {
  std::unique_ptr<WCHAR[]> owned(address);
  CStringW text(address ? address : u"");
  if (m_addressEdit) m_addressEdit->SetText(text);
  if (TabRecord* record = FindTab(browserId)) record->url = text;
  owned.reset();
  // A blank page gets the focus in the address edit with the text selected, so that typing
  // replaces it.
  if (m_addressEdit && m_addressEdit->GetText() == u"about:blank") {
    for (int i = 0; i < 2; ++i) {
      m_addressEdit->SetFocus();
      m_addressEdit->SetSel(0, -1);
    }
  }
}

// The search starts at the tab's own item, because the icon names repeat in the tabs. A record
// whose item has left the strip is skipped. OnLoadEnd swaps the two icons back.
void CWndMainFrame::OnLoadStart(int browserId) {
  TabRecord* record = FindTab(browserId);
  if (!record || !record->item) return;
  CControlUI* png = m_pm.FindSubControlByName(record->item, u"tabitemiconpng");
  CControlUI* gif = m_pm.FindSubControlByName(record->item, u"tabitemicongif");
  if (png) png->SetVisible(false);
  if (gif && !gif->IsVisible()) gif->SetVisible(true);
}

void CWndMainFrame::OnLoadEnd(int browserId) {
  TabRecord* record = FindTab(browserId);
  if (!record || !record->item) return;
  CControlUI* png = m_pm.FindSubControlByName(record->item, u"tabitemiconpng");
  CControlUI* gif = m_pm.FindSubControlByName(record->item, u"tabitemicongif");
  if (png) png->SetVisible(true);
  if (gif) gif->SetVisible(false);
}

// Keeps one developer tools window per tab and has the tab's browser fill it. The mode is set
// before the browser is asked for, just as OpenNewTab sets its own value first.
void CWndMainFrame::ShowDevToolsWindow() {
  NewWindowMode = 2;
  TabRecord* tab = m_currentTab;
  if (!tab) return;
  // The record keeps the handle after the user has closed the window, so IsWindow decides whether
  // it can be used again.
  if (!tab->devtoolsWindow || !IsWindow(tab->devtoolsWindow)) {
    tab->devtoolsWindow = CreateWindowExW(WS_EX_APPWINDOW | WS_EX_CLIENTEDGE | WS_EX_TOPMOST, u"WinMain",
                                          u"调试窗口", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                          CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  }
  HWND window = tab->devtoolsWindow;
  RECT rc = {};
  GetClientRect(window, &rc);
  ::ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  CefWindowInfo info;
  info.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;
  info.parent_window = window;
  info.x = rc.left;
  info.y = rc.top;
  info.width = rc.right - rc.left;
  info.height = rc.bottom - rc.top;
  CefBrowserSettings settings;
  if (CefRefPtr<CefBrowser> browser = FindBrowserById(tab->browserId)) {
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    host->ShowDevTools(info, host->GetClient(), settings, CefPoint(0, 0));
  }
}

// Shows the dock control and moves the given window over its rectangle; a layout without the
// control leaves the window where it is.
void CWndMainFrame::DockDevTools(HWND window) {
  CControlUI* dock = m_pm.FindControl(u"dockdevtools");
  if (!dock) return;
  dock->SetVisible(true);
  RECT rc = dock->GetPos();
  MoveWindow(window, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

// The default icon image is put back before the load, so the icon of the page being left does not
// stay on the tab. If the tab's browser is no longer listed, nothing is loaded.
void CWndMainFrame::NavigateCurrentTab(CStringW url) {
  TabRecord* tab = m_currentTab;
  if (!tab) return;
  // A tab that has left the strip has no item any more.
  if (tab->item) {
    if (CButtonUI* icon = AsButton(m_pm.FindSubControlByName(tab->item, u"tabitemiconpng")))
      icon->SetNormalImage(u"tabitemicon.png");
  }
  if (CefRefPtr<CefBrowser> browser = FindBrowserById(tab->browserId))
    browser->GetMainFrame()->LoadURL(CefString(url.GetString()));
}
