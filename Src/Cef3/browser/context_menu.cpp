/*
 * Changes the menu in place: the labels depend on the type flags, and both tests can apply to one
 * menu, while removing print and adding reload happen whatever the flags are.
 */
#include "Cef3/browser/context_menu.h"

void LabelEngineMenuItems(CefRefPtr<CefMenuModel> model, int flags) {
  if (flags & CM_TYPEFLAG_PAGE) {
    model->SetLabel(MENU_ID_STOPLOAD, u"停止加载");
    model->SetLabel(MENU_ID_REDO, u"重复");
  }
  if (flags & (CM_TYPEFLAG_SELECTION | CM_TYPEFLAG_EDITABLE)) {
    model->SetLabel(MENU_ID_UNDO, u"撤销");
    model->SetLabel(MENU_ID_CUT, u"剪切");
    model->SetLabel(MENU_ID_COPY, u"复制");
    model->SetLabel(MENU_ID_PASTE, u"粘贴");
    model->SetLabel(MENU_ID_DELETE, u"删除");
    model->SetLabel(MENU_ID_SELECT_ALL, u"全选");
  }
  model->Remove(MENU_ID_PRINT);
  model->AddItem(MENU_ID_RELOAD, u"刷新");
}
