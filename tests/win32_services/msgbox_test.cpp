// Message boxes shown for real in Xvfb, answered with XTest clicks and keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MessageBoxHook, AnswersWithoutADisplay) {
  struct Seen {
    std::u16string text, caption;
    UINT type = 0;
  } seen;
  win32::SetMessageBoxHook([&](HWND, const std::u16string& text, const std::u16string& caption, UINT type) {
    seen = {text, caption, type};
    return IDNO;
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"\u662f\u5426\u8986\u76d6", u"\u6dfb\u52a0", MB_YESNO), IDNO);
  EXPECT_EQ(seen.text, u"\u662f\u5426\u8986\u76d6");
  EXPECT_EQ(seen.caption, u"\u6dfb\u52a0");
  EXPECT_EQ(seen.type, UINT(MB_YESNO));
  MessageBoxW(nullptr, u"t", nullptr, MB_OK);
  EXPECT_EQ(seen.caption, u"Error");
  win32::SetMessageBoxHook(nullptr);
}

const int kUnanswered = 999;

// One step of a person answering the dialog: a click on a labelled button,
// or a key.
struct Step {
  const char* button;  // label without mnemonic, or nullptr
  KeySym key;
};

struct Driver {
  std::vector<Step> steps;
  size_t next = 0;
  int ticks = 0;
  bool asAPerson = false;  // keys go wherever the X focus is; no help given
  int shownTicks = 0;
  GtkWidget* clicked = nullptr;  // the dialog last clicked, while it lives
  int sinceClick = 0;
  std::string title, text;
  std::vector<std::string> labels;
  ~Driver() {
    if (clicked) g_object_remove_weak_pointer(G_OBJECT(clicked), reinterpret_cast<gpointer*>(&clicked));
  }
};

GtkWidget* FindDialog() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

void CollectButtons(GtkWidget* w, std::vector<GtkWidget*>* out) {
  if (GTK_IS_BUTTON(w)) out->push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next) CollectButtons(GTK_WIDGET(c->data), out);
    g_list_free(children);
  }
}

std::string LabelOf(GtkWidget* button) {
  std::string label = gtk_button_get_label(GTK_BUTTON(button)) ? gtk_button_get_label(GTK_BUTTON(button)) : "";
  std::string plain;
  for (char c : label)
    if (c != '_') plain += c;
  return plain;
}

void MovePointerTo(Display* x, GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int wx = 0, wy = 0, ox = 0, oy = 0;
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  gtk_widget_translate_coordinates(widget, top, a.width / 2, a.height / 2, &wx, &wy);
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  XTestFakeMotionEvent(x, -1, ox + wx, oy + wy, CurrentTime);
}

void Click(Display* x, const std::vector<GtkWidget*>& buttons, const char* label) {
  for (GtkWidget* b : buttons)
    if (LabelOf(b) == label) {
      MovePointerTo(x, b);
      XTestFakeButtonEvent(x, 1, True, CurrentTime);
      XTestFakeButtonEvent(x, 1, False, CurrentTime);
    }
}

gboolean Tick(gpointer data) {
  auto* d = static_cast<Driver*>(data);
  if (++d->ticks > 200) return G_SOURCE_REMOVE;  // the test then times out on its own
  GtkWidget* dialog = FindDialog();
  if (dialog && d->asAPerson && ++d->shownTicks > 170) {
    gtk_dialog_response(GTK_DIALOG(dialog), kUnanswered);  // the keys never reached it
    return G_SOURCE_REMOVE;
  }
  if (!dialog || d->ticks % 3 != 0) return G_SOURCE_CONTINUE;
  Display* x = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(dialog));
  std::vector<GtkWidget*> buttons;
  CollectButtons(dialog, &buttons);
  // A click always answers; a box still up after one missed it (a loaded
  // machine can place the box after the pointer moved), so click again.
  if (d->clicked == dialog && ++d->sinceClick > 10) {
    d->sinceClick = 0;
    Click(x, buttons, d->steps[d->next - 1].button);
    XFlush(x);
    return G_SOURCE_CONTINUE;
  }
  if (d->next >= d->steps.size() || d->clicked == dialog) return G_SOURCE_CONTINUE;
  if (d->next == 0) {
    d->title = gtk_window_get_title(GTK_WINDOW(dialog));
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    d->text = text ? text : "";
    g_free(text);
    for (GtkWidget* b : buttons) d->labels.push_back(LabelOf(b));
  }
  const Step& step = d->steps[d->next++];
  if (step.button) {
    Click(x, buttons, step.button);
    if (d->clicked) g_object_remove_weak_pointer(G_OBJECT(d->clicked), reinterpret_cast<gpointer*>(&d->clicked));
    d->clicked = dialog;
    d->sinceClick = 0;
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&d->clicked));
  } else if (step.key) {
    if (!d->asAPerson) {
      MovePointerTo(x, dialog);
      gtk_window_present(GTK_WINDOW(dialog));
      XSetInputFocus(x, GDK_WINDOW_XID(gtk_widget_get_window(dialog)), RevertToParent, CurrentTime);
    }
    KeyCode code = XKeysymToKeycode(x, step.key);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
  }
  XFlush(x);
  return G_SOURCE_CONTINUE;
}

TEST(MessageBoxOnScreen, ButtonSetsAndAnswers) {
  ASSERT_NE(gdk_display_get_default(), nullptr);
  struct Case {
    UINT type;
    std::vector<Step> steps;
    std::vector<std::string> labels;
    int answer;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, {{"No", 0}}, {"Yes", "No"}, IDNO},
      {MB_YESNOCANCEL, {{"Cancel", 0}}, {"Yes", "No", "Cancel"}, IDCANCEL},
      {MB_OK | MB_ICONINFORMATION, {{nullptr, XK_Return}}, {"OK"}, IDOK},
      {MB_YESNOCANCEL, {{nullptr, XK_Escape}}, {"Yes", "No", "Cancel"}, IDCANCEL},
      // Escape cannot close a box without Cancel; it must be answered.
      {MB_YESNO, {{nullptr, XK_Escape}, {"Yes", 0}}, {"Yes", "No"}, IDYES},
  };
  for (const Case& c : cases) {
    Driver driver;
    driver.steps = c.steps;
    guint source = g_timeout_add(30, Tick, &driver);
    int answer = MessageBoxW(nullptr, u"\u6536\u85cf\u7684\u7f51\u5740", u"\u63d0\u793a", c.type);
    g_source_remove(source);
    EXPECT_EQ(answer, c.answer) << c.type;
    EXPECT_EQ(driver.next, c.steps.size());
    EXPECT_EQ(driver.labels, c.labels);
    EXPECT_EQ(driver.title, "\xe6\x8f\x90\xe7\xa4\xba");
    EXPECT_EQ(driver.text, "\xe6\x94\xb6\xe8\x97\x8f\xe7\x9a\x84\xe7\xbd\x91\xe5\x9d\x80");
  }
}

// Answers one box as the driver's steps do; returns the answer.
int Answer(UINT type, const std::vector<Step>& steps, Driver* driver, HWND owner = nullptr) {
  driver->steps = steps;
  guint source = g_timeout_add(30, Tick, driver);
  int answer = MessageBoxW(owner, u"text", u"t", type);
  GSource* s = g_main_context_find_source_by_id(nullptr, source);
  if (s && !g_source_is_destroyed(s)) g_source_remove(source);
  return answer;
}

// A top-level window of the layer with the keyboard focus, the pointer
// resting at its corner, as the browser's window is when it asks.
HWND FocusedOwner() {
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MsgBoxOwner";
    return RegisterClassW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  HWND owner = CreateWindowExW(0, u"MsgBoxOwner", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                               nullptr, nullptr);
  if (!owner) return nullptr;
  SetForegroundWindow(owner);
  SetFocus(owner);
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(x, -1, 5, 5, CurrentTime);
  XFlush(x);
  Window xid = Window(uintptr_t(owner));
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  for (;;) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    if (focus == xid || g_get_monotonic_time() > deadline) break;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  return owner;
}

// Return answers the default button; Escape answers Cancel, or OK in a box
// with OK alone, and does nothing in a box without either.
TEST(MessageBoxOnScreen, KeysAnswerAsOnWindows) {
  ASSERT_NE(gdk_display_get_default(), nullptr);
  struct Case {
    UINT type;
    KeySym key;
    const char* thenClick;  // a box the key left open is answered so
    int answer;
  } cases[] = {
      {MB_OK, XK_Return, nullptr, IDOK},
      {MB_OK, XK_Escape, nullptr, IDOK},
      {MB_OKCANCEL, XK_Return, nullptr, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, XK_Return, nullptr, IDCANCEL},
      {MB_OKCANCEL, XK_Escape, nullptr, IDCANCEL},
      {MB_ABORTRETRYIGNORE, XK_Return, nullptr, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, XK_Return, nullptr, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, XK_Return, nullptr, IDIGNORE},
      {MB_ABORTRETRYIGNORE, XK_Escape, "Retry", IDRETRY},
      {MB_YESNOCANCEL, XK_Return, nullptr, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, XK_Return, nullptr, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, XK_Return, nullptr, IDCANCEL},
      {MB_YESNOCANCEL, XK_Escape, nullptr, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, XK_Return, nullptr, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, XK_Return, nullptr, IDNO},
      {MB_YESNO, XK_Escape, "No", IDNO},
      {MB_RETRYCANCEL, XK_Return, nullptr, IDRETRY},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, XK_KP_Enter, nullptr, IDCANCEL},
      {MB_RETRYCANCEL, XK_Escape, nullptr, IDCANCEL},
  };
  HWND owner = FocusedOwner();
  ASSERT_NE(owner, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type << " key 0x" << c.key);
    std::vector<Step> steps{{nullptr, c.key}};
    if (c.thenClick) steps.push_back({c.thenClick, 0});
    Driver driver;
    driver.asAPerson = true;
    EXPECT_EQ(Answer(c.type, steps, &driver, owner), c.answer);
    EXPECT_EQ(driver.next, steps.size());
  }
  DestroyWindow(owner);
}

// Button labels follow the user's language: GTK's translations for OK,
// Cancel, Yes and No, the layer's own for the rest.
TEST(MessageBoxOnScreen, LabelsFollowTheUsersLanguage) {
  ASSERT_NE(gdk_display_get_default(), nullptr);
  std::string locale = setlocale(LC_ALL, nullptr);
  const char* vars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* v : vars)
    if (getenv(v)) saved.push_back({v, getenv(v)});
  for (const char* v : vars) unsetenv(v);
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  bool haveLocale = setlocale(LC_ALL, "zh_CN.UTF-8") != nullptr;
  struct Case {
    UINT type;
    std::vector<std::string> labels;
  } cases[] = {
      {MB_OK, {"\u786e\u5b9a(O)"}},
      {MB_OKCANCEL, {"\u786e\u5b9a(O)", "\u53d6\u6d88(C)"}},
      {MB_YESNOCANCEL, {"\u662f(Y)", "\u5426(N)", "\u53d6\u6d88(C)"}},
      {MB_ABORTRETRYIGNORE, {"\u4e2d\u6b62(A)", "\u91cd\u8bd5(R)", "\u5ffd\u7565(I)"}},
      {MB_RETRYCANCEL, {"\u91cd\u8bd5(R)", "\u53d6\u6d88(C)"}},
  };
  if (haveLocale) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.type);
      Driver driver;
      Answer(c.type, {{nullptr, XK_Return}}, &driver);
      EXPECT_EQ(driver.labels, c.labels);
    }
  }
  unsetenv("LC_ALL");
  for (auto& v : saved) setenv(v.first.c_str(), v.second.c_str(), 1);
  setlocale(LC_ALL, locale.c_str());
  ASSERT_TRUE(haveLocale) << "no zh_CN.UTF-8 locale (scripts/deps.sh makes it)";
  Driver driver;
  Answer(MB_YESNO, {{nullptr, XK_Return}}, &driver);
  EXPECT_EQ(driver.labels, (std::vector<std::string>{"Yes", "No"})) << "back in the test's own language";
}

int timer_ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++timer_ticks; }

// The box runs the thread's message loop, so timers and posted work go on.
TEST(MessageBoxOnScreen, ThreadMessagesGoOnWhileItIsUp) {
  timer_ticks = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 10, CountTick);
  ASSERT_NE(timer, 0u);
  Driver driver;
  driver.steps = {{nullptr, 0}, {nullptr, 0}, {"OK", 0}};  // give the loop a few rounds, then answer
  guint source = g_timeout_add(30, Tick, &driver);
  EXPECT_EQ(MessageBoxW(nullptr, u"wait", u"t", MB_OK), IDOK);
  g_source_remove(source);
  KillTimer(nullptr, timer);
  EXPECT_GT(timer_ticks, 3);
}

// Called from a worker, the box is shown by the GTK thread and the worker
// gets the answer.
TEST(MessageBoxOnScreen, FromAnotherThread) {
  Driver driver;
  driver.steps = {{"Yes", 0}};
  guint source = g_timeout_add(30, Tick, &driver);
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = MessageBoxW(nullptr, u"from a worker", u"t", MB_YESNO); });
  while (answer == -1) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  g_source_remove(source);
  EXPECT_EQ(answer, IDYES);
  EXPECT_EQ(driver.text, "from a worker");
}

}  // namespace
