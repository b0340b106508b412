// The favourites menu ("toolfav"): one element per stored favourite with its
// site icon, opened in a new tab on a press, deleted with its own button.
#include <algorithm>

#include "frame/main_frame.h"
#include "download/favicon.h"
#include "store/domain_icons.h"
#include "store/favorites.h"

using namespace DuiLib;

namespace {
const WCHAR kDeleteButton[] = u"favmenu_item_delete";

// False for an empty path, a missing file and a folder alike; the menu entry then keeps the image
// from its skin.
bool IsRegularFile(const CStringW& path) {
  if (path.IsEmpty()) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The nearest menu element at or above the control.
CMenuElementUI* ElementOf(CControlUI* control) {
  // A press on a button inside an entry names that button as sender; walking up the parents finds
  // the entry it belongs to.
  for (; control; control = control->GetParent())
    if (control->GetClass() == CDuiString(u"MenuElementUI")) return static_cast<CMenuElementUI*>(control);
  return nullptr;
}
}  // namespace

CMenuWnd* CWndMainFrame::OpenFavoritesMenuWindow() const {
  CMenuWnd* menu = m_favoritesMenu.get();
  // The menu object can outlive its window, so a pointer alone does not prove that the menu is
  // open.
  if (!menu || !menu->GetHWND() || !::IsWindow(menu->GetHWND())) return nullptr;
  return menu;
}

FavoriteRecord* CWndMainFrame::FavoriteOf(CMenuElementUI* element) const {
  CMenuWnd* menu = OpenFavoritesMenuWindow();
  if (!menu || !element) return nullptr;
  CMenuUI* list = menu->GetMenuUI();
  // An element of some other menu has no index in this list, so its tag is not taken for a
  // favourite.
  if (!list || list->GetItemIndex(element) < 0) return nullptr;
  FavoriteRecord* record = reinterpret_cast<FavoriteRecord*>(element->GetTag());
  if (!record) return nullptr;
  const auto& items = g_FavoriteList.items;
  // The tag is compared with the stored records before anyone follows it; a record deleted while
  // the menu was open gives null.
  return std::find(items.begin(), items.end(), record) != items.end() ? record : nullptr;
}

void CWndMainFrame::OpenFavoritesMenu() {
  // The previous menu is destroyed before a new one is made, so at most one exists.
  m_favoritesMenu.reset();
  POINT pt = {};
  GetCursorPos(&pt);
  pt.y += 16;
  m_favoritesMenu = std::make_unique<CMenuWnd>();
  m_favoritesMenu->Init(nullptr, u"Menu_Fav.xml", pt, &m_pm, nullptr, eMenuAlignment_Left | eMenuAlignment_Top);
  FillFavoritesMenu(m_favoritesMenu.get());
}

void CWndMainFrame::FillFavoritesMenu(CMenuWnd* menu) {
  CMenuUI* list = menu->GetMenuUI();
  if (list) {
    for (FavoriteRecord* record : g_FavoriteList.items) {
      CDialogBuilder builder;
      CControlUI* built = builder.Create(u"favmenu_element.xml", nullptr, nullptr, &menu->GetPaintManager());
      CMenuElementUI* element = built ? static_cast<CMenuElementUI*>(built->GetInterface(DUI_CTR_MENUELEMENT)) : nullptr;
      // Entries share one skin, so the first failure ends the filling. A root that is not a menu
      // element is deleted here, as no list owns it.
      if (!element) {
        delete built;
        return;
      }
      element->SetFixedHeight(30);
      // The record stays owned by the favourites list; the element only borrows its address, which
      // FavoriteOf checks on each use.
      element->SetTag(reinterpret_cast<UINT_PTR>(record));
      CControlUI* icon = menu->GetPaintManager().FindSubControlByName(element, u"favmenu_item_ico");
      CControlUI* desc = menu->GetPaintManager().FindSubControlByName(element, u"favmenu_item_desc");
      if (desc) desc->SetText(record->title);
      if (CButtonUI* button = icon ? static_cast<CButtonUI*>(icon->GetInterface(DUI_CTR_BUTTON)) : nullptr) {
        CStringW file = FindDomainIcon(GetDomainKey(record->url));
        if (IsRegularFile(file)) button->SetNormalImage(file);
      }
      list->Add(element);
    }
  }
  menu->ResizeMenu();
}

bool CWndMainFrame::OnMenuNotify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return false;
  const CDuiString& type = msg.sType;
  const CDuiString name = sender->GetName();

  if (type == u"click") {
    if (name == u"toolmenu") {
      OpenMainMenu();
      return true;
    }
    if (name == u"toolfav") {
      OpenFavoritesMenu();
      return true;
    }
    if (name == kDeleteButton) {
      CMenuWnd* menu = OpenFavoritesMenuWindow();
      CMenuElementUI* element = ElementOf(sender);
      if (!menu || !element || !menu->GetMenuUI() || menu->GetMenuUI()->GetItemIndex(element) < 0) return true;
      if (FavoriteRecord* record = FavoriteOf(element)) {
        // Taken off the list first, then freed, so the list does not hold a dead pointer. The
        // entry is removed below even when its record was already gone.
        RemoveFavorite(record);
        delete record;
      }
      menu->GetMenuUI()->Remove(element);
      menu->ResizeMenu();
      return true;
    }
    return false;
  }

  if (type == u"itemclick") {
    // A press that arrives from the delete button must not open the favourite as well.
    if (name == kDeleteButton) return true;
    // Presses in other menus also end up here: FavoriteOf gives null, no tab opens, and the
    // message still counts as handled.
    if (FavoriteRecord* record = FavoriteOf(ElementOf(sender))) OpenNewTab(record->url);
    return true;
  }

  if (type == u"itemhover") {
    CMenuWnd* menu = OpenFavoritesMenuWindow();
    CMenuUI* list = menu ? menu->GetMenuUI() : nullptr;
    if (!list) return true;
    CMenuElementUI* hovered = ElementOf(sender);
    // At most one delete button shows at a time. With three entries and the pointer on the second,
    // the loop sets hidden, shown, hidden; a hover on anything but a favourite hides all three.
    bool favourite = name == u"menu_fav_element";
    for (int i = 0; i < list->GetCount(); ++i) {
      CControlUI* item = list->GetItemAt(i);
      if (CControlUI* button = menu->GetPaintManager().FindSubControlByName(item, kDeleteButton))
        button->SetVisible(favourite && item == hovered);
    }
    return true;
  }
  return false;
}
