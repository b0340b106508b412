// The executable's folder, without a trailing backslash.
#pragma once

#include <string>

namespace browser {
std::u16string ExeDirectory();
}
