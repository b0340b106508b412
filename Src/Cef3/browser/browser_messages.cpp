/*
 * Packs text into heap buffers and posts them to a window with the pointer in wParam. Titles,
 * addresses and links share one UTF-16 path and differ in message and size limit, while a favicon
 * address is first picked from a list and then converted to ANSI. SendHandledFlagMessage is the
 * exception: it waits for the receiver and returns its answer.
 */
#include "Cef3/browser/browser_messages.h"

#include <cstdlib>
#include <cstring>

namespace browser {

// Needs units of at least 1, since units - 1 would wrap at 0. The zero fill supplies the
// terminator: with 1024 units, a 3000-unit link keeps its first 1023.
WCHAR* MakeTextBuffer(const std::u16string& text, size_t units) {
  WCHAR* buffer = new WCHAR[units]();
  size_t n = text.size() < units - 1 ? text.size() : units - 1;
  memcpy(buffer, text.data(), n * sizeof(WCHAR));
  return buffer;
}

char* MakeFaviconBuffer(const std::u16string& url) {
  char* buffer = static_cast<char*>(calloc(kFaviconBufferBytes, 1));
  if (!buffer) return nullptr;
  if (url.empty()) return buffer;
  // Convert whole, then cut: the converter refuses a too small target.
  int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, url.c_str(), (int)url.size(), nullptr, 0, nullptr, nullptr);
  // A failed conversion yields an empty address, not nullptr, so PostFavicon still posts it.
  if (bytes <= 0) return buffer;
  std::string ansi(bytes, '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, url.c_str(), (int)url.size(), &ansi[0], bytes, nullptr, nullptr);
  size_t n = ansi.size() < kFaviconBufferBytes - 1 ? ansi.size() : kFaviconBufferBytes - 1;
  memcpy(buffer, ansi.data(), n);
  return buffer;
}

bool PostTextBuffer(HWND window, UINT message, WCHAR* buffer, LPARAM lParam) {
  if (!buffer) return false;
  if (PostMessageW(window, message, reinterpret_cast<WPARAM>(buffer), lParam)) return true;
  delete[] buffer;
  return false;
}

bool PostTitle(HWND window, const std::u16string& title, int browserId) {
  return PostTextBuffer(window, WM_BROWSER_TITLECHANGE, MakeTextBuffer(title, kTitleBufferUnits), browserId);
}

bool PostAddress(HWND window, const std::u16string& url, int browserId) {
  return PostTextBuffer(window, WM_BROWSER_ADDRESSCHANGE, MakeTextBuffer(url, kTitleBufferUnits), browserId);
}

bool PostOpenInNewTab(HWND window, const std::u16string& link) {
  return PostTextBuffer(window, WM_OPEN_IN_NEW_TAB, MakeTextBuffer(link, kLinkBufferUnits), 0);
}

bool PostFavicon(HWND window, const std::u16string& url, int browserId) {
  char* buffer = MakeFaviconBuffer(url);
  if (!buffer) return false;
  if (PostMessageW(window, WM_BROWSER_FAVICON, reinterpret_cast<WPARAM>(buffer), browserId)) return true;
  // Matches the calloc in MakeFaviconBuffer; delete[] is only for the text buffers.
  free(buffer);
  return false;
}

int PickFaviconUrl(const std::vector<std::u16string>& urls) {
  for (size_t i = 0; i < urls.size(); ++i) {
    const std::u16string& url = urls[i];
    size_t at = url.find(u"favicon");
    // "a/favicon.ico" passes, but a bare "favicon.ico" has its match at 0 and is skipped.
    if (at == std::u16string::npos || at < 1) continue;
    // The length test comes first because size() - 4 would wrap for a shorter string.
    if (url.size() < 4 || url.compare(url.size() - 4, 4, u".ico") != 0) continue;
    return static_cast<int>(i);
  }
  return -1;
}

bool PostFaviconFromList(HWND window, const std::vector<std::u16string>& urls, int browserId) {
  int picked = PickFaviconUrl(urls);
  if (picked < 0) return false;
  return PostFavicon(window, urls[picked], browserId);
}

int SendHandledFlagMessage(HWND window, UINT message, int browserId) {
  int handled = 1;
  // The receiver writes through a pointer to this stack variable, so the message must be sent, not
  // posted.
  SendMessageW(window, message, static_cast<WPARAM>(browserId), reinterpret_cast<LPARAM>(&handled));
  return handled;
}

}  // namespace browser
