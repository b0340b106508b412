// The browser program started as a person starts it, under Xvfb: its own
// installed folder, settings folder and current folder; real X input; the
// screen read back at chosen pixels.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <X11/Xlib.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace programtest {

struct Rgb {
  int r, g, b;
  bool Near(const Rgb& o, int tolerance = 8) const;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// A page filling the window with one colour; script runs at load.
std::string ColorPage(const char* title, const Rgb& color, const std::string& script = "");

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh copy of the program in a folder of its own, with settings.ini;
  // the folder is named folderName (inside a temporary folder) when given.
  void Install(const std::string& settingsIni, const std::string& folderName = "");
  const std::filesystem::path& InstallDir() const { return install_; }
  void Start(const std::vector<std::string>& arguments);
  void Launch(const std::string& argument);
  int WaitForExit(int timeout_ms = 20000);
  bool Running();

  std::filesystem::path ConfigDir() const { return cwd_ / "config"; }
  std::filesystem::path VarSettings() const { return ConfigDir() / "RORovadavI2" / "varsettings.ini"; }
  std::filesystem::path StoreDir() const { return ConfigDir() / "ZURudovuvUra"; }
  static std::string ReadFile(const std::filesystem::path& path);

  static bool WaitFor(const std::function<bool()>& done, int timeout_ms = 20000);
  // The viewable top-level window with this title, or 0.
  Window FindWindowNamed(const std::string& title);
  Window FindMainWindow();
  // Viewable top-level windows other than the main window (menus, dialogs).
  std::vector<Window> OtherWindows();
  // A window that is not among before once it shows, or 0.
  Window WaitForNewWindow(const std::vector<Window>& before, int timeout_ms = 10000);
  XWindowAttributes Geometry(Window w);

  POINT Screen(int x, int y);
  Rgb ScreenPixel(int x, int y);
  Rgb Pixel(int x, int y) { POINT p = Screen(x, y); return ScreenPixel(p.x, p.y); }
  bool WaitForPixel(int x, int y, const Rgb& color, int timeout_ms = 20000);
  void MoveTo(int rootX, int rootY);
  void ClickAt(int rootX, int rootY);
  void Click(int x, int y) { POINT p = Screen(x, y); ClickAt(p.x, p.y); }
  // A key (an X keysym) with Alt held when alt is true, sent to the window
  // after giving it the focus.
  void PressKey(Window target, unsigned long keysym, bool alt = false);
  // The whole screen as a PNG (for looking at a failure).
  void Snapshot(const std::string& name);

  Display* display_ = nullptr;
  Window main_ = 0;
  pid_t pid_ = -1;
  std::filesystem::path cwd_;
  std::filesystem::path install_;
  std::filesystem::path installRoot_;
};

// Main window geometry from the skin.
constexpr int kPageX = 600, kPageY = 400;
constexpr int kFirstTabX = 110, kSecondTabX = 310, kTabY = 26;
constexpr int kToolY = 61;

}  // namespace programtest
