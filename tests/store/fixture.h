// Folders and files for the store tests, and a scripted message box.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace store_test {

std::string NewFolder(const std::string& name);  // empty, under the private home
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;
inline CStringW Win(const std::string& posix) { return CStringW(win32::ToWindowsPath(posix)); }

// Answers every message box with the next scripted answer (IDOK when none is
// left) and records what was asked.
class ScriptedMessageBoxes {
 public:
  struct Box {
    std::u16string text, caption;
    UINT type;
  };
  explicit ScriptedMessageBoxes(std::vector<int> answers = {});
  ~ScriptedMessageBoxes();
  std::vector<Box> boxes;

 private:
  std::vector<int> answers_;
};

}  // namespace store_test
