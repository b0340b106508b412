// Process messages over WebKit user messages: the name is the message name,
// the arguments a GVariant "av" (nested lists "av", null "mb", binary "ay").
#pragma once

#include "include/cef_process_message.h"

#include <glib.h>

namespace cef_internal {

// Answers a floating reference.
GVariant* EncodeList(CefRefPtr<CefListValue> list);
CefRefPtr<CefListValue> DecodeList(GVariant* value);

// Prefix of the layer's own messages between the processes.
constexpr const char* kInternalPrefix = "cef-internal:";

}  // namespace cef_internal
