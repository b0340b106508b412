
/*
 * Checks how AppSettings reads and writes its two files: varsettings.ini in the application data
 * folder, which is loaded and saved, and settings.ini beside the program, which is only read. Most
 * tests pass both folders in, so each works on files of its own, and they load, change fields,
 * save, then compare bytes or load again. The number formatter and parser of CIni are tested
 * directly as well. Missing folders, blocked folders and overlong values have tests of their own,
 * and the last test uses g_AppSettings with the real lookup of folders.
 */
#include <climits>
#include <clocale>
#include <cstdlib>

#include "fixture.h"
#include "store/app_settings.h"
#include <glib.h>

using namespace store_test;

namespace {

// The defaults are what a start without a file gives, so a case lists fields only up to the last
// one that differs.
struct Expected {
  int left = 30, top = 30, width = 1200, height = 768;
  float zoom = 1;
  std::u16string skin = u"skin.zip";
  int confirm = 1;
};

TEST(Settings, LoadFromVarSettings) {
  // Negative Left and Top become 0, while Width and Height pass as they are, so Height=-3 stays
  // -3. An empty number keeps its default but text without digits gives 0: an empty Left is 30,
  // Left=abc is 0. Reading stops at the first character that does not fit, so 12abc is 12 and 1,5
  // is 1. Integers out of range go to the nearest limit. An empty Skin is taken as empty, not as
  // skin.zip.
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    Expected expected;
  } cases[] = {
      {"first start", nullptr, {}},
      {"recorded", "[MainWindow]\nLeft=100\nTop=50\nWidth=800\nHeight=600\nSkin=blue.zip\nBeforeCloseConfirm=0\n"
                   "Zoom=1.30\n",
       {100, 50, 800, 600, 1.3f, u"blue.zip", 0}},
      {"beyond the left and top edges", "[MainWindow]\nLeft=-50\nTop=-7\nWidth=900\nHeight=-3\n",
       {0, 0, 900, -3}},
      {"not numbers", "[MainWindow]\nLeft=abc\nTop=12abc\nZoom=abc\n", {0, 12, 1200, 768, 0}},
      {"empty values", "[MainWindow]\nLeft=\nTop=\nZoom=\nSkin=\nBeforeCloseConfirm=\n",
       {30, 30, 1200, 768, 1, u"", 1}},
      {"blank before a number", "[MainWindow]\nLeft= 45\nTop=\t+8\n", {45, 8}},
      {"out of the int range", "[MainWindow]\nLeft=99999999999\nWidth=-99999999999\nHeight=2147483647\n",
       {INT_MAX, 30, INT_MIN, INT_MAX}},
      {"other case, other sections", "[mainwindow]\nleft=5\n[Other]\nTop=9\n", {5, 30}},
      {"zoom forms", "[MainWindow]\nZoom=2.5x\n", {30, 30, 1200, 768, 2.5f}},
      {"comma is no decimal point", "[MainWindow]\nZoom=1,5\n", {30, 30, 1200, 768, 1.0f}},
      {"non-ASCII skin name", "[MainWindow]\nSkin=\xe7\x9a\xae\xe8\x82\xa4.zip\n",
       {30, 30, 1200, 768, 1, u"\u76ae\u80a4.zip"}},
  };
  for (const Case& c : cases) {
    std::string appData = NewFolder("appdata");
    std::string exeDir = NewFolder("exe");
    // Without a file the folder is not made here either, so the last check of the loop shows that
    // loading makes it.
    if (c.file) {
      g_mkdir_with_parents((appData + "/RORovadavI2").c_str(), 0755);
      WriteFile(appData + "/RORovadavI2/varsettings.ini", c.file);
    }
    AppSettings s;
    s.LoadSettingsFrom(Win(appData), Win(exeDir));
    EXPECT_EQ(s.Left, c.expected.left) << c.name;
    EXPECT_EQ(s.Top, c.expected.top) << c.name;
    EXPECT_EQ(s.Width, c.expected.width) << c.name;
    EXPECT_EQ(s.Height, c.expected.height) << c.name;
    EXPECT_FLOAT_EQ(s.Zoom, c.expected.zoom) << c.name;
    EXPECT_EQ(s.GetSkin().str(), c.expected.skin) << c.name;
    EXPECT_EQ(s.BeforeCloseConfirm, c.expected.confirm) << c.name;
    EXPECT_TRUE(Exists(appData + "/RORovadavI2")) << c.name;  // computing the path makes the folder
  }
}

TEST(Settings, SaveWritesEveryKeyAndZoomRoundTrips) {
  std::string appData = NewFolder("save");
  std::string exeDir = NewFolder("save-exe");
  AppSettings s;
  s.LoadSettingsFrom(Win(appData), Win(exeDir));
  s.SaveSettingsTo(Win(appData));
  // The whole file is compared, which fixes the order of the keys and the two decimals of Zoom as
  // well as the values.
  EXPECT_EQ(ReadFile(appData + "/RORovadavI2/varsettings.ini"),
            "[MainWindow]\nLeft=30\nTop=30\nWidth=1200\nHeight=768\nSkin=skin.zip\nBeforeCloseConfirm=1\n"
            "Zoom=1.00\n");

  s.Zoom = 1.3f;
  s.Left = -20;  // recorded as it stands, clamped at the next start
  s.SetSkin(u"\u76ae\u80a4.zip");
  s.SaveSettingsTo(Win(appData));
  std::string saved = ReadFile(appData + "/RORovadavI2/varsettings.ini");
  EXPECT_NE(saved.find("Zoom=1.30\n"), std::string::npos);
  EXPECT_NE(saved.find("Left=-20\n"), std::string::npos);
  AppSettings again;
  again.LoadSettingsFrom(Win(appData), Win(exeDir));
  EXPECT_FLOAT_EQ(again.Zoom, 1.3f);
  // The file holds -20, and the limit of 0 is applied on loading, not on saving.
  EXPECT_EQ(again.Left, 0);
  EXPECT_EQ(again.GetSkin(), CStringW(u"\u76ae\u80a4.zip"));
  // A null name is accepted and means an empty skin.
  s.SetSkin(nullptr);
  EXPECT_TRUE(s.GetSkin().IsEmpty());
}

TEST(Settings, ZoomIgnoresTheUserLocale) {
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"};
  const char* found = nullptr;
  // setlocale returns null for a locale that is not installed, so the loop settles on the first
  // one available.
  for (const char* l : locales)
    if (setlocale(LC_ALL, l)) {
      found = l;
      break;
    }
  // The formatter and parser never look at the locale; check them under one
  // with a decimal comma when this machine has one.
  EXPECT_EQ(CIni::FormatTwoDecimals(1.3f), CStringW(u"1.30"));
  EXPECT_EQ(CIni::FormatTwoDecimals(0.5f), CStringW(u"0.50"));
  EXPECT_DOUBLE_EQ(CIni::ParseLeadingNumber(u"1.30"), 1.3);
  EXPECT_DOUBLE_EQ(CIni::ParseLeadingNumber(u"  -2.25abc"), -2.25);
  EXPECT_DOUBLE_EQ(CIni::ParseLeadingNumber(u".5"), 0.5);
  EXPECT_DOUBLE_EQ(CIni::ParseLeadingNumber(u"x1"), 0);
  // A number too large for a double gives 0, not infinity.
  EXPECT_DOUBLE_EQ(CIni::ParseLeadingNumber(u"1e999"), 0);
  // The locale belongs to the whole process, so it is put back before the skip below, which leaves
  // the test at once.
  setlocale(LC_ALL, "C");
  if (!found) GTEST_SKIP() << "no decimal-comma locale installed; checked in the C locale only";
}

TEST(Settings, ReadOnlyFileBesideTheProgram) {
  std::string appData = NewFolder("ro");
  std::string exeDir = NewFolder("ro-exe");
  AppSettings s;
  s.LoadSettingsFrom(Win(appData), Win(exeDir));
  // No settings.ini exists yet, so this is the built-in caption.
  EXPECT_EQ(s.Caption, CStringW(u"qrMiddlewareApp"));
  // No "Home": the start page shipped beside the program, as a file address.
  EXPECT_EQ(s.GetHomePage().ToUtf8(), "file://" + exeDir + "/pages/start.html");

  // The 2000 characters are longer than what is kept of a value: 1023 remain.
  std::string home(2000, 'h');
  std::string file = "[General]\r\nCaption=\xe6\xb5\x8f\xe8\xa7\x88\r\nHome=" + home + "\r\n";
  WriteFile(exeDir + "/settings.ini", file);
  s.LoadSettingsFrom(Win(appData), Win(exeDir));
  EXPECT_EQ(s.Caption, CStringW(u"\u6d4f\u89c8"));
  EXPECT_EQ(s.GetHomePage(), CStringW(std::string(1023, 'h')));
  s.SaveSettingsTo(Win(appData));
  EXPECT_EQ(ReadFile(exeDir + "/settings.ini"), file);  // never written
}

TEST(Settings, CutInsideACharacter) {
  std::string exeDir = NewFolder("cut-exe");
  std::string home = "a";
  for (int i = 0; i < 700; ++i) home += "\xe6\x94\xb6";  // 3 bytes each: the cut at 1023 splits one
  WriteFile(exeDir + "/settings.ini", "[General]\nHome=" + home + "\n");
  AppSettings s;
  // The empty first argument means no application data folder, so only settings.ini is read.
  s.LoadSettingsFrom(CStringW(), Win(exeDir));
  // One byte for the a and 340 x 3 for whole characters make 1021, so the cut at 1023 leaves two
  // bytes of the next character. These may become up to two replacement characters, hence the
  // bound of 341 + 2 = 343.
  std::u16string expected = u"a" + std::u16string(340, u'\u6536');
  EXPECT_EQ(s.Home.str().substr(0, 341), expected);
  EXPECT_LE(s.Home.GetLength(), 343);  // the two cut bytes are dropped or replaced, never read past
}

TEST(Settings, NoApplicationDataFolderMeansNoFile) {
  std::string exeDir = NewFolder("noappdata-exe");
  AppSettings s;
  s.LoadSettingsFrom(CStringW(), Win(exeDir));
  EXPECT_EQ(s.Left, 30);
  EXPECT_EQ(s.Width, 1200);
  EXPECT_FLOAT_EQ(s.Zoom, 1);
  s.SaveSettingsTo(CStringW());
  // Joining an empty folder name with the subfolder would give this path at the root of the file
  // system.
  EXPECT_FALSE(Exists("/RORovadavI2"));
}

TEST(Settings, FolderThatCannotBeMadeFailsQuietly) {
  std::string appData = NewFolder("blocked");
  // A plain file under the folder's name keeps the folder from being made, so saving has nowhere
  // to write. The value in memory and the blocking file must both survive.
  WriteFile(appData + "/RORovadavI2", "a file where the folder belongs");
  AppSettings s;
  s.LoadSettingsFrom(Win(appData), Win(NewFolder("blocked-exe")));
  s.Left = 77;
  s.SaveSettingsTo(Win(appData));
  EXPECT_EQ(s.Left, 77);
  EXPECT_EQ(ReadFile(appData + "/RORovadavI2"), "a file where the folder belongs");
}

TEST(Settings, ProcessWideObjectUsesTheUserFolders) {
  g_AppSettings.LoadSettings();
  g_AppSettings.SaveSettings();
  std::string file = std::string(getenv("XDG_CONFIG_HOME")) + "/RORovadavI2/varsettings.ini";
  // This needs a private XDG_CONFIG_HOME: another zoom already recorded there would be loaded and
  // saved back.
  EXPECT_NE(ReadFile(file).find("Zoom=1.00"), std::string::npos);
  EXPECT_EQ(g_AppSettings.Caption, CStringW(u"qrMiddlewareApp"));  // no settings.ini beside the test
}

}  // namespace
