/*
 * Runs a frameless top-level window whose content is built from a skin file. HandleMessage offers
 * a message to its On... handler first, then to HandleCustomMessage, then to the paint manager and
 * last to CWindowWnd; bHandled decides where it stops. OnCreate ties the window, the paint manager
 * and the control tree together, and OnFinalMessage takes back the registrations made there. As
 * the system draws no frame, hit testing, maximised bounds and rounded corners are worked out here
 * from values the paint manager holds.
 */
#include "WindowImplBase.h"

#include "UIControl.h"

namespace DuiLib {

// Undoes the AddPreMessageFilter and AddNotifier calls of OnCreate, so the manager keeps no
// pointer to this object from them.
void WindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) { CNotifyPump::NotifyPump(msg); }

// Escape closes the window and returns TRUE; Enter and other keys return FALSE.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_RETURN) return FALSE;
  if (wParam == VK_ESCAPE) {
    Close();
    return TRUE;
  }
  return FALSE;
}

UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

CControlUI* WindowImplBase::CreateControl(LPCTSTR, CPaintManagerUI*) { return nullptr; }

// Serves the pre-message filter registered in OnCreate. Only Enter and Escape presses are looked
// at; the bool argument is left untouched, so the return value alone carries the answer.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return ResponseDefaultKeyEvent(wParam);
  return FALSE;
}

// Clearing bHandled lets the message travel on to HandleCustomMessage, the paint manager and
// CWindowWnd; the plain handlers below work the same way.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (::IsIconic(m_hWnd)) {
    bHandled = FALSE;
    return 0;
  }
  // bHandled stays TRUE, so default processing never paints a system title bar. On deactivation
  // (wParam 0) the answer must be TRUE, or the system would refuse the change.
  return wParam == 0 ? TRUE : FALSE;
}

// Returning 0 as handled makes the client area cover the whole window, which is why OnNcHitTest
// can find borders and caption in client coordinates.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

namespace {
// Compares exact class names, so a control whose GetClass returns another string does not block
// dragging, even if it derives from one of these.
bool IsCaptionBlocker(LPCTSTR cls) {
  static const char16_t* const kInteractive[] = {u"ButtonUI", u"OptionUI", u"CheckBoxUI", u"TextUI", u"EditUI"};
  for (const char16_t* c : kInteractive)
    if (wcscmp(cls, c) == 0) return true;
  return false;
}
}  // namespace

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  // The coordinates are signed: on a monitor left of or above the primary one they are negative,
  // which LOWORD and HIWORD would lose.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(m_hWnd, &pt);
  RECT rcClient{};
  ::GetClientRect(m_hWnd, &rcClient);
  // A maximised window has no resize borders, so its edge pixels fall through to the caption and
  // client tests.
  if (!::IsZoomed(m_hWnd)) {
    RECT sb = m_PaintManager.GetSizeBox();
    // The size box holds border widths, not coordinates. With a client width of 800 and a right
    // border of 4, x = 796 to 799 counts as right. Corners are tested before plain edges, as a
    // corner pixel belongs to both.
    bool left = pt.x < rcClient.left + sb.left, right = pt.x >= rcClient.right - sb.right;
    if (pt.y < rcClient.top + sb.top) {
      if (left) return HTTOPLEFT;
      if (right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y >= rcClient.bottom - sb.bottom) {
      if (left) return HTBOTTOMLEFT;
      if (right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  RECT cap = m_PaintManager.GetCaptionRect();
  // In the caption rectangle left and right are insets from the client edges, while top and bottom
  // are y coordinates. With {10, 0, 20, 32} and a width of 800, the caption spans x 10 to 779 and
  // y 0 to 31.
  if (pt.x >= rcClient.left + cap.left && pt.x < rcClient.right - cap.right && pt.y >= cap.top && pt.y < cap.bottom) {
    CControlUI* c = m_PaintManager.FindControl(pt);
    // Over an interactive control the point stays HTCLIENT, so the control gets the click instead
    // of the window being dragged. A point with no control is client area too.
    if (c && !IsCaptionBlocker(c->GetClass())) return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  auto* mmi = reinterpret_cast<LPMINMAXINFO>(lParam);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
  // ptMaxPosition is relative to the monitor, not the desktop. With a monitor starting at x = 1920
  // and a work area starting at (1920, 30), the position becomes (0, 30), which keeps a maximised
  // window off the taskbar.
  RECT work = mi.rcWork;
  ::OffsetRect(&work, -mi.rcMonitor.left, -mi.rcMonitor.top);
  mmi->ptMaxPosition.x = work.left;
  mmi->ptMaxPosition.y = work.top;
  mmi->ptMaxSize.x = work.right - work.left;
  mmi->ptMaxSize.y = work.bottom - work.top;
  SIZE minInfo = m_PaintManager.GetMinInfo();
  // Zero or less in either dimension means no limit, so the system's own value stays; width and
  // height are judged separately.
  if (minInfo.cx > 0) mmi->ptMinTrackSize.x = minInfo.cx;
  if (minInfo.cy > 0) mmi->ptMinTrackSize.y = minInfo.cy;
  SIZE maxInfo = m_PaintManager.GetMaxInfo();
  if (maxInfo.cx > 0) mmi->ptMaxTrackSize.x = maxInfo.cx;
  if (maxInfo.cy > 0) mmi->ptMaxTrackSize.y = maxInfo.cy;
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  SIZE round = m_PaintManager.GetRoundCorner();
  // SetWindowRgn expects coordinates relative to the window's corner, hence the shift to the
  // origin below. The region excludes its right and bottom edges, hence the extra pixel there.
  if (!::IsIconic(m_hWnd) && (round.cx != 0 || round.cy != 0)) {
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    ::OffsetRect(&rc, -rc.left, -rc.top);
    // The system owns the region from here on.
    HRGN rgn = ::CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, round.cx, round.cy);
    ::SetWindowRgn(m_hWnd, rgn, TRUE);
  }
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The system uses the low four bits of wParam itself, so they are masked off before comparing.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    bHandled = TRUE;
    SendMessage(WM_CLOSE);
    return 0;
  }
  // bHandled is still TRUE here, so HandleMessage returns this result and neither
  // HandleCustomMessage nor the paint manager sees the command.
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  style &= ~WS_CAPTION;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);

  // The manager must know the window before the builder uses it below.
  m_PaintManager.Init(m_hWnd);
  m_PaintManager.AddPreMessageFilter(this);
  CDuiString folder = GetSkinFolder();
  // The resource path is shared by all paint managers, so it is filled in only while empty; a path
  // set earlier wins over this window's skin folder.
  if (CPaintManagerUI::GetResourcePath().IsEmpty() && !folder.IsEmpty())
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + folder);
  CDialogBuilder builder;
  CDuiString skin = GetSkinFile();
  CControlUI* root = builder.Create(skin.GetData(), static_cast<LPCTSTR>(nullptr), this, &m_PaintManager);
  if (!root) {
    // The window is not created; the program goes on.
    CDuiString text = CDuiString(u"加载资源文件失败：") + skin;
    ::MessageBoxW(nullptr, text, u"Duilib", MB_ICONERROR);
    // Answering WM_CREATE with -1 makes the system destroy the window and the creation call fail.
    return -1;
  }
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  // The size is read only after the skin has been built. Both dimensions must be positive,
  // otherwise the window keeps the size it was created with.
  SIZE init = m_PaintManager.GetInitSize();
  if (init.cx > 0 && init.cy > 0)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, init.cx, init.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  // Runs last, so the control tree is attached and the initial size applied by then.
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LONG WindowImplBase::GetStyle() {
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  style &= ~WS_CAPTION;
  style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  return style;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  // Starts as TRUE, so a handler that never touches bHandled consumes its message; one that wants
  // further processing must clear it.
  BOOL bHandled = TRUE;
  switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCACTIVATE: lRes = OnNcActivate(uMsg, wParam, lParam, bHandled); break;
    case WM_NCCALCSIZE: lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled); break;
    case WM_NCPAINT: lRes = OnNcPaint(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_GETMINMAXINFO: lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEHOVER: lRes = OnMouseHover(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = FALSE; break;
  }
  if (bHandled) return lRes;
  // bHandled is FALSE on entry here, so a custom handler has to set it to TRUE to stop the
  // message.
  lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (bHandled) return lRes;
  if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
