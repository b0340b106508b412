// Closing the main window and its message dialog.
#include "Cef3/browser/browser_event_handler.h"
#include "frame/main_frame.h"

// Hides the window, lets every browser go and closes the window once the
// tab list is empty.
void CWndMainFrame::RequestClose() {
  if (m_destroying) return;
  ::ShowWindow(m_hWnd, SW_HIDE);
  for (TabRecord* record : m_tabs) SetParent(record->host, nullptr);
  while (!m_tabs.empty()) UnlistTab(m_tabs.back());
  if (m_frameClient) m_frameClient->CloseAllBrowsers(true);
  AppClosing = true;
  Close();
}

int CWndMainFrame::ShowMessageDialog(const CStringW& text, int mode) {
  int answer = MessageBoxW(m_hWnd, text, u"提示", mode == 1 ? MB_OKCANCEL : MB_OK);
  return answer == IDCANCEL ? 2 : 1;
}
