/*
 * Loads and saves the process's settings through a single CIni that is pointed at one file and
 * then the other. Each read or write goes to the path set last, so SetPath must come before the
 * group of entries it serves. Loading ends on the program's own file, saving on the per-user one.
 */
#include "store/app_settings.h"

#include "util/win_util.h"

AppSettings g_AppSettings;

AppSettings::AppSettings() { ini.SetPath(SettingsPath(GetExeDirectory())); }

CStringW AppSettings::VarSettingsPath(const CStringW& appDataFolder) {
  if (appDataFolder.IsEmpty()) return CStringW();
  CStringW folder = appDataFolder + u"\\RORovadavI2";
  // The result is not checked; a folder that already exists is fine.
  SHCreateDirectoryExW(nullptr, folder, nullptr);
  return folder + u"\\varsettings.ini";
}

CStringW AppSettings::DefaultHomePage(const CStringW& exeDirectory) { return StartPageUrl(exeDirectory); }

CStringW AppSettings::SettingsPath(const CStringW& exeDirectory) { return exeDirectory + u"\\settings.ini"; }

void AppSettings::LoadSettings() { LoadSettingsFrom(GetAppDataFolder(), GetExeDirectory()); }

void AppSettings::SaveSettings() { SaveSettingsTo(GetAppDataFolder()); }

void AppSettings::LoadSettingsFrom(const CStringW& appDataFolder, const CStringW& exeDirectory) {
  ini.SetPath(VarSettingsPath(appDataFolder));
  Left = ini.GetInt(u"Left", 30);
  Top = ini.GetInt(u"Top", 30);
  Width = ini.GetInt(u"Width", 1200);
  Height = ini.GetInt(u"Height", 768);
  Skin = ini.GetString(u"MainWindow", u"Skin", u"skin.zip");
  BeforeCloseConfirm = ini.GetInt(u"BeforeCloseConfirm", 1);
  CStringW zoom = ini.GetString(u"MainWindow", u"Zoom", u"");
  // A missing or empty entry means a zoom of 1.0.
  Zoom = zoom.IsEmpty() ? 1.0f : float(CIni::ParseLeadingNumber(zoom));
  // Negative positions are raised to 0, so a stored Left of -8 loads as 0.
  if (Left < 0) Left = 0;
  if (Top < 0) Top = 0;
  ini.SetPath(exeDirectory.IsEmpty() ? CStringW() : SettingsPath(exeDirectory));
  Caption = ini.GetString(u"General", u"Caption", u"qrMiddlewareApp");
  Home = ini.GetString(u"General", u"Home", DefaultHomePage(exeDirectory));
}

void AppSettings::SaveSettingsTo(const CStringW& appDataFolder) {
  // Caption and Home are not written back, as they come from the read-only file.
  ini.SetPath(VarSettingsPath(appDataFolder));
  ini.WriteInt(u"Left", Left);
  ini.WriteInt(u"Top", Top);
  ini.WriteInt(u"Width", Width);
  ini.WriteInt(u"Height", Height);
  ini.WriteString(u"MainWindow", u"Skin", Skin);
  ini.WriteInt(u"BeforeCloseConfirm", BeforeCloseConfirm);
  ini.WriteFloat(Zoom);
}
