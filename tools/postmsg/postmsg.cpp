// postmsg: posts one window message to a window (an X11 window id) from
// outside, for tests and for integrations.
//
//   postmsg [--timeout MS] WINDOW MESSAGE [WPARAM [LPARAM]]
//
// WINDOW and the numbers are decimal or 0x-hex; MESSAGE is a number or one of
// WM_COMPONENT_UPDATE, WM_FOCUS_ADDRESS, WM_DOCK_DEVTOOLS, WM_REMOVE_TAB.
// For WM_COMPONENT_UPDATE the tool makes an event, hands it to the window's
// process, posts its handle there as wParam and waits until it is signalled.
// Exit status: 0 done, 1 usage, 2 the post failed, 3 timed out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

namespace {

struct Named {
  const char* name;
  UINT msg;
} const kNames[] = {
    {"WM_COMPONENT_UPDATE", WM_USER + 5},
    {"WM_FOCUS_ADDRESS", WM_USER + 104},
    {"WM_DOCK_DEVTOOLS", WM_USER + 106},
    {"WM_REMOVE_TAB", WM_USER + 110},
};
const UINT kComponentUpdate = WM_USER + 5;

bool Number(const char* s, unsigned long long* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  *out = strtoull(s, &end, 0);
  return end && *end == 0;
}

int Usage() {
  fprintf(stderr, "usage: postmsg [--timeout MS] WINDOW MESSAGE [WPARAM [LPARAM]]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD timeout = INFINITE;
  int i = 1;
  if (i + 1 < argc && strcmp(argv[i], "--timeout") == 0) {
    unsigned long long t;
    if (!Number(argv[i + 1], &t)) return Usage();
    timeout = (DWORD)t;
    i += 2;
  }
  if (argc - i < 2 || argc - i > 4) return Usage();
  unsigned long long window, wParam = 0, lParam = 0, msg = 0;
  if (!Number(argv[i], &window) || window == 0 || window > 0xffffffffULL) return Usage();
  bool named = false;
  for (auto& n : kNames)
    if (strcmp(argv[i + 1], n.name) == 0) msg = n.msg, named = true;
  if (!named && !Number(argv[i + 1], &msg)) return Usage();
  if (argc - i > 2 && !Number(argv[i + 2], &wParam)) return Usage();
  if (argc - i > 3 && !Number(argv[i + 3], &lParam)) return Usage();
  HWND hwnd = (HWND)(uintptr_t)window;

  if (msg != kComponentUpdate) {
    if (!PostMessageW(hwnd, (UINT)msg, (WPARAM)wParam, (LPARAM)lParam)) {
      fprintf(stderr, "postmsg: cannot post to window 0x%llx (error %u)\n", window, GetLastError());
      return 2;
    }
    return 0;
  }
  // The event must be valid in the receiver's process: hand it over first.
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = pid ? OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid) : nullptr;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE remote = nullptr;
  if (!process || !event ||
      !DuplicateHandle(GetCurrentProcess(), event, process, &remote, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    fprintf(stderr, "postmsg: cannot hand an event to the process of window 0x%llx (error %u)\n", window,
            GetLastError());
    return 2;
  }
  if (!PostMessageW(hwnd, (UINT)msg, (WPARAM)remote, 0)) {
    fprintf(stderr, "postmsg: cannot post to window 0x%llx (error %u)\n", window, GetLastError());
    return 2;
  }
  DWORD r = WaitForSingleObject(event, timeout);
  CloseHandle(event);
  CloseHandle(process);
  return r == WAIT_OBJECT_0 ? 0 : 3;
}
