// The layer's menu model, also used by tests of the model itself.
#pragma once

#include "include/cef_menu_model.h"

namespace cef_internal {
CefRefPtr<CefMenuModel> CreateMenuModel();
}
