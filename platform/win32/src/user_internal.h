// Window objects, classes and queues shared by the window sources of the layer.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/base.h"
#include "win32/user.h"

namespace win32 {

struct WndClass {
  std::u16string name;  // as registered
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
  std::vector<BYTE> extra;
  bool system = false;  // built in (Edit)
};

enum class WndKind { TopLevel, Child, Message, Foreign, Edit };
enum class ShowState { Normal, Maximized, Minimized };

struct Wnd {
  HWND hwnd = nullptr;
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // child windows: the parent; others: nullptr
  HWND owner = nullptr;   // top-level windows: the owner
  std::vector<HWND> children;  // top of the z-order first
  std::u16string text;
  DWORD tid = 0;
  WndKind kind = WndKind::Child;

  GtkWidget* gtkWindow = nullptr;  // top-level: its GtkWindow
  GtkWidget* layout = nullptr;     // where the client is drawn and children sit
  GtkWidget* widget = nullptr;     // child windows: what sits in the parent's layout
  GtkWidget* gtkParent = nullptr;  // the layout widget currently holds a place in
  unsigned long xid = 0;           // the X11 window currently showing it

  RECT rect{};  // top-level: screen; child: parent's client coordinates
  ShowState show = ShowState::Normal;
  bool restoreToMaximized = false;  // minimised from the maximised state
  uint64_t showChangedAt = 0;       // when we last changed the show state
  RECT normalRect{};
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  bool destroyed = false;
  bool topmost = false;
  std::vector<BYTE> extra;
  std::map<std::u16string, HANDLE> props;
  HRGN region = nullptr;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;

  // A configure we asked for and have not seen yet.
  bool configurePending = false;
  RECT configureWanted{};
  uint64_t configureAt = 0;

  // Painting in progress (inside the GTK draw handler).
  cairo_t* paintCr = nullptr;
  RECT paintRect{};
  HDC paintDc = nullptr;
  RECT invalid{};  // pending invalid area (client coordinates)

  // Mouse tracking.
  bool trackLeave = false;
  bool trackHover = false;
  DWORD hoverTime = 400;
  guint hoverSource = 0;
  bool mouseInside = false;

  std::shared_ptr<void> editState;  // the Edit class's state
};

// ---- the window table (win.cpp) ----
std::shared_ptr<Wnd> GetWnd(HWND hwnd);           // live windows only; sets no error
std::shared_ptr<Wnd> GetWndOrFail(HWND hwnd);     // sets ERROR_INVALID_WINDOW_HANDLE
std::vector<std::shared_ptr<Wnd>> AllWindows();
bool WasDestroyed(HWND hwnd);  // a handle of this process that is gone
void MapXWindow(unsigned long xid, HWND hwnd);
void UnmapXWindow(unsigned long xid);
HWND LookupXWindow(unsigned long xid);
std::shared_ptr<Wnd> WndFromWidget(GtkWidget* widget);
void AttachWidget(Wnd* w, GtkWidget* widget);  // widget -> window look-up
void InsertWindow(const std::shared_ptr<Wnd>& w);  // a window built elsewhere
uint32_t AllocLocalHandle();                       // top bit set, not reused soon

// ---- classes (class.cpp) ----
std::shared_ptr<WndClass> FindClass(LPCWSTR name);
void EnsureSystemClasses();

// ---- messages (message.cpp) ----
LRESULT CallProc(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostToThread(DWORD tid, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostInputMessage(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam);
void ForgetWindowMessages(HWND hwnd, DWORD tid);
bool IsLoopThread();
void SetLoopThread();
void EnsureThreadQueue();  // windows need their thread's queue to exist
// Runs the thread's message loop until done is set (EndModalLoop); false
// when a WM_QUIT ended it, which is then posted again for the outer loop.
bool RunModalLoop(const bool& done);
void EndModalLoop(bool& done);
POINT LastCursorPos();
void SetLastCursorPos(int x, int y);

// ---- placement (winpos.cpp) ----
void OnConfigure(const std::shared_ptr<Wnd>& w, int x, int y, int width, int height);
void OnWindowState(const std::shared_ptr<Wnd>& w, GdkWindowState state);
void PlaceChildWidget(Wnd* w);
void ApplyRegion(Wnd* w);
RECT WorkAreaFor(const RECT& r);
bool ScreenOrigin(Wnd* w, int* x, int* y);  // client origin on the screen

// ---- input (input.cpp) ----
void ConnectInput(const std::shared_ptr<Wnd>& w, GtkWidget* widget);
WCHAR CharForKey(UINT vk, LPARAM lParam);
// Every character the key press typed (a surrogate pair, a compose result).
std::u16string TextForKey(UINT vk, LPARAM lParam);
UINT VirtualKeyFromEvent(const GdkEventKey* e);
LPARAM KeyLParam(const GdkEventKey* e, bool up);
void UpdateKeyState(UINT vk, bool down);
void NoteModifiers(guint state);  // Shift, Ctrl, Alt, buttons, Caps Lock of an event
void ForgetCapture(HWND hwnd);
void ApplyCursor(HWND hwnd);
void BeginSystemDrag(HWND hwnd, UINT sysCommand);  // SC_MOVE / SC_SIZE + edge
HCURSOR CursorForHit(int hit);

// ---- painting (painting.cpp) ----
void ConnectPaint(const std::shared_ptr<Wnd>& w, GtkWidget* widget);

// ---- focus (focus.cpp) ----
void ConnectFocus(const std::shared_ptr<Wnd>& w);
void ActivateTopLevel(HWND hwnd, bool byMouse);  // nullptr: none is active
void PresentTopLevel(HWND root);                 // asks X for the keyboard focus
void ForgetFocus(HWND hwnd);
void FocusFromGtk(HWND hwnd);  // a GTK widget of hwnd took the keyboard focus

// ---- cross-process channel (crossproc.cpp) ----
bool PostToForeignWindow(unsigned long xid, UINT msg, WPARAM wParam, LPARAM lParam);
bool ForeignWindowExists(unsigned long xid);
DWORD ForeignWindowProcess(unsigned long xid);
void StartCrossProcessChannel();
// Another process's window, by its X11 id: placement as SetWindowPos flags.
bool ForeignSetPosition(unsigned long xid, int x, int y, int width, int height, UINT flags);
bool ForeignWindowRect(unsigned long xid, RECT* rect, bool* visible);
unsigned long ForeignParent(unsigned long xid);  // 0 for a top-level


// ---- bridge (layer.cpp) ----
void RescueDetachedViews(GtkWidget* dyingTopLevel);

// ---- Edit class (edit.cpp) ----
LRESULT CALLBACK EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool CreateEditWidget(const std::shared_ptr<Wnd>& w);

inline bool IsLocalHandle(HWND h) { return ((uintptr_t)h & 0x80000000u) != 0; }
inline HWND HandleOf(uint32_t v) { return (HWND)(uintptr_t)v; }
// A handle that may name another process's window (not ours, not dead).
inline bool MaybeForeign(HWND h) {
  return h && !IsLocalHandle(h) && (uintptr_t)h <= 0xffffffffu && !WasDestroyed(h);
}

}  // namespace win32
