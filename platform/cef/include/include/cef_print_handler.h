#pragma once

#include "include/cef_base.h"

// Printing goes through the engine's own print dialog.
class CefPrintHandler : public virtual CefBase {};
