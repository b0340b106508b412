// The process's settings: what the program changes lives in the per-user
// "varsettings.ini", what it only reads in "settings.ini" beside the program.
#pragma once

#include <windows.h>

#include "store/ini.h"

class AppSettings {
 public:
  CIni ini;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  float Zoom = 0;
  CStringW Home;
  CStringW Skin;
  CStringW Caption;
  int BeforeCloseConfirm = 0;

  AppSettings();

  void LoadSettings();
  void SaveSettings();
  // The same with the two folders given (the application-data folder and the
  // program's folder); an empty application-data folder reads and writes no
  // "varsettings.ini".
  void LoadSettingsFrom(const CStringW& appDataFolder, const CStringW& exeDirectory);
  void SaveSettingsTo(const CStringW& appDataFolder);

  CStringW GetHomePage() const { return Home; }
  CStringW GetSkin() const { return Skin; }
  void SetSkin(LPCWSTR skin) { Skin = skin ? skin : u""; }

  // appData\RORovadavI2\varsettings.ini, creating the folder; empty when
  // appData is.
  static CStringW VarSettingsPath(const CStringW& appDataFolder);
  static CStringW SettingsPath(const CStringW& exeDirectory);

  // Without a "Home" entry: the start page shipped in the program's folder,
  // which works offline.
  static CStringW DefaultHomePage(const CStringW& exeDirectory);
};

extern AppSettings g_AppSettings;
