// The "Edit" window class: a single-line edit box over a GtkEntry child.
// Keys reach the window procedure (and whoever subclassed it) first, as
// WM_KEYDOWN then WM_CHAR; only what reaches the class procedure goes on to
// the entry. Changes and focus are told to the parent as WM_COMMAND.
#include <gdk/gdkkeysyms.h>

#include "user_internal.h"
#include "win32/strings.h"

// From the drawing code, when it is linked in.
int GetObjectW(HGDIOBJ obj, int size, LPVOID out) __attribute__((weak));

namespace win32 {
namespace {

// Owned through the window's editState. WM_NCDESTROY drops it, and from then on EditWndProc hands
// messages to DefWindowProcW.
struct EditState {
  GtkWidget* entry = nullptr;
  GtkCssProvider* css = nullptr;
  // Lets WM_CHAR tell a key that GTK is delivering, which the entry will type itself, from a
  // character sent by the program, which must be inserted here.
  bool inGtkKey = false;  // a GTK key event is being offered to the procedure
  bool passKey = false;   // the class procedure let the key through
  HFONT font = nullptr;
};

std::shared_ptr<EditState> StateOf(const std::shared_ptr<Wnd>& w) {
  return w ? std::static_pointer_cast<EditState>(w->editState) : nullptr;
}

// Signal handlers carry the handle value instead of a pointer, so each one looks the window up
// again and can notice that it is gone.
HWND Handle(gpointer data) { return HandleOf((uint32_t)(uintptr_t)data); }

void Notify(const std::shared_ptr<Wnd>& w, WORD code) {
  if (auto p = GetWnd(w->parent)) CallProc(p, WM_COMMAND, MAKEWPARAM((WORD)w->id, code), (LPARAM)w->hwnd);
}

// UTF-16 offsets <-> character offsets of the entry's UTF-8 text.
int CharsFromUnits(const std::u16string& s, int units) {
  // A surrogate pair counts as one character. With one letter, a pair and another letter (4
  // units), units = 3 gives 2 characters; units = 2, inside the pair, also gives 2, since the pair
  // is stepped over whole.
  int chars = 0;
  for (int i = 0; i < units && i < (int)s.size(); ++i, ++chars)
    if (s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < (int)s.size()) ++i;
  return chars;
}
int UnitsFromChars(const std::u16string& s, int chars) {
  // The inverse walk: in the same text, 2 characters give unit offset 3. Counts beyond the end
  // stop at the text's length.
  int i = 0;
  for (int c = 0; c < chars && i < (int)s.size(); ++c, ++i)
    if (s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < (int)s.size()) ++i;
  return i;
}

std::u16string EntryText(GtkWidget* entry) { return Utf8ToUtf16(gtk_entry_get_text(GTK_ENTRY(entry))); }

void OnChanged(GtkEditable*, gpointer data) {
  auto w = GetWnd(Handle(data));
  if (!w || w->destroying) return;
  // The cached text is refreshed before the parent hears of the change, so a handler that looks at
  // it finds the new contents.
  w->text = EntryText(StateOf(w)->entry);
  Notify(w, EN_UPDATE);
  Notify(w, EN_CHANGE);
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  HWND h = Handle(data);
  if (GetWnd(h)) FocusFromGtk(h);
  // FALSE lets GTK carry on with its own focus handling, such as showing the cursor.
  return FALSE;
}

WCHAR CharOf(const GdkEventKey* e) {
  gunichar c = gdk_keyval_to_unicode(e->keyval);
  if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter) c = '\r';
  // Ctrl with a letter becomes a control code, as Windows sends it: Ctrl+A turns 'a' into 'A'
  // (0x41), and 0x41 & 0x1f is 1.
  if ((e->state & GDK_CONTROL_MASK) && c < 0x80 && g_ascii_isalpha((gchar)c)) c = g_ascii_toupper((gchar)c) & 0x1f;
  // A character beyond 16 bits does not fit one WM_CHAR. The 0 makes OnKey skip that message, and
  // the entry still receives the key.
  return c <= 0xFFFF ? (WCHAR)c : 0;
}

// Offers a key to the window procedure; true when it reached the class
// procedure (and so goes on to the entry).
bool Offer(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = StateOf(w);
  st->inGtkKey = true;
  // Cleared before the call because only the class procedure sets it. A subclass that swallows the
  // message leaves it false, and the key stops there.
  st->passKey = false;
  CallProc(w, msg, wParam, lParam);
  // The procedure may have destroyed the window. Reporting false makes OnKey end the event instead
  // of passing it to an entry that may be gone.
  if (!GetWnd(w->hwnd)) return false;
  st->inGtkKey = false;
  return st->passKey;
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto w = GetWnd(Handle(data));
  if (!w) return TRUE;
  UINT vk = VirtualKeyFromEvent(e);
  // A key without a virtual key code raises no messages and goes straight to the entry.
  if (!vk) return FALSE;
  bool down = e->type == GDK_KEY_PRESS;
  LPARAM lp = KeyLParam(e, !down);
  NoteModifiers(e->state);
  // Key state is updated before the message is offered, so a procedure that asks for it sees this
  // key already counted.
  UpdateKeyState(vk, down);
  bool sys = (e->state & GDK_MOD1_MASK) != 0;
  // GTK reads TRUE as "handled, stop", the opposite of Offer's result, hence the negation.
  if (!down) return !Offer(w, sys ? WM_SYSKEYUP : WM_KEYUP, vk, lp);
  if (!Offer(w, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lp)) return TRUE;
  WCHAR ch = CharOf(e);
  // WM_CHAR follows only a key-down that was let through, and both must pass before the entry
  // types anything. Alt combinations produce no WM_CHAR here.
  if (ch && !sys && !Offer(w, WM_CHAR, ch, lp)) return TRUE;
  return FALSE;
}

void ApplyFont(const std::shared_ptr<Wnd>& w, HFONT font) {
  auto st = StateOf(w);
  // Remembered even when the styling below is skipped, so WM_GETFONT returns what was set.
  st->font = font;
  LOGFONTW lf{};
  // GetObjectW is a weak symbol and is null when the drawing code is not linked in, so it has to
  // be tested before the call.
  if (!font || !GetObjectW || GetObjectW(font, sizeof lf, &lf) != (int)sizeof lf) return;
  std::string face = Utf16ToUtf8(lf.lfFaceName);
  // These characters could end the quoted name or the rule and spoil the style sheet, so they
  // become spaces.
  for (char& c : face)
    if (c == '"' || c == '\\' || c == ';' || c == '}') c = ' ';
  // A negative height is the character size and is used as it is; a positive one includes the
  // line's internal spacing and is scaled down. Both -16 and 20 give 16px; 0 leaves the size
  // unset.
  int px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight * 4 / 5;
  std::string css = "entry { min-height: 0; padding: 0 2px; border: none; box-shadow: none; border-radius: 0;";
  if (!face.empty()) css += " font-family: \"" + face + "\";";
  if (px > 0) css += " font-size: " + std::to_string(px) + "px;";
  css += lf.lfWeight >= FW_BOLD ? " font-weight: bold;" : " font-weight: normal;";
  if (lf.lfItalic) css += " font-style: italic;";
  css += " }";
  // Loading replaces what the provider held before, which is why the base rules from
  // CreateEditWidget are repeated in this string.
  gtk_css_provider_load_from_data(st->css, css.c_str(), -1, nullptr);
}

void InsertAtCursor(GtkWidget* entry, const std::string& utf8) {
  GtkEditable* ed = GTK_EDITABLE(entry);
  // The selection goes first because deleting it can move the cursor, and the position is read
  // afterwards. The insertion then advances pos past the new text.
  gtk_editable_delete_selection(ed);
  int pos = gtk_editable_get_position(ed);
  gtk_editable_insert_text(ed, utf8.c_str(), (int)utf8.size(), &pos);
  gtk_editable_set_position(ed, pos);
}

}  // namespace

bool CreateEditWidget(const std::shared_ptr<Wnd>& w) {
  auto parent = GetWnd(w->parent);
  // The entry is placed inside the parent's layout, so creation fails without one, before anything
  // is allocated.
  if (!parent || !parent->layout) return false;
  auto st = std::make_shared<EditState>();
  GtkWidget* entry = gtk_entry_new();
  st->entry = entry;
  st->css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      st->css, "entry { min-height: 0; padding: 0 2px; border: none; box-shadow: none; border-radius: 0; }", -1,
      nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(entry), GTK_STYLE_PROVIDER(st->css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(st->css);  // the style context keeps it
  gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
  // Lowers the entry's default width request, which would otherwise keep narrow boxes from getting
  // their size.
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
  if (w->style & ES_PASSWORD) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  if (w->style & ES_READONLY) gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
  if (w->style & ES_CENTER) gtk_entry_set_alignment(GTK_ENTRY(entry), 0.5f);
  if (w->style & ES_RIGHT) gtk_entry_set_alignment(GTK_ENTRY(entry), 1.0f);
  if (w->style & ES_NUMBER) gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_DIGITS);
  // Set before the signals are connected, so the initial text sends no EN_CHANGE.
  if (!w->text.empty()) gtk_entry_set_text(GTK_ENTRY(entry), Utf16ToUtf8(w->text).c_str());
  w->widget = entry;
  // The handle must exist before the signals are connected, since its value is the data they
  // carry.
  w->hwnd = HandleOf(AllocLocalHandle());
  w->editState = st;
  AttachWidget(w.get(), entry);
  gpointer h = (gpointer)(uintptr_t)(uint32_t)(uintptr_t)w->hwnd;
  g_signal_connect(entry, "changed", G_CALLBACK(OnChanged), h);
  g_signal_connect(entry, "focus-in-event", G_CALLBACK(OnFocusIn), h);
  g_signal_connect(entry, "key-press-event", G_CALLBACK(OnKey), h);
  g_signal_connect(entry, "key-release-event", G_CALLBACK(OnKey), h);
  return true;
}

LRESULT CALLBACK EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = GetWnd(hwnd);
  auto st = StateOf(w);
  if (!st) return DefWindowProcW(hwnd, msg, wParam, lParam);
  GtkWidget* entry = st->entry;
  GtkEditable* ed = GTK_EDITABLE(entry);
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A single-line edit leaves Tab to whoever moves the focus.
      st->passKey = wParam != VK_TAB;
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: st->passKey = true; return 0;
    case WM_CHAR:
      // Nothing is inserted for a GTK key: passing it on lets the entry type it, and inserting
      // here too would double the character.
      if (st->inGtkKey) {
        st->passKey = wParam != '\t';
        return 0;
      }
      // Sent by the program: type it.
      if (!gtk_editable_get_editable(ed)) return 0;
      // Backspace removes the selection if there is one, otherwise the character before the
      // cursor; at position 0 it does nothing.
      if (wParam == 8) {
        int start, end;
        if (gtk_editable_get_selection_bounds(ed, &start, &end)) gtk_editable_delete_selection(ed);
        else if (int pos = gtk_editable_get_position(ed)) gtk_editable_delete_text(ed, pos - 1, pos);
      } else if (wParam >= 0x20) {
        char16_t c = (char16_t)wParam;
        InsertAtCursor(entry, Utf16ToUtf8(&c, 1));
      }
      return 0;
    case WM_SETTEXT: {
      LPCWSTR text = (LPCWSTR)lParam;
      w->text = text ? text : u"";
      gtk_entry_set_text(GTK_ENTRY(entry), Utf16ToUtf8(w->text).c_str());
      return TRUE;
    }
    case WM_GETTEXT: {
      LPWSTR buf = (LPWSTR)lParam;
      if (!buf || wParam == 0) return 0;
      std::u16string t = EntryText(entry);
      // wParam counts the terminator: a buffer of 5 for "abcdef" receives "abcd" and the result is
      // 4.
      size_t n = t.size() < wParam - 1 ? t.size() : wParam - 1;
      t.copy(buf, n);
      buf[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: return (LRESULT)EntryText(entry).size();
    case EM_SETSEL: {
      std::u16string t = EntryText(entry);
      int start = (int)(INT_PTR)wParam, end = (int)lParam;
      // A start of -1 drops the selection and leaves the cursor where it is.
      if (start == -1) {
        int pos = gtk_editable_get_position(ed);
        gtk_editable_select_region(ed, pos, pos);
        return 0;
      }
      // A negative end means the end of the text, so 0 and -1 select everything. Offsets arrive in
      // UTF-16 units and are clamped before conversion to characters.
      if (end < 0 || end > (int)t.size()) end = (int)t.size();
      if (start > (int)t.size()) start = (int)t.size();
      gtk_editable_select_region(ed, CharsFromUnits(t, start), CharsFromUnits(t, end));
      return 0;
    }
    case EM_GETSEL: {
      std::u16string t = EntryText(entry);
      int start, end;
      // Without a selection both ends are the cursor position.
      if (!gtk_editable_get_selection_bounds(ed, &start, &end)) start = end = gtk_editable_get_position(ed);
      DWORD s = (DWORD)UnitsFromChars(t, start), e = (DWORD)UnitsFromChars(t, end);
      if (wParam) *(DWORD*)wParam = s;
      if (lParam) *(DWORD*)lParam = e;
      return MAKELRESULT(s, e);
    }
    case EM_REPLACESEL: {
      LPCWSTR text = (LPCWSTR)lParam;
      // A null text inserts nothing but still deletes the selection.
      InsertAtCursor(entry, Utf16ToUtf8(text ? text : u""));
      return 0;
    }
    case EM_LIMITTEXT: {
      // GTK caps an entry at 65535 characters.
      UINT n = (UINT)wParam;
      // For GTK 0 means no limit of its own, so larger requests are stored as 0 too.
      gtk_entry_set_max_length(GTK_ENTRY(entry), n == 0 || n > 65535 ? 0 : (gint)n);
      return 0;
    }
    case 0x00D5: /* EM_GETLIMITTEXT */ {
      gint n = gtk_entry_get_max_length(GTK_ENTRY(entry));
      return n ? n : 0x7FFFFFFE;
    }
    case EM_SETREADONLY:
      gtk_editable_set_editable(ed, wParam == 0);
      // The style bit is kept in step with the widget, so code reading the style sees the current
      // state.
      if (wParam) w->style |= ES_READONLY;
      else w->style &= ~ES_READONLY;
      return TRUE;
    case EM_SETPASSWORDCHAR:
      if (wParam) gtk_entry_set_invisible_char(GTK_ENTRY(entry), (gunichar)wParam);
      // A zero character turns masking off and shows the text again.
      gtk_entry_set_visibility(GTK_ENTRY(entry), wParam == 0);
      return 0;
    case EM_SETMARGINS: return 0;
    case WM_SETFONT:
      ApplyFont(w, (HFONT)wParam);
      return 0;
    case WM_GETFONT: return (LRESULT)st->font;
    case WM_SETFOCUS: Notify(w, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: Notify(w, EN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_CUT: gtk_editable_cut_clipboard(ed); return 0;
    case WM_COPY: gtk_editable_copy_clipboard(ed); return 0;
    case WM_PASTE: gtk_editable_paste_clipboard(ed); return 0;
    case WM_CLEAR: gtk_editable_delete_selection(ed); return 0;
    case WM_PAINT: return 0;  // GTK draws the entry
    case WM_NCDESTROY: w->editState.reset(); return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace win32
