/*
 * Implements a button with a lasting selected state, and a check box as a thin layer over it.
 * Options sharing a group name register with the paint manager, and selecting one clears the
 * others, so a named group works like radio buttons while an ungrouped option toggles. Clicks,
 * attributes and SetCheck all end in Selected, which keeps the flag and the state bit equal and
 * notifies. Painting swaps in the selected images and colours and otherwise falls back to the
 * button's.
 */
#include "UIOption.h"

#include "UIRender.h"

namespace DuiLib {

COptionUI::COptionUI() : m_bSelected(false), m_dwSelectedBkColor(0), m_dwSelectedTextColor(0) {}

COptionUI::~COptionUI() {
  // The manager's group stores plain pointers, so an option has to leave it before it is gone.
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetClass() const { return u"OptionUI"; }

LPVOID COptionUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_OPTION) == 0) return static_cast<COptionUI*>(this);
  return CButtonUI::GetInterface(n);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  // Leaving the old group needs the old manager, so it happens before the base call replaces
  // m_pManager. Joining needs the new one and therefore follows.
  if (m_pManager && m_pManager != pManager && !m_sGroupName.IsEmpty())
    m_pManager->RemoveOptionGroup(m_sGroupName, this);
  CControlUI::SetManager(pManager, pParent, bInit);
  if (bInit && m_pManager && !m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetGroup() const { return m_sGroupName; }

void COptionUI::SetGroup(LPCTSTR name) {
  if (m_sGroupName == (name ? name : u"")) return;
  // The name is the key of the group, so the option leaves under the old name before it is
  // overwritten.
  if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = name;
  if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName, this);
  Selected(m_bSelected);
}

bool COptionUI::IsSelected() const { return m_bSelected; }

// Setting the current state again does nothing and sends nothing. When B replaces A in a group, B
// is marked first, A is cleared and sends its selectchanged, and B's own comes last. Clearing
// never touches other members, so the recursion ends there.
void COptionUI::Selected(bool bSelected) {
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  if (m_bSelected)
    m_uButtonState |= UISTATE_SELECTED;
  else
    m_uButtonState &= ~UISTATE_SELECTED;
  // Before a manager is attached only the flag and state bit change: no sibling is cleared and
  // nobody is notified.
  if (m_pManager) {
    if (!m_sGroupName.IsEmpty() && m_bSelected) {
      CStdPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName);
      if (group) {
        // Copy: a handler may change the group.
        std::vector<COptionUI*> others;
        for (int i = 0; i < group->GetSize(); ++i) {
          auto* o = static_cast<COptionUI*>(group->GetAt(i));
          if (o != this) others.push_back(o);
        }
        // Each clearing runs handlers that may remove or destroy other options. Group and
        // membership are therefore looked up again before each pointer is used.
        for (COptionUI* o : others)
          if (m_pManager->GetOptionGroup(m_sGroupName) && m_pManager->GetOptionGroup(m_sGroupName)->Find(o) >= 0)
            o->Selected(false);
      }
    }
    m_pManager->SendNotify(this, u"selectchanged");
  }
  Invalidate();
}

// Clicking a grouped option can only select it; it is cleared when another member is selected.
bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  if (!m_sGroupName.IsEmpty())
    Selected(true);
  else
    Selected(!m_bSelected);
  return true;
}

void COptionUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Hot and pressed bits are dropped on disabling, while the selection survives.
  if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

LPCTSTR COptionUI::GetSelectedImage() { return m_sSelectedImage; }
void COptionUI::SetSelectedImage(LPCTSTR s) {
  m_sSelectedImage = s;
  Invalidate();
}
LPCTSTR COptionUI::GetSelectedHotImage() { return m_sSelectedHotImage; }
void COptionUI::SetSelectedHotImage(LPCTSTR s) {
  m_sSelectedHotImage = s;
  Invalidate();
}
void COptionUI::SetSelectedTextColor(DWORD c) { m_dwSelectedTextColor = c; }
DWORD COptionUI::GetSelectedTextColor() { return m_dwSelectedTextColor; }
void COptionUI::SetSelectedBkColor(DWORD c) { m_dwSelectedBkColor = c; }
DWORD COptionUI::GetSelectBkColor() { return m_dwSelectedBkColor; }
LPCTSTR COptionUI::GetForeImage() { return m_sForeImage; }
void COptionUI::SetForeImage(LPCTSTR s) {
  m_sForeImage = s;
  Invalidate();
}

SIZE COptionUI::EstimateSize(SIZE szAvailable) { return CButtonUI::EstimateSize(szAvailable); }

// Names are compared with case here and unknown ones go to the button. Values go through the
// setters, so "group" and "selected" have their full effects.
void COptionUI::SetAttribute(LPCTSTR n, LPCTSTR v) {
  if (wcscmp(n, u"group") == 0)
    SetGroup(v);
  else if (wcscmp(n, u"selected") == 0)
    Selected(ParseBool(v));
  else if (wcscmp(n, u"selectedimage") == 0)
    SetSelectedImage(v);
  else if (wcscmp(n, u"selectedhotimage") == 0)
    SetSelectedHotImage(v);
  else if (wcscmp(n, u"foreimage") == 0)
    SetForeImage(v);
  else if (wcscmp(n, u"selectedbkcolor") == 0)
    SetSelectedBkColor(ParseColor(v));
  else if (wcscmp(n, u"selectedtextcolor") == 0)
    SetSelectedTextColor(ParseColor(v));
  else
    CButtonUI::SetAttribute(n, v);
}

void COptionUI::PaintStatusImage(HDC hDC) {
  if (m_bSelected) {
    if (m_dwSelectedBkColor) CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwSelectedBkColor);
    const CDuiString* image = nullptr;
    if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.IsEmpty())
      image = &m_sSelectedHotImage;
    else if (!m_sSelectedImage.IsEmpty())
      image = &m_sSelectedImage;
    // A disabled option, or one without a fitting selected image, is drawn by the button code over
    // the selected background. The foreground image comes last in every state.
    if (image && IsEnabled()) {
      DrawImage(hDC, *image);
    } else {
      CButtonUI::PaintStatusImage(hDC);
    }
  } else {
    CButtonUI::PaintStatusImage(hDC);
  }
  if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
}

void COptionUI::PaintText(HDC hDC) {
  if (m_bSelected && m_dwSelectedTextColor) {
    // The label code reads m_dwTextColor, so it is swapped for this one call and must be restored.
    // Calling the label directly bypasses the button's own text painting.
    DWORD saved = m_dwTextColor;
    m_dwTextColor = m_dwSelectedTextColor;
    CLabelUI::PaintText(hDC);
    m_dwTextColor = saved;
    return;
  }
  CButtonUI::PaintText(hDC);
}

LPCTSTR CCheckBoxUI::GetClass() const { return u"CheckBoxUI"; }

LPVOID CCheckBoxUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_CHECKBOX) == 0) return static_cast<CCheckBoxUI*>(this);
  return COptionUI::GetInterface(n);
}

// Goes through Selected, so a check box with a group name also clears its siblings, and a real
// change is notified.
void CCheckBoxUI::SetCheck(bool bCheck) { Selected(bCheck); }
bool CCheckBoxUI::GetCheck() const { return IsSelected(); }

}  // namespace DuiLib
