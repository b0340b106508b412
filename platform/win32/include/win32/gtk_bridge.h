// Between the window layer and the layers above it that touch GTK
// themselves (the engine layer's WebKitGTK views, the toolkit's edit box).
#pragma once

#include "win32/base.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkDialog GtkDialog;

// Initialises GTK (when no one has) and the layer; the calling thread becomes
// the GTK thread. Idempotent; returns false when no display can be opened.
bool Win32Initialize();
// True on the thread that runs GTK and the GLib default main context.
bool Win32IsGtkThread();

// The GtkWindow of a top-level window, or the widget of a child window.
GtkWidget* Win32GetWidget(HWND hwnd);
// The container child windows are placed in (a GtkLayout), or nullptr.
GtkWidget* Win32GetClientWidget(HWND hwnd);
// The window a widget belongs to (the widget itself or its nearest ancestor).
HWND Win32WindowFromWidget(GtkWidget* widget);

// Makes a foreign widget (a web view, not yet in any container) a child
// window of parent at the given client rectangle. Its GdkWindow is made
// native and the handle is its X11 id; SetParent moves that X11 window along
// (or hides it, for a null parent), so the handle stays valid everywhere.
HWND Win32AdoptWidget(GtkWidget* widget, HWND parent, int x, int y, int width, int height);
// The X11 window that currently shows hwnd (may differ from the handle after
// a SetParent to another top-level), or 0.
unsigned long Win32GetXWindow(HWND hwnd);
// The window whose handle or current X11 window is xid, or nullptr.
HWND Win32WindowFromXWindow(unsigned long xid);

// Runs pending GLib events of the GTK thread without blocking.
void Win32PumpEvents();

// Shows a dialog modally and waits for its response, as gtk_dialog_run does,
// but inside the thread's message loop: posted messages and timers are
// dispatched meanwhile, as in a Windows modal loop. Returns the response, or
// GTK_RESPONSE_NONE when the dialog went away unanswered or a WM_QUIT ended
// the wait (the quit is posted again for the loop outside).
int Win32RunDialog(GtkDialog* dialog);
