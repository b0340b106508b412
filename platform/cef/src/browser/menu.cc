// Context menus: WebKit's menu is replaced by the model the client shaped,
// and every item goes through OnContextMenuCommand first.
#include "browser_impl.h"

#include <vector>

#include "menu_model.h"
#include "layer_text.h"

namespace cef_internal {

namespace {

// Builds the context menu in three stages: a hit test becomes ContextMenuParams, FillDefaults puts
// default items into a MenuModel, and the client may change that model before AddItems turns it
// into WebKit menu items. RunContextMenu drives these stages in order. Choosing an item later
// calls OnActivate, which asks the client first and otherwise runs the built-in command. Each
// item's Activation holds references to the browser and the params, so both outlive the call that
// built the menu.
class MenuModel : public CefMenuModel {
 public:
  // One entry of the model. A separator keeps the default id of -1. Copies of an Item share the
  // same submenu object, since they copy the reference.
  struct Item {
    cef_menu_item_type_t type = MENUITEMTYPE_COMMAND;
    int id = -1;
    CefString label;
    int group = -1;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    CefRefPtr<MenuModel> submenu;
  };

  bool Clear() override { items_.clear(); return true; }
  int GetCount() override { return int(items_.size()); }
  // Appending is inserting at GetCount(), which the index checks of the Insert methods accept as a
  // valid position.
  bool AddSeparator() override { return InsertSeparatorAt(GetCount()); }
  bool AddItem(int id, const CefString& label) override { return InsertItemAt(GetCount(), id, label); }
  bool AddCheckItem(int id, const CefString& label) override {
    Item it = MakeItem(MENUITEMTYPE_CHECK, id, label);
    items_.push_back(it);
    return true;
  }
  bool AddRadioItem(int id, const CefString& label, int group) override {
    Item it = MakeItem(MENUITEMTYPE_RADIO, id, label);
    it.group = group;
    items_.push_back(it);
    return true;
  }
  // The caller fills the returned model after this call. The stored item refers to the same
  // object, so those later additions appear in the menu.
  CefRefPtr<CefMenuModel> AddSubMenu(int id, const CefString& label) override {
    Item it = MakeItem(MENUITEMTYPE_SUBMENU, id, label);
    it.submenu = new MenuModel;
    items_.push_back(it);
    return it.submenu.get();
  }
  bool InsertSeparatorAt(int index) override {
    // An index equal to the count is allowed and appends; Valid would reject it, so the bounds are
    // written out here.
    if (index < 0 || index > GetCount()) return false;
    Item it;
    it.type = MENUITEMTYPE_SEPARATOR;
    items_.insert(items_.begin() + index, it);
    return true;
  }
  bool InsertItemAt(int index, int id, const CefString& label) override {
    if (index < 0 || index > GetCount()) return false;
    items_.insert(items_.begin() + index, MakeItem(MENUITEMTYPE_COMMAND, id, label));
    return true;
  }
  // An unknown id becomes index -1, which RemoveAt rejects. The other methods taking an id rely on
  // the same path, so a failed lookup gives false, an empty label or the none type.
  bool Remove(int id) override { return RemoveAt(GetIndexOf(id)); }
  bool RemoveAt(int index) override {
    if (!Valid(index)) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  // Finds the first match at this level and does not descend into submenus. Separators are
  // skipped, so their ids never match. With duplicate ids, methods that take an id reach the first
  // item; the rest can be reached by index.
  int GetIndexOf(int id) override {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].type != MENUITEMTYPE_SEPARATOR && items_[i].id == id) return int(i);
    return -1;
  }
  int GetCommandIdAt(int index) override { return Valid(index) ? items_[index].id : -1; }
  bool SetCommandIdAt(int index, int id) override {
    if (!Valid(index)) return false;
    items_[index].id = id;
    return true;
  }
  CefString GetLabel(int id) override { return GetLabelAt(GetIndexOf(id)); }
  CefString GetLabelAt(int index) override { return Valid(index) ? items_[index].label : CefString(); }
  bool SetLabel(int id, const CefString& label) override { return SetLabelAt(GetIndexOf(id), label); }
  bool SetLabelAt(int index, const CefString& label) override {
    if (!Valid(index)) return false;
    items_[index].label = label;
    return true;
  }
  MenuItemType GetType(int id) override { return GetTypeAt(GetIndexOf(id)); }
  MenuItemType GetTypeAt(int index) override { return Valid(index) ? items_[index].type : MENUITEMTYPE_NONE; }
  CefRefPtr<CefMenuModel> GetSubMenu(int id) override { return GetSubMenuAt(GetIndexOf(id)); }
  // Null both for an invalid index and for an item that has no submenu.
  CefRefPtr<CefMenuModel> GetSubMenuAt(int index) override {
    return Valid(index) ? items_[index].submenu.get() : nullptr;
  }
  bool IsVisible(int id) override { int i = GetIndexOf(id); return Valid(i) && items_[i].visible; }
  bool SetVisible(int id, bool v) override { return Set(id, &Item::visible, v); }
  bool IsEnabled(int id) override { int i = GetIndexOf(id); return Valid(i) && items_[i].enabled; }
  bool SetEnabled(int id, bool v) override { return Set(id, &Item::enabled, v); }
  bool IsChecked(int id) override { int i = GetIndexOf(id); return Valid(i) && items_[i].checked; }
  bool SetChecked(int id, bool v) override { return Set(id, &Item::checked, v); }

  // The reference is to the live vector: adding or removing items while iterating over it would
  // invalidate the iteration.
  const std::vector<Item>& items() const { return items_; }

 private:
  static Item MakeItem(cef_menu_item_type_t type, int id, const CefString& label) {
    Item it;
    it.type = type;
    it.id = id;
    it.label = label;
    return it;
  }
  // The sign is checked before the cast, since -1 as size_t would be a huge index.
  bool Valid(int index) const { return index >= 0 && size_t(index) < items_.size(); }
  // The pointer to member selects which flag to change, so SetVisible, SetEnabled and SetChecked
  // share one lookup and one failure rule.
  bool Set(int id, bool Item::*field, bool v) {
    int i = GetIndexOf(id);
    if (!Valid(i)) return false;
    items_[i].*field = v;
    return true;
  }

  std::vector<Item> items_;
  IMPLEMENT_REFCOUNTING(MenuModel);
};

// A plain record behind the CEF interface: RunContextMenu fills the public fields before the
// client sees the object, and the getters return them as they are. Reference counting lets the
// pending menu actions keep it after RunContextMenu has returned.
class ContextMenuParams : public CefContextMenuParams {
 public:
  int x = 0, y = 0;
  int flags = CM_TYPEFLAG_NONE;
  CefString link_url, source_url, page_url, frame_url, selection;
  bool has_image = false;
  MediaType media = CM_MEDIATYPE_NONE;
  bool editable = false;
  int edit_flags = CM_EDITFLAG_NONE;

  int GetXCoord() override { return x; }
  int GetYCoord() override { return y; }
  TypeFlags GetTypeFlags() override { return TypeFlags(flags); }
  CefString GetLinkUrl() override { return link_url; }
  CefString GetUnfilteredLinkUrl() override { return link_url; }
  CefString GetSourceUrl() override { return source_url; }
  bool HasImageContents() override { return has_image; }
  CefString GetPageUrl() override { return page_url; }
  CefString GetFrameUrl() override { return frame_url; }
  CefString GetFrameCharset() override { return CefString(); }
  MediaType GetMediaType() override { return media; }
  CefString GetSelectionText() override { return selection; }
  bool IsEditable() override { return editable; }
  EditStateFlags GetEditStateFlags() override { return EditStateFlags(edit_flags); }
  IMPLEMENT_REFCOUNTING(ContextMenuParams);
};

// The default items, as the engine offers them, in the application's locale.
void FillDefaults(MenuModel* model, ContextMenuParams* params, BrowserImpl* browser) {
  // Adds at the end of the model, so the order of the calls below is the order in the menu.
  auto add = [&](int id, LayerText text) { model->AddItem(id, LocalText(text)); };
  // The most specific target wins: an editable field gets the editing items even when text in it
  // is selected. A link or media target without a selection gets no defaults, so its menu stays
  // empty unless the client adds items.
  if (params->flags & CM_TYPEFLAG_EDITABLE) {
    add(MENU_ID_UNDO, LayerText::kUndo);
    add(MENU_ID_REDO, LayerText::kRedo);
    model->AddSeparator();
    add(MENU_ID_CUT, LayerText::kCut);
    add(MENU_ID_COPY, LayerText::kCopy);
    add(MENU_ID_PASTE, LayerText::kPaste);
    add(MENU_ID_DELETE, LayerText::kDelete);
    model->AddSeparator();
    add(MENU_ID_SELECT_ALL, LayerText::kSelectAll);
  } else if (params->flags & CM_TYPEFLAG_SELECTION) {
    add(MENU_ID_COPY, LayerText::kCopy);
  } else if (!(params->flags & (CM_TYPEFLAG_LINK | CM_TYPEFLAG_MEDIA))) {
    add(MENU_ID_BACK, LayerText::kBack);
    // The item has to be added first, because SetEnabled finds it by id and does nothing if it is
    // absent.
    model->SetEnabled(MENU_ID_BACK, browser->CanGoBack());
    add(MENU_ID_FORWARD, LayerText::kForward);
    model->SetEnabled(MENU_ID_FORWARD, browser->CanGoForward());
    model->AddSeparator();
    add(MENU_ID_PRINT, LayerText::kPrint);
    add(MENU_ID_VIEW_SOURCE, LayerText::kViewSource);
  }
}

// Handles more ids than FillDefaults offers, such as reload and stop, so a client can add those
// items and leave the work to this function. An id without a case does nothing. Editing commands
// go to the main frame.
void RunDefaultCommand(BrowserImpl* b, int id) {
  CefRefPtr<CefFrame> f = b->GetMainFrame();
  switch (id) {
    case MENU_ID_BACK: b->GoBack(); break;
    case MENU_ID_FORWARD: b->GoForward(); break;
    case MENU_ID_RELOAD: b->Reload(); break;
    case MENU_ID_RELOAD_NOCACHE: b->ReloadIgnoreCache(); break;
    case MENU_ID_STOPLOAD: b->StopLoad(); break;
    case MENU_ID_UNDO: f->Undo(); break;
    case MENU_ID_REDO: f->Redo(); break;
    case MENU_ID_CUT: f->Cut(); break;
    case MENU_ID_COPY: f->Copy(); break;
    case MENU_ID_PASTE: f->Paste(); break;
    case MENU_ID_DELETE: f->Delete(); break;
    case MENU_ID_SELECT_ALL: f->SelectAll(); break;
    case MENU_ID_PRINT: b->Print(); break;
    case MENU_ID_VIEW_SOURCE: f->ViewSource(); break;
  }
}

// What a menu item needs when it is chosen, possibly long after RunContextMenu has returned. The
// references keep the browser and params alive until the signal handler is disconnected or its
// action is destroyed.
struct Activation {
  CefRefPtr<BrowserImpl> browser;
  CefRefPtr<ContextMenuParams> params;
  int id;
};

// Runs when the user picks an item. The client's handler has first say: returning true means it
// dealt with the command, and the built-in one is skipped. Without a client or a handler the
// built-in command runs directly.
void OnActivate(GSimpleAction*, GVariant*, gpointer data) {
  Activation* a = static_cast<Activation*>(data);
  CefRefPtr<BrowserImpl> b = a->browser;
  // The reference keeps the object alive but not the browser open, so a browser closed while the
  // menu was up must be caught here.
  if (b->closed()) return;
  CefRefPtr<CefClient> client = b->GetClient();
  CefRefPtr<CefContextMenuHandler> h = client ? client->GetContextMenuHandler() : nullptr;
  if (h && h->OnContextMenuCommand(b.get(), b->GetMainFrame(), a->params.get(), a->id, EVENTFLAG_NONE)) return;
  RunDefaultCommand(b.get(), a->id);
}

// Appends the visible items of the model to a WebKit menu that should start empty, calling itself
// for submenus. Base supplies the browser and params for the handlers; its id is replaced by that
// of the item.
void AddItems(WebKitContextMenu* menu, MenuModel* model, const Activation& base) {
  // Starting as true drops separators at the top. Hidden items are skipped before this flag
  // changes, so separators around them merge: Undo, separator, hidden Cut, separator, Copy shows
  // one line between Undo and Copy.
  bool last_separator = true;
  for (const MenuModel::Item& item : model->items()) {
    if (!item.visible) continue;
    if (item.type == MENUITEMTYPE_SEPARATOR) {
      if (!last_separator) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      last_separator = true;
      continue;
    }
    // "&" marks the access key on Windows; GTK uses "_".
    std::string gtk_label = MnemonicLabel(item.label.ToString16());
    if (item.type == MENUITEMTYPE_SUBMENU && item.submenu) {
      WebKitContextMenu* sub = webkit_context_menu_new();
      // The submenu is filled before it is attached, with the same base, so its items report to
      // the same browser and params.
      AddItems(sub, item.submenu.get(), base);
      webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu(gtk_label.c_str(), sub));
    } else {
      // The action name is a label for GIO. OnActivate takes the id from the Activation and does
      // not parse it out of this name.
      std::string name = "cef-menu-" + std::to_string(item.id);
      GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
      g_simple_action_set_enabled(action, item.enabled);
      // Owned by the signal connection: the destroy callback given below deletes it when the
      // closure goes away. Deleting it in OnActivate as well would free it twice.
      Activation* a = new Activation{base.browser, base.params, item.id};
      g_signal_connect_data(action, "activate", G_CALLBACK(OnActivate), a,
                            [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                            GConnectFlags(0));
      webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), gtk_label.c_str(),
                                                                                nullptr));
      // Drops the reference from g_simple_action_new; the menu item holds its own, which keeps the
      // action and its handler alive.
      g_object_unref(action);
    }
    last_separator = false;
  }
  // No separator at the end.
  guint n = webkit_context_menu_get_n_items(menu);
  // The check keeps n - 1 from wrapping, as n is unsigned. Removing one item is enough because the
  // loop never appends two separators in a row.
  if (n > 0) {
    WebKitContextMenuItem* tail = webkit_context_menu_get_item_at_position(menu, n - 1);
    if (webkit_context_menu_item_is_separator(tail)) webkit_context_menu_remove(menu, tail);
  }
}

}  // namespace

CefRefPtr<CefMenuModel> CreateMenuModel() { return new MenuModel; }

// Returns what WebKit's context-menu signal expects: TRUE suppresses the menu, FALSE shows the one
// passed in, which by then holds the model's items.
gboolean RunContextMenu(CefRefPtr<BrowserImpl> b, WebKitContextMenu* menu, WebKitHitTestResult* hit, int x, int y) {
  CefRefPtr<ContextMenuParams> params = new ContextMenuParams;
  params->x = x;
  params->y = y;
  // The page flag is always present and the target flags are added to it, so a linked image
  // carries page, link and media together.
  params->flags = CM_TYPEFLAG_PAGE;
  if (webkit_hit_test_result_context_is_link(hit)) {
    params->flags |= CM_TYPEFLAG_LINK;
    params->link_url = CefString(webkit_hit_test_result_get_link_uri(hit));
  }
  // Images are tested before other media, and an image target is the one that sets has_image.
  if (webkit_hit_test_result_context_is_image(hit)) {
    params->flags |= CM_TYPEFLAG_MEDIA;
    params->media = CM_MEDIATYPE_IMAGE;
    params->has_image = true;
    params->source_url = CefString(webkit_hit_test_result_get_image_uri(hit));
  } else if (webkit_hit_test_result_context_is_media(hit)) {
    params->flags |= CM_TYPEFLAG_MEDIA;
    params->media = CM_MEDIATYPE_VIDEO;
    params->source_url = CefString(webkit_hit_test_result_get_media_uri(hit));
  }
  if (webkit_hit_test_result_context_is_selection(hit)) params->flags |= CM_TYPEFLAG_SELECTION;
  if (webkit_hit_test_result_context_is_editable(hit)) {
    params->flags |= CM_TYPEFLAG_EDITABLE;
    params->editable = true;
    params->edit_flags = CM_EDITFLAG_CAN_UNDO | CM_EDITFLAG_CAN_REDO | CM_EDITFLAG_CAN_CUT | CM_EDITFLAG_CAN_COPY |
                         CM_EDITFLAG_CAN_PASTE | CM_EDITFLAG_CAN_DELETE | CM_EDITFLAG_CAN_SELECT_ALL;
  }
  // The web process adds what only it knows: the selected text.
  if (GVariant* extra = webkit_context_menu_get_user_data(menu)) {
    // The type is checked first because g_variant_get requires a matching format. The "&s" form
    // lends a pointer into the variant, so text must not be freed.
    if (g_variant_is_of_type(extra, G_VARIANT_TYPE("(s)"))) {
      const char* text = nullptr;
      g_variant_get(extra, "(&s)", &text);
      params->selection = CefString(text ? text : "");
    }
  }
  // Text from the web process also counts as a selection when the hit test did not report one.
  // This must come before FillDefaults, which offers Copy on the strength of this flag.
  if (!params->selection.empty()) params->flags |= CM_TYPEFLAG_SELECTION;
  // WebKit gives a null URI when nothing has been loaded; the params then carry an empty page URL.
  const char* uri = webkit_web_view_get_uri(b->view());
  params->page_url = CefString(uri ? uri : "");
  params->frame_url = params->page_url;

  CefRefPtr<MenuModel> model = new MenuModel;
  FillDefaults(model.get(), params.get(), b.get());
  CefRefPtr<CefClient> client = b->GetClient();
  // The client sees the model with the defaults already in it and may add, change or clear items.
  // Its changes count because the WebKit menu is built after this call.
  if (CefRefPtr<CefContextMenuHandler> h = client ? client->GetContextMenuHandler() : nullptr)
    h->OnBeforeContextMenu(b.get(), b->GetMainFrame(), params.get(), model.get());
  // Clears WebKit's own items before the early return and before AddItems, which would otherwise
  // append to them.
  webkit_context_menu_remove_all(menu);
  if (model->GetCount() == 0) return TRUE;  // no menu
  // The id of 0 is a placeholder; AddItems makes a separate Activation with the real id for each
  // command.
  AddItems(menu, model.get(), Activation{b, params, 0});
  // A model can hold items and still show none, for example when all are hidden or are separators.
  // The count of what was really appended decides, so no empty menu pops up.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace cef_internal
