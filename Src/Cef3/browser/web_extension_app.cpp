// Entry of the web-process module: the renderer application object.
#include "Cef3/browser/client_app.h"
#include "include/cef_web_extension.h"

CefRefPtr<CefApp> CefCreateWebExtensionApp() { return new ClientAppRender(); }
