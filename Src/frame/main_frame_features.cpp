// Handlers of the features that arrive with the favicon fetcher and the
// download dialog. Without them each one releases what its message carries
// and does nothing else.
#include <cstdlib>

#include "Cef3/browser/browser_messages.h"
#include "frame/main_frame.h"

#include "download/favicon.h"
#include "frame/download_dialog.h"

void CWndMainFrame::OnDownloadCreated(WPARAM, LPARAM) { OpenDownloadDialog(m_downloadDialog, false); }
void CWndMainFrame::OnDownloadUpdated(WPARAM wParam, LPARAM) {
  RefreshDownloadDialog(m_downloadDialog, static_cast<uint32_t>(wParam));
}
void CWndMainFrame::OnBrowserFavicon(char* url, int browserId) {
  TabRecord* tab = FindTab(browserId);
  FetchTabFavicon(url, browserId, tab ? &tab->url : nullptr);
}
void CWndMainFrame::OnFaviconReady(WPARAM record) {
  auto* ready = reinterpret_cast<MyDownloadFaviconCompletionCallback*>(record);
  if (!ready) return;
  TabRecord* tab = FindTab(ready->browserId);
  ShowTabFavicon(ready, tab ? tab->item : nullptr, m_pm);
}
