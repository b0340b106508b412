// Closing the browser: what the page in the current tab allows, the
// confirmation for several tabs, then the shut-down.
#pragma once

#include <windows.h>

#include <functional>

namespace closerequest {

// "有%d个网页正在打开，是否要关闭浏览器？" with the tab count.
CStringW SeveralTabsText(int tabCount);

// When set, the several-tabs confirmation is answered by the hook (the
// message dialog's close code: 2 cancels) and no dialog is shown. For tests.
using ConfirmHook = std::function<int(const CStringW& text)>;
void SetConfirmHook(ConfirmHook hook);

// True while a close request is being negotiated or carried out.
bool InProgress();

}  // namespace closerequest

// Detaches and closes, with force, a browser reported created while the
// application closes.
void CloseArrivingBrowser(HWND host, int browserId);
