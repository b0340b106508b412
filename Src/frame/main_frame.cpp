// The main window: creation, the message dispatch, hit testing, the round
// corners and the two looks (normal and maximised).
#include "frame/main_frame.h"
#include "util/startup_trace.h"

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "app/command_line.h"
#include "frame/skin_factory.h"
#include "store/app_settings.h"
#include "util/win_util.h"


using namespace DuiLib;

namespace {
// ShowDevToolsWindow creates its window with its own literal of this class name, so the two
// strings must change together.
const WCHAR kDevToolsClass[] = u"WinMain";

// The order is left, top, right, bottom: the normal look keeps 3 pixels free on three sides and
// none at the bottom, the maximised look none at all.
RECT FramePadding(CWndMainFrame::Look look) {
  if (look == CWndMainFrame::Look::kNormal) return RECT{3, 3, 3, 0};
  return RECT{0, 0, 0, 0};
}
}  // namespace

#include "frame/startup_cookie.h"

CWndMainFrame::CWndMainFrame() = default;

// m_records owns the tab records and m_tabs holds plain pointers to them, so the list is emptied
// before the records are freed.
CWndMainFrame::~CWndMainFrame() {
  m_frameClient = nullptr;
  m_tabs.clear();
  m_records.clear();
}

LPCTSTR CWndMainFrame::GetWindowClassName() const { return u"UIWndVipRegion"; }
LPCTSTR CWndMainFrame::GetSuperClassName() const { return CWindowWnd::GetSuperClassName(); }
UINT CWndMainFrame::GetClassStyle() const { return CS_SAVEBITS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW; }

// The window object deletes itself once its native window is gone, so it has to be created with
// new, and no member may be used after this call. Code that may still be running on the stack
// finds out through its own copy of m_alive. The quit message ends the thread's message loop with
// exit code 1.
void CWndMainFrame::OnFinalMessage(HWND /*hWnd*/) {
  PostQuitMessage(1);
  delete this;
}

// The paint manager gets the message first, and its result counts when it claims the message; the
// base window class sees the rest.
LRESULT CWndMainFrame::DefaultHandling(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// Whether the default handling follows is decided by return or break in each case, not by
// bHandled, which is not read here. A case that breaks ends in DefaultHandling, whose result
// replaces lRes.
LRESULT CWndMainFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  BOOL bHandled = TRUE;
  LRESULT lRes = 0;
  switch (uMsg) {
    case WM_CREATE:
      return OnCreate(uMsg, wParam, lParam, bHandled);
    // The order matters. OnSize shapes the window, the default handling then tells the paint
    // manager about the new size, and the last step lays out the tree so that the tab widths come
    // from the new strip width. The result returned is that of the default handling.
    case WM_SIZE:
      lRes = OnSize(uMsg, wParam, lParam, bHandled);
      lRes = DefaultHandling(uMsg, wParam, lParam);
      RelayoutTabsAfterSize();
      return lRes;
    case WM_CLOSE:
      // A plain WM_CLOSE is dropped while a tab is still listed; the default handling, which
      // destroys the window, runs once m_tabs is empty.
      if (!m_tabs.empty()) return 0;
      bHandled = FALSE;
      break;
    case WM_DESTROY:
      // Both marks are set before the default handling goes on with the destruction. OnSysCommand,
      // Notify and PumpAfterSizeCommand hold copies of the shared m_alive flag and can test it
      // after this object has been deleted.
      m_destroying = true;
      *m_alive = false;
      bHandled = FALSE;
      break;
    case WM_GETMINMAXINFO:
      lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
      break;
    // Answering 0 without changing the rectangle makes the whole window client area, so no system
    // frame is left. That is why OnNcHitTest has to supply the borders and the caption.
    case WM_NCCALCSIZE:
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest(uMsg, wParam, lParam, bHandled);
    // Keeping this from the default handling stops the system from drawing its own title bar over
    // the skin. TRUE lets a deactivation go ahead; on activation the system ignores the result. A
    // minimised window takes the default path.
    case WM_NCACTIVATE:
      if (wParam == 0) Sleep(1);
      if (IsIconic(m_hWnd)) return DefaultHandling(uMsg, wParam, lParam);
      return wParam == 0 ? TRUE : FALSE;
    case WM_CHAR:
      Sleep(10);
      return 0;
    case WM_SYSCOMMAND:
      return OnSysCommand(uMsg, wParam, lParam, bHandled);
    case WM_MOUSEWHEEL:
      return 0;
    case WM_BROWSER_TITLECHANGE:
      OnTitleChange(reinterpret_cast<WCHAR*>(wParam), static_cast<int>(lParam));
      return 0;
    case WM_DOWNLOAD_CREATED:
      OnDownloadCreated(wParam, lParam);
      return 0;
    // With no download dialog open there is nothing to refresh, and the update is dropped.
    case WM_DOWNLOAD_UPDATED:
      if (m_downloadDialog) OnDownloadUpdated(wParam, lParam);
      return 0;
    case WM_COMPONENT_UPDATE:
      ShowMessageDialog(u"组件版本更新，请关闭正在使用的网页", 0);
      // The layer's handle table signals only a live event of this process;
      // any other value is ignored.
      SetEvent(reinterpret_cast<HANDLE>(wParam));
      return 0;
    // Notify posts this after a maximise or restore, so this layout runs after the click has been
    // handled.
    case WM_TABS_RELAYOUT:
      LayoutTabs();
      return 0;
    case WM_BROWSER_ADDRESSCHANGE:
      OnAddressChange(reinterpret_cast<WCHAR*>(wParam), static_cast<int>(lParam));
      return 0;
    case WM_SHOW_DEVTOOLS:
      ShowDevToolsWindow();
      return 0;
    case WM_BROWSER_LOADSTART:
      OnLoadStart(static_cast<int>(lParam));
      return 0;
    case WM_BROWSER_LOADEND:
      OnLoadEnd(static_cast<int>(lParam));
      return 0;
    case WM_BROWSER_CLOSED:
      return OnBrowserClosed(uMsg, wParam, lParam, bHandled);
    case WM_PAGE_CLOSE:
      return OnPageClose(uMsg, wParam, lParam, bHandled);
    case WM_BROWSER_FAVICON:
      OnBrowserFavicon(reinterpret_cast<char*>(wParam), static_cast<int>(lParam));
      return 0;
    case WM_ADD_FAVORITE:
      OnAddFavorite();
      return 0;
    case WM_BROWSER_CREATED:
      AddTab(reinterpret_cast<HWND>(wParam), static_cast<int>(lParam));
      return 0;
    case WM_OPEN_IN_NEW_TAB: {
      // The message hands over a string allocated with new[]. OpenNewTab gets its own copy before
      // the buffer is freed, so the sender must not touch it again once the message has been
      // delivered.
      WCHAR* link = reinterpret_cast<WCHAR*>(wParam);
      if (link) {
        OpenNewTab(CStringW(link));
        delete[] link;
      }
      return 0;
    }
    case WM_FAVICON_READY:
      OnFaviconReady(wParam);
      return 0;
    case WM_FOCUS_ADDRESS:
      if (m_addressEdit) {
        m_addressEdit->SetSel(0, -1);
        m_addressEdit->SetFocus();
      }
      return 0;
    case WM_DOCK_DEVTOOLS:
      if (m_pm.FindControl(u"dockdevtools")) DockDevTools(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_REMOVE_TAB:
      return OnRemoveTab(uMsg, wParam, lParam, bHandled);
    case WM_CLOSE_REQUEST:
      RequestClose();
      return 0;
    case WM_SHOWSTATE_CHANGED:
      // 1 means the normal look; any other value counts as maximised.
      ApplyLook(wParam == 1 ? Look::kNormal : Look::kMaximized);
      return 0;
    case WM_MENU_COMMAND:
      OnMenuCommand(reinterpret_cast<MenuCommandRecord*>(wParam));
      return 0;
    default:
      bHandled = FALSE;
      break;
  }
  (void)lRes;
  return DefaultHandling(uMsg, wParam, lParam);
}

LRESULT CWndMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Without WS_CAPTION the system title bar goes. The two clip styles keep the frame's painting
  // off the native child windows, such as those of the browsers.
  LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
  style &= ~WS_CAPTION;
  SetWindowLongW(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);

  // The paint manager must know the window before the builder creates controls for it, and the
  // tree must be attached before InitWindow looks controls up by name.
  m_pm.Init(m_hWnd);
  StartupMark("window: paint manager");
  CDialogBuilder builder;
  CDialogBuilderCallbackEx callback;
  CControlUI* root = builder.Create(u"WndMainFrame.xml", nullptr, &callback, &m_pm);
  if (root) m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  StartupMark("window: skin layout built");

  InitWindow();

  // The window starts in the normal look, so only the padding is set here and ApplyLook is not
  // needed.
  if (CControlUI* frame = m_pm.FindControl(u"frame")) frame->SetPadding(FramePadding(Look::kNormal));
  bHandled = TRUE;
  return 0;
}

void CWndMainFrame::InitWindow() {
  // The pointers kept here belong to the control tree and are null when the layout lacks the name,
  // so their users test them first.
  m_background = m_pm.FindControl(u"background");
  m_tabStrip = static_cast<CContainerUI*>(m_pm.FindControl(u"tabitemContainer"));
  // The last child of the strip is not a tab, as LayoutTabs also assumes, so a strip with a single
  // child has no tab to select.
  if (m_tabStrip && m_tabStrip->GetCount() > 1) {
    if (CContainerUI* first = static_cast<CContainerUI*>(m_tabStrip->GetItemAt(0)->GetInterface(DUI_CTR_CONTAINER))) {
      if (first->GetCount() > 0) {
        CControlUI* option = m_pm.FindSubControlByName(first->GetItemAt(0), u"taboption");
        if (COptionUI* o = option ? static_cast<COptionUI*>(option->GetInterface(DUI_CTR_OPTION)) : nullptr)
          o->Selected(true);
      }
    }
  }

  CControlUI* edit = m_pm.FindControl(u"addressedit");
  m_addressEdit = edit ? static_cast<CEditUI*>(edit->GetInterface(DUI_CTR_EDIT)) : nullptr;
  if (m_addressEdit) m_addressEdit->SetEnabled(false);

  m_closeBtn = m_pm.FindControl(u"closebtn");
  m_maxBtn = m_pm.FindControl(u"maxbtn");
  m_restoreBtn = m_pm.FindControl(u"restorebtn");
  m_minBtn = m_pm.FindControl(u"minbtn");
  m_backBtn = m_pm.FindControl(u"toolbackword");
  m_forwardBtn = m_pm.FindControl(u"toolforword");
  m_homeBtn = m_pm.FindControl(u"toolhome");
  m_refreshBtn = m_pm.FindControl(u"toolrefresh");

  // A failure ends the set-up here: MainWindowHandle, the icon, the client and the first browser
  // are all skipped.
  if (!RegisterDevToolsWindowClass()) {
    MessageBoxW(nullptr, u"创建调试窗口失败", u"Warning", MB_YESNOCANCEL);
    return;
  }

  // This must be set before CreateFirstBrowser, which takes it as the parent window.
  // FocusAddressTask also compares against it.
  MainWindowHandle = m_hWnd;

  // The window icon: Skin\<stem of the Skin setting>.ico beside the program.
  CStringW skin = g_AppSettings.GetSkin();
  // Only the last dot counts: a setting of blue.zip gives the stem blue, and a.b.zip gives a.b.
  int dot = skin.ReverseFind(u'.');
  CStringW stem = dot >= 0 ? skin.Left(dot) : CStringW();
  CStringW iconPath = GetExeDirectory() + u"\\Skin\\" + stem + u".ico";
  // With a size of 0, 0 the icon keeps the size it has in the file. If the file cannot be loaded
  // the handle is null, and WM_SETICON then leaves the window without an icon of its own.
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), iconPath, IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

  // The client must exist before CreateFirstBrowser passes it on.
  m_frameClient = new CCefBrowserEventHandler();
  StartupMark("window: controls, icon, client");

  // Without a "horzbody" control no first browser is requested. The rectangle is just a starting
  // position, since AddTab moves a tab's host over this control again.
  if (CControlUI* body = m_pm.FindControl(u"horzbody")) CreateFirstBrowser(body->GetPos());
}

// CreateBrowser only queues the request, so no browser exists yet when this returns. The cookie is
// set before the request so that it precedes the first page load.
void CWndMainFrame::CreateFirstBrowser(RECT area) {
  CefWindowInfo info;
  info.parent_window = MainWindowHandle;
  info.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
  info.x = area.left;
  info.y = area.top;
  info.width = area.right - area.left;
  info.height = area.bottom - area.top;
  SetStartupCookie();
  StartupMark("window: start-up cookie handed over");
  CefBrowserSettings settings;
  CefBrowserHost::CreateBrowser(info, m_frameClient.get(), CefString(StartUrl.GetString()), settings, nullptr);
  StartupMark("window: first browser requested");
}

// The default handling destroys the window when the user closes it; ShowDevToolsWindow notices
// that with IsWindow and creates a new one.
static LRESULT CALLBACK DevToolsWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool CWndMainFrame::RegisterDevToolsWindowClass() {
  WNDCLASSW wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DevToolsWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = nullptr;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kDevToolsClass;
  if (RegisterClassW(&wc)) return true;
  // A second main window in the process finds the class registered already.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT CWndMainFrame::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  // The macros keep the sign. On a monitor left of the primary one x may be -100, which an
  // unsigned low word would turn into 65436.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(m_hWnd, &pt);
  RECT client;
  GetClientRect(m_hWnd, &client);

  // A maximised window offers no resize borders, so this part is skipped.
  if (!IsZoomed(m_hWnd)) {
    // The size box holds border widths, not a rectangle. With 4 on each side and a client width of
    // 800, the point (2, 2) is the top left corner, (797, 2) the top right one, since 797 > 796,
    // and (400, 2) the top edge.
    const RECT& box = m_pm.GetSizeBox();
    if (pt.y < client.top + box.top) {
      if (pt.x < client.left + box.left) return HTTOPLEFT;
      if (pt.x > client.right - box.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > client.bottom - box.bottom) {
      if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
      if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < client.left + box.left) return HTLEFT;
    if (pt.x > client.right - box.right) return HTRIGHT;
  }

  // Left and right are margins from the client edges, while top and bottom are plain y positions.
  // With {0, 0, 0, 32}, y = 31 lies in the caption and y = 32 below it.
  const RECT& caption = m_pm.GetCaptionRect();
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    CControlUI* control = m_pm.FindControl(pt);
    if (!control) return HTCLIENT;
    CDuiString cls = control->GetClass();
    // Buttons and options must count as client area or their clicks would never reach the skin.
    // The class names are compared exactly, so another kind of control in this band drags the
    // window like a title bar.
    if (cls == u"ButtonUI" || cls == u"OptionUI") return HTCLIENT;
    return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT CWndMainFrame::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  SIZE corner = m_pm.GetRoundCorner();
  // A minimised window keeps the region it has, and a skin without round corners never gets one.
  if (!IsIconic(m_hWnd) && (corner.cx != 0 || corner.cy != 0)) {
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    // A window region is measured from the window's own corner, so the screen rectangle is moved
    // to 0, 0.
    OffsetRect(&rc, -rc.left, -rc.top);
    // The right and bottom edges lie outside the region, hence the extra pixel: a window of 800 by
    // 600 needs 801 and 601.
    HRGN region = CreateRoundRectRgn(0, 0, rc.right + 1, rc.bottom + 1, corner.cx, corner.cy);
    // The system owns the region from here on, so it must not be deleted or used again.
    SetWindowRgn(m_hWnd, region, TRUE);
  }
  LayoutTabs();
  bHandled = FALSE;
  return 0;
}

// The toolkit lays the tree out when it next paints; the tabs need the strip's
// new width (after a size or a look change), so the tree is laid out first.
void CWndMainFrame::RelayoutTabsAfterSize() {
  if (IsIconic(m_hWnd)) return;
  CControlUI* root = m_pm.GetRoot();
  RECT client;
  // An empty client area would squeeze the whole tree to nothing, so the last layout is kept.
  if (!root || !GetClientRect(m_hWnd, &client) || IsRectEmpty(&client)) return;
  root->SetPos(client, false);
  LayoutTabs();
}

// Limits the maximised size to the work area of the window's monitor, as a window without a
// caption would otherwise cover the taskbar. With a 1920 by 1080 monitor and a 40 pixel taskbar at
// the bottom, the limit is 1920 by 1040.
LRESULT CWndMainFrame::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &info);
  MINMAXINFO* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
  if (mmi) {
    mmi->ptMaxPosition.x = 0;
    mmi->ptMaxPosition.y = 0;
    mmi->ptMaxSize.x = info.rcWork.right - info.rcWork.left;
    mmi->ptMaxSize.y = info.rcWork.bottom - info.rcWork.top;
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CWndMainFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
  // Closing goes through RequestClose and never reaches the default handling, which would send
  // WM_CLOSE.
  if (wParam == SC_CLOSE) {
    RequestClose();
    return 0;
  }
  BOOL wasZoomed = IsZoomed(m_hWnd);
  // The call below may run other messages and end with this object deleted, so the flag is held by
  // a local copy and tested before any member is used again.
  std::shared_ptr<bool> alive = m_alive;
  LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  if (!*alive) return lRes;
  BOOL zoomed = IsZoomed(m_hWnd);
  // The look follows a change of the zoomed state, not the command, so a command that leaves that
  // state alone does not touch the look.
  if (wasZoomed != zoomed) ApplyLook(zoomed ? Look::kMaximized : Look::kNormal);
  return lRes;
}

// Shows either the maximise or the restore button, never both. The new padding changes the width
// left for the strip, so the layout must come last.
void CWndMainFrame::ApplyLook(Look look) {
  if (CControlUI* max = m_pm.FindControl(u"maxbtn")) max->SetVisible(look == Look::kNormal);
  if (CControlUI* restore = m_pm.FindControl(u"restorebtn")) restore->SetVisible(look == Look::kMaximized);
  if (CControlUI* frame = m_pm.FindControl(u"frame")) frame->SetPadding(FramePadding(look));
  RelayoutTabsAfterSize();
}
