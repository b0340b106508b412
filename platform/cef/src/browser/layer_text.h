// The layer's own texts (default menu items, page dialogs) in the locale
// the application gave CefInitialize.
#pragma once

#include <glib.h>

#include <string>

namespace cef_internal {

enum class LayerText {
  kBack, kForward, kReload, kPrint, kViewSource,
  kUndo, kRedo, kCut, kCopy, kPaste, kDelete, kSelectAll,
  kPageSays,  // a page dialog's title, %s the page's origin
  kLeaveTitle, kLeaveMessage, kLeave, kStay,
};

void SetLayerLocale(const std::string& locale);  // "zh-CN", "en-US", ...
std::string LayerLocale();

// With "&" marking the access key, as the engine's labels have it.
std::u16string LocalText(LayerText id);
// GTK's own translation of one of its stock labels ("_OK", "_Cancel").
std::string GtkButtonText(const char* msgid);
// A label with "&" access keys as GTK's "_" mnemonics, in UTF-8.
std::string MnemonicLabel(const std::u16string& label);

}  // namespace cef_internal
