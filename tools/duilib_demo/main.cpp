// A window of the toolkit with a caption band, buttons, an option group, an
// edit, a list and a popup menu, built from the demo skin.
#include <UIlib.h>

#include <cstdio>

#include "win32/gtk_bridge.h"

using namespace DuiLib;

namespace {

// Runs a popup window whose controls come from the skin's XML. Control events arrive in Notify,
// which acts on some button names and echoes the rest into the status label; a menu choice comes
// back later as a posted record through HandleCustomMessage and ends in the same label. The
// startup order matters: the window layer first, then the instance, then the resource path built
// from it, and then the window.
class DemoWindow : public WindowImplBase {
 public:
  void InitWindow() override { m_status = static_cast<CLabelUI*>(m_PaintManager.FindControl(u"status")); }

  void Notify(TNotifyUI& msg) override {
    CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == u"click") {
      if (name == u"closebtn") {
        Close(0);
        return;
      }
      if (name == u"minbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
      }
      if (name == u"menubtn") {
        // The button's bottom left corner is in client coordinates, but the menu is placed on the
        // screen.
        POINT pt{msg.pSender->GetPos().left, msg.pSender->GetPos().bottom};
        ::ClientToScreen(m_hWnd, &pt);
        auto* menu = new CMenuWnd();
        // No pointer to the menu is kept here, so it has to free itself.
        menu->SetAutoDelete(true);
        menu->Init(nullptr, u"menu.xml", pt, &m_PaintManager, &m_checks);
        return;
      }
      if (name == u"progressbtn") {
        auto* p = static_cast<CProgressUI*>(m_PaintManager.FindControl(u"progress"));
        // Steps by 10 and wraps: 90 gives 100, and 100 gives 0.
        if (p) p->SetValue(p->GetValue() >= 100 ? 0 : p->GetValue() + 10);
      }
    }
    if (msg.sType == u"click" || msg.sType == u"selectchanged" || msg.sType == u"return" ||
        msg.sType == u"itemselect" || msg.sType == u"textchanged")
      Show(msg.sType + u": " + name);
  }

  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
    if (uMsg == WM_MENU_COMMAND) {
      auto* rec = reinterpret_cast<MenuCommandRecord*>(wParam);
      CDuiString text;
      text.Format(u"menu: %s (%s)%s", rec->name, rec->userData, rec->checked ? u" checked" : u"");
      Show(text);
      // The message hands over the record, so it is freed once its text has been copied out.
      delete rec;
      return 0;
    }
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) override {
    ::PostQuitMessage(0);
    bHandled = FALSE;
    return 0;
  }

 protected:
  CDuiString GetSkinFolder() override { return u"duilib_demo_skin"; }
  CDuiString GetSkinFile() override { return u"demo.xml"; }
  LPCTSTR GetWindowClassName() const override { return u"DuiDemoWindow"; }

 private:
  void Show(const CDuiString& s) {
    // The label is null until InitWindow, or when the skin has no such control.
    if (m_status) m_status->SetText(s);
  }
  CLabelUI* m_status = nullptr;
  std::map<CDuiString, bool> m_checks;
};

}  // namespace

int main() {
  if (!Win32Initialize()) {
    fprintf(stderr, "duilib_demo: no display\n");
    return 1;
  }
  CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + u"duilib_demo_skin");
  DemoWindow w;
  if (!w.Create(nullptr, u"Toolkit demo", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0)) return 1;
  w.CenterWindow();
  w.ShowWindow(true);
  CPaintManagerUI::MessageLoop();
  return 0;
}
