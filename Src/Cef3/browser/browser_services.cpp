#include "Cef3/browser/browser_services.h"

#include "store/app_settings.h"
#include "util/win_util.h"

namespace browser {

bool PublishLatestBrowser(HWND host) { return PublishLatestBrowserWindow(host); }

// Written on the engine's UI thread only; saved with the settings at exit.
float GetZoomFactor() { return g_AppSettings.Zoom; }
void SetZoomFactor(float zoom) { g_AppSettings.Zoom = zoom; }

float ZoomInStep(float zoom) {
  double z = zoom;
  if (z > 3.0) return static_cast<float>(z + 1.0);
  if (z > 2.0) return static_cast<float>(z + 0.6);
  return static_cast<float>(z + 0.3);
}

float ZoomOutStep(float zoom) {
  double z = zoom;
  if (z < 0.201) return zoom;
  if (z < 0.501) return static_cast<float>(z - 0.1);
  if (z < 1.01) return static_cast<float>(z - 0.2);
  return static_cast<float>(z - 0.5);
}

}  // namespace browser
