// Kernel objects shared between the layer's own sources.
#pragma once

#include <memory>

#include "win32/thread.h"

namespace win32 {

// An event over an eventfd: readable while signalled.
struct EventObject : Win32Object {
  EventObject(int fd, bool manual);
  ~EventObject() override;
  int WaitFd() const override { return fd; }
  bool ConsumeSignal() override;
  void Set();
  void Reset();
  int fd;
  bool manual;
};

// The thread object of the calling thread (made on first use).
std::shared_ptr<Win32Object> CurrentThreadObject();

// Hands obj (an event) to process pid over its handle socket; *remote gets
// its handle value there. Returns a Windows error code.
DWORD SendObjectToProcess(DWORD pid, const std::shared_ptr<Win32Object>& obj, uint32_t* remote);

// Milliseconds on the monotonic clock.
uint64_t NowMs();

}  // namespace win32
