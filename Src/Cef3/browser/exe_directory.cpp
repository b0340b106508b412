#include "Cef3/browser/exe_directory.h"

#include <windows.h>

namespace browser {

std::u16string ExeDirectory() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string dir(path);
  size_t cut = dir.find_last_of(u"\\/");
  if (cut != std::u16string::npos) dir.resize(cut);
  return dir;
}

}  // namespace browser
