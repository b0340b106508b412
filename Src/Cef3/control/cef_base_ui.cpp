/*
 * Creates browsers on the engine's UI thread and keeps one in place for a toolkit control. DoInit
 * posts a creation that shares slot_ with the control; once the browser is stored, the parent is
 * invalidated, and the control's DoPaint moves the browser's window onto its rectangle. The slot's
 * lock guards the browser pointer and the abandoned flag, since the control and the creation may
 * run on different threads. The destructor cuts the client link first, then abandons the slot,
 * then closes the browser.
 */
#include "Cef3/control/cef_base_ui.h"

#include "include/base/cef_bind.h"
#include "include/wrapper/cef_closure_task.h"
#include "store/app_settings.h"

using namespace DuiLib;

namespace {

// Runs on the engine's UI thread: the browser, or null when refused.
CefRefPtr<CefBrowser> CreateNow(CefRefPtr<CefClient> client, HWND parent, RECT rect, const CefString& url,
                                bool windowless, bool transparent) {
  CefWindowInfo info;
  CefBrowserSettings settings;
  info.parent_window = parent;
  if (windowless) {
    info.windowless_rendering_enabled = 1;
    info.transparent_painting_enabled = transparent ? 1 : 0;
  } else {
    info.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
    // Edges become position and size: {10, 20, 110, 70} gives x 10, y 20, width 100 and height 50.
    info.x = rect.left;
    info.y = rect.top;
    info.width = rect.right - rect.left;
    info.height = rect.bottom - rect.top;
  }
  return CefBrowserHost::CreateBrowserSync(info, client, url, settings, nullptr);
}

void RepaintParent(HWND parent) {
  RECT rc;
  // GetClientRect fails for a null window, which matters because InvalidateRect with a null handle
  // would redraw every window on the desktop.
  if (GetClientRect(parent, &rc)) InvalidateRect(parent, &rc, TRUE);
}

}  // namespace

// The caller must keep *destination alive until a posted creation has run, since a raw pointer
// cannot show that its owner is gone. The overload taking a slot is for owners that may go first.
void CreateBrowserOnUiThread(CefRefPtr<CefBrowser>* destination, CefRefPtr<CefClient> client, HWND parent,
                             RECT rect, CefString url, bool windowless, bool transparent) {
  if (!destination) return;
  if (!CefCurrentlyOn(TID_UI)) {
    void (*self)(CefRefPtr<CefBrowser>*, CefRefPtr<CefClient>, HWND, RECT, CefString, bool, bool) =
        &CreateBrowserOnUiThread;
    CefPostTask(TID_UI, base::Bind(self, destination, client, parent, rect, url, windowless, transparent));
    return;
  }
  *destination = CreateNow(client, parent, rect, url, windowless, transparent);
  RepaintParent(parent);
}

void CreateBrowserOnUiThread(std::shared_ptr<CefBrowserSlot> destination, CefRefPtr<CefClient> client, HWND parent,
                             RECT rect, CefString url, bool windowless, bool transparent) {
  if (!destination) return;
  if (!CefCurrentlyOn(TID_UI)) {
    void (*self)(std::shared_ptr<CefBrowserSlot>, CefRefPtr<CefClient>, HWND, RECT, CefString, bool, bool) =
        &CreateBrowserOnUiThread;
    CefPostTask(TID_UI, base::Bind(self, destination, client, parent, rect, url, windowless, transparent));
    return;
  }
  {
    // A control gone before the task ran gets no browser at all.
    std::lock_guard<std::mutex> guard(destination->lock);
    if (destination->abandoned) return;
  }
  // The lock is not held during creation, so the control can mark the slot abandoned without
  // waiting for the engine. That is why the flag is tested again afterwards.
  CefRefPtr<CefBrowser> browser = CreateNow(client, parent, rect, url, windowless, transparent);
  bool keep = false;
  {
    std::lock_guard<std::mutex> guard(destination->lock);
    if (!destination->abandoned) {
      destination->browser = browser;
      keep = true;
    }
  }
  if (!keep) {
    // The control went while the browser was being made.
    if (browser) browser->GetHost()->CloseBrowser(true);
    return;
  }
  RepaintParent(parent);
}

// ---- the control ------------------------------------------------------------

CCefBaseUI::CCefBaseUI(CPaintManagerUI* manager, CefRefPtr<ClientHandlerBase> client)
    : client_(client ? client : CefRefPtr<ClientHandlerBase>(new ClientHandlerBase(this))),
      manager_(manager),
      slot_(std::make_shared<CefBrowserSlot>()),
      url_(u"about:blank"),
      parent_(manager ? manager->GetPaintWindow() : nullptr) {
  if (manager_) manager_->AddMessageFilter(this);
}

CCefBaseUI::~CCefBaseUI() {
  if (manager_) manager_->RemoveMessageFilter(this);
  DetachClient();
  {
    std::lock_guard<std::mutex> guard(slot_->lock);
    // Must come before CloseBrowser. A creation still running then sees the flag and closes its
    // own browser, while one that finished earlier has left its browser in the slot for
    // CloseBrowser to find. In the opposite order a browser could be stored after the close and
    // stay open.
    slot_->abandoned = true;
  }
  CloseBrowser(true);
  client_ = nullptr;
}

void CCefBaseUI::DetachClient() {
  if (client_) client_->DetachOwner();
}

LPCTSTR CCefBaseUI::GetClass() const { return u"CCefBaseUI"; }

void CCefBaseUI::SetVisible(bool visible) {
  // Without a browser the handle is null and ShowWindow merely fails; the toolkit's own visible
  // state is still updated.
  ShowWindow(GetHostWindow(), visible ? SW_SHOWNORMAL : SW_HIDE);
  CControlUI::SetVisible(visible);
}

void CCefBaseUI::SetInternVisible(bool visible) {
  ShowWindow(GetHostWindow(), visible ? SW_SHOWNORMAL : SW_HIDE);
  CControlUI::SetInternVisible(visible);
}

void CCefBaseUI::DoInit() {
  // Always through the engine's task queue, so creation is asynchronous even
  // when the toolkit's thread is the engine's UI thread.
  void (*create)(std::shared_ptr<CefBrowserSlot>, CefRefPtr<CefClient>, HWND, RECT, CefString, bool, bool) =
      &CreateBrowserOnUiThread;
  // The rectangle is captured at this point; if the control moves before the task runs, DoPaint
  // corrects the window's place.
  CefPostTask(TID_UI, base::Bind(create, slot_, CefRefPtr<CefClient>(), parent_, GetPos(), url_, false, false));
}

void CCefBaseUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (name && std::u16string(name) == u"homepage") {
    LoadHomePage(value ? value : u"");
    return;
  }
  CControlUI::SetAttribute(name, value);
}

void CCefBaseUI::DoPaint(HDC hdc, const RECT& paint) {
  if (IsVisible() && GetBrowser()) {
    HWND host = GetHostWindow();
    const RECT& pos = GetPos();
    MoveWindow(host, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, TRUE);
    if (!IsWindowVisible(host)) ShowWindow(host, SW_SHOWNORMAL);
  }
  CControlUI::DoPaint(hdc, paint);
}

void CCefBaseUI::CloseBrowser(bool force) {
  CefRefPtr<CefBrowser> browser;
  {
    std::lock_guard<std::mutex> guard(slot_->lock);
    // Swapping empties the slot, so a second call finds nothing to close. The engine is called
    // after the lock is released, because closing can lead back to DropBrowser, which takes the
    // same non-recursive mutex.
    browser.swap(slot_->browser);
  }
  if (!browser) return;
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  if (host) host->CloseBrowser(force);
}

void CCefBaseUI::DropBrowser(CefRefPtr<CefBrowser> browser) {
  if (!browser) return;
  std::lock_guard<std::mutex> guard(slot_->lock);
  // IsSame compares the browsers themselves, not the pointers, and the close of some other browser
  // leaves the slot alone.
  if (slot_->browser && slot_->browser->IsSame(browser)) slot_->browser = nullptr;
}

LRESULT CCefBaseUI::MessageHandler(UINT, WPARAM, LPARAM, bool&) { return 0; }

CefRefPtr<CefBrowser> CCefBaseUI::GetBrowser() const {
  std::lock_guard<std::mutex> guard(slot_->lock);
  return slot_->browser;
}

HWND CCefBaseUI::GetHostWindow() const {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  return host ? host->GetWindowHandle() : nullptr;
}

CefRefPtr<CefFrame> CCefBaseUI::GetMainFrame() const {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  return browser ? browser->GetMainFrame() : nullptr;
}

void CCefBaseUI::LoadHomePage(const std::u16string& url) {
  // The word "none" selects the home page from the settings. The address is stored even when there
  // is no frame yet, so a creation that DoInit posts later starts with it.
  if (url == u"none")
    url_ = CefString(g_AppSettings.GetHomePage().GetString());
  else
    url_ = url;
  CefRefPtr<CefFrame> frame = GetMainFrame();
  if (frame) frame->LoadURL(url_);
}
