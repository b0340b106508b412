/*
 * Takes a copy of the shared window list under BrowserListsLock, then moves the windows unlocked,
 * because MoveWindow sends messages to them.
 */
#include "Cef3/browser/cef_container_ui.h"

#include "Cef3/browser/browser_event_handler.h"

void CCefContainerUI::DoPaint(HDC /*hDC*/, const RECT& /*rcPaint*/) {
  std::vector<HWND> hosts;
  {
    std::lock_guard<std::mutex> guard(BrowserListsLock);
    hosts = BrowserHostWindows;
  }
  const RECT rc = GetPos();
  for (HWND host : hosts) MoveWindow(host, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}
