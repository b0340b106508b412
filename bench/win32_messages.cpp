// Prints the cost of a cross-thread SendMessageW round trip next to a bare
// g_main_context_invoke round trip measured in the same run, and the
// throughput of PostMessageW/GetMessageW on one thread.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;
const int kRoundTrips = 20000;
const int kPosts = 200000;

double Micros(Clock::duration d, int n) { return std::chrono::duration<double, std::micro>(d).count() / n; }

// A worker invokes a function on the main context and waits for it to run.
double GlibInvokeRoundTrip() {
  struct Sync {
    GMutex m;
    GCond c;
    bool done = false;
  } s;
  g_mutex_init(&s.m);
  g_cond_init(&s.c);
  std::atomic<bool> finished{false};
  Clock::duration took{};
  std::thread worker([&] {
    auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
      // Called without the mutex held: GLib may run the callback directly on this thread if it can
      // acquire the context, and the callback locks the same mutex.
      g_main_context_invoke(
          nullptr,
          [](gpointer p) -> gboolean {
            auto* s = static_cast<Sync*>(p);
            g_mutex_lock(&s->m);
            s->done = true;
            g_cond_signal(&s->c);
            g_mutex_unlock(&s->m);
            return G_SOURCE_REMOVE;
          },
          &s);
      g_mutex_lock(&s.m);
      while (!s.done) g_cond_wait(&s.c, &s.m);
      // Cleared under the lock so that the next trip waits for its own callback.
      s.done = false;
      g_mutex_unlock(&s.m);
    }
    took = Clock::now() - start;
    finished = true;
    // The main thread may be blocked in an iteration with nothing left to dispatch; the wakeup
    // lets it see finished, which is set first.
    g_main_context_wakeup(nullptr);
  });
  while (!finished) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  return Micros(took, kRoundTrips);
}

LRESULT CALLBACK Echo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The reply differs from the argument, so SendRoundTrip can check by the sum that the answers
  // really came from here.
  if (msg == WM_USER) return (LRESULT)wParam + 1;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

double SendRoundTrip(HWND hwnd) {
  std::atomic<bool> finished{false};
  Clock::duration took{};
  long long sum = 0;
  std::thread worker([&] {
    auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) sum += SendMessageW(hwnd, WM_USER, (WPARAM)i, 0);
    took = Clock::now() - start;
    finished = true;
    // Wakes the main thread out of GetMessageW once finished is set. The sends don't do that: they
    // are handled inside GetMessageW, which goes on waiting for a posted message.
    PostMessageW(hwnd, WM_NULL, 0, 0);
  });
  MSG m;
  while (!finished && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  worker.join();
  // The loop above can end before it has fetched the WM_NULL; draining the queue keeps it out of
  // the next measurement.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // The replies are 1 to 20000, which add up to 20000 * 20001 / 2 = 200010000.
  if (sum != (long long)kRoundTrips * (kRoundTrips + 1) / 2) fprintf(stderr, "wrong results\n");
  return Micros(took, kRoundTrips);
}

double PostGetRate(HWND hwnd) {
  auto start = Clock::now();
  MSG m;
  for (int done = 0; done < kPosts;) {
    // Posting in batches of 1000 bounds the queue. kPosts should stay a multiple of 1000, as done
    // advances by whole batches (200 of them here). The messages are fetched but not dispatched,
    // so Echo has no part in the rate.
    for (int i = 0; i < 1000; ++i) PostMessageW(hwnd, WM_USER + 1, (WPARAM)i, 0);
    for (int i = 0; i < 1000; ++i, ++done) GetMessageW(&m, nullptr, 0, 0);
  }
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  return kPosts / secs;
}

}  // namespace

int main() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Echo;
  wc.lpszClassName = u"BenchEcho";
  RegisterClassW(&wc);
  // The window belongs to the main thread, so that thread has to pump messages for the worker's
  // sends to be answered.
  HWND hwnd = CreateWindowExW(0, u"BenchEcho", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  GlibInvokeRoundTrip();  // warm up both
  SendRoundTrip(hwnd);
  double glib = GlibInvokeRoundTrip();
  double send = SendRoundTrip(hwnd);
  double rate = PostGetRate(hwnd);
  printf("g_main_context_invoke round trip:   %8.2f us\n", glib);
  printf("SendMessageW cross-thread round trip: %8.2f us  (%.2fx the GLib round trip; target <= 5x)\n", send,
         send / glib);
  printf("PostMessageW + GetMessageW, one thread: %10.0f messages/s\n", rate);
  DestroyWindow(hwnd);
  return 0;
}
