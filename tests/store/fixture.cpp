/*
 * Provides the store tests with empty folders under HOME and with a message box hook that replies
 * from a script.
 */
#include "fixture.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace store_test {

std::string NewFolder(const std::string& name) {
  std::string path = std::string(getenv("HOME")) + "/s-" + name;
  std::string rm = "rm -rf '" + path + "'";
  if (system(rm.c_str()) != 0) ADD_FAILURE() << rm;
  g_mkdir_with_parents(path.c_str(), 0755);
  return path;
}

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<int> answers) : answers_(std::move(answers)) {
  // The hook captures this, so the object must stay in place while the hook is set; the destructor
  // takes it out again.
  win32::SetMessageBoxHook([this](HWND, const std::u16string& text, const std::u16string& caption, UINT type) {
    boxes.push_back({text, caption, type});
    if (answers_.empty()) return IDOK;
    int a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { win32::SetMessageBoxHook(nullptr); }

}  // namespace store_test
