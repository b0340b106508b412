// Handlers of the features that arrive with the favicon fetcher and the
// download dialog. Until then each one releases what its message carries
// and does nothing else.
#include <cstdlib>

#include "Cef3/browser/browser_messages.h"
#include "frame/main_frame.h"

void CWndMainFrame::OnDownloadCreated(WPARAM, LPARAM) {}
void CWndMainFrame::OnDownloadUpdated(WPARAM, LPARAM) {}
void CWndMainFrame::OnBrowserFavicon(char* url, int) { free(url); }
void CWndMainFrame::OnFaviconReady(WPARAM) {}
