// The tab list of the main window: opening, registering, selecting, laying
// out and removing tabs.
#include "util/startup_trace.h"
#include <algorithm>

#include "Cef3/browser/browser_event_handler.h"
#include "frame/close_request.h"
#include "frame/main_frame.h"
#include "frame/page_tab_item.h"
#include "store/app_settings.h"

using namespace DuiLib;

namespace {
// Gives null both for a null control and for one that is not an option.
COptionUI* AsOption(CControlUI* control) {
  return control ? static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION)) : nullptr;
}

CContainerUI* AsContainer(CControlUI* control) {
  return control ? static_cast<CContainerUI*>(control->GetInterface(DUI_CTR_CONTAINER)) : nullptr;
}

// The first child of the item's first child.
CControlUI* FirstGrandchild(CControlUI* item) {
  CContainerUI* container = AsContainer(item);
  if (!container || container->GetCount() == 0) return nullptr;
  CContainerUI* first = AsContainer(container->GetItemAt(0));
  if (!first || first->GetCount() == 0) return nullptr;
  return first->GetItemAt(0);
}

// The lock is held just for the copying. Callers walk the copies and call the browsers without it,
// and the references in the copies keep those browsers alive meanwhile.
void CopyBrowserLists(std::vector<CefRefPtr<CefBrowser>>& tabs, std::vector<CefRefPtr<CefBrowser>>& popups) {
  std::lock_guard<std::mutex> lock(BrowserListsLock);
  tabs = TabBrowsers;
  popups = PopupBrowsers;
}
}  // namespace

// Only asks for a browser; the tab is made in AddTab when WM_BROWSER_CREATED brings the host
// window and the id. The mode must be set before the request. Each tab opened here gets a client
// of its own, unlike the first browser, which uses m_frameClient.
void CWndMainFrame::OpenNewTab(CStringW url) {
  NewWindowMode = 1;
  CefWindowInfo info;
  CefBrowserSettings settings;
  CefRefPtr<CCefBrowserEventHandler> client = new CCefBrowserEventHandler();
  CefBrowserHost::CreateBrowser(info, client.get(), CefString(url.GetString()), settings, nullptr);
}

void CWndMainFrame::AddTab(HWND host, int browserId) {
  // A browser that arrives while the application closes would keep the
  // window (and the process) alive: it goes at once.
  if (AppClosing) {
    CloseArrivingBrowser(host, browserId);
    return;
  }
  if (m_tabs.empty()) StartupMark("first browser created");
  CPageTabItemUI* item = new CPageTabItemUI(&m_pm);
  item->SetAttribute(u"width", u"200");
  bool inserted = false;
  // The last child of the strip stays last: with three children the new tab goes to index 2. An
  // empty strip would give -1, which becomes 0.
  if (m_tabStrip) inserted = m_tabStrip->AddAt(item, std::max(m_tabStrip->GetCount() - 1, 0));

  auto record = std::make_unique<TabRecord>();
  record->item = item;
  record->option = FirstGrandchild(item);
  record->host = host;
  record->browserId = browserId;
  // The plain pointer stays valid after the move, since only the ownership passes to m_records.
  TabRecord* tab = record.get();
  m_records.push_back(std::move(record));
  m_tabs.push_back(tab);
  if (!inserted) {
    // Without a strip nothing owns the item: the record keeps no pointer to it.
    delete item;
    tab->item = nullptr;
    tab->option = nullptr;
  }

  LayoutTabs();
  if (CControlUI* body = m_pm.FindControl(u"horzbody")) {
    RECT rc = body->GetPos();
    MoveWindow(host, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
  }
  // Selecting the option raises "selectchanged", and SelectTab then shows this host and hides the
  // others. It searches m_tabs, so the record must be listed by now.
  SelectTabOption(tab);
  // Set here as well, because a tab without an item has no option to select and would otherwise
  // not become the current one.
  m_currentTab = tab;
}

void CWndMainFrame::SelectTabOption(TabRecord* record) {
  if (!record || !record->item) return;
  CContainerUI* container = AsContainer(record->item);
  if (!container || container->GetCount() == 0) return;
  if (COptionUI* option = AsOption(m_pm.FindSubControlByName(container->GetItemAt(0), u"taboption")))
    option->Selected(true);
}

// Shows the host of the matching tab and hides the hosts of the other listed tabs. The test for a
// null option is needed because a record without an item has a null option too and would match it.
// Without a match the current tab stays as it was.
void CWndMainFrame::SelectTab(CControlUI* option) {
  for (TabRecord* record : m_tabs) {
    if (record->option == option && option) {
      ::ShowWindow(record->host, SW_SHOW);
      if (m_addressEdit) m_addressEdit->SetText(record->url);
      m_currentTab = record;
      SetFocus(record->host);
    } else {
      ::ShowWindow(record->host, SW_HIDE);
    }
  }
  // Back and forward follow the tab now shown.
  UpdateNavigationButtons();
}

void CWndMainFrame::LayoutTabs() {
  // The width is 0 until the strip has been laid out for the first time.
  if (!m_tabStrip || m_tabStrip->GetWidth() == 0) return;
  int n = m_tabStrip->GetCount() - 1;
  if (n <= 0) return;
  // The last child is not a tab and 30 pixels are kept free. A strip of 1000 with 5 children gives
  // (1000 - 30) / 4 = 242, cut to 220; with 11 children it gives 97.
  int w = (m_tabStrip->GetWidth() - 30) / n;
  w = std::min(w, 220);
  for (int i = 0; i < n; ++i) {
    CControlUI* item = m_tabStrip->GetItemAt(i);
    item->SetFixedWidth(w);
    if (CControlUI* close = m_pm.FindSubControlByName(item, u"tabitemclose")) {
      // The close button sits 20 pixels from the right edge, at 77 for a tab of 97. On a tab
      // narrower than 20 that would be negative, so a width of 15 gives 11.
      int x = w - 20 < 0 ? w - 4 : w - 20;
      close->SetFixedXY(SIZE{x, 6});
      close->SetFixedWidth(16);
      close->SetFixedHeight(16);
    }
  }
}

// Searches the listed tabs only, so a record that was taken out is no longer found, though
// m_records still holds it.
TabRecord* CWndMainFrame::FindTab(int browserId) const {
  for (TabRecord* record : m_tabs)
    if (record->browserId == browserId) return record;
  return nullptr;
}

// The record must be listed, since erasing the end iterator is undefined; the callers get it from
// FindTab just before.
void CWndMainFrame::UnlistTab(TabRecord* record) {
  m_tabs.erase(std::find(m_tabs.begin(), m_tabs.end(), record));
  RemoveTabItem(record);
}

void CWndMainFrame::RemoveTabItem(TabRecord* record) {
  CControlUI* item = record->item;
  // The strip destroys the item; the record, which the current tab may still
  // name, must not keep pointing at it.
  record->item = nullptr;
  record->option = nullptr;
  if (item && m_tabStrip) m_tabStrip->Remove(item);
}

// The left neighbour is selected before the record goes, while its position is still known; the
// first tab has none. A browser whose tab OnPageClose or OnRemoveTab already took out finds no
// record and ends here.
LRESULT CWndMainFrame::OnBrowserClosed(UINT, WPARAM, LPARAM lParam, BOOL&) {
  TabRecord* record = FindTab(static_cast<int>(lParam));
  if (!record) return 0;
  auto it = std::find(m_tabs.begin(), m_tabs.end(), record);
  if (it != m_tabs.begin()) SelectTabOption(*(it - 1));
  UnlistTab(record);
  LayoutTabs();
  return 0;
}

// The answer is written through a pointer in lParam, 1 for a known tab and 0 otherwise, so the
// sender has to wait for the result.
LRESULT CWndMainFrame::OnPageClose(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  int* answer = reinterpret_cast<int*>(lParam);
  TabRecord* record = FindTab(static_cast<int>(wParam));
  if (!record) {
    if (answer) *answer = 0;
    return 0;
  }
  if (answer) *answer = 1;
  auto it = std::find(m_tabs.begin(), m_tabs.end(), record);
  bool first = it == m_tabs.begin();
  if (!first) SelectTabOption(*(it - 1));
  // The host leaves the frame and the record leaves the list before the browser is closed, so a
  // later WM_BROWSER_CLOSED for this id does nothing. The record itself lives on in m_records,
  // which keeps the reference passed to CloseTabBrowser valid.
  SetParent(record->host, nullptr);
  m_tabs.erase(it);
  CloseTabBrowser(*record);
  RemoveTabItem(record);
  // When the leftmost tab goes, a home page tab is requested, and AddTab does the layout once its
  // browser arrives.
  if (first)
    OpenNewTab(g_AppSettings.GetHomePage());
  else
    LayoutTabs();
  return 0;
}

// Works like OnPageClose but takes away just the tab: the browser is not closed and its host keeps
// its parent.
LRESULT CWndMainFrame::OnRemoveTab(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  int* answer = reinterpret_cast<int*>(lParam);
  TabRecord* record = FindTab(static_cast<int>(wParam));
  if (!record) {
    if (answer) *answer = 0;
    return 0;
  }
  if (answer) *answer = 1;
  auto it = std::find(m_tabs.begin(), m_tabs.end(), record);
  bool first = it == m_tabs.begin();
  if (!first) SelectTabOption(*(it - 1));
  UnlistTab(record);
  if (first)
    OpenNewTab(g_AppSettings.GetHomePage());
  else
    LayoutTabs();
  return 0;
}

void CWndMainFrame::CloseTabBrowser(TabRecord& record) {
  std::vector<CefRefPtr<CefBrowser>> tabs, popups;
  CopyBrowserLists(tabs, popups);
  for (auto& browser : tabs) {
    if (browser->GetIdentifier() == record.browserId) {
      // A forced close gives the page no chance to object; the popups below are closed without
      // force, so their unload prompts can still appear.
      browser->GetHost()->CloseBrowser(true);
      return;
    }
  }
  for (auto& browser : popups) {
    if (browser->GetIdentifier() == record.browserId) {
      browser->GetHost()->CloseBrowser(false);
      return;
    }
  }
}

// Null means the browser is in neither list, so callers must test the result.
CefRefPtr<CefBrowser> CWndMainFrame::FindBrowserById(int id) {
  std::vector<CefRefPtr<CefBrowser>> tabs, popups;
  CopyBrowserLists(tabs, popups);
  for (auto& browser : tabs)
    if (browser->GetIdentifier() == id) return browser;
  for (auto& browser : popups)
    if (browser->GetIdentifier() == id) return browser;
  return nullptr;
}

void CWndMainFrame::UpdateNavigationButtons() {
  if (!m_currentTab) return;
  CControlUI* back = m_pm.FindControl(u"toolbackword");
  CControlUI* forward = m_pm.FindControl(u"toolforword");
  CefRefPtr<CefBrowser> browser = FindBrowserById(m_currentTab->browserId);
  // With no browser for the current tab, both buttons keep their last state.
  if (!browser) return;
  if (back) back->SetEnabled(browser->CanGoBack());
  if (forward) forward->SetEnabled(browser->CanGoForward());
}
