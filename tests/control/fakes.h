// Engine objects that record what the control hands them: a browser with its
// host, a menu model and context-menu parameters.
#pragma once

#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_menu_model.h"

namespace controltest {

// One record type serves all kinds of call. Fields a call does not supply keep their defaults, so
// button is -1 for anything but a click and key is meaningful only for "key".
struct InputRecord {
  std::string kind;  // "click", "move", "wheel", "key", "resized", "invalidate"
  int x = 0, y = 0;
  uint32 modifiers = 0;
  int button = -1;
  bool flag = false;  // mouse up, mouse leave
  int clicks = 0;
  int dx = 0, dy = 0;
  CefKeyEvent key;
};

// Needed because browser and host refer to each other: the browser holds a reference to a type
// that is defined only after it.
class FakeHost;

// Answers as an idle page without frames or history. What it records is the number of reloads;
// input and close requests are recorded by its host.
class FakeBrowser : public CefBrowser {
 public:
  // Defined below FakeHost, since creating the host needs the complete type.
  FakeBrowser(int id = 7);
  CefRefPtr<CefBrowserHost> GetHost() override;
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override { ++reloads; }
  // Both kinds of reload share one counter, so a test cannot tell them apart.
  void ReloadIgnoreCache() override { ++reloads; }
  void StopLoad() override {}
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return false; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(int64) override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(const CefString&) override { return nullptr; }
  size_t GetFrameCount() override { return 0; }
  void GetFrameIdentifiers(std::vector<int64>&) override {}
  void GetFrameNames(std::vector<CefString>&) override {}
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }

  // Gives tests the concrete type with its records, without the cast that GetHost() would need.
  // The pointer adds no reference.
  FakeHost* host() { return host_.get(); }
  int reloads = 0;

 private:
  int id_;
  CefRefPtr<FakeHost> host_;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

class FakeHost : public CefBrowserHost {
 public:
  explicit FakeHost(FakeBrowser* browser) : browser_(browser) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  // Only notes the request. No OnBeforeClose follows, so a test that needs the close completed has
  // to call it on the client itself.
  void CloseBrowser(bool force) override { closes.push_back(force); }
  void SetFocus(bool) override {}
  void SetWindowVisibility(bool) override {}
  CefWindowHandle GetWindowHandle() override { return window; }
  CefWindowHandle GetOpenerWindowHandle() override { return nullptr; }
  CefRefPtr<CefClient> GetClient() override { return nullptr; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
  double GetZoomLevel() override { return 0; }
  void SetZoomLevel(double) override {}
  void StartDownload(const CefString&) override {}
  void Print() override {}
  void ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient>, const CefBrowserSettings&,
                    const CefPoint&) override {}
  void CloseDevTools() override {}
  void SetMouseCursorChangeDisabled(bool) override {}
  bool IsMouseCursorChangeDisabled() override { return false; }
  // Reports off-screen rendering regardless of the control's mode.
  bool IsWindowRenderingDisabled() override { return true; }
  void WasResized() override { Add("resized"); }
  void WasHidden(bool) override {}
  void NotifyScreenInfoChanged() override {}
  void Invalidate(PaintElementType) override { Add("invalidate"); }
  // The modifiers are copied out of the key event into the shared field, so tests read them the
  // same way as for mouse input.
  void SendKeyEvent(const CefKeyEvent& event) override {
    InputRecord r;
    r.kind = "key";
    r.key = event;
    r.modifiers = event.modifiers;
    events.push_back(r);
  }
  void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp, int clickCount) override {
    InputRecord r;
    r.kind = "click";
    r.x = event.x;
    r.y = event.y;
    r.modifiers = event.modifiers;
    r.button = type;
    // flag depends on the kind: a release here, the pointer leaving in a move record.
    r.flag = mouseUp;
    r.clicks = clickCount;
    events.push_back(r);
  }
  void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override {
    InputRecord r;
    r.kind = "move";
    r.x = event.x;
    r.y = event.y;
    r.modifiers = event.modifiers;
    r.flag = mouseLeave;
    events.push_back(r);
  }
  void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override {
    InputRecord r;
    r.kind = "wheel";
    r.x = event.x;
    r.y = event.y;
    r.modifiers = event.modifiers;
    r.dx = deltaX;
    r.dy = deltaY;
    events.push_back(r);
  }
  void SendFocusEvent(bool) override {}
  void SendCaptureLostEvent() override {}

  // Adds up comparison results, so it gives zero for an unknown kind. Counting by kind lets tests
  // ignore resize requests that arrive in between, which indexing into events does not.
  int Count(const std::string& kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
  }

  // Kept in order of arrival, which can differ from the order in which a test sent its messages.
  std::vector<InputRecord> events;
  std::vector<bool> closes;
  HWND window = nullptr;

 private:
  // For calls that carry no data worth keeping; everything but the kind stays at its default.
  void Add(const char* kind) {
    InputRecord r;
    r.kind = kind;
    events.push_back(r);
  }
  // A plain pointer on purpose: a counted one would form a cycle with the browser's reference to
  // its host, and neither would ever be freed.
  FakeBrowser* browser_;  // the browser owns its host
  IMPLEMENT_REFCOUNTING(FakeHost);
};

// The host merely stores this pointer. Taking and dropping a counted reference to the browser
// during its own construction would bring the count back to zero and delete it.
inline FakeBrowser::FakeBrowser(int id) : id_(id), host_(new FakeHost(this)) {}
inline CefRefPtr<CefBrowserHost> FakeBrowser::GetHost() { return host_.get(); }

// Items as "id:label", "-" for a separator.
class FakeMenuModel : public CefMenuModel {
 public:
  // A separator is stored as id -1 with an empty label; the separator field, not the id, is what
  // the lookups test.
  struct Item {
    int id;
    std::u16string label;
    bool separator;
  };
  std::vector<Item> items;

  std::vector<std::string> Describe() const;

  bool Clear() override {
    items.clear();
    return true;
  }
  int GetCount() override { return (int)items.size(); }
  bool AddSeparator() override {
    items.push_back({-1, u"", true});
    return true;
  }
  bool AddItem(int id, const CefString& label) override {
    items.push_back({id, label.ToString16(), false});
    return true;
  }
  // Check and radio items become ordinary commands, and the radio group is dropped, so GetTypeAt()
  // reports them as plain commands too.
  bool AddCheckItem(int id, const CefString& label) override { return AddItem(id, label); }
  bool AddRadioItem(int id, const CefString& label, int) override { return AddItem(id, label); }
  CefRefPtr<CefMenuModel> AddSubMenu(int, const CefString&) override { return nullptr; }
  bool InsertSeparatorAt(int) override { return false; }
  bool InsertItemAt(int, int, const CefString&) override { return false; }
  // Removes the first item with this id; a duplicate further on would stay. An absent id changes
  // nothing and returns false.
  bool Remove(int id) override {
    int i = GetIndexOf(id);
    if (i < 0) return false;
    items.erase(items.begin() + i);
    return true;
  }
  bool RemoveAt(int index) override {
    if (index < 0 || index >= GetCount()) return false;
    items.erase(items.begin() + index);
    return true;
  }
  // Separators are skipped, so looking up -1 finds none of them and the result -1 always means
  // "not found".
  int GetIndexOf(int id) override {
    for (size_t i = 0; i < items.size(); ++i)
      if (!items[i].separator && items[i].id == id) return (int)i;
    return -1;
  }
  // Gives -1 both for a separator and for an index out of range.
  int GetCommandIdAt(int index) override { return index >= 0 && index < GetCount() ? items[index].id : -1; }
  bool SetCommandIdAt(int, int) override { return false; }
  // The by-id calls go through GetIndexOf(). An unknown id becomes index -1, which the by-index
  // versions reject, so the answer is an empty label, false or no type.
  CefString GetLabel(int id) override { return GetLabelAt(GetIndexOf(id)); }
  CefString GetLabelAt(int index) override {
    return index >= 0 && index < GetCount() ? CefString(items[index].label) : CefString();
  }
  bool SetLabel(int id, const CefString& label) override { return SetLabelAt(GetIndexOf(id), label); }
  bool SetLabelAt(int index, const CefString& label) override {
    if (index < 0 || index >= GetCount()) return false;
    items[index].label = label.ToString16();
    return true;
  }
  MenuItemType GetType(int id) override { return GetTypeAt(GetIndexOf(id)); }
  MenuItemType GetTypeAt(int index) override {
    if (index < 0 || index >= GetCount()) return MENUITEMTYPE_NONE;
    return items[index].separator ? MENUITEMTYPE_SEPARATOR : MENUITEMTYPE_COMMAND;
  }
  CefRefPtr<CefMenuModel> GetSubMenu(int) override { return nullptr; }
  CefRefPtr<CefMenuModel> GetSubMenuAt(int) override { return nullptr; }
  bool IsVisible(int) override { return true; }
  // State changes are refused and not stored: items stay visible, enabled and unchecked.
  bool SetVisible(int, bool) override { return false; }
  bool IsEnabled(int) override { return true; }
  bool SetEnabled(int, bool) override { return false; }
  bool IsChecked(int) override { return false; }
  bool SetChecked(int, bool) override { return false; }

 private:
  IMPLEMENT_REFCOUNTING(FakeMenuModel);
};

// Only the type flags and the link address vary; the other answers are fixed and empty.
class FakeMenuParams : public CefContextMenuParams {
 public:
  FakeMenuParams(int flags, const std::u16string& link) : flags_(flags), link_(link) {}
  int GetXCoord() override { return 0; }
  int GetYCoord() override { return 0; }
  TypeFlags GetTypeFlags() override { return (TypeFlags)flags_; }
  CefString GetLinkUrl() override { return link_; }
  CefString GetUnfilteredLinkUrl() override { return link_; }
  CefString GetSourceUrl() override { return CefString(); }
  bool HasImageContents() override { return false; }
  CefString GetPageUrl() override { return CefString(); }
  CefString GetFrameUrl() override { return CefString(); }
  CefString GetFrameCharset() override { return CefString(); }
  MediaType GetMediaType() override { return (MediaType)0; }
  CefString GetSelectionText() override { return CefString(); }
  // Derived from the same flags as GetTypeFlags(), so the two answers cannot contradict each
  // other.
  bool IsEditable() override { return (flags_ & CM_TYPEFLAG_EDITABLE) != 0; }
  EditStateFlags GetEditStateFlags() override { return (EditStateFlags)0; }

 private:
  int flags_;
  std::u16string link_;
  IMPLEMENT_REFCOUNTING(FakeMenuParams);
};

}  // namespace controltest
