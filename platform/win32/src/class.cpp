// Window classes: registration, look-up by name or atom, class longs.
#include <mutex>

#include "user_internal.h"
#include "win32/strings.h"

namespace win32 {
namespace {
// Guards the class map and next_atom, but not the fields of a WndClass once it has been handed
// out. It is not recursive, so Register and FindClass must be called without it.
std::mutex class_lock;
// Allocated once and never freed, so the map stays usable while other static objects are being
// destroyed at exit.
std::map<std::u16string, std::shared_ptr<WndClass>>& Classes() {
  static auto* c = new std::map<std::u16string, std::shared_ptr<WndClass>>();
  return *c;
}
// Starts well above 0, which means failure, and fits in 16 bits, so an atom passed as a name
// pointer is recognised by IS_INTRESOURCE.
ATOM next_atom = 0xC000;

// Folds case so that "Edit" and "EDIT" share the key "edit". The name must be a real string, not
// null or an atom.
std::u16string Key(LPCWSTR name) {
  std::u16string k(name);
  for (auto& c : k) c = towlower(c);
  return k;
}

ATOM Register(const WNDCLASSEXW& wc, bool system) {
  // The order matters: null and atom values are ruled out before the first character is read,
  // because an atom is not a readable address.
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName || !wc.lpfnWndProc ||
      wc.cbWndExtra < 0 || wc.cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto c = std::make_shared<WndClass>();
  c->name = wc.lpszClassName;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->extra.assign((size_t)wc.cbClsExtra, 0);
  c->system = system;
  std::lock_guard<std::mutex> g(class_lock);
  auto key = Key(wc.lpszClassName);
  auto& m = Classes();
  // A duplicate leaves the existing class untouched and uses up no atom, since the counter moves
  // only after this check.
  if (m.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  c->atom = next_atom++;
  m[key] = c;
  return c->atom;
}
}  // namespace

// Finds a class by name or atom. The returned shared_ptr keeps the class alive even if it is
// unregistered after the lock is released.
std::shared_ptr<WndClass> FindClass(LPCWSTR name) {
  if (!name) return nullptr;
  // Must come before the lock: the first call registers a class, and Register takes the same
  // mutex.
  EnsureSystemClasses();
  std::lock_guard<std::mutex> g(class_lock);
  if (IS_INTRESOURCE(name)) {
    ATOM atom = (ATOM)(uintptr_t)name;
    // The map is keyed by name, so an atom needs a scan.
    for (auto& kv : Classes())
      if (kv.second->atom == atom) return kv.second;
    return nullptr;
  }
  auto it = Classes().find(Key(name));
  return it == Classes().end() ? nullptr : it->second;
}

void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = EditWndProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = u"Edit";
    // Calls Register directly, because RegisterClassExW would enter EnsureSystemClasses again
    // inside call_once and hang. The true flag is what makes UnregisterClassW refuse this class.
    Register(wc, true);
  });
}

}  // namespace win32

using namespace win32;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Runs first so that the built-in class claims its name before a program can register it.
  EnsureSystemClasses();
  return Register(*wc, false);
}

// Widens the structure and hands it on; the small icon, which WNDCLASSW lacks, stays null from the
// zero initialisation.
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  auto c = FindClass(className);
  if (!c || c->system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& w : AllWindows())
    if (w->cls == c) {
      SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
      return FALSE;
    }
  std::lock_guard<std::mutex> g(class_lock);
  // Uses the stored name because className may be an atom, which Key cannot read.
  Classes().erase(Key(c->name.c_str()));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW wc) {
  auto c = FindClass(className);
  if (!c || !wc) {
    SetLastError(c ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = (int)c->extra.size();
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hIconSm = c->iconSmall;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = className;
  // Atoms start at 0xC000, so this counts as true.
  return c->atom;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc) {
  WNDCLASSEXW ex{};
  if (!wc || !GetClassInfoExW(instance, className, &ex)) return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = className;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int maxChars) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return 0;
  if (!name || maxChars <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = (int)w->cls->name.size();
  // Leaves room for the terminator; with maxChars 1 nothing is copied and the result is an empty
  // string.
  if (n > maxChars - 1) n = maxChars - 1;
  w->cls->name.copy(name, (size_t)n);
  name[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return 0;
  auto& c = *w->cls;
  switch (index) {
    case GCL_STYLE: return c.style;
    case GCLP_HCURSOR: return (ULONG_PTR)c.cursor;
    case GCLP_HICON: return (ULONG_PTR)c.icon;
    case GCLP_HICONSM: return (ULONG_PTR)c.iconSmall;
    case GCLP_HBRBACKGROUND: return (ULONG_PTR)c.background;
    case -24: return (ULONG_PTR)c.proc;  // GCLP_WNDPROC
    default:
      // The sign test comes first, as a negative index would turn huge when cast. With 12 extra
      // bytes and an 8-byte LONG_PTR, index 4 is the last that fits. memcpy is used since the
      // offset need not be aligned.
      if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= c.extra.size()) {
        LONG_PTR v;
        memcpy(&v, &c.extra[(size_t)index], sizeof v);
        return (ULONG_PTR)v;
      }
  }
  SetLastError(1413);  // ERROR_INVALID_INDEX
  return 0;
}

ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return 0;
  // Read before the switch overwrites the field, so the caller gets the former value.
  ULONG_PTR old = GetClassLongPtrW(hwnd, index);
  auto& c = *w->cls;
  switch (index) {
    case GCL_STYLE: c.style = (UINT)value; break;
    case GCLP_HCURSOR:
      // Stored before the loop, so the class already holds the new cursor when ApplyCursor runs
      // for each of its windows.
      c.cursor = (HCURSOR)value;
      // The engine changes the host's class cursor as the page's cursor changes.
      for (auto& other : AllWindows())
        if (other->cls.get() == &c) ApplyCursor(other->hwnd);
      break;
    case GCLP_HICON: c.icon = (HICON)value; break;
    case GCLP_HICONSM: c.iconSmall = (HICON)value; break;
    case GCLP_HBRBACKGROUND: c.background = (HBRUSH)value; break;
    default:
      if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= c.extra.size()) {
        memcpy(&c.extra[(size_t)index], &value, sizeof value);
        break;
      }
      SetLastError(1413);
      return 0;
  }
  return old;
}

DWORD GetClassLongW(HWND hwnd, int index) { return (DWORD)GetClassLongPtrW(hwnd, index); }
DWORD SetClassLongW(HWND hwnd, int index, LONG value) {
  // A 32-bit class long holding a handle: handles are 32-bit values here.
  LONG_PTR v = index == GCL_STYLE || index >= 0 ? (LONG_PTR)value : (LONG_PTR)(ULONG_PTR)(DWORD)value;
  // A handle is widened without its sign: 0x80001234 becomes 0x0000000080001234, where a plain
  // LONG conversion would fill the upper half with ones and no longer match the handle.
  return (DWORD)SetClassLongPtrW(hwnd, index, v);
}
