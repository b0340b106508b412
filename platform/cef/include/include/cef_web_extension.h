// The web-process module. WebKit runs pages in web processes of its own and
// loads there every module of the folder CefSettings::web_extension_dir
// (default: "webext" beside the executable). A module made with the CMake
// function cef_add_web_extension() holds the layer's glue and the
// application's renderer sources, which define this function; its app's
// GetRenderProcessHandler() receives OnWebKitInitialized, OnBrowserCreated,
// OnContextCreated and OnProcessMessageReceived there.
#pragma once

#include "include/cef_app.h"

CefRefPtr<CefApp> CefCreateWebExtensionApp();
