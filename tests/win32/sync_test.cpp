// Events, waits, threads and critical sections.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(Sync, EventResetModes) {
  struct Case {
    BOOL manual;
    DWORD secondWait;
  } cases[] = {{TRUE, WAIT_OBJECT_0}, {FALSE, WAIT_TIMEOUT}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.manual ? "manual" : "auto");
    HANDLE e = CreateEventW(nullptr, c.manual, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_OBJECT_0);
    // The first wait consumed an auto-reset event's signal, so here it times out, while a
    // manual-reset event stays signalled until ResetEvent. The zero timeouts only sample the
    // state.
    EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
  }
}

TEST(Sync, WaitForMultipleReportsTheFirstSignalledAndAll) {
  HANDLE e[3];
  for (auto& h : e) h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetEvent(e[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), (DWORD)WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 10), (DWORD)WAIT_TIMEOUT);
  SetEvent(e[0]);
  SetEvent(e[1]);
  // The events are manual-reset, so the waits above left e[2] signalled and only e[0] and e[1] had
  // to be added.
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), (DWORD)WAIT_OBJECT_0);
  for (auto& h : e) CloseHandle(h);
}

DWORD WINAPI SignalLater(LPVOID p) {
  Sleep(30);
  SetEvent((HANDLE)p);
  return 9;
}

TEST(Sync, ThreadSignalsAnEventAndItsHandleWhenDone) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD start = GetTickCount();
  HANDLE t = CreateThread(nullptr, 0, SignalLater, e, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 5000), (DWORD)WAIT_OBJECT_0);
  // The bound is a little under the 30 ms sleep, because the tick counter moves in coarse steps.
  // Unsigned subtraction stays right if the counter wraps.
  EXPECT_GE(GetTickCount() - start, 25u);
  // A thread handle is signalled only once the thread has ended; before that the exit code would
  // read STILL_ACTIVE instead of 9.
  EXPECT_EQ(WaitForSingleObject(t, 5000), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 9u);
  CloseHandle(t);
  CloseHandle(e);
}

unsigned __stdcall Count(void* p) {
  auto* args = static_cast<std::pair<CRITICAL_SECTION*, long*>*>(p);
  for (int i = 0; i < 10000; ++i) {
    EnterCriticalSection(args->first);
    // This is a separate read, add and write, so without the lock two threads could lose an update
    // and the total would fall short of 40000.
    ++*args->second;
    LeaveCriticalSection(args->first);
  }
  return 0;
}

TEST(Sync, CriticalSectionAndInterlockedKeepCounts) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long n = 0;
  // All four threads share this pair, the lock and the counter on the test's stack, so they have
  // to end before the lock is deleted.
  std::pair<CRITICAL_SECTION*, long*> args{&cs, &n};
  HANDLE t[4];
  for (auto& h : t) h = (HANDLE)_beginthreadex(nullptr, 0, Count, &args, 0, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(4, t, TRUE, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(n, 40000);
  for (auto& h : t) CloseHandle(h);
  DeleteCriticalSection(&cs);
  LONG v = 5;
  // Increment returns the new value, the other two the old one: 5 becomes 6, then 1, then 9
  // because the comparand 1 matches.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedExchange(&v, 1), 6);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
  EXPECT_EQ(v, 9);
}

TEST(Sync, BadHandlesFail) {
  HANDLE bogus = (HANDLE)(uintptr_t)0x7ff0;
  // Cleared first, so that the error code read below must come from the failed wait.
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(bogus));
  EXPECT_FALSE(CloseHandle(bogus));
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(e);
  EXPECT_FALSE(SetEvent(e)) << "a closed handle is dead";
  EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
}

TEST(Sync, DuplicateHandleInTheSameProcessSharesTheEvent) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_NE(copy, e);
  // The event lives until its last handle is closed, so the copy still works.
  CloseHandle(e);
  SetEvent(copy);
  EXPECT_EQ(WaitForSingleObject(copy, 0), (DWORD)WAIT_OBJECT_0);
  CloseHandle(copy);
}

}  // namespace
