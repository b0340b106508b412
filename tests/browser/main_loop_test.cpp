// The main thread's loop: task order across its states and the quit code.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Cef3/browser/main_message_loop.h"

namespace {

// Collects task names in the order they ran. The mutex keeps the list intact even if a task were
// to run on a wrong thread, so the test can report that instead of corrupting memory.
struct Journal {
  std::mutex lock;
  std::vector<std::string> entries;
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back(s);
  }
};

// Wraps a callable as a CefTask. The optional counter goes up on construction and down on
// destruction, which lets a test see whether the loop has let go of its tasks.
class FnTask : public CefTask {
 public:
  FnTask(std::function<void()> fn, std::atomic<int>* alive = nullptr) : fn_(std::move(fn)), alive_(alive) {
    if (alive_) ++*alive_;
  }
  ~FnTask() override {
    if (alive_) --*alive_;
  }
  void Execute() override { fn_(); }

 private:
  std::function<void()> fn_;
  std::atomic<int>* alive_;
  IMPLEMENT_REFCOUNTING(FnTask);
};

// The raw pointer becomes a CefRefPtr on return, so the caller holds the first reference and the
// task dies with the last one.
CefRefPtr<CefTask> Task(std::function<void()> fn, std::atomic<int>* alive = nullptr) {
  return new FnTask(std::move(fn), alive);
}

TEST(MainMessageLoop, InstancePointerFollowsTheObject) {
  EXPECT_EQ(CMainMessageLoopWin::GetMainMessageLoop(), nullptr);
  {
    CMainMessageLoopWin loop;
    EXPECT_EQ(CMainMessageLoopWin::GetMainMessageLoop(), &loop);
    EXPECT_TRUE(loop.RunsTasksOnCurrentThread());
    // Starts as true, so the false expected below must have come from the other thread.
    bool other = true;
    std::thread([&] { other = loop.RunsTasksOnCurrentThread(); }).join();
    EXPECT_FALSE(other);
  }
  EXPECT_EQ(CMainMessageLoopWin::GetMainMessageLoop(), nullptr);
}

TEST(MainMessageLoop, TasksRunInPostingOrderAcrossStatesAndRunReturnsTheQuitCode) {
  Journal journal;
  std::atomic<int> alive{0};
  const DWORD main_thread = GetCurrentThreadId();
  std::atomic<bool> all_on_main{true};
  // The name is copied into the task because the string passed in is gone by the time the task
  // runs; the rest is captured by reference and outlives the loop.
  auto record = [&](const std::string& name) {
    return Task([&, name] {
      if (GetCurrentThreadId() != main_thread) all_on_main = false;
      journal.Add(name);
    }, &alive);
  };

  // Declared outside the block so that the loop is destroyed before the released tasks are
  // counted.
  int code = 0;
  {
    CMainMessageLoopWin loop;
    EXPECT_EQ(loop.task_window(), nullptr);
    // Constructed: tasks wait, from this thread and from others.
    loop.PostTask(record("before-1"));
    // Joined at once, which fixes "before-2" between the two posts made on this thread.
    std::thread([&] { loop.PostTask(record("before-2")); }).join();
    loop.PostTask(Task([&] {
      journal.Add("running");
      EXPECT_NE(loop.task_window(), nullptr);
      // Posted from inside a task: runs later, not at once.
      loop.PostTask(record("nested"));
      journal.Add("running-end");
      // The main thread sits in join() while this thread posts, so PostTask must not wait for the
      // main thread, or both would hang.
      std::thread([&] {
        loop.PostTask(record("from-thread"));
        // The quit is wrapped in a task because PostQuitMessage acts on the queue of the thread
        // that calls it, and Run reads the main thread's.
        loop.PostTask(Task([&] { PostQuitMessage(7); }));
      }).join();
    }));

    code = loop.Run();
    EXPECT_EQ(loop.task_window(), nullptr);
    // Stopped: posted tasks wait again and are released, never run.
    loop.PostTask(record("after-run"));
    // "after-run" is still held by the loop here; the zero below shows that its destructor
    // releases it.
    EXPECT_GT(alive.load(), 0);
  }
  EXPECT_EQ(code, 7);
  EXPECT_EQ(alive.load(), 0) << "every task released";
  EXPECT_TRUE(all_on_main.load());
  // "nested" comes after "running-end" because a post from inside a task is queued, and before
  // "from-thread" because it was posted first.
  std::vector<std::string> expected = {"before-1", "before-2", "running", "running-end", "nested", "from-thread"};
  EXPECT_EQ(journal.entries, expected);
}

TEST(MainMessageLoop, ManyThreadsEachTaskRunsOnceInPerThreadOrder) {
  const int kThreads = 6, kPosts = 300;
  // One list per posting thread, with no lock: the tasks that append to them are meant to run on
  // the loop's thread alone.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> done{0};
  CMainMessageLoopWin loop;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i)
        loop.PostTask(Task([&, t, i] {
          seen[t].push_back(i);
          // The last of the 6 * 300 = 1800 tasks ends the loop, so Run returns only after the
          // others have run. A lost task would leave it running.
          if (++done == kThreads * kPosts) PostQuitMessage(0);
        }));
    });
  }
  // Run starts while the threads may still be posting, so tasks from before and during the run are
  // mixed.
  EXPECT_EQ(loop.Run(), 0);
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ((int)seen[t].size(), kPosts);
    // With the size checked first, seen[t][i] == i rules out a lost, doubled or reordered task for
    // that thread.
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

// One loop object is run twice. The second task is posted while no run is active and has to wait
// for the next one; the codes 1 and 2 show which quit ended which run.
TEST(MainMessageLoop, ASecondRunDeliversWhatWaitedInBetween) {
  CMainMessageLoopWin loop;
  std::vector<int> order;
  loop.PostTask(Task([&] { order.push_back(1); PostQuitMessage(1); }));
  EXPECT_EQ(loop.Run(), 1);
  loop.PostTask(Task([&] { order.push_back(2); PostQuitMessage(2); }));
  EXPECT_EQ(loop.Run(), 2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
