// Message boxes shown for real in Xvfb, answered with XTest clicks and keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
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
  std::string title, text;
  std::vector<std::string> labels;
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

gboolean Tick(gpointer data) {
  auto* d = static_cast<Driver*>(data);
  if (++d->ticks > 200) return G_SOURCE_REMOVE;  // the test then times out on its own
  GtkWidget* dialog = FindDialog();
  if (!dialog || d->ticks % 3 != 0 || d->next >= d->steps.size()) return G_SOURCE_CONTINUE;
  Display* x = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(dialog));
  std::vector<GtkWidget*> buttons;
  CollectButtons(dialog, &buttons);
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
    for (GtkWidget* b : buttons)
      if (LabelOf(b) == step.button) {
        MovePointerTo(x, b);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
      }
  } else if (step.key) {
    MovePointerTo(x, dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    XSetInputFocus(x, GDK_WINDOW_XID(gtk_widget_get_window(dialog)), RevertToParent, CurrentTime);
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
