// The cross-process channel. A post to a window of another process travels
// as an X11 client message to that window; the receiving layer admits only
// the messages of the external interface and drops every other one, so no
// foreign process can hand the program a pointer. Events travel between
// processes as eventfds over a per-process local socket (DuplicateHandle).
#include <gdk/gdkx.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "kernel_internal.h"
#include "user_internal.h"
#include "win32/gtk_bridge.h"

namespace win32 {
namespace {

const char kPostAtom[] = "_WIN32_POST_MESSAGE";
const uint32_t kHandleMagic = 0x48323357;  // "W32H"

// The messages another process may post, and whether their lParam (an
// address in the sender's process) is forced to 0.
struct Admitted {
  UINT msg;
  bool zeroLParam;
} const kAdmitted[] = {
    {WM_USER + 5, false},    // component update: wParam is an event handle of ours
    {WM_USER + 104, false},  // focus the address box
    {WM_USER + 106, false},  // dock developer tools: wParam is a window handle
    {WM_USER + 110, true},   // remove a tab: no flag to write across processes
};

// A connection of our own: xcb reports errors in replies, so a window that
// is gone costs nothing and never reaches GDK's error handler.
std::mutex conn_lock;
xcb_connection_t* Conn() {
  static xcb_connection_t* c = nullptr;
  if (c && !xcb_connection_has_error(c)) return c;
  if (c) xcb_disconnect(c);
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    c = nullptr;
  }
  return c;
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), nullptr);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

bool Exists(xcb_connection_t* c, uint32_t xid) {
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xid), nullptr);
  bool ok = r != nullptr;
  free(r);
  return ok;
}

std::string SocketName(DWORD pid) { return "win32-handles-" + std::to_string(getuid()) + "-" + std::to_string(pid); }

sockaddr_un Address(DWORD pid, socklen_t* len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string name = SocketName(pid);
  memcpy(a.sun_path + 1, name.data(), name.size());  // abstract namespace
  *len = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return a;
}

bool IsEventFd(int fd) {
  char link[64] = {0};
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  return n > 0 && strcmp(link, "anon_inode:[eventfd]") == 0;
}

// One handed-over event per connection: magic, flags, and the fd.
void Serve(int conn) {
  timeval tv{2, 0};  // a client that sends nothing does not hold the listener
  setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ucred cred{};
  socklen_t len = sizeof cred;
  uint32_t reply = 0;
  if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid()) {
    uint32_t msg[2];
    iovec iov{msg, sizeof msg};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr mh{};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = control;
    mh.msg_controllen = sizeof control;
    ssize_t n = recvmsg(conn, &mh, MSG_CMSG_CLOEXEC);
    int fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) memcpy(&fd, CMSG_DATA(c), sizeof fd);
    if (n == (ssize_t)sizeof msg && msg[0] == kHandleMagic && fd >= 0 && IsEventFd(fd)) {
      HANDLE h = Win32AllocHandle(std::make_shared<EventObject>(fd, (msg[1] & 1) != 0));
      reply = (uint32_t)(uintptr_t)h;
      fd = -1;
    }
    if (fd >= 0) close(fd);
  }
  (void)!write(conn, &reply, sizeof reply);
  close(conn);
}

void StartHandleListener() {
  static std::once_flag once;
  std::call_once(once, [] {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t len;
    sockaddr_un a = Address(GetCurrentProcessId(), &len);
    if (s < 0 || bind(s, (sockaddr*)&a, len) != 0 || listen(s, 8) != 0) {
      // Another process holds our name: handles sent to us cannot arrive.
      fprintf(stderr, "win32: cannot listen for handles from other processes (%s): %s\n", SocketName(GetCurrentProcessId()).c_str(),
              strerror(errno));
      if (s >= 0) close(s);
      return;
    }
    std::thread([s] {
      for (;;) {
        int c = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) Serve(c);
      }
    }).detach();
  });
}

GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent*, gpointer) {
  XEvent* xe = static_cast<XEvent*>(xevent);
  if (xe->type != ClientMessage || xe->xclient.format != 32) return GDK_FILTER_CONTINUE;
  static Atom post = XInternAtom(xe->xclient.display, kPostAtom, False);
  if (xe->xclient.message_type != post) return GDK_FILTER_CONTINUE;
  HWND hwnd = LookupXWindow(xe->xclient.window);
  UINT msg = (UINT)(uint32_t)xe->xclient.data.l[0];
  WPARAM wParam = (WPARAM)(uint32_t)xe->xclient.data.l[1];
  LPARAM lParam = (LPARAM)(int32_t)xe->xclient.data.l[2];
  for (auto& a : kAdmitted) {
    if (a.msg != msg || !hwnd) continue;
    PostMessageW(hwnd, msg, wParam, a.zeroLParam ? 0 : lParam);
    break;
  }
  return GDK_FILTER_REMOVE;  // ours, admitted or dropped
}

}  // namespace

bool ForeignWindowExists(unsigned long xid) {
  std::lock_guard<std::mutex> g(conn_lock);
  xcb_connection_t* c = Conn();
  return c && Exists(c, (uint32_t)xid);
}

bool PostToForeignWindow(unsigned long xid, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> g(conn_lock);
  xcb_connection_t* c = Conn();
  if (!c || !xid || !Exists(c, (uint32_t)xid)) return false;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = (xcb_window_t)xid;
  ev.type = InternAtom(c, kPostAtom);
  ev.data.data32[0] = msg;
  ev.data.data32[1] = (uint32_t)wParam;
  ev.data.data32[2] = (uint32_t)lParam;
  ev.data.data32[3] = GetCurrentProcessId();
  // No event mask: the event goes to the client that made the window.
  xcb_void_cookie_t ck = xcb_send_event_checked(c, 0, (xcb_window_t)xid, XCB_EVENT_MASK_NO_EVENT, (const char*)&ev);
  xcb_generic_error_t* err = xcb_request_check(c, ck);
  free(err);
  return err == nullptr;
}

DWORD ForeignWindowProcess(unsigned long xid) {
  std::lock_guard<std::mutex> g(conn_lock);
  xcb_connection_t* c = Conn();
  if (!c) return 0;
  xcb_atom_t pidAtom = InternAtom(c, "_NET_WM_PID");
  // The top-level above the window carries the process id.
  xcb_window_t w = (xcb_window_t)xid;
  for (int depth = 0; w && depth < 32; ++depth) {
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (p && p->format == 32 && xcb_get_property_value_length(p) == 4) {
      DWORD pid = *(uint32_t*)xcb_get_property_value(p);
      free(p);
      return pid;
    }
    free(p);
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!t) return 0;
    w = t->parent == t->root ? 0 : t->parent;
    free(t);
  }
  return 0;
}

namespace {
bool HasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t a) {
  if (a == XCB_ATOM_NONE) return false;
  xcb_get_property_reply_t* p = xcb_get_property_reply(c, xcb_get_property(c, 0, w, a, XCB_ATOM_ANY, 0, 1), nullptr);
  bool has = p && p->type != XCB_ATOM_NONE;
  free(p);
  return has;
}
}  // namespace

unsigned long ForeignParent(unsigned long xid) {
  std::lock_guard<std::mutex> g(conn_lock);
  xcb_connection_t* c = Conn();
  if (!c) return 0;
  // A top-level window (it names its process, or a window manager took it)
  // has no parent window, as on Windows.
  if (HasProperty(c, (xcb_window_t)xid, InternAtom(c, "_NET_WM_PID")) ||
      HasProperty(c, (xcb_window_t)xid, InternAtom(c, "WM_STATE")))
    return 0;
  xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, (xcb_window_t)xid), nullptr);
  if (!t) return 0;
  unsigned long parent = t->parent == t->root ? 0 : t->parent;
  free(t);
  return parent;
}

bool ForeignSetPosition(unsigned long xid, int x, int y, int width, int height, UINT flags) {
  std::lock_guard<std::mutex> g(conn_lock);
  xcb_connection_t* c = Conn();
  if (!c || !Exists(c, (uint32_t)xid)) return false;
  uint16_t mask = 0;
  uint32_t values[4];
  int n = 0;
  if (!(flags & SWP_NOMOVE)) {
    mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
    values[n++] = (uint32_t)x;
    values[n++] = (uint32_t)y;
  }
  if (!(flags & SWP_NOSIZE)) {
    mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    values[n++] = (uint32_t)(width > 0 ? width : 1);
    values[n++] = (uint32_t)(height > 0 ? height : 1);
  }
  if (mask) xcb_configure_window(c, (xcb_window_t)xid, mask, values);
  if (flags & SWP_SHOWWINDOW) xcb_map_window(c, (xcb_window_t)xid);
  if (flags & SWP_HIDEWINDOW) xcb_unmap_window(c, (xcb_window_t)xid);
  xcb_flush(c);
  return true;
}

bool ForeignWindowRect(unsigned long xid, RECT* rect, bool* visible) {
  std::lock_guard<std::mutex> g(conn_lock);
  xcb_connection_t* c = Conn();
  if (!c) return false;
  xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, (xcb_window_t)xid), nullptr);
  if (!geo) return false;
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, (xcb_window_t)xid, geo->root, 0, 0), nullptr);
  int x = t ? t->dst_x : geo->x, y = t ? t->dst_y : geo->y;
  *rect = RECT{x, y, x + geo->width, y + geo->height};
  free(t);
  free(geo);
  if (visible) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, (xcb_window_t)xid), nullptr);
    *visible = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
  }
  return true;
}

DWORD SendObjectToProcess(DWORD pid, const std::shared_ptr<Win32Object>& obj, uint32_t* remote) {
  auto ev = std::dynamic_pointer_cast<EventObject>(obj);
  if (!ev) return ERROR_NOT_SUPPORTED;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return ERROR_NOT_ENOUGH_MEMORY;
  timeval tv{5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  socklen_t len;
  sockaddr_un a = Address(pid, &len);
  if (connect(s, (sockaddr*)&a, len) != 0) {
    close(s);
    return ERROR_ACCESS_DENIED;  // not a process of ours that runs the layer
  }
  // Anyone may bind a name: the listener must be the target itself, run by us.
  ucred peer{};
  socklen_t peerLen = sizeof peer;
  if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &peer, &peerLen) != 0 || peer.pid != (pid_t)pid || peer.uid != geteuid()) {
    close(s);
    return ERROR_ACCESS_DENIED;
  }
  uint32_t msg[2] = {kHandleMagic, ev->manual ? 1u : 0u};
  iovec iov{msg, sizeof msg};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr mh{};
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  mh.msg_control = control;
  mh.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&mh);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  memcpy(CMSG_DATA(c), &ev->fd, sizeof(int));
  uint32_t reply = 0;
  bool ok = sendmsg(s, &mh, MSG_NOSIGNAL) == (ssize_t)sizeof msg && read(s, &reply, sizeof reply) == sizeof reply &&
            reply != 0;
  close(s);
  if (!ok) return ERROR_ACCESS_DENIED;
  *remote = reply;
  return ERROR_SUCCESS;
}

void StartCrossProcessChannel() {
  StartHandleListener();
  static bool filtering = false;
  if (!filtering && Win32IsGtkThread()) {
    filtering = true;
    gdk_window_add_filter(nullptr, Filter, nullptr);
  }
}

}  // namespace win32
