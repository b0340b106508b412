/*
 * Builds a dialog from a skin when its window is created and routes its messages and clicks.
 * HandleMessage sends WM_CREATE to OnCreate, which fills m_pm and registers the dialog as its
 * notifier; later clicks come back through Notify. Both buttons handled there end the box with the
 * same close code.
 */
#include "frame/about_dialog.h"

#include "frame/main_frame.h"
#include "frame/message_dialog.h"
#include "store/app_settings.h"
#include "store/ini.h"
#include "util/win_util.h"

using namespace DuiLib;

const char16_t kMakerAddress[] = u"https://www.example.com/";
const char16_t kProductTitle[] = u"澜翊浏览器 Beta 2.0.0.256(x86)";

CStringW MakerAddress() {
  // The installation's settings may name another site (a mirror, a test page).
  CIni ini;
  ini.SetPath(AppSettings::SettingsPath(GetExeDirectory()));
  return ini.GetString(u"General", u"MakerSite", kMakerAddress);
}

CAboutDialog::CAboutDialog() : m_skinFile(u"About.xml") {}

LPCTSTR CAboutDialog::GetWindowClassName() const { return u"UISkinPickerDialog"; }
UINT CAboutDialog::GetClassStyle() const { return CS_DBLCLKS; }
CControlUI* CAboutDialog::CreateControl(LPCTSTR, CPaintManagerUI*) { return nullptr; }

LRESULT CAboutDialog::OnCreate() {
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  ::SetWindowLongW(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(m_skinFile.GetData(), static_cast<LPCTSTR>(nullptr), this, &m_pm);
  // The -1 makes window creation fail, so nothing below runs without a control tree.
  if (!root) return -1;  // no window; ShowModal then returns at once
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  // Null when the skin has no such label; the box then opens without the title text.
  m_productName = m_pm.FindControl(u"LProductName");
  if (m_productName) m_productName->SetText(kProductTitle);
  CastDialogShadow(m_shadow, m_hWnd);
  return 0;
}

LRESULT CAboutDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Handled first because m_pm has no window or controls until OnCreate has run.
  if (uMsg == WM_CREATE) return OnCreate();
  LRESULT result = 0;
  // The first handler that returns true settles the message; the rest goes to the base class.
  if (SmallDialogMessage(*this, m_pm, uMsg, wParam, lParam, &result)) return result;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CAboutDialog::Notify(TNotifyUI& msg) {
  if (msg.sType != u"click" || !msg.pSender) return;
  CDuiString name = msg.pSender->GetName();
  if (name == u"closebtn") {
    Close(kDialogClosedByClose);
  } else if (name == u"BAboutCopyRight") {
    CWndMainFrame::OpenNewTab(MakerAddress());
    Close(kDialogClosedByClose);
  }
}
