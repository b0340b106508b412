/*
 * A tab strip item that fills itself with the controls of its skin when constructed and reports a
 * double click, while enabled, as "itemdbclick" through the manager it was given.
 */
#include "frame/page_tab_item.h"

using namespace DuiLib;

CPageTabItemUI::CPageTabItemUI(CPaintManagerUI* manager) : m_manager(manager) {
  CDialogBuilder builder;
  if (CControlUI* root = builder.Create(u"pagetabitem.xml", nullptr, nullptr, nullptr, nullptr)) Add(root);
}

CPageTabItemUI::~CPageTabItemUI() = default;

void CPageTabItemUI::DoEvent(TEventUI& event) {
  CHorizontalLayoutUI::DoEvent(event);
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    CContainerUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_DBLCLICK && IsEnabled()) {
    if (m_manager) m_manager->SendNotify(this, u"itemdbclick", 0, 0, false);
    Invalidate();
  }
}
