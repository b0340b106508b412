// The paint manager: the window-level state of one toolkit window (its
// control tree, painting, hover, focus, capture, timers, notifications,
// fonts, images and skin defaults).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UIString.h"

typedef struct _cairo_surface cairo_surface_t;

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  TCHAR chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

struct TFontInfo {
  HFONT hFont = nullptr;
  CDuiString sFontName;
  int iSize = 0;
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
  TEXTMETRIC tm{};
};

// A decoded image: premultiplied ARGB frames (several for an animated GIF).
struct TImageInfo {
  cairo_surface_t* surface = nullptr;  // the first frame
  int nX = 0, nY = 0;
  bool bAlpha = true;
  std::vector<cairo_surface_t*> frames;  // all frames, surface == frames[0]
  std::vector<int> delays;               // per frame, milliseconds
  ~TImageInfo();
};

typedef CControlUI*(CALLBACK* FINDCONTROLPROC)(CControlUI*, LPVOID);

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();

  void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate();
  void Invalidate();
  void Invalidate(RECT& rcItem);

  LPCTSTR GetName() const { return m_sName; }
  // A DC for measuring text (fonts selected into it measure like the window's).
  HDC GetPaintDC() const { return m_hDcPaint; }
  HWND GetPaintWindow() const { return m_hWndPaint; }
  // The small popup that shows a control's tooltip (null until one showed).
  HWND GetTooltipWindow() const { return m_hWndTooltip; }
  POINT GetMousePos() const { return m_ptLastMousePos; }
  SIZE GetClientSize() const;
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  void SetInitSize(int cx, int cy);
  RECT& GetSizeBox() { return m_rcSizeBox; }
  void SetSizeBox(RECT& rcSizeBox) { m_rcSizeBox = rcSizeBox; }
  RECT& GetCaptionRect() { return m_rcCaption; }
  void SetCaptionRect(RECT& rcCaption) { m_rcCaption = rcCaption; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return m_szMaxWindow; }
  void SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
  void SetTransparent(int nOpacity);
  // The tooltip text showing now (after the mouse rested on a control).
  const CDuiString& GetToolTipText() const { return m_sToolTip; }

  static HINSTANCE GetInstance();
  static CDuiString GetInstancePath();  // the executable's folder, with a trailing separator
  static CDuiString GetCurrentPath();
  static HINSTANCE GetResourceDll();
  static const CDuiString& GetResourcePath();
  static const CDuiString& GetResourceZip();
  static bool IsCachedResourceZip();
  static void SetInstance(HINSTANCE hInst);
  static void SetCurrentPath(LPCTSTR pStrPath);
  static void SetResourcePath(LPCTSTR pStrPath);
  // A zip archive (name relative to the resource folder) skins are read
  // from; a missing archive leaves the folder as the source.
  static void SetResourceZip(LPCTSTR pstrZip, bool bCachedResourceZip = false);
  // Every window takes the current skin's looks and repaints: images are
  // read again, and the colour and font attributes of the skin files its
  // controls were built from are applied again (those that code has not
  // changed since), as are the fonts and Default lists of its window skin.
  // Sizes, texts, states and image names stay as they are.
  static void ReloadSkin();
  // Reads a resource file (the archive first, then the folder; absolute
  // paths as they are). False when neither has it.
  static bool LoadResourceFile(LPCTSTR pstrName, std::string* data);

  HFONT AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  TFontInfo* GetDefaultFontInfo();
  HFONT GetFont(int id);
  TFontInfo* GetFontInfo(int id);
  TFontInfo* GetFontInfo(HFONT hFont);
  DWORD GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
  DWORD GetDefaultFontColor() const { return m_dwDefaultFontColor; }

  // Images by file name, decoded once per manager.
  const TImageInfo* GetImage(LPCTSTR bitmap);
  const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
  void RemoveAllImages();

  // Window skins whose fonts and Default lists this manager took.
  void AddSkinFile(LPCTSTR pstrFile);
  const std::vector<CDuiString>& GetSkinFiles() const { return m_aSkinFiles; }

  void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
  LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
  void RemoveAllDefaultAttributeList();

  bool AttachDialog(CControlUI* pControl);
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  void ReapObjects(CControlUI* pControl);

  bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  CStdPtrArray* GetOptionGroup(LPCTSTR pStrGroupName);
  void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  void RemoveAllOptionGroups();

  CControlUI* GetFocus() const { return m_pFocus; }
  // Also gives the paint window the native focus, even when the control
  // refuses focus (disabled, hidden) or is null.
  void SetFocus(CControlUI* pControl);
  void SetFocusNeeded(CControlUI* pControl);
  bool SetNextTabControl(bool bForward = true);

  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  bool KillTimer(CControlUI* pControl, UINT nTimerID);
  void KillTimer(CControlUI* pControl);
  void RemoveAllTimers();

  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return m_bMouseCapture; }

  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  // Synchronous: every notifier at once, on the calling thread.
  // Asynchronous: queued (from any thread) and delivered from the paint
  // window's thread.
  void SendNotify(TNotifyUI& Msg, bool bAsync = false);
  void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool bAsync = false);

  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);

  int GetPostPaintCount() const { return m_aPostPaintControls.GetSize(); }
  bool AddPostPaint(CControlUI* pControl);
  bool RemovePostPaint(CControlUI* pControl);

  // The control is deleted once the message being handled is done (or at
  // the next message when none is).
  void AddDelayedCleanup(CControlUI* pControl);

  CControlUI* GetRoot() const { return m_pRoot; }
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindControl(LPCTSTR pstrName) const;
  CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
  CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);

  static void MessageLoop();
  // Gives the paint managers of the message's window (and its ancestors)
  // the first look at a message; true when one consumed it.
  static bool TranslateMessage(const LPMSG pMsg);
  static void Term();

  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // Lays out and paints the whole tree into a DC of the client's size
  // (a window's paint, or a memory DC for a snapshot).
  void PaintTo(HDC hDC, const RECT& rcPaint);
  // Counts of complete paints and of painted controls, for tests and benchmarks.
  int GetPaintCount() const { return m_nPaintCount; }

  // Called by a control about to be deleted.
  void OnControlDestroyed(CControlUI* pControl);
  // Called when a control (with what it holds) is hidden, disabled or taken
  // out of the tree: its tooltip goes.
  void OnControlHidden(CControlUI* pControl);

 private:
  static CControlUI* CALLBACK __FindControlFromNameHash(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromCount(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromPoint(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromTab(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromShortcut(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromUpdate(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromName(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromClass(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlsFromClass(CControlUI* pThis, LPVOID pData);

  void DeliverAsyncNotifies();
  void DoDelayedCleanup();
  void SetHot(CControlUI* pControl, const TEventUI& proto);
  CControlUI* ControlUnderPointer(POINT* ptClient);
  void EndPointerInput();
  bool DispatchMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void LayoutIfNeeded();
  void UpdateToolTip();
  void ShowToolTip(POINT ptClient);
  void HideToolTip();

  CDuiString m_sName;
  HWND m_hWndPaint = nullptr;
  HDC m_hDcPaint = nullptr;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  CControlUI* m_pEventRelease = nullptr;
  CControlUI* m_pEventKey = nullptr;
  POINT m_ptLastMousePos{-1, -1};
  SIZE m_szMinWindow{0, 0};
  SIZE m_szMaxWindow{0, 0};
  SIZE m_szInitWindowSize{0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  SIZE m_szRoundCorner{0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  bool m_bUpdateNeeded = false;
  bool m_bFocusNeeded = false;
  bool m_bMouseTracking = false;
  bool m_bMouseCapture = false;
  bool m_bFirstLayout = true;
  int m_nPaintCount = 0;
  int m_nHandlerDepth = 0;
  CDuiString m_sToolTip;
  CControlUI* m_pToolTipControl = nullptr;
  HWND m_hWndTooltip = nullptr;

  CStdPtrArray m_aNotifiers;
  CStdPtrArray m_aTimers;
  CStdPtrArray m_aPreMessageFilters;
  CStdPtrArray m_aMessageFilters;
  CStdPtrArray m_aPostPaintControls;
  CStdPtrArray m_aDelayedCleanup;
  std::mutex m_asyncLock;
  std::vector<TNotifyUI> m_aAsyncNotify;
  bool m_bAsyncPosted = false;
  std::multimap<CDuiString, CControlUI*> m_mNameHash;
  std::map<CDuiString, CStdPtrArray> m_mOptionGroup;

  std::map<int, TFontInfo> m_aCustomFonts;
  TFontInfo m_DefaultFontInfo;
  DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
  DWORD m_dwDefaultFontColor = 0xFF000000;
  std::map<CDuiString, std::unique_ptr<TImageInfo>> m_mImageHash;
  std::map<CDuiString, CDuiString> m_DefaultAttrHash;
  std::vector<CDuiString> m_aSkinFiles;

  friend class CControlUI;
};

}  // namespace DuiLib
