// Apartments (a per-thread count), GUIDs and task memory.
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

#include "win32/com.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IBinding = {0x79eac9c0, 0xbaf9, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};
const IID IID_IBindStatusCallback = {0x79eac9c1, 0xbaf9, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};

namespace {
// Counts the successful initialisations still open on this thread; init_model has meaning only
// while this is above zero.
thread_local int init_count = 0;
thread_local DWORD init_model = 0;
// Shared by all threads, unlike the two values above, hence atomic.
std::atomic<HRESULT> forced_failure{S_OK};
}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  // Read before any state changes, so a forced failure leaves the count alone and needs no
  // matching CoUninitialize.
  HRESULT forced = forced_failure.load();
  if (FAILED(forced)) return forced;
  DWORD model = coInit & COINIT_APARTMENTTHREADED;
  // A conflicting model is refused without being counted. With the same model, the first call
  // returns S_OK, the second S_FALSE, and both must be balanced.
  if (init_count > 0 && model != init_model) return RPC_E_CHANGED_MODE;
  init_model = model;
  return init_count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (init_count > 0) --init_count;
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
void OleUninitialize() { CoUninitialize(); }

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop continues where the last call
  // stopped.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return E_FAIL;
    got += size_t(n);
  }
  bytes[6] = (bytes[6] & 0x0f) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3f) | 0x80;  // variant 1
  // Bytes are joined high byte first, which puts the version digit at the top of Data3: a random
  // 0xAB in bytes[6] becomes 0x4B, and Data3 reads 0x4Bxx.
  guid->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  guid->Data2 = uint16_t((bytes[4] << 8) | bytes[5]);
  guid->Data3 = uint16_t((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return S_OK;
}

int StringFromGUID2(REFGUID g, LPOLESTR buffer, int bufferChars) {
  // The text takes 38 characters plus the terminator, and the returned 39 counts both.
  if (!buffer || bufferChars < 39) return 0;
  char text[40];
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
           unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
           g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < 39; ++i) buffer[i] = char16_t(text[i]);
  return 39;
}

// A request for zero bytes still yields a distinct block, so null means only that memory ran out.
void* CoTaskMemAlloc(SIZE_T bytes) { return malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* memory) { free(memory); }

namespace win32 {
void SetCoInitializeFailureForTesting(HRESULT hr) { forced_failure.store(hr); }
}  // namespace win32
