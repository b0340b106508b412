/*
 * Runs tasks on the thread a caller names by id. A task for TID_UI or TID_RENDERER becomes a
 * one-shot GLib source on the default main context; for other ids WorkerFor looks up a Worker,
 * which sorts its tasks by due time and executes them one by one on its own thread. The posting
 * functions, closures and task runners included, all end in CefPostDelayedTask. It answers false
 * for a thread that is not started or that this process does not have.
 */
#include "threads.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "include/wrapper/cef_closure_task.h"

namespace cef_internal {
namespace {

std::atomic<bool> g_main_running{false};
std::atomic<int> g_main_role{TID_UI};
std::thread::id g_main_thread;

struct MainCall {
  std::function<void()> fn;
};

// G_SOURCE_REMOVE makes the source fire once; GLib then destroys it and calls FreeMainCall.
gboolean RunMainCall(gpointer data) {
  static_cast<MainCall*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void FreeMainCall(gpointer data) { delete static_cast<MainCall*>(data); }

class Worker {
 public:
  // Only the pointer is kept, so name must outlive the worker. Linux takes thread names of at most
  // 15 characters.
  explicit Worker(const char* name) : name_(name) {}

  void Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
  }

  // Waits for the tasks already due and for the one running. Must not be called on the worker
  // itself, which would join its own thread.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!thread_.joinable()) return;
      stopping_ = true;
    }
    // The lock is released by now: Run needs it to see stopping_, so joining with it held would
    // hang.
    cv_.notify_all();
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops the delayed tasks, which would otherwise run after a new Start.
    queue_.clear();
  }

  bool Post(CefRefPtr<CefTask> task, int64 delay_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable() || stopping_) return false;
    auto when = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms < 0 ? 0 : delay_ms);
    // The sequence number keeps tasks with the same due time in posting order, and keeps the map
    // from taking the second for a duplicate key.
    queue_.emplace(Key{when, seq_++}, task);
    cv_.notify_one();
    return true;
  }

  bool IsCurrent() const { return std::this_thread::get_id() == id_.load(); }

 private:
  struct Key {
    std::chrono::steady_clock::time_point when;
    uint64_t seq;
    bool operator<(const Key& o) const { return when != o.when ? when < o.when : seq < o.seq; }
  };

  void Run() {
    id_ = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), name_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      if (!queue_.empty() && queue_.begin()->first.when <= now) {
        CefRefPtr<CefTask> task = queue_.begin()->second;
        queue_.erase(queue_.begin());
        // A task may post to this same worker, and Post takes the mutex, which is not recursive.
        lock.unlock();
        task->Execute();
        // Frees the task before locking again, as its destructor may post as well.
        task = nullptr;
        lock.lock();
        continue;
      }
      // Reached only when nothing is due. Post refuses new tasks once stopping_ is set, so the
      // queue cannot keep growing during the stop.
      if (stopping_) {
        // Due tasks are done; what is left is delayed.
        break;
      }
      // A wake-up proves nothing, so the loop checks again. Post notifies, which lets an earlier
      // task cut a long wait short.
      if (queue_.empty())
        cv_.wait(lock);
      else
        cv_.wait_until(lock, queue_.begin()->first.when);
    }
    id_ = std::thread::id();
  }

  const char* name_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<Key, CefRefPtr<CefTask>> queue_;
  uint64_t seq_ = 0;
  bool stopping_ = false;
  std::thread thread_;
  // Atomic because IsCurrent reads it without the mutex. The empty id, set while the worker is not
  // running, equals no running thread.
  std::atomic<std::thread::id> id_{};
};

Worker g_io("cef-io");
Worker g_file("cef-file");

// Several ids share g_file, so on that thread CefCurrentlyOn is true for each of them. With
// another role than TID_UI they have no thread at all.
Worker* WorkerFor(CefThreadId id) {
  switch (id) {
    case TID_IO: return &g_io;
    case TID_FILE:
    case TID_DB:
    case TID_FILE_USER_BLOCKING:
    case TID_PROCESS_LAUNCHER:
    case TID_CACHE: return g_main_role == TID_UI ? &g_file : nullptr;
    default: return nullptr;
  }
}

}  // namespace

void StartMainThread(CefThreadId role) {
  g_main_role = role;
  g_main_thread = std::this_thread::get_id();
  // Set last: IsMainThread reads g_main_thread only after it has seen this flag.
  g_main_running = true;
}

void StopMainThread() { g_main_running = false; }
void StartWorkerThreads() { g_io.Start(); g_file.Start(); }
// g_io ends first, so a file task that still runs and posts to TID_IO gets false.
void StopWorkerThreads() { g_io.Stop(); g_file.Stop(); }

bool IsMainThread() { return g_main_running && std::this_thread::get_id() == g_main_thread; }

void PostToMain(std::function<void()> fn, int64 delay_ms) {
  GSource* source = delay_ms > 0 ? g_timeout_source_new(guint(delay_ms)) : g_idle_source_new();
  // Idle sources start at a lower priority; without this a busy loop could hold them back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, RunMainCall, new MainCall{std::move(fn)}, FreeMainCall);
  g_source_attach(source, g_main_context_default());
  // The context keeps its own reference since the attach.
  g_source_unref(source);
}

}  // namespace cef_internal

using namespace cef_internal;

bool CefCurrentlyOn(CefThreadId id) {
  if (id == TID_UI || id == TID_RENDERER) return g_main_role == id && IsMainThread();
  Worker* w = WorkerFor(id);
  return w && w->IsCurrent();
}

bool CefPostDelayedTask(CefThreadId id, CefRefPtr<CefTask> task, int64 delay_ms) {
  if (!task) return false;
  if (id == TID_UI || id == TID_RENDERER) {
    if (!g_main_running || g_main_role != id) return false;
    PostToMain([task] { task->Execute(); }, delay_ms);
    return true;
  }
  Worker* w = WorkerFor(id);
  return w && w->Post(task, delay_ms);
}

bool CefPostTask(CefThreadId id, CefRefPtr<CefTask> task) { return CefPostDelayedTask(id, task, 0); }

namespace {

class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(const base::Closure& closure) : closure_(closure) {}
  void Execute() override {
    if (!closure_.is_null()) closure_.Run();
    // Lets go of the bound arguments on the thread that ran them and makes a second Execute do
    // nothing.
    closure_.Reset();
  }

 private:
  base::Closure closure_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

class TaskRunner : public CefTaskRunner {
 public:
  explicit TaskRunner(CefThreadId id) : id_(id) {}
  bool IsSame(CefRefPtr<CefTaskRunner> that) override {
    // A null or foreign runner fails the cast and counts as different. Ids are compared, not
    // threads: TID_DB and TID_FILE differ here.
    TaskRunner* other = dynamic_cast<TaskRunner*>(that.get());
    return other && other->id_ == id_;
  }
  bool BelongsToCurrentThread() override { return CefCurrentlyOn(id_); }
  bool BelongsToThread(CefThreadId id) override { return id == id_; }
  bool PostTask(CefRefPtr<CefTask> task) override { return CefPostTask(id_, task); }
  bool PostDelayedTask(CefRefPtr<CefTask> task, int64 delay_ms) override {
    return CefPostDelayedTask(id_, task, delay_ms);
  }

 private:
  CefThreadId id_;
  IMPLEMENT_REFCOUNTING(TaskRunner);
};

}  // namespace

CefRefPtr<CefTask> CefCreateClosureTask(const base::Closure& closure) { return new ClosureTask(closure); }

bool CefPostTask(CefThreadId id, const base::Closure& closure) {
  return CefPostTask(id, CefCreateClosureTask(closure));
}

bool CefPostDelayedTask(CefThreadId id, const base::Closure& closure, int64 delay_ms) {
  return CefPostDelayedTask(id, CefCreateClosureTask(closure), delay_ms);
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForCurrentThread() {
  // On the file thread this answers TID_FILE, also for a task posted to TID_DB. Threads the layer
  // did not register get null.
  for (CefThreadId id : {TID_UI, TID_RENDERER, TID_IO, TID_FILE})
    if (CefCurrentlyOn(id)) return new TaskRunner(id);
  return nullptr;
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForThread(CefThreadId id) { return new TaskRunner(id); }
