// Engine API pieces that need no display: strings, reference counting,
// values, command lines, closures and tasks, worker threads, checks, menus
// and key codes.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser/browser_impl.h"
#include "browser/menu_model.h"
#include "common/message_codec.h"
#include "common/threads.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/cef_process_message.h"
#include "include/cef_runnable.h"
#include "include/wrapper/cef_closure_task.h"

namespace {

TEST(CefStringTest, ConvertsBetweenUtf8Utf16AndWide) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""}, {"abc", u"abc"}, {"调试窗口", u"调试窗口"}, {"a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
  };
  // Each row goes from UTF-8 to UTF-16, back to UTF-8, and from UTF-16 through wide characters and
  // back. The last row needs care: U+1F600 is four bytes in UTF-8, a surrogate pair in UTF-16, and
  // a single unit where wchar_t has 32 bits.
  for (const Case& c : cases) {
    CefString s(c.utf8);
    EXPECT_EQ(s.str(), c.utf16) << c.utf8;
    EXPECT_EQ(CefString(c.utf16).ToString(), c.utf8);
    EXPECT_EQ(CefString(CefString(c.utf16).ToWString()).str(), c.utf16);
  }
  // Broken UTF-8 becomes U+FFFD, not a truncated string.
  EXPECT_EQ(CefString("a\xC3z").str(), u"a\uFFFDz");
  // E4 announces three bytes and the input ends after two. The expected result has one U+FFFD for
  // each of the two bytes, not one for the broken sequence as a whole.
  EXPECT_EQ(CefString("\xE4\xB8").str(), u"\uFFFD\uFFFD");
}

TEST(CefStringTest, WritesThroughToStructureFields) {
  CefSettings settings;
  // A CefString built from a field's address works on the field itself, so assigning to this
  // temporary changes settings.locale.
  CefString(&settings.locale) = u"zh-CN";
  EXPECT_EQ(CefString(&settings.locale).ToString(), "zh-CN");
  CefCookie cookie;
  CefString(&cookie.path).FromASCII("/");
  EXPECT_EQ(cookie.path.str, u"/");
  // A copy owns its text.
  CefString field(&settings.locale);
  // Built from another CefString and not from an address, so the assignment to copy must leave
  // settings.locale at zh-CN.
  CefString copy(field);
  copy = u"en";
  EXPECT_EQ(settings.locale.str, u"zh-CN");
}

// Reports its destruction through an int outside the object, so a test can still read the count
// once the object is gone. That int must outlive the object.
class Counted : public CefBase {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() { ++*deleted_; }
  void Touch(int v) { last = v; }
  int last = 0;

 private:
  int* deleted_;
  IMPLEMENT_REFCOUNTING(Counted);
};

TEST(CefRefPtrTest, CountsAtomicallyAndDeletesOnce) {
  int deleted = 0;
  {
    CefRefPtr<Counted> a = new Counted(&deleted);
    EXPECT_TRUE(a->HasOneRef());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([a] {
        // Every pass adds a reference and drops it again, 80000 pairs over the eight threads. With
        // a count that is not atomic, lost updates could free the object early or leave the count
        // too high.
        for (int i = 0; i < 10000; ++i) CefRefPtr<Counted> copy = a;
      });
    // The threads hold captured references of their own, so they must have ended before HasOneRef
    // can be true again.
    for (auto& t : threads) t.join();
    EXPECT_TRUE(a->HasOneRef());
    // The second reference is taken through the base type from a raw pointer. It must raise the
    // same count, and at the end of the block the two releases together must delete the object
    // once.
    CefRefPtr<CefBase> base = a.get();
    EXPECT_FALSE(a->HasOneRef());
  }
  EXPECT_EQ(deleted, 1);
}

TEST(CefBindTest, ClosureHoldsItsObjectAndArguments) {
  int deleted = 0;
  base::Closure closure;
  {
    CefRefPtr<Counted> obj = new Counted(&deleted);
    // Bind gets a raw pointer, so the closure has to take its own reference. Without one, obj
    // leaving the block would already make deleted 1.
    closure = base::Bind(&Counted::Touch, obj.get(), 7);
  }
  EXPECT_EQ(deleted, 0);  // kept alive by the closure
  closure.Run();
  closure.Reset();
  EXPECT_EQ(deleted, 1);

  int sum = 0;
  // The first two parameters are stored and the last is left open: Run(2) calls the lambda with
  // &sum, 40 and 2, which writes 42.
  base::Callback<void(int)> partial = base::Bind([](int* out, int a, int b) { *out = a + b; }, &sum, 40);
  partial.Run(2);
  EXPECT_EQ(sum, 42);
}

TEST(CefBindTest, RunnableMethodCallsWithStoredArguments) {
  int deleted = 0;
  CefRefPtr<Counted> obj = new Counted(&deleted);
  CefRefPtr<CefTask> task = NewCefRunnableMethod(obj.get(), &Counted::Touch, 5);
  // Dropping obj before Execute leaves the task's reference as the one that keeps the object
  // alive.
  obj = nullptr;
  EXPECT_EQ(deleted, 0);
  task->Execute();
  task = nullptr;
  EXPECT_EQ(deleted, 1);
}

TEST(CefListValueTest, TypedAccessAnswersDefaultsForMissingOrMistyped) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Setting index 2 of an empty list makes its size 3. The skipped places 0 and 1 exist afterwards
  // and have the null type.
  EXPECT_TRUE(list->SetString(2, u"x"));  // grows
  EXPECT_EQ(list->GetSize(), 3u);
  EXPECT_EQ(list->GetType(0), VTYPE_NULL);
  list->SetBool(0, true);
  list->SetInt(1, -5);
  // A row gives an index and what the three getters must answer there. Index 1 holds -5, so GetInt
  // gives -5 while GetBool gives false and GetString an empty string. Indexes 3 and -1 lie outside
  // the list and give the defaults as well.
  struct Case {
    int index;
    bool b;
    int i;
    const char16_t* s;
  } cases[] = {{0, true, 0, u""}, {1, false, -5, u""}, {2, false, 0, u"x"}, {3, false, 0, u""}, {-1, false, 0, u""}};
  for (const Case& c : cases) {
    EXPECT_EQ(list->GetBool(c.index), c.b) << c.index;
    EXPECT_EQ(list->GetInt(c.index), c.i) << c.index;
    EXPECT_EQ(list->GetString(c.index), c.s) << c.index;
  }
  // Past the end the type is invalid, which tells a place that does not exist from a place holding
  // null.
  EXPECT_EQ(list->GetType(9), VTYPE_INVALID);
  EXPECT_TRUE(list->SetSize(1));
  EXPECT_EQ(list->GetSize(), 1u);
  EXPECT_FALSE(list->SetInt(-1, 3));
}

TEST(CefProcessMessageTest, ArgumentsSurviveTheWireFormat) {
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(u"call");
  CefRefPtr<CefListValue> args = m->GetArgumentList();
  args->SetBool(0, true);
  // The largest 32-bit signed value, so that a narrower number type on the wire would show.
  args->SetInt(1, 2147483647);
  args->SetString(2, u"页面");
  args->SetDouble(3, 2.5);
  args->SetNull(4);
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 9);
  args->SetList(5, inner);
  // ref_sink turns a floating reference into an owned one, which the unref below pairs with. The
  // decoded list is read after that unref, so it must not depend on the variant still being held
  // here.
  GVariant* wire = g_variant_ref_sink(cef_internal::EncodeList(args));
  CefRefPtr<CefListValue> back = cef_internal::DecodeList(wire);
  g_variant_unref(wire);
  ASSERT_EQ(back->GetSize(), 6u);
  EXPECT_TRUE(back->GetBool(0));
  EXPECT_EQ(back->GetInt(1), 2147483647);
  EXPECT_EQ(back->GetString(2), u"页面");
  EXPECT_DOUBLE_EQ(back->GetDouble(3), 2.5);
  EXPECT_EQ(back->GetType(4), VTYPE_NULL);
  EXPECT_EQ(back->GetList(5)->GetInt(0), 9);
  // A copy is deep.
  CefRefPtr<CefProcessMessage> copy = m->Copy();
  // The change is made in the nested list, because a shallow copy would share it and args would
  // then show 1 instead of 9.
  copy->GetArgumentList()->GetList(5)->SetInt(0, 1);
  EXPECT_EQ(args->GetList(5)->GetInt(0), 9);
}

TEST(CefCommandLineTest, SwitchesWithOrWithoutDashes) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  // Covers a quoted program path with a space, a switch with one dash, a quoted value and a plain
  // argument. The bare "--" ends the switches, so "--not" must come out as an argument and must
  // not be found as a switch.
  line->InitFromString(u"\"C:\\Program Files\\b.exe\" --type=renderer -flag --path=\"a b\" file.txt -- --not");
  EXPECT_EQ(line->GetProgram(), u"C:\\Program Files\\b.exe");
  struct Case {
    const char16_t* name;
    bool has;
    const char16_t* value;
  } cases[] = {
      {u"type", true, u"renderer"}, {u"--type", true, u"renderer"}, {u"-flag", true, u""}, {u"flag", true, u""},
      {u"path", true, u"a b"},      {u"not", false, u""},           {u"TYPE", true, u"renderer"},
  };
  // Lookup ignores leading dashes and case. A switch without a value and a missing switch both
  // answer an empty value, so HasSwitch is needed to tell "flag" from "not".
  for (const Case& c : cases) {
    EXPECT_EQ(line->HasSwitch(c.name), c.has) << CefString(c.name).ToString();
    EXPECT_EQ(line->GetSwitchValue(c.name), c.value) << CefString(c.name).ToString();
  }
  CefCommandLine::ArgumentList args;
  line->GetArguments(args);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], u"file.txt");
  EXPECT_EQ(args[1], u"--not");

  line->AppendSwitch(u"--disable-gpu");
  line->AppendSwitchWithValue(u"renderer-process-limit", u"2");
  // Same switch in its other spelling: the later value 3 replaces 2, and the map below lists the
  // name without dashes.
  line->AppendSwitchWithValue(u"--renderer-process-limit", u"3");
  EXPECT_TRUE(line->HasSwitch(u"disable-gpu"));
  EXPECT_EQ(line->GetSwitchValue(u"--renderer-process-limit"), u"3");
  CefCommandLine::SwitchMap switches;
  line->GetSwitches(switches);
  EXPECT_EQ(switches.count(u"renderer-process-limit"), 1u);
}

TEST(CefCommandLineTest, GlobalLineIsReadOnly) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  EXPECT_TRUE(global->IsReadOnly());
  // On a read-only line the call has no effect. The copy taken below is writable, and its switch
  // is found there.
  global->AppendSwitch(u"added");
  EXPECT_FALSE(global->HasSwitch(u"added"));
  CefRefPtr<CefCommandLine> copy = global->Copy();
  copy->AppendSwitch(u"added");
  EXPECT_TRUE(copy->HasSwitch(u"added"));
}

// Starts this test program again with one argument and returns its exit code, or -1 if it did not
// exit normally. With a --type= argument, main hands the child to CefExecuteProcess instead of
// running tests.
int RunSelf(const char* arg) {
  pid_t pid = fork();
  if (pid == 0) {
    char self[4096];
    // readlink writes no terminating zero, hence the byte kept free and the zero set below. On
    // failure the path becomes empty and execl fails.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    execl(self, self, arg, static_cast<char*>(nullptr));
    // Reached when execl fails. _exit skips the exit handlers and buffered output inherited from
    // the parent, and 99 differs from the codes 0 and 1 that the test expects.
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CefExecuteProcessTest, RoleComesFromTheTypeSwitch) {
  // Without a type switch the answer is -1, which tells the caller to go on as the browser
  // process. This can be called in the test process itself, while the roles below run in children.
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);
  EXPECT_EQ(RunSelf("--type=renderer"), 0);
  EXPECT_EQ(RunSelf("--type=bogus"), 1);
}

TEST(CefLoggingDeathTest, FailedCheckNamesTheCondition) {
  int answer = 41;
  // The statement runs in a child process and its error output is matched against the pattern. The
  // dot is escaped because it is meant literally.
  EXPECT_DEATH(CHECK(answer == 42) << "wrong", "Check failed: answer == 42\\. wrong");
  EXPECT_DEATH(LOG(FATAL) << "stop", "FATAL.*stop");
}

// Starts and stops the threads around each test, so tests outside this fixture find none running.
// The test of failing posts relies on that.
class WorkerThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { cef_internal::StartWorkerThreads(); }
  void TearDown() override { cef_internal::StopWorkerThreads(); }
};

TEST_F(WorkerThreadsTest, TasksRunInOrderOnTheirThreadAndDelaysHold) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> order;
  // Written by tasks on the worker thread and read by the test thread without the mutex, hence
  // atomic.
  std::atomic<bool> on_io{true};
  auto add = [&](int v) {
    if (!CefCurrentlyOn(TID_IO)) on_io = false;
    std::lock_guard<std::mutex> lock(m);
    order.push_back(v);
    cv.notify_all();
  };
  auto start = std::chrono::steady_clock::now();
  // The delayed task is posted first but carries 3, so the order 0, 1, 2, 3 shows that it did not
  // hold up the later ones. start is taken before posting, which makes 150 ms a lower bound for
  // the whole run.
  EXPECT_TRUE(CefPostDelayedTask(TID_IO, base::Bind(add, 3), 150));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(CefPostTask(TID_IO, base::Bind(add, i)));
  std::unique_lock<std::mutex> lock(m);
  // The predicate is checked under the lock before waiting, so tasks that finished earlier are not
  // missed. Five seconds cap the wait if a task gets lost.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return order.size() == 4; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(on_io);
  EXPECT_FALSE(CefCurrentlyOn(TID_IO));
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
}

TEST(CefThreadsTest, PostingFailsWhenTheThreadIsNotRunning) {
  // A post with no running thread must be refused with false, so the caller learns that the task
  // will not run.
  EXPECT_FALSE(CefPostTask(TID_IO, base::Bind([] {})));
  EXPECT_FALSE(CefPostTask(TID_UI, base::Bind([] {})));
}

TEST(CefMenuModelTest, ItemsCanBeClearedExtendedAndRelabelled) {
  CefRefPtr<CefMenuModel> model = cef_internal::CreateMenuModel();
  model->AddItem(MENU_ID_BACK, u"Back");
  model->AddSeparator();
  model->AddItem(MENU_ID_USER_FIRST, u"Mine");
  EXPECT_EQ(model->GetCount(), 3);
  EXPECT_EQ(model->GetTypeAt(1), MENUITEMTYPE_SEPARATOR);
  EXPECT_EQ(model->GetCommandIdAt(2), MENU_ID_USER_FIRST);
  EXPECT_TRUE(model->SetLabel(MENU_ID_BACK, u"后退"));
  EXPECT_EQ(model->GetLabelAt(0), u"后退");
  EXPECT_FALSE(model->SetLabel(MENU_ID_PRINT, u"x"));  // not there
  EXPECT_TRUE(model->Remove(MENU_ID_BACK));
  // With Back gone the separator moves to index 0 and Mine from 2 to 1.
  EXPECT_EQ(model->GetIndexOf(MENU_ID_USER_FIRST), 1);
  EXPECT_FALSE(model->Remove(MENU_ID_BACK));
  EXPECT_TRUE(model->Clear());
  EXPECT_EQ(model->GetCount(), 0);
}

TEST(CefKeysTest, KeyvalsGiveWindowsKeyCodes) {
  struct Case {
    guint keyval;
    int vk;
  } cases[] = {{GDK_KEY_a, 'A'},        {GDK_KEY_Z, 'Z'},        {GDK_KEY_5, '5'},     {GDK_KEY_F5, 0x74},
               {GDK_KEY_F12, 0x7B},     {GDK_KEY_Return, 0x0D},  {GDK_KEY_plus, 0xBB}, {GDK_KEY_minus, 0xBD},
               {GDK_KEY_KP_Add, 0x6B},  {GDK_KEY_Escape, 0x1B},  {GDK_KEY_Left, 0x25}, {GDK_KEY_Delete, 0x2E}};
  for (const Case& c : cases) {
    EXPECT_EQ(cef_internal::WindowsKeyCodeFromKeyval(c.keyval), c.vk) << c.keyval;
    // Compares key codes and not keyvals, since several keyvals share one code. GDK_KEY_plus gives
    // 0xBB, which without shift gives GDK_KEY_equal, and that must lead to 0xBB again.
    EXPECT_EQ(cef_internal::WindowsKeyCodeFromKeyval(cef_internal::KeyvalFromWindowsKeyCode(c.vk, false)), c.vk);
  }
  // The second argument is the shift state, which decides between the two characters of one key.
  EXPECT_EQ(cef_internal::KeyvalFromWindowsKeyCode(0xBB, true), guint(GDK_KEY_plus));
  EXPECT_EQ(cef_internal::KeyvalFromWindowsKeyCode(0xBB, false), guint(GDK_KEY_equal));
}

TEST(CefKeysTest, PressGivesRawKeyDownAndCharReleaseGivesKeyUp) {
  GdkEventKey press{};
  press.type = GDK_KEY_PRESS;
  press.keyval = GDK_KEY_a;
  press.hardware_keycode = 38;
  std::vector<CefKeyEvent> events = cef_internal::TranslateKeyEvent(&press);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, KEYEVENT_RAWKEYDOWN);
  EXPECT_EQ(events[0].windows_key_code, 'A');
  EXPECT_EQ(events[0].native_key_code, 38);
  EXPECT_EQ(events[1].type, KEYEVENT_CHAR);
  EXPECT_EQ(events[1].character, u'a');
  // A raw key down must become message 0x0100 with the key code in wParam; the release at the end
  // must become 0x0101.
  MSG msg = cef_internal::MessageForKeyEvent(events[0], nullptr);
  EXPECT_EQ(msg.message, 0x0100u);
  EXPECT_EQ(msg.wParam, WPARAM('A'));

  // The cases from here on copy press and change one field or two, so a different result comes
  // from that change.
  GdkEventKey f5 = press;
  f5.keyval = GDK_KEY_F5;
  events = cef_internal::TranslateKeyEvent(&f5);
  ASSERT_EQ(events.size(), 1u);  // no character
  EXPECT_EQ(events[0].windows_key_code, 0x74);

  GdkEventKey ctrl = press;
  ctrl.state = GDK_CONTROL_MASK;
  events = cef_internal::TranslateKeyEvent(&ctrl);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].character, 1);  // Ctrl+A types U+0001, as on Windows
  EXPECT_TRUE(events[0].modifiers & EVENTFLAG_CONTROL_DOWN);

  GdkEventKey release = press;
  release.type = GDK_KEY_RELEASE;
  events = cef_internal::TranslateKeyEvent(&release);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, KEYEVENT_KEYUP);
  EXPECT_EQ(cef_internal::MessageForKeyEvent(events[0], nullptr).message, 0x0101u);
}

}  // namespace

// The arguments are searched before GoogleTest starts. Otherwise the child made by RunSelf would
// run the whole test suite, which would start further children.
int main(int argc, char** argv) {
  // Started as a sub-process role by the test of CefExecuteProcess.
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], "--type=", 7) == 0) return CefExecuteProcess(CefMainArgs(argc, argv), nullptr, nullptr);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
