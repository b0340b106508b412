/*
 * Runs a small modal dialog built from a skin and returns the code it was closed with. Show drives
 * it: Create sends WM_CREATE, where OnCreate builds the controls and borrows the main window's
 * background, then Show fills in the text, widens and centres the window, and blocks in ShowModal
 * until Notify or a system close ends the loop. HandleMessage offers messages first to
 * SmallDialogMessage, which keeps the window frameless and draggable. Two process-wide hooks can
 * answer in place of the dialog or look at it just before it blocks.
 */
#include "frame/message_dialog.h"

#include "frame/main_frame.h"
#include "store/app_settings.h"

using namespace DuiLib;

namespace {
// A function-local static is built at its first use, so a hook can be set at any time, even during
// static initialisation.
MessageDialogHook& AnswerHook() {
  static MessageDialogHook hook;
  return hook;
}
std::function<void(CMessageDialog&)>& ShownHook() {
  static std::function<void(CMessageDialog&)> hook;
  return hook;
}
}  // namespace

void SetMessageDialogHook(MessageDialogHook hook) { AnswerHook() = std::move(hook); }
void SetMessageDialogShownHook(std::function<void(CMessageDialog&)> hook) { ShownHook() = std::move(hook); }

void CastDialogShadow(CWndShadow& shadow, HWND window) {
  CWndShadow::Initialize(CPaintManagerUI::GetInstance());
  shadow.Create(window);
  shadow.SetSize(4);
  shadow.SetPosition(1, 1);
}

bool SmallDialogMessage(CWindowWnd& window, CPaintManagerUI& manager, UINT uMsg, WPARAM wParam, LPARAM lParam,
                        LRESULT* result) {
  HWND hwnd = window.GetHWND();
  switch (uMsg) {
    case WM_SIZE:
      if (!::IsIconic(hwnd)) {
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        SIZE corner = manager.GetRoundCorner();
        // The region's right and bottom edges are exclusive, hence the +1: a 300 by 200 window
        // gets a region to (301, 201). After SetWindowRgn the system owns the region, so it must
        // not be deleted here.
        HRGN region = ::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, corner.cx, corner.cy);
        ::SetWindowRgn(hwnd, region, TRUE);
      }
      // Left unanswered so that the toolkit also sees the new size.
      return false;
    case WM_GETMINMAXINFO: {
      MONITORINFO info = {};
      info.cbSize = sizeof(info);
      ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
      // The maximized position counts from the monitor's own corner, not the desktop's: on a
      // monitor starting at x = 1920, a work area starting at 1920 becomes 0.
      RECT work = info.rcWork;
      ::OffsetRect(&work, -info.rcMonitor.left, -info.rcMonitor.top);
      MINMAXINFO* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
      mmi->ptMaxPosition.x = work.left;
      mmi->ptMaxPosition.y = work.top;
      mmi->ptMaxSize.x = work.right;
      mmi->ptMaxSize.y = work.bottom;
      return false;
    }
    // Answering WM_NCCALCSIZE with 0 leaves the whole window as client area although the style has
    // WS_CAPTION, and the swallowed WM_NCPAINT keeps the system from drawing a frame.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      *result = 0;
      return true;
    case WM_NCHITTEST: {
      POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ::ScreenToClient(hwnd, &pt);
      RECT client;
      ::GetClientRect(hwnd, &client);
      // Left and right of the caption rectangle are margins from the client edges, top and bottom
      // are coordinates. With a client width of 400 and a caption of (0, 0, 30, 30), the band
      // covers x 0 to 369 and y 0 to 29.
      RECT caption = manager.GetCaptionRect();
      *result = HTCLIENT;
      if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
          pt.y < caption.bottom) {
        CControlUI* control = manager.FindControl(pt);
        if (control) {
          CDuiString cls = control->GetClass();
          // HTCAPTION lets the system drag the window; these three classes stay HTCLIENT so that
          // they still receive their clicks.
          if (cls != u"ButtonUI" && cls != u"OptionUI" && cls != u"TextUI") *result = HTCAPTION;
        }
      }
      return true;
    }
    case WM_NCACTIVATE:
      // Answered without the default procedure, which would paint a standard caption. TRUE lets a
      // deactivation go ahead; on activation the system ignores the value.
      if (::IsIconic(hwnd)) return false;
      *result = wParam == 0 ? TRUE : FALSE;
      return true;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
        *result = 0;
      } else {
        *result = ::DefWindowProcW(hwnd, uMsg, wParam, lParam);
      }
      return true;
    default:
      return false;
  }
}

CMessageDialog::CMessageDialog() = default;

LPCTSTR CMessageDialog::GetWindowClassName() const { return u"UIMessageDialog"; }
UINT CMessageDialog::GetClassStyle() const { return CS_DBLCLKS; }

UINT CMessageDialog::Show(CWndMainFrame* owner, const CStringW& text, int mode) {
  // Owner and skin name must be set before Create, because OnCreate reads both while Create is
  // still running.
  m_owner = owner;
  m_skinFile = u"MessageBoxDialog.xml";
  if (mode != 0 && mode != 1) return 0;
  HWND parent = owner ? owner->GetHWND() : nullptr;
  if (!Create(parent, u"", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
              WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT))
    return 0;  // no skin, no dialog; the program goes on
  if (mode == 0 && m_cancelButton) m_cancelButton->SetVisible(false);
  if (CControlUI* layout = m_pm.FindControl(u"TextLayout"))
    layout->SetBkImage(u"file='UI\\MessageDialog\\BK.png' source='0,0,111,120' corner='111,0,0,0'");
  if (CControlUI* caption = m_pm.FindControl(u"caption")) caption->SetText(u"提示");
  // Fitting changes the width and moves the window to (0, 0), so centring has to follow it.
  if (CControlUI* label = m_pm.FindControl(u"text")) FitWidth(label, text);
  CenterWindow();
  if (ShownHook()) ShownHook()(*this);
  return ShowModal();
}

// Widens the window by the amount the text, measured as one line, exceeds the room for it, and
// never goes below the skin's width. With a client width of 300, padding 5 and inset 10, 270 is
// available: a text of 350 gives 380, while one of 200 gives 230 and is raised to 300.
void CMessageDialog::FitWidth(CControlUI* label, const CStringW& text) {
  SIZE client = m_pm.GetClientSize();
  int padding = 0;
  int inset = 0;
  // A text outside a layout container has no padding or inset to keep.
  if (CControlUI* layout = m_pm.FindControl(u"TextLayout")) {
    if (auto* container = static_cast<CContainerUI*>(layout->GetInterface(u"Container"))) {
      padding = container->GetChildPadding();
      inset = container->GetInset().left;
    }
  }
  int available = client.cx - padding - inset - 15;
  label->SetText(text);
  HDC dc = m_pm.GetPaintDC();
  // The device context belongs to the paint manager, so its previous font is put back after
  // measuring.
  HGDIOBJ old = ::SelectObject(dc, m_pm.GetFont(0));
  SIZE extent = {};
  ::GetTextExtentPoint32W(dc, text, text.GetLength(), &extent);
  ::SelectObject(dc, old);
  int width = client.cx + (extent.cx - available);
  if (width < client.cx) width = client.cx;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, client.cy, SWP_SHOWWINDOW);
}

LRESULT CMessageDialog::OnCreate() {
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  ::SetWindowLongW(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(m_skinFile.GetData(), static_cast<LPCTSTR>(nullptr), nullptr, &m_pm);
  // -1 makes window creation fail, which Show turns into its result 0.
  if (!root) return -1;
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  m_cancelButton = m_pm.FindControl(u"cancelbtn");

  // Without an owner or its background, the colour stays 0 and the image name empty.
  DWORD color = 0;
  CDuiString image;
  if (m_owner) {
    if (CControlUI* ownerBackground = m_owner->GetBackground()) {
      color = ownerBackground->GetBkColor();
      image = ownerBackground->GetBkImage();
    }
  }
  if (CControlUI* background = m_pm.FindControl(u"background")) {
    background->SetBkImage(u"");
    background->SetBkColor(color);
    background->NeedUpdate();
    CDuiString look;
    look.Format(u"file='%s' source='0,0,1000,30'", image.GetData());
    background->SetBkImage(look);
  }
  CastDialogShadow(m_shadow, m_hWnd);
  return 0;
}

LRESULT CMessageDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) return OnCreate();
  LRESULT result = 0;
  // This comes before the paint manager, so its answers win over the toolkit's handling of the
  // same messages.
  if (SmallDialogMessage(*this, m_pm, uMsg, wParam, lParam, &result)) return result;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CMessageDialog::Notify(TNotifyUI& msg) {
  if (msg.sType != u"click" || !msg.pSender) return;
  CDuiString name = msg.pSender->GetName();
  if (name == u"closebtn") {
    // A ticked box stores 0, an unticked one 1, and only in memory until the settings are saved.
    // The cancel button leaves the setting alone.
    if (auto* box = static_cast<CCheckBoxUI*>(m_pm.FindControl(u"BeforeCloseConfirm")))
      g_AppSettings.BeforeCloseConfirm = box->GetCheck() ? 0 : 1;
    Close(kDialogClosedByClose);
  } else if (name == u"cancelbtn") {
    Close(kDialogClosedByCancel);
  }
}

int CWndMainFrame::ShowMessageDialog(const CStringW& text, int mode) {
  // A set hook supplies the return value itself and no window is created.
  if (AnswerHook()) return AnswerHook()(text, mode);
  CMessageDialog dialog;
  return static_cast<int>(dialog.Show(this, text, mode));
}
