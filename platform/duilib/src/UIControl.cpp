/*
 * Base of the controls: it holds position, size limits, visibility, focus and colours, and
 * supplies the parsers that turn attribute text into values. Attributes arrive as text through
 * ApplyAttributeList and SetAttribute and end in the ordinary setters. A setter then asks for a
 * redraw with Invalidate or for a new layout with NeedUpdate or NeedParentUpdate, which reach the
 * window through m_pManager. Painting runs from DoPaint through a fixed series of Paint steps that
 * subclasses fill in, and events left unhandled climb to the parent.
 */
#include "UIControl.h"

#include "UISkinLook.h"

#include "UIRender.h"

namespace DuiLib {

namespace {
// Skips to the next digit or sign, reads a decimal number and moves p past it, so repeated calls
// walk through a list with any separator. At the end of the text it gives 0.
long NextNumber(LPCTSTR& p) {
  while (*p && !(iswdigit(*p) || *p == u'-' || *p == u'+')) ++p;
  if (!*p) return 0;
  LPTSTR end = nullptr;
  long v = wcstol(p, &end, 10);
  p = end;
  return v;
}
}  // namespace

// Missing numbers become 0: "10,20" gives 10,20,0,0.
RECT ParseRect(LPCTSTR s) {
  RECT r{0, 0, 0, 0};
  if (!s) return r;
  r.left = NextNumber(s);
  r.top = NextNumber(s);
  r.right = NextNumber(s);
  r.bottom = NextNumber(s);
  return r;
}

SIZE ParseSize(LPCTSTR s) {
  SIZE z{0, 0};
  if (!s) return z;
  z.cx = NextNumber(s);
  z.cy = NextNumber(s);
  return z;
}

// Reads hexadecimal with an optional # or 0x in front. "#FF0000" becomes 0xFFFF0000, while
// "#80FF0000" keeps its alpha of 0x80. Painting takes 0 as "no colour", and that needs all eight
// digits: "#00000000" gives 0, but "#000000" gives opaque black.
DWORD ParseColor(LPCTSTR s) {
  if (!s) return 0;
  while (*s == u' ') ++s;
  if (*s == u'#')
    ++s;
  else if (s[0] == u'0' && (s[1] == u'x' || s[1] == u'X'))
    s += 2;
  LPTSTR end = nullptr;
  unsigned long v = wcstoul(s, &end, 16);
  if (end - s <= 6) v |= 0xFF000000;  // no alpha given: opaque
  return static_cast<DWORD>(v);
}

// Only the exact text "true" counts; "TRUE" and "1" give false.
bool ParseBool(LPCTSTR s) { return s && wcscmp(s, u"true") == 0; }

// A new control starts out needing a layout, and without further settings its size is limited only
// by the maximum of 9999.
CControlUI::CControlUI()
    : m_pManager(nullptr),
      m_pParent(nullptr),
      m_bUpdateNeeded(true),
      m_bMenuUsed(false),
      m_rcItem{0, 0, 0, 0},
      m_rcPadding{0, 0, 0, 0},
      m_cXY{0, 0},
      m_cxyFixed{0, 0},
      m_cxyMin{0, 0},
      m_cxyMax{9999, 9999},
      m_bVisible(true),
      m_bInternVisible(true),
      m_bEnabled(true),
      m_bMouseEnabled(true),
      m_bKeyboardEnabled(true),
      m_bFocused(false),
      m_bFloat(false),
      m_bSetPos(false),
      m_pTag(0),
      m_dwBackColor(0),
      m_dwBackColor2(0),
      m_dwBorderColor(0),
      m_dwFocusBorderColor(0),
      m_nBorderSize(0),
      m_cxyBorderRound{0, 0},
      m_rcPaint{0, 0, 0, 0} {}

// A manager set here must still exist when the control is destroyed.
CControlUI::~CControlUI() {
  if (m_pManager) m_pManager->OnControlDestroyed(this);
}

// Takes ownership; a look set earlier is destroyed by the assignment.
void CControlUI::SetSkinLook(std::unique_ptr<TSkinLook> look) { m_pSkinLook = std::move(look); }

CDuiString CControlUI::GetName() const { return m_sName; }
void CControlUI::SetName(LPCTSTR pstrName) { m_sName = pstrName; }
LPCTSTR CControlUI::GetClass() const { return u"ControlUI"; }

// End of the lookup chain: a name that no subclass recognised gives nullptr here.
LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_CONTROL) == 0) return this;
  return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

// Only tells whether the control may be activated; a subclass such as CButtonUI adds the
// notification.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  // Manager and parent are stored first so that Init can use them. A control without a parent gets
  // no Init from here.
  if (bInit && m_pParent) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

CDuiString CControlUI::GetText() const { return m_sText; }

void CControlUI::SetText(LPCTSTR pstrText) {
  // An unchanged text costs no redraw.
  if (m_sText == pstrText) return;
  m_sText = pstrText;
  Invalidate();
}

void CControlUI::SetBkColor(DWORD c) {
  if (m_dwBackColor == c) return;
  m_dwBackColor = c;
  Invalidate();
}

void CControlUI::SetBkColor2(DWORD c) {
  if (m_dwBackColor2 == c) return;
  m_dwBackColor2 = c;
  Invalidate();
}

LPCTSTR CControlUI::GetBkImage() { return m_sBkImage; }

void CControlUI::SetBkImage(LPCTSTR pStrImage) {
  if (m_sBkImage == pStrImage) return;
  m_sBkImage = pStrImage;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD c) {
  if (m_dwBorderColor == c) return;
  m_dwBorderColor = c;
  Invalidate();
}

void CControlUI::SetFocusBorderColor(DWORD c) {
  if (m_dwFocusBorderColor == c) return;
  m_dwFocusBorderColor = c;
  Invalidate();
}

void CControlUI::SetBorderSize(int n) {
  if (m_nBorderSize == n) return;
  m_nBorderSize = n;
  Invalidate();
}

void CControlUI::SetBorderRound(SIZE r) {
  m_cxyBorderRound = r;
  Invalidate();
}

// Relies on m_rcPaint, which DoPaint sets, so it belongs inside the Paint steps.
bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
  return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage, pStrModify);
}

const RECT& CControlUI::GetPos() const { return m_rcItem; }

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // An inverted rectangle is collapsed to zero size, keeping its left and top.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  // The old area must be repainted as well as the new one. Moving from 0,0,50,20 to 100,0,150,20
  // invalidates 0,0,150,20. An empty old area is replaced by the new one, so it adds nothing.
  CDuiRect invalidate = m_rcItem;
  if (::IsRectEmpty(&invalidate)) invalidate = rc;
  m_rcItem = rc;
  // Without a manager the position is kept, but the control goes on counting as in need of layout.
  if (!m_pManager) return;
  m_bUpdateNeeded = false;
  if (bNeedInvalidate && IsVisible()) {
    invalidate.Join(m_rcItem);
    CControlUI* parent = this;
    RECT rcTemp;
    RECT rcParent;
    // Each ancestor cuts the area to its own; if nothing is left, none of it can be seen and no
    // redraw is needed.
    while ((parent = parent->GetParent()) != nullptr) {
      rcTemp = invalidate;
      rcParent = parent->GetPos();
      if (!::IntersectRect(&invalidate, &rcTemp, &rcParent)) return;
    }
    m_pManager->Invalidate(invalidate);
  }
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }
RECT CControlUI::GetPadding() const { return m_rcPadding; }

void CControlUI::SetPadding(RECT rc) {
  m_rcPadding = rc;
  NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const { return m_cXY; }

void CControlUI::SetFixedXY(SIZE szXY) {
  m_cXY = szXY;
  // A floating control does not shift its siblings, so it asks for an update of itself instead of
  // its parent.
  if (!m_bFloat)
    NeedParentUpdate();
  else
    NeedUpdate();
}

int CControlUI::GetFixedWidth() const { return m_cxyFixed.cx; }

// Negative values are ignored. In LayoutInLine a width of 0 means that the control has no size of
// its own and is given one.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  if (!m_bFloat)
    NeedParentUpdate();
  else
    NeedUpdate();
}

int CControlUI::GetFixedHeight() const { return m_cxyFixed.cy; }

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  if (!m_bFloat)
    NeedParentUpdate();
  else
    NeedUpdate();
}

int CControlUI::GetMinWidth() const { return m_cxyMin.cx; }
// No check against the maximum is made here; LayoutInLine lets the minimum win.
void CControlUI::SetMinWidth(int cx) {
  if (cx < 0) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return m_cxyMax.cx; }
void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return m_cxyMin.cy; }
void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return m_cxyMax.cy; }
void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

CDuiString CControlUI::GetToolTip() const { return m_sToolTip; }
void CControlUI::SetToolTip(LPCTSTR s) { m_sToolTip = s; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool b) { m_bMenuUsed = b; }
const CDuiString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR s) { m_sUserData = s; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR t) { m_pTag = t; }

// m_bVisible is the control's own setting and m_bInternVisible the one handed down by its
// container; both must be true.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  // Remembers the effective state, so the parent is laid out again only if that changes. Showing a
  // control inside a hidden container changes m_bVisible but not the effective state.
  bool v = IsVisible();
  m_bVisible = bVisible;
  if (m_bFocused) m_bFocused = false;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  if (!bVisible && m_pManager) m_pManager->OnControlHidden(this);
  if (IsVisible() != v) NeedParentUpdate();
}

// Called by the container for its children. It leaves m_bVisible alone and asks for no layout.
void CControlUI::SetInternVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  if (!bVisible && m_pManager) m_pManager->OnControlHidden(this);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }

void CControlUI::SetEnabled(bool bEnabled) {
  if (m_bEnabled == bEnabled) return;
  m_bEnabled = bEnabled;
  // The manager is told the same as for a hidden control.
  if (!bEnabled && m_pManager) m_pManager->OnControlHidden(this);
  Invalidate();
}

bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool b) { m_bMouseEnabled = b; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool b) { m_bKeyboardEnabled = b; }
bool CControlUI::IsFocused() const { return m_bFocused; }

// Does not set m_bFocused; that happens when the UIEVENT_SETFOCUS event reaches DoEvent.
void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}

bool CControlUI::IsFloat() const { return m_bFloat; }

void CControlUI::SetFloat(bool bFloat) {
  if (m_bFloat == bFloat) return;
  m_bFloat = bFloat;
  NeedParentUpdate();
}

// Applies the filters the caller asked for, then lets Proc decide. With UIFIND_HITTEST, pData must
// point to a POINT, and a control with the mouse switched off is not found.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) && (!m_bMouseEnabled || !::PtInRect(&m_rcItem, *static_cast<LPPOINT>(pData))))
    return nullptr;
  return Proc(this, pData);
}

// Asks for a redraw of the part of the item that lies inside all its ancestors. An item
// 80,0,150,20 in a parent ending at x 100 invalidates only 80,0,100,20.
void CControlUI::Invalidate() {
  if (!IsVisible() || !m_pManager) return;
  RECT invalidate = m_rcItem;
  CControlUI* parent = this;
  RECT rcTemp, rcParent;
  while ((parent = parent->GetParent()) != nullptr) {
    rcTemp = invalidate;
    rcParent = parent->GetPos();
    if (!::IntersectRect(&invalidate, &rcTemp, &rcParent)) return;
  }
  m_pManager->Invalidate(invalidate);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

void CControlUI::NeedUpdate() {
  // A hidden control needs no layout of its own; hiding one therefore goes through
  // NeedParentUpdate.
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  if (GetParent()) {
    GetParent()->NeedUpdate();
    GetParent()->Invalidate();
  } else {
    NeedUpdate();
  }
  // Needed as well, because NeedUpdate stops early for a hidden control or parent before it
  // reaches the manager.
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::Init() { DoInit(); }
void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// Handles cursor, focus and timer events here and passes the others up the parent chain; at a
// control without a parent they end.
void CControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETCURSOR) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_TIMER) {
    if (m_pManager) m_pManager->SendNotify(this, u"timer", event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU) {
    // Without a menu of its own the control lets the event climb, so that a parent can offer one.
    if (IsContextMenuUsed() && m_pManager) {
      m_pManager->SendNotify(this, u"menu", event.wParam, event.lParam);
      return;
    }
  }
  if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(LPCTSTR n, LPCTSTR v) {
  // The four numbers are edges, not a size: "10,20,110,50" gives offset 10,20, width 100 and
  // height 30. With just "10,20" the width comes to -10, which SetFixedWidth ignores.
  if (wcscmp(n, u"pos") == 0) {
    RECT rc = ParseRect(v);
    SIZE szXY{rc.left, rc.top};
    SetFixedXY(szXY);
    SetFixedWidth(rc.right - rc.left);
    SetFixedHeight(rc.bottom - rc.top);
  } else if (wcscmp(n, u"padding") == 0) {
    SetPadding(ParseRect(v));
  } else if (wcscmp(n, u"bkcolor") == 0 || wcscmp(n, u"bkcolor1") == 0) {
    SetBkColor(ParseColor(v));
  } else if (wcscmp(n, u"bkcolor2") == 0) {
    SetBkColor2(ParseColor(v));
  } else if (wcscmp(n, u"bordercolor") == 0) {
    SetBorderColor(ParseColor(v));
  } else if (wcscmp(n, u"focusbordercolor") == 0) {
    SetFocusBorderColor(ParseColor(v));
  } else if (wcscmp(n, u"bordersize") == 0) {
    SetBorderSize(_wtoi(v));
  } else if (wcscmp(n, u"borderround") == 0) {
    SetBorderRound(ParseSize(v));
  } else if (wcscmp(n, u"bkimage") == 0) {
    SetBkImage(v);
  } else if (wcscmp(n, u"width") == 0) {
    SetFixedWidth(_wtoi(v));
  } else if (wcscmp(n, u"height") == 0) {
    SetFixedHeight(_wtoi(v));
  } else if (wcscmp(n, u"minwidth") == 0) {
    SetMinWidth(_wtoi(v));
  } else if (wcscmp(n, u"minheight") == 0) {
    SetMinHeight(_wtoi(v));
  } else if (wcscmp(n, u"maxwidth") == 0) {
    SetMaxWidth(_wtoi(v));
  } else if (wcscmp(n, u"maxheight") == 0) {
    SetMaxHeight(_wtoi(v));
  } else if (wcscmp(n, u"name") == 0) {
    SetName(v);
  } else if (wcscmp(n, u"text") == 0) {
    SetText(v);
  } else if (wcscmp(n, u"tooltip") == 0) {
    SetToolTip(v);
  } else if (wcscmp(n, u"userdata") == 0) {
    SetUserData(v);
  } else if (wcscmp(n, u"enabled") == 0) {
    SetEnabled(ParseBool(v));
  } else if (wcscmp(n, u"mouse") == 0) {
    SetMouseEnabled(ParseBool(v));
  } else if (wcscmp(n, u"keyboard") == 0) {
    SetKeyboardEnabled(ParseBool(v));
  } else if (wcscmp(n, u"visible") == 0) {
    SetVisible(ParseBool(v));
  } else if (wcscmp(n, u"float") == 0) {
    SetFloat(ParseBool(v));
  } else if (wcscmp(n, u"menu") == 0) {
    SetContextMenuUsed(ParseBool(v));
  }
}

// Reads name="value" pairs into out. At the first malformed piece it stops, and the pairs read so
// far stay in the list.
void ParseAttributeList(LPCTSTR pstrList, std::vector<std::pair<std::u16string, std::u16string>>* out) {
  if (!pstrList || !out) return;
  LPCTSTR p = pstrList;
  while (*p) {
    while (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n') ++p;
    if (!*p) break;
    std::u16string name;
    while (*p && *p != u'=' && *p != u' ') name += *p++;
    while (*p == u' ') ++p;
    if (*p != u'=') break;
    ++p;
    while (*p == u' ') ++p;
    // Either quote sign may open a value, and the same sign must close it, so text='say "hi"'
    // keeps the inner quotes. There is no escape character.
    TCHAR quote = *p;
    if (quote != u'"' && quote != u'\'') break;
    ++p;
    std::u16string value;
    while (*p && *p != quote) value += *p++;
    // A value without its closing quote is dropped.
    if (*p != quote) break;
    ++p;
    out->emplace_back(std::move(name), std::move(value));
  }
}

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
  std::vector<std::pair<std::u16string, std::u16string>> list;
  ParseAttributeList(pstrList, &list);
  // Applied in the order written, so for a repeated attribute the later value is set last.
  for (const auto& a : list) SetAttribute(a.first.c_str(), a.second.c_str());
  return this;
}

// Reports the fixed size whatever room is offered; LayoutInLine treats 0 along its line as a share
// of the remaining room.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  // m_rcPaint must be set before the Paint steps, which draw within it. If the item lies outside
  // the area to paint, nothing is drawn.
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
    // The clip object lives only in this block, so the Paint steps have to run inside it. Their
    // order puts the text over the images and the border on top.
    CRenderClip roundClip;
    CRenderClip::GenerateRoundClip(hDC, m_rcPaint, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, roundClip);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
  } else {
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
  }
}

void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0) return;
  // The gradient is given the whole item, so its colours do not shift when only a part is
  // repainted; a plain colour needs just that part. A second colour without a first one has no
  // effect.
  if (m_dwBackColor2 != 0)
    CRenderEngine::DrawGradient(hDC, m_rcItem, m_dwBackColor, m_dwBackColor2, true, 16);
  else
    CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwBackColor);
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (m_sBkImage.IsEmpty()) return;
  DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
  if (m_nBorderSize <= 0) return;
  // A focused control without a focus colour keeps its normal border colour.
  DWORD color = (IsFocused() && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
  if (color == 0) return;
  if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, m_nBorderSize, color);
  else
    CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, color);
}

void CControlUI::DoPostPaint(HDC, const RECT&) {}

// The control must have been created with new and must not be used after this call. With a
// manager, AddDelayedCleanup takes charge of it; otherwise it is deleted at once.
void CControlUI::Delete() {
  if (m_pManager)
    m_pManager->AddDelayedCleanup(this);
  else
    delete this;
}

}  // namespace DuiLib
