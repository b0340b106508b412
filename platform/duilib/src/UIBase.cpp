/*
 * Ties a C++ object to a native window and routes the window's messages to its virtual
 * HandleMessage. Create registers a class and passes the object as the creation parameter; the
 * window procedure picks it up there and finds it again on later messages, through the user data
 * for plain windows or a window property for superclassed and subclassed ones. m_OldWndProc holds
 * the procedure for messages the object leaves alone. On WM_NCDESTROY the link is cut and
 * OnFinalMessage runs last. CNotifyPump, apart from this, passes notifications on to other pumps
 * by name.
 */
#include "UIBase.h"

#include "UIManager.h"

namespace DuiLib {

// Starting with DefWindowProcW lets HandleMessage forward through m_OldWndProc without asking
// whether another procedure was replaced.
CWindowWnd::CWindowWnd() : m_hWnd(nullptr), m_OldWndProc(::DefWindowProcW), m_bSubclassed(false) {}

// Null makes Create register a plain class; a name makes it build on that existing class instead.
LPCTSTR CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }
void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSW wc{};
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CWindowWnd::__WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = GetWindowClassName();
  ATOM ret = ::RegisterClassW(&wc);
  // A second window of the same class fails to register it again, which counts as success.
  return ret != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // System classes are searched first, then those registered by this program. The description
  // found is reused, so the original's extra bytes, cursor and other settings carry over.
  if (!::GetClassInfoExW(nullptr, GetSuperClassName(), &wc)) {
    if (!::GetClassInfoExW(CPaintManagerUI::GetInstance(), GetSuperClassName(), &wc)) return false;
  }
  // Saved before registering, because each object needs the original procedure even when the class
  // already exists.
  m_OldWndProc = wc.lpfnWndProc;
  wc.lpfnWndProc = CWindowWnd::__ControlProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  ATOM ret = ::RegisterClassExW(&wc);
  return ret != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  if (GetSuperClassName() && !RegisterSuperclass()) return nullptr;
  if (!GetSuperClassName() && !RegisterWindowClass()) return nullptr;
  // The last argument carries the object to the window procedure. That sets m_hWnd during
  // creation, so handlers that run before this call returns can already use it.
  m_hWnd = ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu,
                             CPaintManagerUI::GetInstance(), this);
  return m_hWnd;
}

// Creates the window at zero size; ResizeClient and CenterWindow can give it its size and place
// later.
HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
  return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

HWND CWindowWnd::Subclass(HWND hWnd) {
  if (!::IsWindow(hWnd)) return nullptr;
  // The call returns the former procedure, which serves both for forwarding messages and for
  // restoring it in Unsubclass.
  m_OldWndProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::__ControlProc)));
  if (!m_OldWndProc) return nullptr;
  ::SetPropW(hWnd, u"WndX", static_cast<HANDLE>(this));
  m_bSubclassed = true;
  m_hWnd = hWnd;
  return m_hWnd;
}

// Gives the window its former procedure back. m_hWnd stays set, and a second call does nothing
// because the flag is cleared.
void CWindowWnd::Unsubclass() {
  if (!m_bSubclassed || !::IsWindow(m_hWnd)) return;
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
  m_OldWndProc = ::DefWindowProcW;
  m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!::IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Runs its own message loop until the window is gone and returns the value given to Close. The
// object must outlive the call, since the loop reads m_hWnd after the window is destroyed.
UINT CWindowWnd::ShowModal() {
  if (!::IsWindow(m_hWnd)) return 0;
  UINT nRet = 0;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  if (!owner) owner = ::GetParent(m_hWnd);
  ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  if (owner) ::EnableWindow(owner, FALSE);
  MSG msg{};
  bool quit = false;
  while (::IsWindow(m_hWnd) && ::GetMessageW(&msg, nullptr, 0, 0)) {
    // Looks at the close message before it is dispatched. The owner must be enabled before this
    // window disappears, or Windows would activate some other window. A WM_CLOSE that is sent and
    // not posted bypasses this test and leaves the result at 0.
    if (msg.message == WM_CLOSE && msg.hwnd == m_hWnd) {
      nRet = static_cast<UINT>(msg.wParam);
      if (owner) {
        ::EnableWindow(owner, TRUE);
        ::SetFocus(owner);
      }
    }
    // True means the message was consumed, so it must not be dispatched as well.
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (msg.message == WM_QUIT) quit = true;
  // Repeated for the ways out of the loop that never met a posted WM_CLOSE.
  if (owner) {
    ::EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
  // This loop took WM_QUIT off the queue; posting it again with its exit code lets the outer loop
  // end too.
  if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));
  return nRet;
}

// Posts the message, so a handler of this window can call Close and still finish before the window
// is destroyed.
void CWindowWnd::Close(UINT nRet) {
  if (!::IsWindow(m_hWnd)) return;
  ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0L);
}

void CWindowWnd::CenterWindow() {
  if (!::IsWindow(m_hWnd)) return;
  RECT rcDlg{};
  ::GetWindowRect(m_hWnd, &rcDlg);
  HWND center = ::GetWindow(m_hWnd, GW_OWNER);
  if (!center) center = ::GetParent(m_hWnd);
  MONITORINFO mi{};
  // GetMonitorInfoW fails unless the size is filled in first.
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
  RECT rcArea = mi.rcWork;
  RECT rcCenter = rcArea;
  // A hidden or minimized owner has no useful position, so the monitor's work area stays the
  // reference.
  if (center && ::IsWindowVisible(center) && !::IsIconic(center)) ::GetWindowRect(center, &rcCenter);
  int w = rcDlg.right - rcDlg.left, h = rcDlg.bottom - rcDlg.top;
  // Centres, then pushes the window back into the work area. With an area of 0 to 1920, an owner
  // from 1500 to 1900 and a width of 600, x is 1400; the right edge would be 2000, so x becomes
  // 1320.
  int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
  int y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
  if (x < rcArea.left) x = rcArea.left;
  else if (x + w > rcArea.right) x = rcArea.right - w;
  if (y < rcArea.top) y = rcArea.top;
  else if (y + h > rcArea.bottom) y = rcArea.bottom - h;
  ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT) {}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

// Takes the size of the client area, where -1 keeps that dimension. The frame is added around it:
// if it takes 8 pixels at the left, right and bottom and 31 at the top, 400 by 300 becomes a
// window of 416 by 339.
void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc{};
  if (!::GetClientRect(m_hWnd, &rc)) return;
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  if (!::AdjustWindowRectEx(&rc, GetWindowLongW(m_hWnd, GWL_STYLE), FALSE, GetWindowLongW(m_hWnd, GWL_EXSTYLE)))
    return;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The object comes with the create parameters and is kept in the user data.
  auto attach = [hWnd, lParam] {
    auto* obj = static_cast<CWindowWnd*>(reinterpret_cast<LPCREATESTRUCTW>(lParam)->lpCreateParams);
    if (obj) {
      obj->m_hWnd = hWnd;
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(obj));
    }
    return obj;
  };
  CWindowWnd* p = nullptr;
  if (uMsg == WM_NCCREATE) {
    p = attach();
  } else {
    p = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // A window layer that sends no WM_NCCREATE: take the object here.
    if (!p && uMsg == WM_CREATE) p = attach();
    if (uMsg == WM_NCDESTROY && p) {
      // Default handling comes first, while the object is still attached. OnFinalMessage has to
      // stay last, with the result saved beforehand, because an override may delete the object.
      LRESULT lRes = ::CallWindowProcW(p->m_OldWndProc, hWnd, uMsg, wParam, lParam);
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0L);
      if (p->m_bSubclassed) p->Unsubclass();
      p->m_hWnd = nullptr;
      p->OnFinalMessage(hWnd);
      return lRes;
    }
  }
  if (p) return p->HandleMessage(uMsg, wParam, lParam);
  // Reached by messages that arrive before the object is attached, such as a WM_GETMINMAXINFO sent
  // ahead of WM_NCCREATE.
  return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Keeps the object in a window property, which leaves the user data to the control whose procedure
// was replaced.
LRESULT CALLBACK CWindowWnd::__ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* p = nullptr;
  if (uMsg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    p = static_cast<CWindowWnd*>(cs->lpCreateParams);
    if (p) {
      ::SetPropW(hWnd, u"WndX", static_cast<HANDLE>(p));
      p->m_hWnd = hWnd;
    }
  } else {
    p = static_cast<CWindowWnd*>(::GetPropW(hWnd, u"WndX"));
    if (uMsg == WM_NCDESTROY && p) {
      LRESULT lRes = ::CallWindowProcW(p->m_OldWndProc, hWnd, uMsg, wParam, lParam);
      // Must come before m_hWnd is cleared, because Unsubclass checks that handle. Superclassed
      // windows don't set the flag and skip this.
      if (p->m_bSubclassed) p->Unsubclass();
      ::RemovePropW(hWnd, u"WndX");
      p->m_hWnd = nullptr;
      p->OnFinalMessage(hWnd);
      return lRes;
    }
  }
  if (p) return p->HandleMessage(uMsg, wParam, lParam);
  return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Names are unique: a second entry under a used name is refused and the first stays. The pump
// isn't owned, so remove it before it is destroyed.
bool CNotifyPump::AddVirtualWnd(CDuiString strName, CNotifyPump* pObject) {
  for (auto& v : m_VirtualWnd)
    if (v.first == strName) return false;
  m_VirtualWnd.emplace_back(strName, pObject);
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(CDuiString strName) {
  for (auto it = m_VirtualWnd.begin(); it != m_VirtualWnd.end(); ++it)
    if (it->first == strName) {
      // Erasing invalidates the iterator, so the method returns at once; unique names mean no
      // other match can follow.
      m_VirtualWnd.erase(it);
      return true;
    }
  return false;
}

// Hands the message to the pump registered under its name, which looks the same name up in its own
// table. Pumps must therefore not be registered in a circle under one name, or the calls would
// never end. An empty name or a null pump delivers nothing.
void CNotifyPump::NotifyPump(TNotifyUI& msg) {
  if (msg.sVirtualWnd.IsEmpty()) return;
  for (auto& v : m_VirtualWnd)
    if (v.first == msg.sVirtualWnd && v.second) v.second->NotifyPump(msg);
}

}  // namespace DuiLib
