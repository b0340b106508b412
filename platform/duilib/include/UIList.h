// A list of rows: CListUI stacks its rows top to bottom (scrolling when they
// do not fit) and keeps one current selection; CListContainerElementUI is a
// row that holds other controls.
//
// Skin attributes, besides a vertical layout's:
//   List: itemfont, itemalign, itemendellipsis, itemtextpadding,
//     itemtextcolor, itembkcolor, itembkimage, itemselectedtextcolor,
//     itemselectedbkcolor, itemselectedimage, itemhottextcolor,
//     itemhotbkcolor, itemhotimage, itemdisabledtextcolor,
//     itemdisabledbkcolor, itemlinecolor, scrollthumbcolor
//   ListContainerElement: hotbkcolor, selectedbkcolor, hotimage,
//     selectedimage, selected (a row's own look wins over the list's)
// Row notifications: "itemclick" (left or right press; a press a control of
// the row shows the row first counts when IsItemPress says so), "itemhover",
// "itemleave", "itemactivate" (double click, Enter); the list raises
// "itemselect" (wParam the new index, lParam the old).
#pragma once

#include "UIVerticalLayout.h"

namespace DuiLib {

#define DUI_CTR_LIST (u"List")
#define DUI_CTR_LISTCONTAINERELEMENT (u"ListContainerElement")
#define DUI_CTR_ILISTITEM (u"ListItem")
#define DUI_CTR_ILISTOWNER (u"IListOwner")
#define DUI_CTR_ILIST (u"IList")

// How the rows of a list look unless a row says otherwise.
struct TListInfoUI {
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding{0, 0, 0, 0};
  DWORD dwTextColor = 0;
  DWORD dwBkColor = 0;
  CDuiString sBkImage;
  DWORD dwSelectedTextColor = 0;
  DWORD dwSelectedBkColor = 0;
  CDuiString sSelectedImage;
  DWORD dwHotTextColor = 0;
  DWORD dwHotBkColor = 0;
  CDuiString sHotImage;
  DWORD dwDisabledTextColor = 0;
  DWORD dwDisabledBkColor = 0;
  DWORD dwLineColor = 0;
};

class IListOwnerUI {
 public:
  virtual ~IListOwnerUI() = default;
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int iIndex, bool bTakeFocus = false) = 0;
  virtual void DoEvent(TEventUI& event) = 0;
};

class IListUI : public IListOwnerUI {
 public:
  virtual bool EnsureVisible(int iIndex) = 0;
};

class IListItemUI {
 public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int iIndex) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* pOwner) = 0;
  virtual bool IsSelected() const = 0;
  // Asks the owner to make this row the current one (the owner decides).
  virtual bool Select(bool bSelect = true) = 0;
  // Only the row's own mark, as the owner sets it.
  virtual void SetSelectedState(bool bSelected) = 0;
};

class CListUI : public CVerticalLayoutUI, public IListUI {
 public:
  CListUI();

  LPCTSTR GetClass() const override;  // "ListUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  TListInfoUI* GetListInfo() override;
  int GetCurSel() const override;
  // Marks the row, takes the mark off the previous one, scrolls the row into
  // view and raises "itemselect" (wParam the new index, lParam the old).
  bool SelectItem(int iIndex, bool bTakeFocus = false) override;
  bool EnsureVisible(int iIndex) override;

  // Vertical scroll offset of the rows, in pixels.
  int GetScrollPos() const { return m_iScrollY; }
  void SetScrollPos(int y);
  int GetScrollRange() const;
  void LineUp();
  void LineDown();
  // The thumb painted at the right while the rows do not all fit (else empty).
  RECT GetScrollThumbRect() const;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  void ReindexFrom(int iIndex);

  int m_iCurSel;
  int m_iScrollY;
  int m_iContentHeight;
  DWORD m_dwScrollThumbColor;
  TListInfoUI m_ListInfo;
};

class CListContainerElementUI : public CContainerUI, public IListItemUI {
 public:
  CListContainerElementUI();

  LPCTSTR GetClass() const override;  // "ListContainerElementUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  int GetIndex() const override;
  void SetIndex(int iIndex) override;
  IListOwnerUI* GetOwner() override;
  void SetOwner(CControlUI* pOwner) override;
  bool IsSelected() const override;
  bool Select(bool bSelect = true) override;
  void SetSelectedState(bool bSelected) override;
  bool IsHot() const { return (m_uButtonState & UISTATE_HOT) != 0; }

  void SetVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  // Raises "itemactivate".
  bool Activate() override;

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintStatusImage(HDC hDC) override;

  // Whether a left or right press shown to the item (by the item itself or
  // one of its controls) chooses the item. A weak symbol: a program's own
  // definition decides for every row and menu element; the toolkit's says
  // yes.
  bool IsItemPress(const TEventUI& event) const;

 protected:
  bool IsPointerOver() const;
  // The row's own look where it has one, else the owner list's.
  DWORD HotBkColor() const;
  DWORD SelectedBkColor() const;
  LPCTSTR HotImage() const;
  LPCTSTR SelectedImage() const;

  int m_iIndex;
  bool m_bSelected;
  UINT m_uButtonState;
  IListOwnerUI* m_pOwner;
  DWORD m_dwHotBkColor;
  DWORD m_dwSelectedBkColor;
  CDuiString m_sHotImage;
  CDuiString m_sSelectedImage;
};

}  // namespace DuiLib
