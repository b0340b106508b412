// What the engine side needs from the browser's settings and utilities,
// in one place.
#pragma once

#include <windows.h>

namespace browser {

// Writes the host window into the shared block "LastestBrowserHWND".
bool PublishLatestBrowser(HWND host);

// The zoom factor of the settings.
float GetZoomFactor();
void SetZoomFactor(float zoom);

// One press of '+' or '-' on the zoom factor.
float ZoomInStep(float zoom);
float ZoomOutStep(float zoom);

}  // namespace browser
