#include <cstring>
#include <mutex>

#include "util/win_util.h"

namespace {
std::mutex held_mutex;
HANDLE held_mapping = nullptr;  // kept from the first publication to the end
}  // namespace

bool PublishLatestBrowserWindow(HWND window) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, u"LastestBrowserHWND");
  if (!mapping) return false;
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  {
    std::lock_guard<std::mutex> lock(held_mutex);
    if (!held_mapping) {
      held_mapping = mapping;
    } else {
      CloseHandle(mapping);
      mapping = held_mapping;
    }
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4);
  if (!view) return false;
  if (!window) {
    UnmapViewOfFile(view);
    return false;
  }
  // The block holds the 32-bit window handle, little-endian.
  uint32_t value = uint32_t(uintptr_t(window));
  BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  bool written = false;
  if (!existed || memcmp(view, bytes, 4) != 0) {
    memcpy(view, bytes, 4);  // one aligned store; readers take no lock
    written = true;
  }
  UnmapViewOfFile(view);
  return written;
}
