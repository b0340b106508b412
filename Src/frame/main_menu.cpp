// The main menu ("toolmenu") and the commands its items post back
// (WM_MENU_COMMAND), and adding the current page to the favourites.
#include <memory>

#include "Cef3/browser/browser_messages.h"
#include "frame/about_dialog.h"
#include "frame/main_frame.h"
#include "store/app_settings.h"
#include "store/favorites.h"
#include "util/win_util.h"

using namespace DuiLib;

namespace {
bool IsRegularFile(const CStringW& path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

void CWndMainFrame::OpenMainMenu() {
  POINT pt = {};
  GetCursorPos(&pt);
  CMenuWnd* menu = new CMenuWnd();
  // Nobody keeps the main menu: it goes with its window.
  menu->SetAutoDelete(true);
  menu->Init(nullptr, u"Menu_Main.xml", pt, &m_pm, nullptr, eMenuAlignment_Right | eMenuAlignment_Top);
  if (!menu->GetHWND() || !::IsWindow(menu->GetHWND())) delete menu;
}

bool CWndMainFrame::IsSkinItem(const CStringW& name) { return _wcsicmp(name, u"menu_skin") >= 0; }

void CWndMainFrame::OnMenuCommand(MenuCommandRecord* record) {
  std::unique_ptr<MenuCommandRecord> owned(record);
  if (!record) return;
  CStringW name(record->name);
  CStringW text(record->text);

  if (name == u"menu_download") {
    DoToolbarCommand(u"tooldownload");
  } else if (name == u"menu_devtools") {
    ::PostMessageW(m_hWnd, WM_SHOW_DEVTOOLS, 0, 0);
  } else if (name == u"menu_upgrade") {
    CStringW upgrader = GetExeDirectory() + u"\\RERuvezavUzizado.exe";
    // Without the upgrader the component list would be lost for nothing.
    if (IsRegularFile(upgrader)) {
      DeleteFileW(GetExeDirectory() + u"\\components\\components_c.xml");
      RunElevated(upgrader, 1);
    }
  } else if (name == u"menu_about") {
    ShowAboutBox();
  } else if (name == u"menu_fav") {
  } else if (name == u"menu_fav_add") {
    // Once the menu has closed: its closing activates this window, which
    // would otherwise cover the message boxes of adding.
    if (!::PostMessageW(m_hWnd, WM_ADD_FAVORITE, 0, 0)) AddCurrentPageToFavorites();
  } else if (IsSkinItem(name)) {
    ApplySkinItem(text);
  }
}

void CWndMainFrame::ApplySkinItem(const CStringW& skin) {
  // Only an archive of the skin folder itself.
  if (skin.IsEmpty() || skin.FindOneOf(u"\\/") >= 0) return;
  CStringW archive = skin + u".zip";
  if (!IsRegularFile(GetExeDirectory() + u"\\Skin\\" + archive)) return;

  g_AppSettings.SetSkin(archive);
  CPaintManagerUI::SetResourceZip(archive, false);
  CPaintManagerUI::ReloadSkin();
  CStringW iconPath = GetExeDirectory() + u"\\Skin\\" + skin + u".ico";
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), iconPath, IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void CWndMainFrame::ShowAboutBox() {
  CAboutDialog* dialog = new CAboutDialog();
  dialog->Create(m_hWnd, u"皮肤与窗口调整",
                 WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                 WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
  dialog->CenterWindow();
  dialog->ShowModal();
  delete dialog;
}

void CWndMainFrame::OnAddFavorite() { AddCurrentPageToFavorites(); }

void CWndMainFrame::AddCurrentPageToFavorites() {
  TabRecord* tab = m_currentTab;
  if (!tab) return;
  CStringW url = tab->url;
  FavoriteRecord record;
  record.url = url;
  record.title = tab->title;
  if (AddFavorite(record) != 0)
    MessageBoxW(nullptr, url + u"\r\n已添加到收藏夹", u"添加收藏夹", MB_ICONINFORMATION);
}
