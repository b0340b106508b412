/*
 * Connects a native window to a tree of controls. MessageHandler turns window messages into
 * control events, finding the target by position for the mouse and through m_pFocus for keys;
 * PaintTo lays the tree out if needed and draws it. The manager also supplies fonts, images,
 * timers, notifications and a tooltip, and reads resources from disk or from a zip archive shared
 * by all managers. Since handlers may remove controls, deletion can be queued until the outermost
 * message handler ends, and ReapObjects clears the raw pointers kept here. Init must supply the
 * window first; without one MessageHandler returns at once.
 */
#include "UIManager.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "UIControl.h"
#include "UIRender.h"
#include "UISkinLook.h"

namespace DuiLib {

namespace {

HINSTANCE g_instance = nullptr;
CDuiString g_resourcePath;
CDuiString g_resourceZip;
bool g_cachedZip = false;
// Guards the open archive and what is recorded about it. A std::mutex cannot be locked twice by
// one thread, so CloseZipLocked expects its caller to hold it.
std::mutex g_zipLock;
zip_t* g_zip = nullptr;
std::string g_zipPath;
struct stat g_zipFile;  // what g_zipPath was when g_zip was opened
// The vector is allocated once and not deleted, so a manager destroyed late in program exit can
// still take itself off the list.
std::vector<CPaintManagerUI*>& Managers() {
  static auto* v = new std::vector<CPaintManagerUI*>();
  return *v;
}

// Accepts a leading slash of either kind or a drive form such as C:\x. Because of the size test a
// bare C: counts as relative.
bool IsAbsolute(const std::u16string& p) {
  return (!p.empty() && (p[0] == u'/' || p[0] == u'\\')) || (p.size() > 2 && p[1] == u':');
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  *out = ss.str();
  return true;
}

// zip_discard closes the archive without writing anything back. With the handle null, the next
// ReadFromZip opens the archive again.
void CloseZipLocked() {
  if (g_zip) zip_discard(g_zip);
  g_zip = nullptr;
  g_zipPath.clear();
}

// Keeps one archive open between calls and returns true only when the whole entry was read. After
// a short read the output has been resized all the same, so its content counts only with a true
// result.
bool ReadFromZip(const std::string& zipPath, const std::string& entry, std::string* out) {
  std::lock_guard<std::mutex> lock(g_zipLock);
  // An archive that is not cached is read as the file now stands: the one
  // opened before serves only while the file is unchanged.
  struct stat now = {};
  bool same = g_zip && g_zipPath == zipPath;
  // A cached archive skips this check and serves until another path is asked for or it is closed.
  // Otherwise device, inode, size and modification time must all match, which covers a file
  // replaced by another as well as one rewritten in place.
  if (same && !g_cachedZip) {
    same = stat(zipPath.c_str(), &now) == 0 && now.st_dev == g_zipFile.st_dev && now.st_ino == g_zipFile.st_ino &&
           now.st_size == g_zipFile.st_size && now.st_mtim.tv_sec == g_zipFile.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == g_zipFile.st_mtim.tv_nsec;
  }
  if (g_zip && !same) CloseZipLocked();
  if (!g_zip) {
    int err = 0;
    // Recorded before the archive is opened: if the file is replaced in between, the record
    // describes the old one, so the next uncached read sees a difference and opens it anew.
    if (stat(zipPath.c_str(), &g_zipFile) != 0) return false;
    g_zip = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
    if (!g_zip) return false;
    g_zipPath = zipPath;
  }
  bool ok = false;
  zip_int64_t idx = zip_name_locate(g_zip, entry.c_str(), ZIP_FL_NOCASE);
  if (idx >= 0) {
    zip_stat_t st;
    zip_file_t* zf = nullptr;
    if (zip_stat_index(g_zip, idx, 0, &st) == 0 && (zf = zip_fopen_index(g_zip, idx, 0)) != nullptr) {
      out->resize(st.size);
      zip_int64_t n = zip_fread(zf, out->data(), st.size);
      ok = n == static_cast<zip_int64_t>(st.size);
      zip_fclose(zf);
    }
  }
  return ok;
}

}  // namespace

// ---- static state ---------------------------------------------------------------------------

HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }
void CPaintManagerUI::SetInstance(HINSTANCE h) { g_instance = h; }
HINSTANCE CPaintManagerUI::GetResourceDll() { return g_instance; }

// Cuts the module's file name after its last separator of either kind: C:\app\main.exe gives
// C:\app\. Without a separator the result is empty.
CDuiString CPaintManagerUI::GetInstancePath() {
  TCHAR buf[MAX_PATH + 1] = {0};
  ::GetModuleFileNameW(static_cast<HMODULE>(g_instance), buf, MAX_PATH);
  CDuiString path(buf);
  int a = path.ReverseFind(u'\\'), b = path.ReverseFind(u'/');
  int at = std::max(a, b);
  return at >= 0 ? path.Left(at + 1) : CDuiString();
}

CDuiString CPaintManagerUI::GetCurrentPath() {
  TCHAR buf[MAX_PATH + 1] = {0};
  ::GetCurrentDirectoryW(MAX_PATH, buf);
  return CDuiString(buf);
}

void CPaintManagerUI::SetCurrentPath(LPCTSTR p) { ::SetCurrentDirectoryW(p); }

const CDuiString& CPaintManagerUI::GetResourcePath() { return g_resourcePath; }
const CDuiString& CPaintManagerUI::GetResourceZip() { return g_resourceZip; }
bool CPaintManagerUI::IsCachedResourceZip() { return g_cachedZip; }

// LoadResourceFile joins path and name directly, so the path is stored with a separator at its
// end: res becomes res\. An empty path stays empty, or names would turn into absolute ones.
void CPaintManagerUI::SetResourcePath(LPCTSTR p) {
  g_resourcePath = p;
  if (g_resourcePath.IsEmpty()) return;
  TCHAR last = g_resourcePath[g_resourcePath.GetLength() - 1];
  if (last != u'\\' && last != u'/') g_resourcePath += u'\\';
}

// The open archive is closed under the lock, so the next read opens the one named here, even when
// both have the same path.
void CPaintManagerUI::SetResourceZip(LPCTSTR pstrZip, bool bCached) {
  std::lock_guard<std::mutex> lock(g_zipLock);
  CloseZipLocked();
  g_resourceZip = pstrZip;
  g_cachedZip = bCached;
}

// An absolute name is read from disk and skips the archive. Other names are looked up in the
// archive, if one is set, and then in the resource folder, so a file missing from the archive can
// still come from the folder.
bool CPaintManagerUI::LoadResourceFile(LPCTSTR pstrName, std::string* data) {
  if (!pstrName || !*pstrName || !data) return false;
  std::u16string name(pstrName);
  if (IsAbsolute(name)) return ReadFile(win32::ToPosixPath(name), data);
  if (!g_resourceZip.IsEmpty()) {
    std::u16string zipName = g_resourceZip.str();
    std::string zipPath = win32::ToPosixPath(IsAbsolute(zipName) ? zipName : g_resourcePath.str() + zipName);
    std::string entry = win32::Utf16ToUtf8(name);
    // Zip entries are stored with forward slashes, so skin\main.xml is looked up as skin/main.xml.
    std::replace(entry.begin(), entry.end(), '\\', '/');
    if (ReadFromZip(zipPath, entry, data)) return true;
  }
  return ReadFile(win32::ToPosixPath(g_resourcePath.str() + name), data);
}

// Closing the archive first makes even a cached one be read afresh. Each registered manager then
// gets its looks applied again and its images dropped, so they load anew when next asked for,
// followed by a request for layout and repaint.
void CPaintManagerUI::ReloadSkin() {
  {
    // Held just for the close, because ReadFromZip takes the same lock and any resource loaded
    // below would otherwise deadlock.
    std::lock_guard<std::mutex> lock(g_zipLock);
    CloseZipLocked();
  }
  SkinCache skins;
  for (CPaintManagerUI* pm : Managers()) {
    ReapplySkinLooks(pm, &skins);
    pm->RemoveAllImages();
    if (pm->m_pRoot) pm->m_pRoot->NeedUpdate();
    pm->Invalidate();
  }
}

// Files stay in the order in which they were first added; a repeated name is ignored.
void CPaintManagerUI::AddSkinFile(LPCTSTR pstrFile) {
  if (!pstrFile || !*pstrFile) return;
  if (std::find(m_aSkinFiles.begin(), m_aSkinFiles.end(), CDuiString(pstrFile)) == m_aSkinFiles.end())
    m_aSkinFiles.push_back(pstrFile);
}

// ---- construction ---------------------------------------------------------------------------

CPaintManagerUI::CPaintManagerUI() {
  m_DefaultFontInfo.sFontName = u"Sans";
  m_DefaultFontInfo.iSize = 12;
}

// The order matters. The manager first leaves the global list, so TranslateMessage no longer finds
// it. The tooltip window goes before the fonts because it paints with the default font's handle.
// Controls are deleted before the fonts and the DC, as their destruction may still call into this
// object.
CPaintManagerUI::~CPaintManagerUI() {
  auto& v = Managers();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  RemoveAllTimers();
  if (m_hWndTooltip && ::IsWindow(m_hWndTooltip)) ::DestroyWindow(m_hWndTooltip);
  m_hWndTooltip = nullptr;
  DoDelayedCleanup();
  CControlUI* root = m_pRoot;
  // Cleared before the delete, so calls made during the destruction find no root.
  m_pRoot = nullptr;
  delete root;
  for (auto& f : m_aCustomFonts)
    if (f.second.hFont) ::DeleteObject(f.second.hFont);
  if (m_DefaultFontInfo.hFont) ::DeleteObject(m_DefaultFontInfo.hFont);
  if (m_hDcPaint) ::DeleteDC(m_hDcPaint);
}

// Can be called again: the DC and the entry in the global list are made once, while window and
// name are replaced and option groups dropped.
void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
  RemoveAllOptionGroups();
  m_sName = pstrName;
  m_hWndPaint = hWnd;
  if (!m_hDcPaint) m_hDcPaint = ::CreateCompatibleDC(nullptr);
  auto& v = Managers();
  if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void CPaintManagerUI::NeedUpdate() { m_bUpdateNeeded = true; }

void CPaintManagerUI::Invalidate() {
  if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(RECT& rc) {
  if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, &rc, FALSE);
}

// Without a window the size is 0 by 0.
SIZE CPaintManagerUI::GetClientSize() const {
  RECT rc{0, 0, 0, 0};
  if (m_hWndPaint) ::GetClientRect(m_hWndPaint, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// The window is resized only while no tree is attached. The stored size is also what
// LayoutIfNeeded uses when the client area is empty.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = SIZE{cx, cy};
  if (!m_pRoot && m_hWndPaint)
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void CPaintManagerUI::SetTransparent(int nOpacity) {
  if (!m_hWndPaint) return;
  LONG ex = ::GetWindowLongW(m_hWndPaint, GWL_EXSTYLE);
  if (nOpacity >= 255) return;
  ::SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, ex | WS_EX_LAYERED);
  ::SetLayeredWindowAttributes(m_hWndPaint, 0, static_cast<BYTE>(std::max(0, nOpacity)), LWA_ALPHA);
}

// ---- fonts -------------------------------------------------------------------------------------

namespace {
// A negative height asks GDI for character height instead of cell height, so size 12 is passed as
// -12. The structure starts zeroed and the copy stops one short of the field, so a long name is
// cut but still ends in a null.
HFONT MakeFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  LOGFONTW lf{};
  if (name) wcsncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
  lf.lfHeight = -size;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfUnderline = underline;
  lf.lfItalic = italic;
  lf.lfCharSet = DEFAULT_CHARSET;
  return ::CreateFontIndirectW(&lf);
}
}  // namespace

// The new font is created before the old one under this id is deleted, so a failure leaves the old
// entry in place. The manager owns the handle; replacing an id makes the handle given out earlier
// invalid.
HFONT CPaintManagerUI::AddFont(int id, LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  HFONT f = MakeFont(name, size, bold, underline, italic);
  if (!f) return nullptr;
  TFontInfo& info = m_aCustomFonts[id];
  if (info.hFont) ::DeleteObject(info.hFont);
  info.hFont = f;
  info.sFontName = name;
  info.iSize = size;
  info.bBold = bold;
  info.bUnderline = underline;
  info.bItalic = italic;
  if (m_hDcPaint) {
    // The former font is selected back afterwards, because GDI objects should not be deleted while
    // a DC still has them selected.
    HGDIOBJ old = ::SelectObject(m_hDcPaint, f);
    ::GetTextMetricsW(m_hDcPaint, &info.tm);
    ::SelectObject(m_hDcPaint, old);
  }
  return f;
}

// Just records the description; GetDefaultFontInfo creates the font when it is next needed.
// Handles to the former default font are invalid after this call.
void CPaintManagerUI::SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  if (m_DefaultFontInfo.hFont) ::DeleteObject(m_DefaultFontInfo.hFont);
  m_DefaultFontInfo.hFont = nullptr;
  m_DefaultFontInfo.sFontName = name;
  m_DefaultFontInfo.iSize = size;
  m_DefaultFontInfo.bBold = bold;
  m_DefaultFontInfo.bUnderline = underline;
  m_DefaultFontInfo.bItalic = italic;
}

// The pointer stays good for the manager's life, but the handle in it changes after
// SetDefaultFont, so the handle should be fetched again when needed.
TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
  if (!m_DefaultFontInfo.hFont) {
    m_DefaultFontInfo.hFont = MakeFont(m_DefaultFontInfo.sFontName, m_DefaultFontInfo.iSize, m_DefaultFontInfo.bBold,
                                       m_DefaultFontInfo.bUnderline, m_DefaultFontInfo.bItalic);
    if (m_hDcPaint) {
      HGDIOBJ old = ::SelectObject(m_hDcPaint, m_DefaultFontInfo.hFont);
      ::GetTextMetricsW(m_hDcPaint, &m_DefaultFontInfo.tm);
      ::SelectObject(m_hDcPaint, old);
    }
  }
  return &m_DefaultFontInfo;
}

// Unknown ids get the default font, and so does any negative id, even if a font was added under
// it.
HFONT CPaintManagerUI::GetFont(int id) {
  auto it = m_aCustomFonts.find(id);
  if (id >= 0 && it != m_aCustomFonts.end()) return it->second.hFont;
  return GetDefaultFontInfo()->hFont;
}

TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
  auto it = m_aCustomFonts.find(id);
  if (id >= 0 && it != m_aCustomFonts.end()) return &it->second;
  return GetDefaultFontInfo();
}

// Searches by handle. One that is not among the custom fonts is taken to be the default font.
TFontInfo* CPaintManagerUI::GetFontInfo(HFONT h) {
  for (auto& f : m_aCustomFonts)
    if (f.second.hFont == h) return &f.second;
  return GetDefaultFontInfo();
}

// ---- images --------------------------------------------------------------------------------------

const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) { return GetImageEx(bitmap); }

// The mask affects how the image is loaded, so it is part of the cache key: a.png with mask
// 0xff00ff is kept as a.png#00ff00ff. The cache owns the image; the pointer is good until
// RemoveAllImages, which ReloadSkin also calls.
const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR, DWORD mask) {
  if (!bitmap || !*bitmap) return nullptr;
  CDuiString key(bitmap);
  if (mask) {
    TCHAR buf[16];
    swprintf(buf, 16, u"#%08x", static_cast<unsigned>(mask));
    key += buf;
  }
  auto it = m_mImageHash.find(key);
  if (it != m_mImageHash.end()) return it->second.get();
  std::string data;
  TImageInfo* info = nullptr;
  if (LoadResourceFile(bitmap, &data)) info = CRenderEngine::LoadImage(data, mask);
  // A missing image is remembered too, so painting does not retry each time.
  m_mImageHash[key].reset(info);
  return info;
}

void CPaintManagerUI::RemoveAllImages() { m_mImageHash.clear(); }

// ---- defaults -----------------------------------------------------------------------------------

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR name, LPCTSTR list) {
  if (name && list) m_DefaultAttrHash[CDuiString(name)] = list;
}

// Returns a pointer into the stored string, so it must not be kept once the list for that name is
// replaced or removed.
LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR name) const {
  if (!name) return nullptr;
  auto it = m_DefaultAttrHash.find(CDuiString(name));
  return it == m_DefaultAttrHash.end() ? nullptr : it->second.GetData();
}

void CPaintManagerUI::RemoveAllDefaultAttributeList() { m_DefaultAttrHash.clear(); }

// ---- the control tree ---------------------------------------------------------------------------

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  if (!pControl) return false;
  // The focus is dropped while the old tree is still attached, so its control is told of the loss.
  // The old root is then queued, not deleted, since this call may come from one of its own
  // handlers.
  SetFocus(nullptr);
  m_pEventKey = m_pEventHover = m_pEventClick = m_pEventRelease = nullptr;
  if (m_pRoot) AddDelayedCleanup(m_pRoot);
  m_pRoot = pControl;
  m_bUpdateNeeded = true;
  m_bFirstLayout = true;
  return InitControls(pControl);
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (!pControl) return false;
  pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
  return true;
}

// Clears the raw pointers to the control kept outside the tree: event targets, focus, tooltip,
// timers, option groups and post-paint list. One left behind would be used after the control is
// deleted. No event is sent, so a focused control is not told that it lost the focus.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (!pControl) return;
  if (pControl == m_pEventKey) m_pEventKey = nullptr;
  if (pControl == m_pEventHover) m_pEventHover = nullptr;
  if (pControl == m_pEventClick) m_pEventClick = nullptr;
  if (pControl == m_pEventRelease) m_pEventRelease = nullptr;
  if (pControl == m_pFocus) m_pFocus = nullptr;
  if (pControl == m_pToolTipControl) HideToolTip();
  KillTimer(pControl);
  for (auto& g : m_mOptionGroup) {
    int i = g.second.Find(pControl);
    if (i >= 0) g.second.Remove(i);
  }
  RemovePostPaint(pControl);
}

// Hiding an ancestor hides the control too, so the search climbs from the tooltip's control
// through its parents.
void CPaintManagerUI::OnControlHidden(CControlUI* pControl) {
  for (CControlUI* c = m_pToolTipControl; c != nullptr; c = c->GetParent())
    if (c == pControl) {
      HideToolTip();
      return;
    }
}

// Covers a control that is deleted directly while it waits in the cleanup queue; leaving its entry
// there would lead to a second delete.
void CPaintManagerUI::OnControlDestroyed(CControlUI* pControl) {
  ReapObjects(pControl);
  int i = m_aDelayedCleanup.Find(pControl);
  if (i >= 0) m_aDelayedCleanup.Remove(i);
  if (pControl == m_pRoot) m_pRoot = nullptr;
}

// The first control added under a name creates the group. False means that the control was already
// in it.
bool CPaintManagerUI::AddOptionGroup(LPCTSTR name, CControlUI* pControl) {
  CStdPtrArray& g = m_mOptionGroup[CDuiString(name)];
  if (g.Find(pControl) >= 0) return false;
  g.Add(pControl);
  return true;
}

CStdPtrArray* CPaintManagerUI::GetOptionGroup(LPCTSTR name) {
  auto it = m_mOptionGroup.find(CDuiString(name));
  return it == m_mOptionGroup.end() ? nullptr : &it->second;
}

// A group left empty is erased, so a pointer obtained from GetOptionGroup must not be kept across
// this call.
void CPaintManagerUI::RemoveOptionGroup(LPCTSTR name, CControlUI* pControl) {
  auto it = m_mOptionGroup.find(CDuiString(name));
  if (it == m_mOptionGroup.end()) return;
  int i = it->second.Find(pControl);
  if (i >= 0) it->second.Remove(i);
  if (it->second.IsEmpty()) m_mOptionGroup.erase(it);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_mOptionGroup.clear(); }

// ---- focus ---------------------------------------------------------------------------------------

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
  // Key messages go to the window with the native focus, so the window has to have it before a
  // control's focus means anything.
  if (m_hWndPaint && ::GetFocus() != m_hWndPaint) ::SetFocus(m_hWndPaint);
  if (pControl == m_pFocus) return;
  // The old control is told while it is still m_pFocus. The sender in its event is the control
  // about to gain the focus, or null when the focus is just dropped.
  if (m_pFocus) {
    CControlUI* old = m_pFocus;
    TEventUI event;
    event.Type = UIEVENT_KILLFOCUS;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    old->Event(event);
    SendNotify(old, u"killfocus");
    m_pFocus = nullptr;
  }
  // A control that is hidden, disabled or under another manager is not accepted. The old one has
  // lost the focus by then, so no control has it.
  if (pControl && pControl->GetManager() == this && pControl->IsVisible() && pControl->IsEnabled()) {
    m_pFocus = pControl;
    TEventUI event;
    event.Type = UIEVENT_SETFOCUS;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    m_pFocus->Event(event);
    SendNotify(m_pFocus, u"setfocus");
  }
}

// Forgetting the old focus first makes SetFocus send its events even to a control that already had
// the focus. The control forgotten here gets no killfocus.
void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) {
  if (m_hWndPaint) ::SetFocus(m_hWndPaint);
  m_pFocus = nullptr;
  SetFocus(pControl);
}

namespace {
struct TabInfo {
  CControlUI* pFocus;
  CControlUI* pLast;
  bool bForward;
  bool bNextIsIt;
};
}  // namespace

// Called for one control after another until it returns one. With stops A, B, C and the focus on
// B, forward marks B and returns C, while backward has remembered A and returns it at B. Backward
// from A finds nothing remembered, so the walk runs on and pLast ends as C. The focus test comes
// first because the focused control need not be a tab stop.
CControlUI* CALLBACK CPaintManagerUI::__FindControlFromTab(CControlUI* pThis, LPVOID pData) {
  auto* info = static_cast<TabInfo*>(pData);
  if (pThis == info->pFocus) {
    if (info->bForward) info->bNextIsIt = true;
    return info->bForward ? nullptr : info->pLast;
  }
  if ((pThis->GetControlFlags() & UIFLAG_TABSTOP) == 0) return nullptr;
  info->pLast = pThis;
  if (info->bNextIsIt) return pThis;
  if (!info->pFocus) return pThis;
  return nullptr;
}

bool CPaintManagerUI::SetNextTabControl(bool bForward) {
  if (!m_pRoot) return false;
  if (m_bUpdateNeeded) return false;
  TabInfo info{m_pFocus, nullptr, bForward, false};
  CControlUI* next =
      m_pRoot->FindControl(__FindControlFromTab, &info, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  if (!next) {
    // Wrapping forward takes a second walk without a starting point, which returns the first tab
    // stop. Wrapping backward needs none, as pLast already holds the last stop.
    if (bForward) {
      info = TabInfo{nullptr, nullptr, bForward, false};
      next = m_pRoot->FindControl(__FindControlFromTab, &info, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    } else {
      next = info.pLast;
    }
  }
  if (next) SetFocus(next);
  return true;
}

// ---- timers --------------------------------------------------------------------------------------

namespace {
// Two controls may both use local id 1, so each timer also gets an id of its own for the window.
// WM_TIMER finds the entry by uWinTimer and gives the control its nLocalID.
struct TimerInfo {
  CControlUI* pSender;
  UINT nLocalID;
  UINT_PTR uWinTimer;
};
// Shared by all managers and raised before use, so the first timer gets 0x1001.
UINT_PTR g_nextTimer = 0x1000;
}  // namespace

// Setting a timer that the control already has restarts it with the new interval under the same
// window id, without a second entry.
bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  if (!pControl || !m_hWndPaint) return false;
  for (int i = 0; i < m_aTimers.GetSize(); ++i) {
    auto* t = static_cast<TimerInfo*>(m_aTimers[i]);
    if (t->pSender == pControl && t->nLocalID == nTimerID) {
      return ::SetTimer(m_hWndPaint, t->uWinTimer, uElapse, nullptr) != 0;
    }
  }
  auto* t = new TimerInfo{pControl, nTimerID, ++g_nextTimer};
  if (!::SetTimer(m_hWndPaint, t->uWinTimer, uElapse, nullptr)) {
    delete t;
    return false;
  }
  m_aTimers.Add(t);
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (int i = 0; i < m_aTimers.GetSize(); ++i) {
    auto* t = static_cast<TimerInfo*>(m_aTimers[i]);
    if (t->pSender == pControl && t->nLocalID == nTimerID) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, t->uWinTimer);
      delete t;
      m_aTimers.Remove(i);
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
  // Runs backwards because a removal moves the later entries down by one; going forwards would
  // skip the one after it.
  for (int i = m_aTimers.GetSize() - 1; i >= 0; --i) {
    auto* t = static_cast<TimerInfo*>(m_aTimers[i]);
    if (t->pSender == pControl) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, t->uWinTimer);
      delete t;
      m_aTimers.Remove(i);
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (int i = 0; i < m_aTimers.GetSize(); ++i) {
    auto* t = static_cast<TimerInfo*>(m_aTimers[i]);
    // The window may already be gone when the destructor calls this, but the entries still have to
    // be freed.
    if (m_hWndPaint && ::IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, t->uWinTimer);
    delete t;
  }
  m_aTimers.Empty();
}

// ---- capture -----------------------------------------------------------------------------------

void CPaintManagerUI::SetCapture() {
  if (m_hWndPaint) ::SetCapture(m_hWndPaint);
  // The mouse cases go by this flag and do not ask Windows, so ReleaseCapture and
  // WM_CAPTURECHANGED have to keep it true to the facts.
  m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
  // Cleared first: the WM_CAPTURECHANGED the release sends is ours, not a lost press.
  bool captured = m_bMouseCapture;
  m_bMouseCapture = false;
  if (captured) ::ReleaseCapture();
}

// ---- notifications -------------------------------------------------------------------------------

namespace {
// A null pointer or one already listed gives false and is not added, so nothing is called twice
// for one message.
bool AddOnce(CStdPtrArray& list, void* p) { return p && list.Find(p) < 0 && list.Add(p); }
bool RemoveOne(CStdPtrArray& list, void* p) {
  int i = list.Find(p);
  return i >= 0 && list.Remove(i);
}
}  // namespace

bool CPaintManagerUI::AddNotifier(INotifyUI* p) { return AddOnce(m_aNotifiers, p); }

bool CPaintManagerUI::RemoveNotifier(INotifyUI* p) { return RemoveOne(m_aNotifiers, p); }

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam,
                                 bool bAsync) {
  TNotifyUI msg;
  msg.pSender = pControl;
  msg.sType = pstrMessage;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, bAsync);
}

// Synchronous messages reach the notifiers before this returns. Asynchronous ones are copied into
// a queue and delivered when the window handles WM_DUI_ASYNC.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool bAsync) {
  msg.ptMouse = m_ptLastMousePos;
  msg.dwTimestamp = ::GetTickCount();
  if (!bAsync) {
    // A notifier may add or remove notifiers; go by index.
    for (int i = 0; i < m_aNotifiers.GetSize(); ++i) static_cast<INotifyUI*>(m_aNotifiers[i])->Notify(msg);
    return;
  }
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(m_asyncLock);
    m_aAsyncNotify.push_back(msg);
    // One posted message serves the whole queue: three notifications queued before the window gets
    // to it cause a single post.
    if (!m_bAsyncPosted) post = m_bAsyncPosted = true;
  }
  if (post && m_hWndPaint && !::PostMessageW(m_hWndPaint, WM_DUI_ASYNC, 0, 0)) {
    // After a failed post the flag is taken back, so the next asynchronous notification posts
    // again and the waiting ones are delivered with it.
    std::lock_guard<std::mutex> lock(m_asyncLock);
    m_bAsyncPosted = false;
  }
}

void CPaintManagerUI::DeliverAsyncNotifies() {
  std::vector<TNotifyUI> queue;
  {
    std::lock_guard<std::mutex> lock(m_asyncLock);
    // The queue is swapped out and the lock released before a notifier runs, so a notifier may
    // queue more without a deadlock. As the flag is cleared too, those get a post and a delivery
    // of their own.
    queue.swap(m_aAsyncNotify);
    m_bAsyncPosted = false;
  }
  for (TNotifyUI& msg : queue)
    for (int i = 0; i < m_aNotifiers.GetSize(); ++i) static_cast<INotifyUI*>(m_aNotifiers[i])->Notify(msg);
}

// ---- filters and post paint -----------------------------------------------------------------------

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* p) { return AddOnce(m_aPreMessageFilters, p); }

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* p) { return RemoveOne(m_aPreMessageFilters, p); }

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* p) { return AddOnce(m_aMessageFilters, p); }

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* p) { return RemoveOne(m_aMessageFilters, p); }

bool CPaintManagerUI::AddPostPaint(CControlUI* p) { return AddOnce(m_aPostPaintControls, p); }

bool CPaintManagerUI::RemovePostPaint(CControlUI* p) { return RemoveOne(m_aPostPaintControls, p); }

// ---- deferred deletion ------------------------------------------------------------------------------

namespace {
// Returning null tells FindControl to go on, so the vector ends up with each control that the
// search visits.
CControlUI* CALLBACK CollectAll(CControlUI* c, LPVOID data) {
  static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
  return nullptr;
}
}  // namespace

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
  // A control already queued is left alone; a second entry would delete it twice.
  if (!pControl || m_aDelayedCleanup.Find(pControl) >= 0) return;
  // Nothing in the removed subtree gets events any more.
  std::vector<CControlUI*> all;
  pControl->FindControl(CollectAll, &all, UIFIND_ALL);
  for (CControlUI* c : all) {
    if (c == m_pFocus) m_pFocus = nullptr;
    ReapObjects(c);
  }
  pControl->SetManager(this, nullptr, false);
  m_aDelayedCleanup.Add(pControl);
  // Within a handler the outermost MessageHandler call empties the queue as it ends. Outside of
  // one, this message brings such a call about.
  if (m_nHandlerDepth == 0 && m_hWndPaint) ::PostMessageW(m_hWndPaint, WM_DUI_ASYNC, 0, 0);
}

// The entry leaves the queue before the delete, so OnControlDestroyed no longer finds it there.
// The size is read anew each round because a destructor may queue further controls.
void CPaintManagerUI::DoDelayedCleanup() {
  while (m_aDelayedCleanup.GetSize() > 0) {
    auto* c = static_cast<CControlUI*>(m_aDelayedCleanup[0]);
    m_aDelayedCleanup.Remove(0);
    delete c;
  }
}

// ---- finding controls ----------------------------------------------------------------------------------

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromPoint(CControlUI* pThis, LPVOID pData) {
  return ::PtInRect(&pThis->GetPos(), *static_cast<LPPOINT>(pData)) ? pThis : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromName(CControlUI* pThis, LPVOID pData) {
  return pThis->GetName() == static_cast<LPCTSTR>(pData) ? pThis : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromNameHash(CControlUI* pThis, LPVOID pData) {
  return __FindControlFromName(pThis, pData);
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromCount(CControlUI*, LPVOID pData) {
  ++*static_cast<int*>(pData);
  return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromShortcut(CControlUI*, LPVOID) { return nullptr; }

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromUpdate(CControlUI* pThis, LPVOID) {
  return pThis->IsUpdateNeeded() ? pThis : nullptr;
}

namespace {
struct ClassFind {
  LPCTSTR cls;
  int index;
};
}  // namespace

// The index counts the matches still to be skipped. With 2, the first two matches lower it to 1
// and 0, and the third is returned.
CControlUI* CALLBACK CPaintManagerUI::__FindControlFromClass(CControlUI* pThis, LPVOID pData) {
  auto* f = static_cast<ClassFind*>(pData);
  if (wcscmp(pThis->GetClass(), f->cls) != 0) return nullptr;
  return f->index-- == 0 ? pThis : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlsFromClass(CControlUI*, LPVOID) { return nullptr; }

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (!m_pRoot) return nullptr;
  return m_pRoot->FindControl(__FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  if (!m_pRoot || !pstrName) return nullptr;
  return m_pRoot->FindControl(__FindControlFromName, const_cast<LPTSTR>(pstrName), UIFIND_ALL);
}

// A null parent stands for the whole tree, here and in the two searches below.
CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
  if (!pParent) pParent = m_pRoot;
  if (!pParent) return nullptr;
  return pParent->FindControl(__FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
  if (!pParent) pParent = m_pRoot;
  if (!pParent || !pstrName) return nullptr;
  return pParent->FindControl(__FindControlFromName, const_cast<LPTSTR>(pstrName), UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex) {
  if (!pParent) pParent = m_pRoot;
  if (!pParent || !pstrClass) return nullptr;
  ClassFind f{pstrClass, iIndex};
  return pParent->FindControl(__FindControlFromClass, &f, UIFIND_ALL);
}

// ---- the message loop ------------------------------------------------------------------------------------

void CPaintManagerUI::MessageLoop() {
  MSG msg{};
  // Messages claimed by TranslateMessage, such as Tab moves, are not dispatched. GetMessage
  // returns 0 for WM_QUIT, which ends the loop.
  while (::GetMessageW(&msg, nullptr, 0, 0)) {
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
  if (!pMsg) return false;
  // Climbs from the target window through its parents, so a key pressed in a native child window
  // still reaches the manager of the window around it. The climb ends at the first window without
  // WS_CHILD, whose GetParent result would be its owner.
  for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
    for (CPaintManagerUI* pm : Managers()) {
      if (pm->m_hWndPaint != h) continue;
      LRESULT lRes = 0;
      if (pm->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes)) return true;
    }
    if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return false;
}

// Closes the shared archive; a later read opens it again.
void CPaintManagerUI::Term() {
  std::lock_guard<std::mutex> lock(g_zipLock);
  CloseZipLocked();
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  for (int i = 0; i < m_aPreMessageFilters.GetSize(); ++i) {
    bool handled = false;
    LRESULT r = static_cast<IMessageFilterUI*>(m_aPreMessageFilters[i])->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }
  if (uMsg == WM_KEYDOWN && wParam == VK_TAB) {
    // A rich edit control with the focus gets Tab as ordinary input, so the message is left to be
    // dispatched.
    if (m_pFocus && m_pFocus->IsVisible() && m_pFocus->IsEnabled() &&
        wcsstr(m_pFocus->GetClass(), u"RichEditUI") != nullptr)
      return false;
    // GetKeyState is negative while a key is down, so Shift reverses the direction. Tab is
    // consumed even when the focus does not move.
    SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
    return true;
  }
  return false;
}

// ---- painting and layout -------------------------------------------------------------------------------------

void CPaintManagerUI::LayoutIfNeeded() {
  if (!m_pRoot) return;
  if (!m_bUpdateNeeded && !m_pRoot->IsUpdateNeeded()) return;
  // Cleared before the layout runs, so a request made during it is kept for the next round.
  m_bUpdateNeeded = false;
  RECT rc{0, 0, 0, 0};
  if (m_hWndPaint) ::GetClientRect(m_hWndPaint, &rc);
  // With no window or an empty client area, the initial size stands in so that the tree still gets
  // positions.
  if (::IsRectEmpty(&rc) && m_szInitWindowSize.cx > 0) rc = RECT{0, 0, m_szInitWindowSize.cx, m_szInitWindowSize.cy};
  // The whole tree is laid out if the root asks for it or its rectangle has changed. Otherwise
  // just the visible controls that ask are given their present rectangle again. They are collected
  // first, so the layout calls do not run in the middle of the tree walk.
  if (m_pRoot->IsUpdateNeeded() || !::EqualRect(&rc, &m_pRoot->GetPos())) {
    m_pRoot->SetPos(rc, false);
  } else {
    std::vector<CControlUI*> all;
    m_pRoot->FindControl(CollectAll, &all, UIFIND_VISIBLE);
    for (CControlUI* c : all)
      if (c->IsUpdateNeeded()) c->SetPos(c->GetPos(), false);
  }
  if (m_bFirstLayout) {
    // Cleared before the notification because a handler may cause another layout; windowinit goes
    // out once for an attached root, after its controls have positions.
    m_bFirstLayout = false;
    SendNotify(m_pRoot, u"windowinit", 0, 0, false);
  }
}

void CPaintManagerUI::PaintTo(HDC hDC, const RECT& rcPaint) {
  LayoutIfNeeded();
  if (!m_pRoot) return;
  m_pRoot->DoPaint(hDC, rcPaint);
  // Runs after the whole tree has been drawn, so what these controls paint here lies over the
  // others.
  for (int i = 0; i < m_aPostPaintControls.GetSize(); ++i)
    static_cast<CControlUI*>(m_aPostPaintControls[i])->DoPostPaint(hDC, rcPaint);
  ++m_nPaintCount;
}

// ---- mouse ----------------------------------------------------------------------------------------------------

void CPaintManagerUI::SetHot(CControlUI* pNew, const TEventUI& proto) {
  if (pNew == m_pEventHover) return;
  TEventUI event = proto;
  if (m_pEventHover) {
    event.Type = UIEVENT_MOUSELEAVE;
    event.pSender = m_pEventHover;
    CControlUI* old = m_pEventHover;
    // Cleared before the leave event, so a handler that leads back here does not cause a second
    // leave. The old control hears of the leave before the new one hears of the enter.
    m_pEventHover = nullptr;
    old->Event(event);
  }
  if (pNew) {
    m_pEventHover = pNew;
    event.Type = UIEVENT_MOUSEENTER;
    event.pSender = pNew;
    pNew->Event(event);
  }
}

// The control under the pointer where it is now, when it is over this
// window (not over a child window, nor over another window).
CControlUI* CPaintManagerUI::ControlUnderPointer(POINT* ptClient) {
  POINT pt;
  if (!::GetCursorPos(&pt) || !::IsWindowEnabled(m_hWndPaint) || ::WindowFromPoint(pt) != m_hWndPaint) return nullptr;
  ::ScreenToClient(m_hWndPaint, &pt);
  *ptClient = pt;
  return FindControl(pt);
}

// Another window takes the pointer (a modal one disabling this window): no
// control stays hot or pressed, and the tooltip goes.
void CPaintManagerUI::EndPointerInput() {
  HideToolTip();
  TEventUI event;
  event.dwTimestamp = ::GetTickCount();
  // A point far outside the window, so that the release does not appear to happen over the
  // control.
  event.ptMouse = POINT{-10000, -10000};
  // While a button-up handler runs, m_pEventClick is already null and m_pEventRelease names the
  // control. This is the case when a click opens a modal window.
  CControlUI* pressed = m_pEventClick ? m_pEventClick : m_pEventRelease;
  // Cleared before the capture is released and the event sent, as both can lead back into the
  // message handling.
  m_pEventClick = m_pEventRelease = nullptr;
  if (m_bMouseCapture) ReleaseCapture();
  if (pressed) {
    event.Type = UIEVENT_BUTTONUP;
    event.pSender = pressed;
    pressed->Event(event);
  }
  SetHot(nullptr, event);
}

void CPaintManagerUI::UpdateToolTip() {
  m_sToolTip.Empty();
  if (m_pToolTipControl) m_sToolTip = m_pToolTipControl->GetToolTip();
}

namespace {
const char16_t kToolTipClass[] = u"DuiToolTipWnd";

// Draws the window text with the font whose handle ShowToolTip stored in the window's user data. A
// text of more than 1023 characters is cut to the buffer.
LRESULT CALLBACK ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(hwnd, &ps);
    if (dc) {
      RECT rc{};
      ::GetClientRect(hwnd, &rc);
      HBRUSH back = ::CreateSolidBrush(RGB(255, 255, 225));
      ::FillRect(dc, &rc, back);
      ::DeleteObject(back);
      HBRUSH edge = ::CreateSolidBrush(RGB(118, 118, 118));
      ::FrameRect(dc, &rc, edge);
      ::DeleteObject(edge);
      TCHAR text[1024] = {0};
      ::GetWindowTextW(hwnd, text, 1024);
      auto font = reinterpret_cast<HFONT>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, RGB(0, 0, 0));
      ::InflateRect(&rc, -4, -2);
      ::DrawTextW(dc, text, -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (old) ::SelectObject(dc, old);
    }
    ::EndPaint(hwnd, &ps);
    return 0;
  }
  // Keeps a click on the tooltip from activating it and taking the activation away from the main
  // window.
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

void CPaintManagerUI::ShowToolTip(POINT pt) {
  if (m_sToolTip.IsEmpty() || !m_hWndPaint) return;
  if (!m_hWndTooltip) {
    // The class is registered once per process, at the first tooltip of any manager. A class that
    // exists already counts as success, while a failure is remembered and not tried again.
    static bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ToolTipProc;
      wc.lpszClassName = kToolTipClass;
      wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      return ::RegisterClassW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return;
    m_hWndTooltip = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kToolTipClass, u"",
                                      WS_POPUP, 0, 0, 10, 10, m_hWndPaint, nullptr, GetInstance(), nullptr);
    if (!m_hWndTooltip) return;
  }
  HFONT font = GetDefaultFontInfo()->hFont;
  ::SetWindowLongPtrW(m_hWndTooltip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(font));
  ::SetWindowTextW(m_hWndTooltip, m_sToolTip);
  // Measured with the font that ToolTipProc draws with. A text of 80 by 16 makes a window of 90 by
  // 22; the insets used when painting leave it 82 by 18.
  SIZE ext{0, 0};
  HGDIOBJ old = ::SelectObject(m_hDcPaint, font);
  ::GetTextExtentPoint32W(m_hDcPaint, m_sToolTip, m_sToolTip.GetLength(), &ext);
  ::SelectObject(m_hDcPaint, old);
  POINT at = pt;
  ::ClientToScreen(m_hWndPaint, &at);
  // Below the pointer, wholly on the screen: moved left at its right edge,
  // above the pointer at its bottom.
  int cx = ext.cx + 10, cy = ext.cy + 6;
  // The primary screen is the fallback; normally the work area of the pointer's monitor is used,
  // which leaves out the taskbar.
  RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (::GetMonitorInfoW(::MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
  // With a window of 90 by 22, a work area ending at 1920 by 1040 and the pointer at 1900, 1030, x
  // becomes 1830; y would be 1050, which is too low, so it becomes 1030 - 22 - 2 = 1006. The left
  // and top tests come after the others, so a text wider than the screen shows its beginning.
  int x = at.x, y = at.y + 20;
  if (x + cx > work.right) x = work.right - cx;
  if (x < work.left) x = work.left;
  if (y + cy > work.bottom) y = at.y - cy - 2;
  if (y < work.top) y = work.top;
  ::SetWindowPos(m_hWndTooltip, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::InvalidateRect(m_hWndTooltip, nullptr, FALSE);
}

// The window is just hidden and serves again for the next tooltip. Forgetting the control lets the
// next hover show a tooltip for the same one again.
void CPaintManagerUI::HideToolTip() {
  m_pToolTipControl = nullptr;
  m_sToolTip.Empty();
  if (m_hWndTooltip && ::IsWindowVisible(m_hWndTooltip)) ::ShowWindow(m_hWndTooltip, SW_HIDE);
}

// True means that the message is done and lRes is its answer; false leaves the default handling to
// follow. Several cases send an event to a control and still return false.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (!m_hWndPaint) return false;
  // Counts nested calls, since a handler that runs a modal loop leads back in here. The destructor
  // runs on each return below, and queued controls are deleted only when the outermost call ends,
  // so a control is not deleted under its own running handler.
  struct Depth {
    CPaintManagerUI* pm;
    explicit Depth(CPaintManagerUI* p) : pm(p) { ++pm->m_nHandlerDepth; }
    ~Depth() {
      if (--pm->m_nHandlerDepth == 0) pm->DoDelayedCleanup();
    }
  } depth(this);

  // Filters see the message before the tree does, and the first one to set handled ends it.
  for (int i = 0; i < m_aMessageFilters.GetSize(); ++i) {
    bool handled = false;
    LRESULT r = static_cast<IMessageFilterUI*>(m_aMessageFilters[i])->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }

  TEventUI event;
  event.dwTimestamp = ::GetTickCount();
  event.wParam = wParam;
  event.lParam = lParam;
  event.wKeyState = static_cast<WORD>(wParam);

  switch (uMsg) {
    // AddDelayedCleanup posts this message too. There may be nothing to deliver then, but the end
    // of this call empties the cleanup queue.
    case WM_DUI_ASYNC:
      DeliverAsyncNotifies();
      lRes = 0;
      return true;
    case WM_CLOSE: {
      // Hover, tooltip and capture are ended while the controls still exist; the message itself
      // goes on to the default handling.
      TEventUI leave = event;
      leave.ptMouse = m_ptLastMousePos;
      SetHot(nullptr, leave);
      HideToolTip();
      ReleaseCapture();
      break;
    }
    case WM_SHOWWINDOW:
      if (!wParam) HideToolTip();
      return false;
    case WM_DESTROY:
      // The tooltip is the window's own popup and goes with it.
      if (m_hWndTooltip && ::IsWindow(m_hWndTooltip)) ::DestroyWindow(m_hWndTooltip);
      m_hWndTooltip = nullptr;
      m_pToolTipControl = nullptr;
      m_sToolTip.Empty();
      return false;
    case WM_ERASEBKGND:
      // Claims the background as erased, so Windows does not fill it before WM_PAINT, which would
      // flicker.
      lRes = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint and EndPaint run even when nothing is drawn: they validate the region, and
      // without that WM_PAINT would keep coming.
      HDC dc = ::BeginPaint(m_hWndPaint, &ps);
      if (dc) PaintTo(dc, ps.rcPaint);
      ::EndPaint(m_hWndPaint, &ps);
      lRes = 0;
      return true;
    }
    case WM_SIZE:
      if (m_pFocus) {
        TEventUI e = event;
        e.Type = UIEVENT_WINDOWSIZE;
        e.pSender = m_pFocus;
        m_pFocus->Event(e);
      }
      // Just marks the tree; the layout itself runs with the next paint.
      if (m_pRoot) m_pRoot->NeedUpdate();
      m_bUpdateNeeded = true;
      return false;
    case WM_TIMER:
      for (int i = 0; i < m_aTimers.GetSize(); ++i) {
        auto* t = static_cast<TimerInfo*>(m_aTimers[i]);
        if (t->uWinTimer == wParam) {
          TEventUI e = event;
          e.Type = UIEVENT_TIMER;
          e.pSender = t->pSender;
          e.wParam = t->nLocalID;
          e.lParam = lParam;
          // The handler may kill this timer, which frees t and shifts the list, so neither is
          // touched after the event.
          t->pSender->Event(e);
          lRes = 0;
          return true;
        }
      }
      return false;
    case WM_MOUSEHOVER: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Hover tracking ends with this message. Clearing the flag makes the next move ask for it
      // again.
      m_bMouseTracking = false;
      CControlUI* c = FindControl(pt);
      if (!c) return false;
      event.Type = UIEVENT_MOUSEHOVER;
      event.pSender = c;
      event.ptMouse = pt;
      if (m_pEventHover) m_pEventHover->Event(event);
      // A tooltip already showing for this control is left where it is.
      if (c != m_pToolTipControl || m_sToolTip.IsEmpty()) {
        m_pToolTipControl = c;
        UpdateToolTip();
        ShowToolTip(pt);
      }
      return true;
    }
    case WM_MOUSELEAVE: {
      m_bMouseTracking = false;
      HideToolTip();
      // During a captured press the hot control stays as it is, even when the pointer leaves the
      // window.
      if (m_bMouseCapture) return false;
      event.ptMouse = m_ptLastMousePos;
      SetHot(nullptr, event);
      return false;
    }
    case WM_MOUSEMOVE: {
      // A tracking request ends with its hover or leave message, so the first move after either
      // renews it. A hover is reported after 400 ms at rest.
      if (!m_bMouseTracking) {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof tme;
        tme.dwFlags = TME_HOVER | TME_LEAVE;
        tme.hwndTrack = m_hWndPaint;
        tme.dwHoverTime = 400;
        ::TrackMouseEvent(&tme);
        m_bMouseTracking = true;
      }
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      CControlUI* c = FindControl(pt);
      if (c && c->GetManager() != this) return false;
      event.ptMouse = pt;
      if (c != m_pToolTipControl) HideToolTip();
      // While a button is held under capture, the hover is frozen and moves go to the pressed
      // control even outside its bounds, so a drag keeps its target.
      if (!m_bMouseCapture || !m_pEventClick) SetHot(c, event);
      if (m_pEventClick) {
        event.Type = UIEVENT_MOUSEMOVE;
        event.pSender = m_pEventClick;
        m_pEventClick->Event(event);
      } else if (c) {
        event.Type = UIEVENT_MOUSEMOVE;
        event.pSender = c;
        c->Event(event);
      }
      return false;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      HideToolTip();
      ::SetFocus(m_hWndPaint);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      CControlUI* c = FindControl(pt);
      if (!c || c->GetManager() != this) return false;
      // Set before the focus moves, because focus handlers may remove the control. ReapObjects
      // then clears this pointer, and the test before the event below skips the call.
      m_pEventClick = c;
      if (uMsg != WM_LBUTTONDBLCLK) c->SetFocus();
      SetCapture();
      event.Type = uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN
                   : uMsg == WM_RBUTTONDOWN ? UIEVENT_RBUTTONDOWN
                                            : UIEVENT_DBLCLICK;
      event.pSender = c;
      event.ptMouse = pt;
      if (m_pEventClick) m_pEventClick->Event(event);
      return false;
    }
    case WM_LBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      ReleaseCapture();
      if (!m_pEventClick) return false;
      CControlUI* c = m_pEventClick;
      m_pEventClick = nullptr;
      event.Type = UIEVENT_BUTTONUP;
      event.pSender = c;
      event.ptMouse = pt;
      // Lets EndPointerInput find the control while its release handler runs. Afterwards it is
      // cleared only if it still names the same control, since the handler may have caused it to
      // be reaped or replaced.
      m_pEventRelease = c;
      c->Event(event);
      if (m_pEventRelease == c) m_pEventRelease = nullptr;
      // The mouse may now rest on another control, or elsewhere when the
      // release opened a window that had it meanwhile.
      TEventUI move = event;
      SetHot(ControlUnderPointer(&move.ptMouse), move);
      return false;
    }
    case WM_RBUTTONUP: {
      // The context menu event goes to the control the right press hit.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      ReleaseCapture();
      CControlUI* c = m_pEventClick;
      m_pEventClick = nullptr;
      // No press is on record, for instance because the capture was lost in between, so the
      // control under the pointer is used.
      if (!c) c = FindControl(pt);
      if (!c) return false;
      POINT screen = pt;
      ::ClientToScreen(m_hWndPaint, &screen);
      event.Type = UIEVENT_CONTEXTMENU;
      event.pSender = c;
      event.ptMouse = pt;
      // The event carries the control in wParam and the packed screen position in lParam, while
      // ptMouse stays in client coordinates.
      event.wParam = reinterpret_cast<WPARAM>(c);
      event.lParam = MAKELPARAM(screen.x, screen.y);
      c->Event(event);
      lRes = 0;
      return true;
    }
    case WM_CONTEXTMENU:
      // Raised from WM_RBUTTONUP above.
      lRes = 0;
      return true;
    case WM_MOUSEWHEEL: {
      // The wheel message gives screen coordinates, unlike the button and move messages, so they
      // are converted before the search.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ::ScreenToClient(m_hWndPaint, &pt);
      m_ptLastMousePos = pt;
      CControlUI* c = FindControl(pt);
      if (!c || c->GetManager() != this) return false;
      int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      event.Type = UIEVENT_SCROLLWHEEL;
      event.pSender = c;
      event.ptMouse = pt;
      // Just the direction is passed on: a delta of -240 gives one SB_LINEDOWN, as -120 does.
      // CListUI::DoEvent reads it from the low word.
      event.wParam = MAKELPARAM(delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
      event.lParam = lParam;
      c->Event(event);
      lRes = 0;
      return true;
    }
    case WM_SETCURSOR: {
      if (LOWORD(lParam) != HTCLIENT) return false;
      // During a captured press the cursor is left as it is, whatever the pointer passes over.
      if (m_bMouseCapture) {
        lRes = TRUE;
        return true;
      }
      POINT pt{0, 0};
      ::GetCursorPos(&pt);
      ::ScreenToClient(m_hWndPaint, &pt);
      CControlUI* c = FindControl(pt);
      // Other controls leave the message to the default handling, which sets the window class's
      // cursor.
      if (!c || !(c->GetControlFlags() & UIFLAG_SETCURSOR)) return false;
      event.Type = UIEVENT_SETCURSOR;
      event.pSender = c;
      event.ptMouse = pt;
      c->Event(event);
      lRes = TRUE;
      return true;
    }
    case WM_SETFOCUS:
      // m_pFocus is kept while the window is without the native focus, so its control is told
      // again when the window gets it back.
      if (m_pFocus) {
        event.Type = UIEVENT_SETFOCUS;
        event.pSender = m_pFocus;
        m_pFocus->Event(event);
      }
      return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (!m_pFocus) return false;
      event.Type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : UIEVENT_SYSKEY;
      event.chKey = static_cast<TCHAR>(wParam);
      event.pSender = m_pFocus;
      event.ptMouse = m_ptLastMousePos;
      // Remembered so that the key-up goes to the control that got the key-down, even if the focus
      // has moved in between.
      m_pEventKey = m_pFocus;
      m_pFocus->Event(event);
      return false;
    }
    case WM_KEYUP: {
      if (!m_pEventKey) return false;
      event.Type = UIEVENT_KEYUP;
      event.chKey = static_cast<TCHAR>(wParam);
      event.pSender = m_pEventKey;
      m_pEventKey->Event(event);
      m_pEventKey = nullptr;
      return false;
    }
    case WM_CHAR: {
      if (!m_pFocus) return false;
      event.Type = UIEVENT_CHAR;
      event.chKey = static_cast<TCHAR>(wParam);
      event.pSender = m_pFocus;
      m_pFocus->Event(event);
      return false;
    }
    case WM_ENABLE:
      // A disabled window gets no more mouse input, so the release and the leave would not arrive
      // by themselves.
      if (!wParam) EndPointerInput();
      return false;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      // lParam names the window gaining the capture. When it is this one, the press goes on.
      if (uMsg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) == m_hWndPaint) return false;
      // A flag still set means that the capture was taken away from outside; ReleaseCapture clears
      // it beforehand, so its own message does nothing here.
      if (m_bMouseCapture) {
        m_bMouseCapture = false;
        if (m_pEventClick) {
          // The press is over without a release: the control forgets it.
          POINT far{-10000, -10000};
          event.Type = UIEVENT_BUTTONUP;
          event.pSender = m_pEventClick;
          event.ptMouse = far;
          CControlUI* c = m_pEventClick;
          m_pEventClick = nullptr;
          c->Event(event);
        }
      }
      return false;
    default:
      break;
  }
  return false;
}

}  // namespace DuiLib
