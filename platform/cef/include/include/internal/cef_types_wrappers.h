// Structures of the engine API: geometry, input events, settings, cookies,
// window information and start-up arguments.
#pragma once

#include <cstddef>
#include <ctime>
#include <vector>

#include "win32/base.h"
#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"

typedef HWND CefWindowHandle;
typedef HCURSOR CefCursorHandle;
// The native event behind a key event: a window message, as on Windows.
typedef MSG* CefEventHandle;
typedef CefEventHandle cef_event_handle_t;

class CefRect {
 public:
  CefRect() {}
  // In x(x) the outer name is the member and the inner one the parameter.
  CefRect(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
  void Set(int x_, int y_, int w, int h) { x = x_; y = y_; width = w; height = h; }
  // One collapsed or negative side is enough: 10 by 0 is empty.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  // Compares the fields, so two empty rectangles at different positions are not equal.
  bool operator==(const CefRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const CefRect& o) const { return !(*this == o); }
  int x = 0, y = 0, width = 0, height = 0;
};
typedef CefRect cef_rect_t;

class CefPoint {
 public:
  CefPoint() {}
  CefPoint(int x, int y) : x(x), y(y) {}
  void Set(int x_, int y_) { x = x_; y = y_; }
  bool operator==(const CefPoint& o) const { return x == o.x && y == o.y; }
  int x = 0, y = 0;
};
typedef CefPoint cef_point_t;

class CefSize {
 public:
  CefSize() {}
  CefSize(int width, int height) : width(width), height(height) {}
  int width = 0, height = 0;
};

struct CefKeyEvent {
  // A default event is already a key press, so code building a release or a typed character must
  // set the type.
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32 modifiers = 0;  // cef_event_flags_t
  int windows_key_code = 0;
  int native_key_code = 0;
  int is_system_key = 0;
  // Holds a single UTF-16 unit, so a character above U+FFFF does not fit in one event.
  char16 character = 0;
  char16 unmodified_character = 0;
  int focus_on_editable_field = 0;
};
typedef CefKeyEvent cef_key_event_t;

struct CefMouseEvent {
  CefMouseEvent() {}
  CefMouseEvent(int x, int y, uint32 modifiers) : x(x), y(y), modifiers(modifiers) {}
  int x = 0;
  int y = 0;
  uint32 modifiers = 0;  // cef_event_flags_t
};
typedef CefMouseEvent cef_mouse_event_t;

// Position and size each have a Set flag because 0 is a possible value: x = 0 with xSet = 1 is a
// request for 0, while xSet = 0 means x was not given.
struct CefPopupFeatures {
  int x = 0, xSet = 0, y = 0, ySet = 0;
  int width = 0, widthSet = 0, height = 0, heightSet = 0;
  int menuBarVisible = 1, statusBarVisible = 1, toolBarVisible = 1;
  int locationBarVisible = 1, scrollbarsVisible = 1, resizable = 1;
  int fullscreen = 0, dialog = 0;
};

// The defaults describe an unscaled colour screen: three components of 8 bits make the depth of
// 24. Both rectangles start at 0 by 0, which IsEmpty() reports as empty, so they need filling in.
struct CefScreenInfo {
  float device_scale_factor = 1;
  int depth = 24;
  int depth_per_component = 8;
  int is_monochrome = 0;
  CefRect rect;
  CefRect available_rect;
};

struct CefCursorInfo {
  CefPoint hotspot;
  float image_scale_factor = 1;
  // A raw pointer that this structure neither allocates nor frees; copies of the structure share
  // the same buffer.
  void* buffer = nullptr;
  CefSize size;
};

// Calendar time in UTC.
struct CefTime {
  int year = 0;          // four digits
  int month = 0;         // 1-12
  int day_of_week = 0;   // 0 = Sunday
  int day_of_month = 0;  // 1-31
  int hour = 0, minute = 0, second = 0, millisecond = 0;

  // Leaves every field 0. Month 0 and day 0 lie outside the ranges above, so a default value is
  // not a date until it is set.
  CefTime() {}
  // Explicit, because time_t is an arithmetic type and plain numbers would otherwise turn into
  // dates unnoticed. It carries no milliseconds.
  explicit CefTime(time_t t) { SetTimeT(t); }
  void SetTimeT(time_t t);
  time_t GetTimeT() const;
  void Now();
};
typedef CefTime cef_time_t;

struct CefCookie {
  cef_string_t name;
  cef_string_t value;
  cef_string_t domain;  // empty: a host-only cookie of the URL's host
  cef_string_t path;
  int secure = 0;
  int httponly = 0;
  CefTime creation;
  CefTime last_access;
  // Check this before reading expires, which otherwise may hold just its zero default. A cookie
  // without an expiry is a session cookie.
  int has_expires = 0;
  CefTime expires;
};
typedef CefCookie cef_cookie_t;

// Per-browser settings. Only the fields WebKitGTK has a setting for are
// applied; the rest are kept for the browser's code.
struct CefBrowserSettings {
  // Filled with the structure's size as seen by the code that constructs it, so it needs no
  // setting by hand.
  size_t size = sizeof(CefBrowserSettings);
  int windowless_frame_rate = 30;
  cef_string_t standard_font_family;
  cef_string_t fixed_font_family;
  cef_string_t serif_font_family;
  cef_string_t sans_serif_font_family;
  int default_font_size = 0;
  int default_fixed_font_size = 0;
  int minimum_font_size = 0;
  cef_string_t default_encoding;
  // The switches of this type start at STATE_DEFAULT, which is neither on nor off. Compare them
  // with a named state instead of testing them as booleans.
  cef_state_t remote_fonts = STATE_DEFAULT;
  cef_state_t javascript = STATE_DEFAULT;
  cef_state_t javascript_open_windows = STATE_DEFAULT;
  cef_state_t javascript_close_windows = STATE_DEFAULT;
  cef_state_t javascript_access_clipboard = STATE_DEFAULT;
  cef_state_t javascript_dom_paste = STATE_DEFAULT;
  cef_state_t caret_browsing = STATE_DEFAULT;
  cef_state_t plugins = STATE_DEFAULT;
  cef_state_t universal_access_from_file_urls = STATE_DEFAULT;
  cef_state_t file_access_from_file_urls = STATE_DEFAULT;
  cef_state_t web_security = STATE_DEFAULT;
  cef_state_t image_loading = STATE_DEFAULT;
  cef_state_t text_area_resize = STATE_DEFAULT;
  cef_state_t tab_to_links = STATE_DEFAULT;
  cef_state_t local_storage = STATE_DEFAULT;
  cef_state_t databases = STATE_DEFAULT;
  cef_state_t application_cache = STATE_DEFAULT;
  cef_state_t webgl = STATE_DEFAULT;
  uint32 background_color = 0;
  cef_string_t accept_language_list;
};
typedef CefBrowserSettings cef_browser_settings_t;

// Global settings given to CefInitialize.
struct CefSettings {
  // Filled in by the initializer, like the size field of CefBrowserSettings.
  size_t size = sizeof(CefSettings);
  int single_process = 0;
  int no_sandbox = 0;
  cef_string_t browser_subprocess_path;
  int multi_threaded_message_loop = 0;
  // A flag for the whole process; each browser has its own flag of the same name in CefWindowInfo.
  int windowless_rendering_enabled = 0;
  int command_line_args_disabled = 0;
  cef_string_t cache_path;
  cef_string_t user_data_path;
  int persist_session_cookies = 0;
  cef_string_t user_agent;
  cef_string_t product_version;
  cef_string_t locale;
  cef_string_t log_file;
  cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
  cef_string_t javascript_flags;
  cef_string_t resources_dir_path;
  cef_string_t locales_dir_path;
  int pack_loading_disabled = 0;
  int remote_debugging_port = 0;
  int uncaught_exception_stack_size = 0;
  int context_safety_implementation = 0;
  int ignore_certificate_errors = 0;
  uint32 background_color = 0;
  cef_string_t accept_language_list;

  // Folder of the web-process module(s) WebKitGTK loads into every web
  // process (the renderer half of the application). Empty: the folder
  // "webext" beside the executable. Windows or Linux form.
  cef_string_t web_extension_dir;
};
typedef CefSettings cef_settings_t;

// Where and how a browser is created.
class CefWindowInfo {
 public:
  DWORD ex_style = 0;
  cef_string_t window_name;
  DWORD style = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  CefWindowHandle parent_window = nullptr;
  HMENU menu = nullptr;
  int windowless_rendering_enabled = 0;
  int transparent_painting_enabled = 0;
  CefWindowHandle window = nullptr;  // set by the engine

  // A child window (WS_CHILD) of parent at rect.
  void SetAsChild(CefWindowHandle parent, RECT rect) {
    // Replaces the style instead of adding to it, giving 0x56010000 in total; any further style
    // bits must be added after this call.
    style = WS_CHILD_ | WS_CLIPCHILDREN_ | WS_CLIPSIBLINGS_ | WS_TABSTOP_ | WS_VISIBLE_;
    parent_window = parent;
    x = rect.left;
    y = rect.top;
    // RECT holds edges, not a size: left 10 and right 110 give x = 10 and width = 100. A rect with
    // swapped edges gives a negative size.
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  // A top-level popup window owned by parent.
  void SetAsPopup(CefWindowHandle parent, const CefString& name) {
    // The total is 0x16CF0000. It has no WS_CHILD_ bit, so Win32 takes parent_window as the owner
    // of a top-level window and not as its container.
    style = WS_OVERLAPPEDWINDOW_ | WS_CLIPCHILDREN_ | WS_CLIPSIBLINGS_ | WS_VISIBLE_;
    parent_window = parent;
    // All four become -2147483648, a marker that leaves the placement to the system. Do not
    // calculate with these fields until real values replace them.
    x = y = width = height = int(0x80000000);  // CW_USEDEFAULT
    window_name.str = name.str();
  }
  // No window: frames reach CefRenderHandler::OnPaint.
  void SetAsWindowless(CefWindowHandle parent, bool transparent) {
    // Style, position and size stay as they were. The other two setters do not clear this flag, so
    // start from a fresh object to go back to a real window.
    windowless_rendering_enabled = 1;
    parent_window = parent;
    transparent_painting_enabled = transparent ? 1 : 0;
  }

 private:
  // The trailing underscores keep these names apart from the WS_ macros of the Win32 headers.
  // WS_TABSTOP_ is also one of the bits within WS_OVERLAPPEDWINDOW_, where Win32 reads it as the
  // maximize box, so its meaning depends on the kind of window.
  enum : DWORD {
    WS_CHILD_ = 0x40000000, WS_VISIBLE_ = 0x10000000, WS_CLIPSIBLINGS_ = 0x04000000,
    WS_CLIPCHILDREN_ = 0x02000000, WS_TABSTOP_ = 0x00010000, WS_OVERLAPPEDWINDOW_ = 0x00CF0000,
  };
};
typedef CefWindowInfo cef_window_info_t;

// Carries the start-up arguments in either form, a Windows instance handle or argc and argv;
// whichever form is not given stays null or 0.
class CefMainArgs {
 public:
  CefMainArgs() {}
  explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
  // Keeps the pointer without copying the strings, so argv must stay valid for as long as this
  // object is used.
  CefMainArgs(int argc, char** argv) : argc(argc), argv(argv) {}
  HINSTANCE instance = nullptr;
  int argc = 0;
  char** argv = nullptr;
};
typedef CefMainArgs cef_main_args_t;
