// Shared bits of the layer's service tests.
#pragma once

#include <string>
#include <vector>

#include "test_files.h"

#include <windows.h>

namespace services_test {

// The test binary's own path (it doubles as the helper process).
std::string SelfPath();
// Runs the test binary with the arguments (no shell) and returns its stdout.
std::string RunSelf(const std::vector<std::string>& args, int* exitCode = nullptr);
// A fresh folder under the private home.
std::string TempFolder(const std::string& name);
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;
inline std::u16string W(const std::string& s) { return win32::Utf8ToUtf16(s); }

}  // namespace services_test
