// The "Cef" skin control: shows one web page inside a skinned window and
// reports what happens in it, as toolkit notifications on the control and as
// window messages to the main window.
#pragma once

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/control/cef_osrender.h"

// The download manager's callbacks for the control's browsers (the same pair
// it installs for the main window's, SetBrowserDownloadHooks); updates go to
// the window that hosts the control. Without them no download starts.
void SetCefControlDownloadHooks(const BrowserDownloadHooks& hooks);

// Browser creation, painting and input forwarding come from CCefOsRender. What this class adds is
// the nested client below, whose engine callbacks are the source of the notifications.
class CCefCommonUI : public CCefOsRender {
 public:
  // One object serves as client and as each of its handlers. The engine holds references to it and
  // can keep them after the control is destroyed, so the control must be reached through the owner
  // check, not through a stored raw pointer.
  class ClientHandlerCommon : public CCefOsRender::ClientHandlerRender,
                              public CefLifeSpanHandler,
                              public CefContextMenuHandler,
                              public CefLoadHandler,
                              public CefDragHandler,
                              public CefDisplayHandler,
                              public CefDownloadHandler,
                              public CefKeyboardHandler {
   public:
    // The owner has to be a real CCefOsRender, because ClientHandlerRender casts its owner back to
    // that type without checking.
    explicit ClientHandlerCommon(CCefOsRender* owner) : ClientHandlerRender(owner) {}

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    // A getter that returns null leaves the engine with its default behaviour, so the overrides of
    // an interface further down run only because its getter here returns this.
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    // Returning true tells the engine that the message was consumed.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                       const CefString& target_frame_name, WindowOpenDisposition target_disposition,
                       bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       bool* no_javascript_access) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    // Returning false lets the engine go on with its own close sequence; true means that the
    // application closes the host window itself.
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    // References to the browser have to be dropped by the end of this call, since the engine is
    // about to destroy it.
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
    // True marks the command as handled; false leaves the command to the engine's default
    // implementation.
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params, int command_id,
                              EventFlags event_flags) override;

    // CefLoadHandler
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    // Load callbacks arrive for each frame, subframes too, so whatever concerns the page as a
    // whole has to test for the main frame.
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;

    // CefDragHandler
    bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                     CefDragHandler::DragOperationsMask mask) override;

    // CefDisplayHandler
    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    void OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls) override;

    // CefDownloadHandler
    void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                          const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                           CefRefPtr<CefDownloadItemCallback> callback) override;

    // CefKeyboardHandler
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event) override;

   private:
    // Raises a notification on the control, synchronously; nothing when the
    // control is gone.
    void Notify(LPCTSTR type, WPARAM wParam, LPARAM lParam);

    // The interfaces above each inherit AddRef and Release. This one implementation overrides them
    // together, so a reference taken through any handler counts on the same counter and keeps the
    // whole object alive.
    IMPLEMENT_REFCOUNTING(ClientHandlerCommon);
  };

  // CCefOsRender answers a null client with a plain ClientHandlerRender, which has none of the
  // callbacks above.
  CCefCommonUI(DuiLib::CPaintManagerUI* manager, CefRefPtr<ClientHandlerBase> client = nullptr);
  ~CCefCommonUI() override;

  // In the base version handled starts out true and is set back to false for messages the window
  // should still process; the result is 0 in either case.
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
};
