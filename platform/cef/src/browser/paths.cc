// Paths cross into the browser's code in Windows form, through the
// Windows layer's one translation.
#include "browser_impl.h"

#include "win32/file.h"

namespace cef_internal {

std::u16string ToBrowserPath(const std::string& posix) { return win32::ToWindowsPath(posix); }

std::string FromBrowserPath(const std::u16string& path) { return win32::ToPosixPath(path); }

}  // namespace cef_internal
