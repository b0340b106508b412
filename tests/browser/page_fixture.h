// A window standing in for the main window, recording the protocol messages
// it receives, with real WebKitGTK browsers of the main-window client on
// pages from a loopback server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "http_server.h"
#include "include/cef_browser.h"

namespace pagetest {

struct Record {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::u16string text;  // the buffer's text for the messages that carry one
};

// A page call as it reached the client: name and entries ("b:true", "i:3",
// "s:text", "-" for an unset entry).
struct PageCall {
  int browser_id;
  std::string name;
  std::vector<std::string> args;
};

// The client with hooks that observe what reaches it.
class ObservedHandler : public CCefBrowserEventHandler {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, WindowOpenDisposition target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;

  std::vector<PageCall> calls;
  // The menu as the client left it: "id:label", "-" for a separator.
  std::vector<std::vector<std::string>> menus;
  std::vector<WindowOpenDisposition> dispositions;
};

class PageTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Pumps the loop until done() or the timeout; false on timeout.
  bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 10000);
  void PumpFor(int ms);

  // Opens a tab browser on the path and waits for its first load.
  int OpenTab(const std::string& path);
  CefRefPtr<CefBrowser> Browser(int id);
  // Runs script in the browser's main frame, then waits until a marker page
  // call sent after it has arrived, so every call before it has been handled.
  void RunAndSettle(int id, const std::string& script);

  int Count(UINT message) const;
  int CountFor(UINT message, int browser_id) const;
  const Record* Last(UINT message) const;
  bool Listed(const std::vector<CefRefPtr<CefBrowser>>& list, int id);
  bool IsPopupId(int id);

  testsupport::HttpServer server_;
  CefRefPtr<ObservedHandler> handler_;
  HWND main_ = nullptr;

 public:
  // The stand-in main window's state, reached from its window procedure.
  static PageTest* current_;
  std::vector<Record> records_;
  std::set<int> tabs_;        // browsers shown as tabs
  bool add_tabs_ = true;      // WM_BROWSER_CREATED adds a tab
  int quit_on_showstate_ = 0;
  int sends_with_a_lock_held_ = 0;  // a sent message arrived while a client lock was held  // WM_SHOWSTATE_CHANGED posts a quit with this code
  std::vector<bool> topmost_probes_;  // WS_EX_TOPMOST seen by a timer during a page call
  static LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace pagetest
