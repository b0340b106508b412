/*
 * Passes engine callbacks on to the toolkit control and the main window. Callbacks that need the
 * control take an OwnerGuard, then send a toolkit notification through Notify or post a message to
 * MainWindowHandle; once the control has detached, Notify does nothing. Notifications are sent
 * synchronously, which lets them carry pointers to local strings. Downloads go to process-wide
 * hooks instead, so they keep being reported after the control is gone.
 */
#include "Cef3/control/cef_common_ui.h"

#include "Cef3/browser/browser_messages.h"
#include "Cef3/browser/context_menu.h"
#include "util/win_util.h"

using namespace DuiLib;

namespace {

std::mutex g_download_hooks_lock;
BrowserDownloadHooks g_download_hooks;

// Returns a copy, so a hook runs without this lock held and may itself call
// SetCefControlDownloadHooks.
BrowserDownloadHooks DownloadHooks() {
  std::lock_guard<std::mutex> guard(g_download_hooks_lock);
  return g_download_hooks;
}

HWND HostWindowOf(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  return host ? host->GetWindowHandle() : nullptr;
}

int IdOf(CefRefPtr<CefBrowser> browser) { return browser ? browser->GetIdentifier() : 0; }

}  // namespace

void SetCefControlDownloadHooks(const BrowserDownloadHooks& hooks) {
  std::lock_guard<std::mutex> guard(g_download_hooks_lock);
  g_download_hooks = hooks;
}

// ---- the control ------------------------------------------------------------

CCefCommonUI::CCefCommonUI(CPaintManagerUI* manager, CefRefPtr<ClientHandlerBase> client)
    : CCefOsRender(manager, client ? client : CefRefPtr<ClientHandlerBase>(new ClientHandlerCommon(this))) {}

CCefCommonUI::~CCefCommonUI() { DetachClient(); }

LRESULT CCefCommonUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (handled) return 0;
  return CCefOsRender::MessageHandler(message, wParam, lParam, handled);
}

// ---- the client -------------------------------------------------------------

void CCefCommonUI::ClientHandlerCommon::Notify(LPCTSTR type, WPARAM wParam, LPARAM lParam) {
  // The control stays while its listeners run; they only post from here.
  OwnerGuard owner(this);
  // The guard keeps the owner lock for the whole of SendNotify. The lock is recursive, so a
  // listener on this thread can call back into the client, while another thread destroying the
  // control waits in DetachOwner.
  if (!owner) return;
  CCefBaseUI* control = owner.owner();
  if (CPaintManagerUI* manager = control->GetPaintManager()) manager->SendNotify(control, type, wParam, lParam, false);
}

bool CCefCommonUI::ClientHandlerCommon::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                                 CefProcessId source_process,
                                                                 CefRefPtr<CefProcessMessage> message) {
  if (source_process != PID_RENDERER) return false;
  if (message && message->GetName().ToString16() == u"close") {
    // The answer decides who closes: nonzero leaves the browser to the main window, 0 leads to the
    // forced close below.
    int handled = browser::SendHandledFlagMessage(MainWindowHandle, WM_PAGE_CLOSE, IdOf(browser));
    if (handled == 0 && browser) {
      // No tab shows it: the browser is closed here.
      SetParent(HostWindowOf(browser), nullptr);
      browser->GetHost()->CloseBrowser(true);
    }
  }
  // A renderer's message counts as handled whatever its name, including names that are not looked
  // at here.
  return true;
}

bool CCefCommonUI::ClientHandlerCommon::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                                      const CefString& target_url, const CefString&,
                                                      WindowOpenDisposition target_disposition, bool,
                                                      const CefPopupFeatures&, CefWindowInfo& windowInfo,
                                                      CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
  // OnAfterCreated reads this value to decide whether to publish the new browser's window. It is
  // set on every popup request, also on those that end up as a link notification below.
  NewWindowMode = 1;
  if (target_disposition == WOD_NEW_POPUP || target_disposition == WOD_NEW_WINDOW) {
    HWND owner_window = nullptr;
    {
      // The inner scope releases the owner lock as soon as the handle has been read.
      OwnerGuard owner(this);
      if (owner) owner_window = owner.owner()->GetParentWindow();
    }
    windowInfo.style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
    windowInfo.ex_style = (windowInfo.ex_style ^ WS_EX_APPWINDOW) | WS_EX_TOPMOST;
    windowInfo.x = CW_USEDEFAULT;
    windowInfo.y = CW_USEDEFAULT;
    windowInfo.width = CW_USEDEFAULT;
    windowInfo.height = CW_USEDEFAULT;
    windowInfo.parent_window = owner_window;
    CefString(&windowInfo.window_name) = target_url;
    return false;
  }
  // Other dispositions open no popup: returning true cancels it, and the address goes out as
  // "openlink" with the id of the browser that asked. The string lives on this stack frame, so a
  // listener has to copy it before returning.
  CefString url = target_url;
  Notify(u"openlink", reinterpret_cast<WPARAM>(&url), IdOf(browser));
  return true;
}

void CCefCommonUI::ClientHandlerCommon::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  if (NewWindowMode == 1) PublishLatestBrowserWindow(HostWindowOf(browser));
  Notify(u"onaftercreated", IdOf(browser), 0);
}

// False leaves the engine to carry on with its normal close handling.
bool CCefCommonUI::ClientHandlerCommon::DoClose(CefRefPtr<CefBrowser>) { return false; }

void CCefCommonUI::ClientHandlerCommon::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  // A closed browser is no longer the control's (a page's "close", say), so
  // the control stops placing and painting it.
  OwnerGuard owner(this);
  // OnBeforePopup leaves the client argument unchanged, so popups share this client and the
  // closing browser may not be the control's own; DropBrowser then changes nothing.
  if (owner) owner.owner()->DropBrowser(browser);
}

void CCefCommonUI::ClientHandlerCommon::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                            CefRefPtr<CefContextMenuParams> params,
                                                            CefRefPtr<CefMenuModel> model) {
  int flags = params->GetTypeFlags();
  if (flags & CM_TYPEFLAG_LINK) {
    // An empty menu gets no separator, as there would be nothing above it to set apart.
    if (model->GetCount() > 0) model->AddSeparator();
    model->AddItem(MENU_ID_OPEN_IN_NEW_TAB, u"在新标签打开网页");
  }
  if (flags & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) model->AddItem(MENU_ID_SHOW_DEVTOOLS, u"显示调试窗口");
  // Called last so that the reload item ends up below the items added here.
  LabelEngineMenuItems(model, flags);
}

bool CCefCommonUI::ClientHandlerCommon::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                                             CefRefPtr<CefContextMenuParams> params, int command_id,
                                                             EventFlags) {
  switch (command_id) {
    case MENU_ID_SHOW_DEVTOOLS:
      Notify(u"showdevtools", 0, 0);
      return true;
    case MENU_ID_OPEN_IN_NEW_TAB: {
      // As in OnBeforePopup, the listener receives a pointer to a local string that is valid only
      // during the call.
      CefString url = params->GetLinkUrl();
      Notify(u"openlink", reinterpret_cast<WPARAM>(&url), IdOf(browser));
      return false;
    }
    default:
      return false;
  }
}

void CCefCommonUI::ClientHandlerCommon::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {
  OwnerGuard owner(this);
  // Posting means the engine's thread does not wait for the main window. WPARAM is the control's
  // address, which tells the receiver which control is loading; with no control left, nothing is
  // posted.
  if (owner) PostMessageW(MainWindowHandle, WM_BROWSER_LOADSTART, reinterpret_cast<WPARAM>(owner.owner()), 0);
}

// The frame is not examined, so a page with subframes can produce several of these messages.
void CCefCommonUI::ClientHandlerCommon::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) {
  OwnerGuard owner(this);
  if (owner) PostMessageW(MainWindowHandle, WM_BROWSER_LOADEND, reinterpret_cast<WPARAM>(owner.owner()), 0);
}

void CCefCommonUI::ClientHandlerCommon::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode,
                                                    const CefString&, const CefString&) {}

bool CCefCommonUI::ClientHandlerCommon::OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>,
                                                    CefDragHandler::DragOperationsMask) {
  return false;
}

void CCefCommonUI::ClientHandlerCommon::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                        const CefString& url) {
  std::u16string text = url.ToString16();
  // The developer tools' own page is not reported, so listeners do not take it for a page the user
  // went to.
  if (text == u"chrome-devtools://devtools/inspector.html") return;
  // WPARAM points into the buffer of text and LPARAM is its length in UTF-16 units; for
  // about:blank that is 11.
  Notify(u"addresschange", reinterpret_cast<WPARAM>(text.c_str()), (LPARAM)text.size());
}

void CCefCommonUI::ClientHandlerCommon::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  std::u16string text = title.ToString16();
  if (text == u"chrome-devtools://devtools/inspector.html") return;
  Notify(u"titlechange", reinterpret_cast<WPARAM>(text.c_str()), (LPARAM)text.size());
}

void CCefCommonUI::ClientHandlerCommon::OnFaviconURLChange(CefRefPtr<CefBrowser> browser,
                                                           const std::vector<CefString>& icon_urls) {
  std::vector<std::u16string> urls;
  urls.reserve(icon_urls.size());
  for (const CefString& u : icon_urls) urls.push_back(u.ToString16());
  // The browser's id goes along with the list, so the icon can be matched to the browser it came
  // from.
  browser::PostFaviconFromList(MainWindowHandle, urls, IdOf(browser));
}

void CCefCommonUI::ClientHandlerCommon::OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                                         CefRefPtr<CefDownloadItem> download_item,
                                                         const CefString& suggested_name,
                                                         CefRefPtr<CefBeforeDownloadCallback> callback) {
  BrowserDownloadHooks hooks = DownloadHooks();
  if (hooks.before_download) hooks.before_download(browser, download_item, suggested_name, callback);
}

void CCefCommonUI::ClientHandlerCommon::OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                                          CefRefPtr<CefDownloadItem> download_item,
                                                          CefRefPtr<CefDownloadItemCallback> callback) {
  BrowserDownloadHooks hooks = DownloadHooks();
  if (!hooks.download_updated) return;
  HWND window = nullptr;
  {
    // Only the window handle is read under the owner lock; the hook runs after the guard is
    // released, so it does not hold up the control's destruction.
    OwnerGuard owner(this);
    if (owner) window = owner.owner()->GetParentWindow();
  }
  // Without its control the download still goes on; its messages have no window.
  hooks.download_updated(window, browser, download_item, callback);
}

// The engine offers a key here after the page has had its turn, so a page that handles F5 itself
// keeps it. Returning true marks the key as handled.
bool CCefCommonUI::ClientHandlerCommon::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                                   CefEventHandle) {
  // Key-down only: one press reloads once, and a typed "t" (116) is no F5.
  if (event.type != KEYEVENT_RAWKEYDOWN && event.type != KEYEVENT_KEYDOWN) return false;
  if (event.windows_key_code != VK_F5) return false;
  browser->Reload();
  return true;
}
