// GDK key events as the engine's key events, with Windows virtual-key codes.
#include "browser_impl.h"

#include <gdk/gdkkeysyms.h>

namespace cef_internal {

namespace {

// Translates between GDK keyvals and Windows virtual-key codes in both directions, and builds
// engine key events and Windows messages from them. Letters, digits and F1 to F24 are computed
// from contiguous ranges; the rest come from one table that both directions scan from the top, so
// the order of its entries matters. TranslateKeyEvent turns a GDK event into one or two engine
// events, and MessageForKeyEvent packs one such event into a MSG. No state is kept between calls.
struct KeyPair {
  guint keyval;
  int vk;
};

// Keys that are not letters or digits.
const KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, 0x08}, {GDK_KEY_Tab, 0x09}, {GDK_KEY_ISO_Left_Tab, 0x09}, {GDK_KEY_Clear, 0x0C},
    {GDK_KEY_Return, 0x0D}, {GDK_KEY_KP_Enter, 0x0D}, {GDK_KEY_Shift_L, 0x10}, {GDK_KEY_Shift_R, 0x10},
    {GDK_KEY_Control_L, 0x11}, {GDK_KEY_Control_R, 0x11}, {GDK_KEY_Alt_L, 0x12}, {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Meta_L, 0x12}, {GDK_KEY_Meta_R, 0x12}, {GDK_KEY_Pause, 0x13}, {GDK_KEY_Caps_Lock, 0x14},
    {GDK_KEY_Escape, 0x1B}, {GDK_KEY_space, 0x20}, {GDK_KEY_KP_Space, 0x20}, {GDK_KEY_Page_Up, 0x21},
    {GDK_KEY_KP_Page_Up, 0x21}, {GDK_KEY_Page_Down, 0x22}, {GDK_KEY_KP_Page_Down, 0x22}, {GDK_KEY_End, 0x23},
    {GDK_KEY_KP_End, 0x23}, {GDK_KEY_Home, 0x24}, {GDK_KEY_KP_Home, 0x24}, {GDK_KEY_Left, 0x25},
    {GDK_KEY_KP_Left, 0x25}, {GDK_KEY_Up, 0x26}, {GDK_KEY_KP_Up, 0x26}, {GDK_KEY_Right, 0x27},
    {GDK_KEY_KP_Right, 0x27}, {GDK_KEY_Down, 0x28}, {GDK_KEY_KP_Down, 0x28}, {GDK_KEY_Select, 0x29},
    {GDK_KEY_Print, 0x2C}, {GDK_KEY_Execute, 0x2B}, {GDK_KEY_Insert, 0x2D}, {GDK_KEY_KP_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E}, {GDK_KEY_KP_Delete, 0x2E}, {GDK_KEY_Help, 0x2F}, {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C}, {GDK_KEY_Menu, 0x5D}, {GDK_KEY_KP_0, 0x60}, {GDK_KEY_KP_1, 0x61},
    {GDK_KEY_KP_2, 0x62}, {GDK_KEY_KP_3, 0x63}, {GDK_KEY_KP_4, 0x64}, {GDK_KEY_KP_5, 0x65},
    {GDK_KEY_KP_6, 0x66}, {GDK_KEY_KP_7, 0x67}, {GDK_KEY_KP_8, 0x68}, {GDK_KEY_KP_9, 0x69},
    {GDK_KEY_KP_Begin, 0x0C}, {GDK_KEY_KP_Multiply, 0x6A}, {GDK_KEY_KP_Add, 0x6B}, {GDK_KEY_KP_Separator, 0x6C},
    {GDK_KEY_KP_Subtract, 0x6D}, {GDK_KEY_KP_Decimal, 0x6E}, {GDK_KEY_KP_Divide, 0x6F}, {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91}, {GDK_KEY_semicolon, 0xBA}, {GDK_KEY_colon, 0xBA}, {GDK_KEY_equal, 0xBB},
    {GDK_KEY_plus, 0xBB}, {GDK_KEY_comma, 0xBC}, {GDK_KEY_less, 0xBC}, {GDK_KEY_minus, 0xBD},
    {GDK_KEY_underscore, 0xBD}, {GDK_KEY_period, 0xBE}, {GDK_KEY_greater, 0xBE}, {GDK_KEY_slash, 0xBF},
    {GDK_KEY_question, 0xBF}, {GDK_KEY_grave, 0xC0}, {GDK_KEY_asciitilde, 0xC0}, {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_braceleft, 0xDB}, {GDK_KEY_backslash, 0xDC}, {GDK_KEY_bar, 0xDC}, {GDK_KEY_bracketright, 0xDD},
    {GDK_KEY_braceright, 0xDD}, {GDK_KEY_apostrophe, 0xDE}, {GDK_KEY_quotedbl, 0xDE},
    // Shifted digits on a US layout.
    {GDK_KEY_exclam, 0x31}, {GDK_KEY_at, 0x32}, {GDK_KEY_numbersign, 0x33}, {GDK_KEY_dollar, 0x34},
    {GDK_KEY_percent, 0x35}, {GDK_KEY_asciicircum, 0x36}, {GDK_KEY_ampersand, 0x37}, {GDK_KEY_asterisk, 0x38},
    {GDK_KEY_parenleft, 0x39}, {GDK_KEY_parenright, 0x30},
};

// Relies on the keypad keyvals lying in one block, which also holds KP_Enter, the keypad arrows
// and the operators, not just the digits.
bool IsKeypad(guint keyval) { return keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9; }

// The state mask supplies the held modifiers and mouse buttons; the keyval adds what the mask
// can't tell, namely keypad origin and which side a modifier key is on.
uint32 ModifiersOf(guint state, guint keyval) {
  uint32 m = 0;
  if (state & GDK_SHIFT_MASK) m |= EVENTFLAG_SHIFT_DOWN;
  if (state & GDK_CONTROL_MASK) m |= EVENTFLAG_CONTROL_DOWN;
  if (state & GDK_MOD1_MASK) m |= EVENTFLAG_ALT_DOWN;
  if (state & GDK_LOCK_MASK) m |= EVENTFLAG_CAPS_LOCK_ON;
  if (state & GDK_MOD2_MASK) m |= EVENTFLAG_NUM_LOCK_ON;
  if (state & GDK_BUTTON1_MASK) m |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (state & GDK_BUTTON2_MASK) m |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (state & GDK_BUTTON3_MASK) m |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  if (IsKeypad(keyval)) m |= EVENTFLAG_IS_KEY_PAD;
  switch (keyval) {
    case GDK_KEY_Shift_L: case GDK_KEY_Control_L: case GDK_KEY_Alt_L: case GDK_KEY_Super_L: m |= EVENTFLAG_IS_LEFT; break;
    case GDK_KEY_Shift_R: case GDK_KEY_Control_R: case GDK_KEY_Alt_R: case GDK_KEY_Super_R: m |= EVENTFLAG_IS_RIGHT; break;
  }
  return m;
}

}  // namespace

// Both cases of a letter give the same code, since a virtual key names the key and not the
// character: GDK_KEY_d and GDK_KEY_D both give 'A' + 3 = 0x44. F5 gives 0x70 + 4 = 0x74.
int WindowsKeyCodeFromKeyval(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return int('A' + (keyval - GDK_KEY_a));
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return int('A' + (keyval - GDK_KEY_A));
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return int('0' + (keyval - GDK_KEY_0));
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return int(0x70 + (keyval - GDK_KEY_F1));
  for (const KeyPair& k : kKeys)
    if (k.keyval == keyval) return k.vk;
  // 0 means the key has no virtual-key code here; TranslateKeyEvent still reports such a key.
  return 0;
}

// Expects virtual-key codes, not characters: 0x61 is keypad 1 here, although it is also the
// character 'a'. Where several keyvals share a code the first table entry wins, so 0x0D gives
// Return rather than KP_Enter.
guint KeyvalFromWindowsKeyCode(int code, bool shift) {
  if (code >= 'A' && code <= 'Z') return shift ? GDK_KEY_A + (code - 'A') : GDK_KEY_a + (code - 'A');
  // A shifted digit falls through to the table, where 0x31 finds exclam.
  if (code >= '0' && code <= '9' && !shift) return GDK_KEY_0 + (code - '0');
  if (code >= 0x70 && code <= 0x87) return GDK_KEY_F1 + (code - 0x70);
  for (const KeyPair& k : kKeys) {
    if (k.vk != code) continue;
    // The first entry is the unshifted key; for punctuation the next one is
    // the shifted one.
    if (shift && k.vk >= 0xBA) return (&k)[1].keyval;
    return k.keyval;
  }
  return GDK_KEY_VoidSymbol;
}

// A release yields one KEYUP. A press yields RAWKEYDOWN, followed by CHAR if the key types a
// character and Alt is not held; the order matches Windows, where the character message follows
// the key message.
std::vector<CefKeyEvent> TranslateKeyEvent(const GdkEventKey* event) {
  std::vector<CefKeyEvent> out;
  CefKeyEvent e;
  e.windows_key_code = WindowsKeyCodeFromKeyval(event->keyval);
  e.native_key_code = int(event->hardware_keycode);
  e.modifiers = ModifiersOf(event->state, event->keyval);
  e.is_system_key = (event->state & GDK_MOD1_MASK) ? 1 : 0;
  gunichar c = gdk_keyval_to_unicode(event->keyval);
  // These keys get their control characters set explicitly, so the result does not depend on what
  // GDK's conversion returns for them.
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) c = '\r';
  if (event->keyval == GDK_KEY_BackSpace) c = 8;
  if (event->keyval == GDK_KEY_Tab) c = '\t';
  if (event->keyval == GDK_KEY_Escape) c = 27;
  // Taken before the Control mapping: Ctrl+C ends with character 'c' - 'a' + 1 = 3 while the
  // unmodified character stays 'c'.
  gunichar unmodified = c;
  if (event->state & GDK_CONTROL_MASK) {
    // Ctrl+letter types the control character, as on Windows.
    if (c >= 'a' && c <= 'z') c = c - 'a' + 1;
    else if (c >= 'A' && c <= 'Z') c = c - 'A' + 1;
  }
  e.character = char16(c <= 0xFFFF ? c : 0);
  e.unmodified_character = char16(unmodified <= 0xFFFF ? unmodified : 0);
  if (event->type == GDK_KEY_RELEASE) {
    e.type = KEYEVENT_KEYUP;
    out.push_back(e);
    return out;
  }
  e.type = KEYEVENT_RAWKEYDOWN;
  out.push_back(e);
  if (c != 0 && !(event->state & GDK_MOD1_MASK)) {
    CefKeyEvent ch = e;
    ch.type = KEYEVENT_CHAR;
    // For a CHAR event the key code field carries the character, not the virtual key: typing 'a'
    // sends 0x41 in RAWKEYDOWN and 0x61 here.
    ch.windows_key_code = int(ch.character);
    out.push_back(ch);
  }
  return out;
}

// Alt combinations select the WM_SYS variants of the messages. Fields not set below, such as time
// and point, stay zero.
MSG MessageForKeyEvent(const CefKeyEvent& e, HWND hwnd) {
  MSG m{};
  m.hwnd = hwnd;
  bool sys = e.is_system_key != 0;
  switch (e.type) {
    case KEYEVENT_RAWKEYDOWN:
    case KEYEVENT_KEYDOWN: m.message = sys ? 0x0104 : 0x0100; break;  // WM_SYSKEYDOWN / WM_KEYDOWN
    case KEYEVENT_KEYUP: m.message = sys ? 0x0105 : 0x0101; break;    // WM_SYSKEYUP / WM_KEYUP
    case KEYEVENT_CHAR: m.message = sys ? 0x0106 : 0x0102; break;     // WM_SYSCHAR / WM_CHAR
  }
  m.wParam = WPARAM(e.type == KEYEVENT_CHAR ? e.character : e.windows_key_code);
  // The low word is the repeat count, fixed at 1, and bits 16 to 23 take the low byte of the
  // native code. With native code 0x26, a plain press gives 0x00260001 and its release 0xC0260001.
  LPARAM lparam = 1 | (LPARAM(e.native_key_code & 0xFF) << 16);
  // Bits 30 and 31 say that the key was down before and is now going up, which a WM_KEYUP carries.
  if (e.type == KEYEVENT_KEYUP) lparam |= LPARAM(0xC0000000u);
  // Bit 29 is the context code, set while Alt is held.
  if (sys) lparam |= LPARAM(1) << 29;
  m.lParam = lparam;
  return m;
}

}  // namespace cef_internal
