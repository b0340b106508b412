// The cross-process channel (X11 client messages, handle passing).
#include "user_internal.h"
#include "kernel_internal.h"
namespace win32 {
bool PostToForeignWindow(unsigned long, UINT, WPARAM, LPARAM) { return false; }
bool ForeignWindowExists(unsigned long) { return false; }
DWORD ForeignWindowProcess(unsigned long) { return 0; }
void StartCrossProcessChannel() {}
DWORD SendObjectToProcess(DWORD, const std::shared_ptr<Win32Object>&, uint32_t*) { return ERROR_NOT_SUPPORTED; }
}
