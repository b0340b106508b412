// A plain Linux program: the show command comes from BROWSER_SHOW_COMMAND
// (a number, as on Windows; 3 starts maximised), default SW_SHOWDEFAULT.
#include <cstdlib>

#include "app/browser_main.h"

int main(int, char**) {
  int showCommand = SW_SHOWDEFAULT;
  if (const char* value = getenv("BROWSER_SHOW_COMMAND")) showCommand = atoi(value);
  return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), showCommand);
}
