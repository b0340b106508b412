/*
 * Shows one child at a time by keeping the selected index and the children's visibility in step.
 * Adding and removing children shift the index so it stays on the same page, and SelectItem
 * switches pages and sends the notification.
 */
#include "UITabLayout.h"

namespace DuiLib {

CTabLayoutUI::CTabLayoutUI() : m_iCurSel(-1) {}

LPCTSTR CTabLayoutUI::GetClass() const { return u"TabLayoutUI"; }

LPVOID CTabLayoutUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_TABLAYOUT) == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterface(n);
}

bool CTabLayoutUI::Add(CControlUI* c) { return AddAt(c, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* c, int idx) {
  if (!CContainerUI::AddAt(c, idx)) return false;
  // The first visible child becomes the page; others are hidden. Inserting at 0 while page 1 is
  // selected makes it page 2.
  if (m_iCurSel == -1 && c->IsVisible()) {
    m_iCurSel = GetItemIndex(c);
  } else {
    if (idx <= m_iCurSel) ++m_iCurSel;
    c->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* c) {
  // Looked up before the base class removes the child, when it can still be found.
  int idx = GetItemIndex(c);
  if (idx < 0) return false;
  if (!CContainerUI::Remove(c)) return false;
  if (m_iCurSel == idx) {
    // Cleared first, or SelectItem would see the same index and return without showing the next
    // page.
    m_iCurSel = -1;
    if (GetCount() > 0) SelectItem(idx < GetCount() ? idx : GetCount() - 1);
  } else if (m_iCurSel > idx) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

bool CTabLayoutUI::SelectItem(int idx) {
  if (idx < 0 || idx >= GetCount()) return false;
  if (idx == m_iCurSel) return true;
  int old = m_iCurSel;
  // Set before the notification, so a handler already reads the new page.
  m_iCurSel = idx;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == idx);
  NeedParentUpdate();
  if (m_pManager) {
    m_pManager->SetNextTabControl();
    m_pManager->SendNotify(this, u"tabselect", m_iCurSel, old);
  }
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* c) {
  int idx = GetItemIndex(c);
  return idx >= 0 && SelectItem(idx);
}

// Every child fills the inset box; the hidden ones are skipped.
void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) { CContainerUI::SetPos(rc, bNeedInvalidate); }

// selectedid works only once that child has been added, since SelectItem refuses an index past the
// count.
void CTabLayoutUI::SetAttribute(LPCTSTR n, LPCTSTR v) {
  if (wcscmp(n, u"selectedid") == 0)
    SelectItem(_wtoi(v));
  else
    CContainerUI::SetAttribute(n, v);
}

}  // namespace DuiLib
