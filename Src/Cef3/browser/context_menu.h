// Context-menu pieces both browser clients share.
#pragma once

#include "include/cef_context_menu_handler.h"

// Gives the engine's own items their Chinese labels, drops printing and puts
// reload last. typeFlags are the menu's CM_TYPEFLAG_* flags.
void LabelEngineMenuItems(CefRefPtr<CefMenuModel> model, int typeFlags);
