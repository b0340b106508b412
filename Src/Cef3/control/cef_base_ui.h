// The browser control: a toolkit control that owns one engine browser and
// keeps the browser's window on the control's rectangle inside the toolkit
// window that hosts it. Base of the off-screen layer and the "Cef" control.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

#include "UIlib.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

// Where a creation stores its browser. The control and a creation still on
// its way share it, so a control that is gone is never written to: the
// creation then closes the browser it made.
struct CefBrowserSlot {
  std::mutex lock;
  CefRefPtr<CefBrowser> browser;
  bool abandoned = false;  // the control is gone
};

// Creates a browser on the engine's UI thread (posting itself there from any
// other thread) and stores it in *destination; a null destination creates
// nothing. Windowless browsers get no style and no rectangle.
void CreateBrowserOnUiThread(CefRefPtr<CefBrowser>* destination, CefRefPtr<CefClient> client, HWND parent,
                             RECT rect, CefString url, bool windowless, bool transparent);
// The same, storing into a shared slot; an abandoned slot gets nothing and
// the new browser is closed with force.
void CreateBrowserOnUiThread(std::shared_ptr<CefBrowserSlot> destination, CefRefPtr<CefClient> client, HWND parent,
                             RECT rect, CefString url, bool windowless, bool transparent);

class CCefBaseUI : public DuiLib::CControlUI, public DuiLib::IMessageFilterUI {
 public:
  // The client a control holds. It links back to its control; the link is
  // cleared when the control goes, and callbacks arriving later find none.
  class ClientHandlerBase : public CefClient {
   public:
    explicit ClientHandlerBase(CCefBaseUI* owner) : m_pOwner(owner) {}

    // Holds the link for the guard's life: the control cannot go meanwhile.
    class OwnerGuard {
     public:
      explicit OwnerGuard(const ClientHandlerBase* client) : lock_(client->owner_lock_), owner_(client->m_pOwner) {}
      CCefBaseUI* owner() const { return owner_; }
      explicit operator bool() const { return owner_ != nullptr; }

     private:
      std::unique_lock<std::recursive_mutex> lock_;
      CCefBaseUI* owner_;
    };

    // Called by the control as it is destroyed.
    void DetachOwner() {
      std::lock_guard<std::recursive_mutex> guard(owner_lock_);
      m_pOwner = nullptr;
    }
    bool HasOwner() const {
      std::lock_guard<std::recursive_mutex> guard(owner_lock_);
      return m_pOwner != nullptr;
    }

   protected:
    CCefBaseUI* m_pOwner;
    mutable std::recursive_mutex owner_lock_;

   private:
    IMPLEMENT_REFCOUNTING(ClientHandlerBase);
  };

  CCefBaseUI(DuiLib::CPaintManagerUI* manager, CefRefPtr<ClientHandlerBase> client = nullptr);
  ~CCefBaseUI() override;

  LPCTSTR GetClass() const override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void DoInit() override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void DoPaint(HDC hdc, const RECT& paint) override;
  virtual void CloseBrowser(bool force);

  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  CefRefPtr<CefBrowser> GetBrowser() const;
  HWND GetHostWindow() const;
  CefRefPtr<CefFrame> GetMainFrame() const;
  void LoadHomePage(const std::u16string& url);
  // Forgets the hosted browser when it is `browser` (it has closed).
  void DropBrowser(CefRefPtr<CefBrowser> browser);

  CefRefPtr<ClientHandlerBase> GetClient() const { return client_; }
  CefString GetUrl() const { return url_; }
  DuiLib::CPaintManagerUI* GetPaintManager() const { return manager_; }
  HWND GetParentWindow() const { return parent_; }

 protected:
  // Ends the client's link to this control; every destructor of the chain
  // calls it first, so no callback reaches a control half torn down.
  void DetachClient();
  const std::shared_ptr<CefBrowserSlot>& slot() const { return slot_; }

 private:
  CefRefPtr<ClientHandlerBase> client_;
  DuiLib::CPaintManagerUI* manager_;
  std::shared_ptr<CefBrowserSlot> slot_;
  CefString url_;
  HWND parent_;
};
