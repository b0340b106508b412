/*
 * Converts the result of GetExeDirectory into the std::u16string that callers join paths to.
 */
#include "Cef3/browser/exe_directory.h"

#include "util/win_util.h"

namespace browser {

std::u16string ExeDirectory() { return std::u16string(GetExeDirectory().GetString()); }

}  // namespace browser
