/*
 * Turns skin markup into a tree of controls. The Create that takes a source loads m_xml from a
 * file or from the text itself, then calls the second Create, which needs m_xml already loaded and
 * hands fonts, default attributes and window settings to the manager before it builds a control.
 * From there _Parse walks the children of a node and _ParseNode builds one control, going back to
 * _Parse for whatever is nested in it. An Include element runs a fresh CDialogBuilder with the
 * same callback, manager and parent.
 */
#include "UIDlgBuilder.h"

#include <map>

#include "UIlib.h"
#include "UISkinLook.h"

namespace DuiLib {

namespace {
// Built on first use and never deleted, so a static initialiser elsewhere can register a class
// before this file's own statics exist, and lookups still work during shutdown.
std::map<std::u16string, CControlUI* (*)()>& Registry() {
  static auto* r = new std::map<std::u16string, CControlUI* (*)()>();
  return *r;
}

// Gives each class the same plain function pointer type, so the table can hold them side by side.
// The caller owns the new control.
template <class T>
CControlUI* Make() {
  return new T();
}

// The optional entries depend on which headers are found at compile time. Without its header a tag
// is not an error here: it falls through to the registered classes and then to the callback.
const std::map<std::u16string, CControlUI* (*)()>& Builtins() {
  static const std::map<std::u16string, CControlUI* (*)()> b = {
      {u"Control", Make<CControlUI>},
      {u"Container", Make<CContainerUI>},
      {u"VerticalLayout", Make<CVerticalLayoutUI>},
      {u"HorizontalLayout", Make<CHorizontalLayoutUI>},
      {u"TabLayout", Make<CTabLayoutUI>},
      {u"Label", Make<CLabelUI>},
      {u"Text", Make<CTextUI>},
      {u"Button", Make<CButtonUI>},
      {u"Option", Make<COptionUI>},
      {u"CheckBox", Make<CCheckBoxUI>},
      {u"Progress", Make<CProgressUI>},
      {u"GifAnim", Make<CGifAnimUI>},
#if __has_include("UIEdit.h")
      {u"Edit", Make<CEditUI>},
#endif
#if __has_include("UIList.h")
      {u"List", Make<CListUI>},
      {u"ListContainerElement", Make<CListContainerElementUI>},
#endif
#if __has_include("UIMenu.h")
      {u"Menu", Make<CMenuUI>},
      {u"MenuElement", Make<CMenuElementUI>},
#endif
  };
  return b;
}

// These tags configure the window or the manager and never become controls. The comparison is
// case-sensitive.
bool IsWindowMeta(const std::u16string& tag) {
  return tag == u"Image" || tag == u"Font" || tag == u"Default" || tag == u"Window";
}
}  // namespace

void CDialogBuilder::RegisterControl(LPCTSTR pstrClass, CControlUI* (*create)()) {
  // Registering a tag twice keeps the later function. A tag that is also in Builtins() is stored,
  // but CreateBuiltin finds the built-in one first.
  if (pstrClass && create) Registry()[pstrClass] = create;
}

CControlUI* CDialogBuilder::CreateBuiltin(LPCTSTR pstrClass) {
  if (!pstrClass) return nullptr;
  std::u16string tag(pstrClass);
  auto it = Builtins().find(tag);
  if (it != Builtins().end()) return it->second();
  auto r = Registry().find(tag);
  if (r != Registry().end()) return r->second();
  return nullptr;
}

CDialogBuilder::CDialogBuilder() : m_pCallback(nullptr), m_pstrtype(nullptr) {}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
  m_pstrtype = type;
  // Numbered resources do not exist here.
  if (reinterpret_cast<uintptr_t>(xml.m_lpstr) < 0x10000) return nullptr;
  // A null pointer has already been turned away by the check above, since it too lies below
  // 0x10000. Leading blanks and a byte order mark are skipped so that the first real character can
  // decide what the string is.
  LPCTSTR s = xml.m_lpstr;
  while (*s == u' ' || *s == u'\t' || *s == u'\r' || *s == u'\n' || *s == 0xFEFF) ++s;
  // Markup has to start with '<'; anything else is taken as a file name. The file loader gets the
  // untrimmed string, the markup loader the trimmed one.
  bool fromFile = *s != u'<';
  bool ok = fromFile ? m_xml.LoadFromFile(xml.m_lpstr) : m_xml.Load(s);
  // Stays empty for markup given as text, which later turns off both AddSkinFile and the skin
  // looks of the controls.
  m_sFile = fromFile && ok ? xml.m_lpstr : u"";
  if (!ok) return nullptr;
  return Create(pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
  m_pCallback = pCallback;
  CMarkupNode root = m_xml.GetRoot();
  if (!root.IsValid()) return nullptr;
  if (pManager) {
    // Lives outside the loop and is passed by address, so that ReadSkinFont can carry the
    // numbering from one Font element to the next.
    int fontIndex = 0;
    // Must run before the controls are parsed, because _ParseNode asks the manager for the default
    // attributes collected here.
    for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
      std::u16string tag = node.GetName();
      if (tag == u"Font") {
        TSkinFont f;
        if (ReadSkinFont(node, &fontIndex, &f)) {
          pManager->AddFont(f.id, f.name, f.size, f.bold, f.underline, f.italic);
          if (f.isDefault) pManager->SetDefaultFont(f.name, f.size, f.bold, f.underline, f.italic);
        }
      } else if (tag == u"Default") {
        LPCTSTR name = node.GetAttributeValue(u"name");
        LPCTSTR value = node.GetAttributeValue(u"value");
        if (name && value) pManager->AddDefaultAttributeList(name, value);
      }
    }
    if (std::u16string(root.GetName()) == u"Window") {
      if (!m_sFile.IsEmpty()) pManager->AddSkinFile(m_sFile);
      int n = root.GetAttributeCount();
      for (int i = 0; i < n; ++i) {
        std::u16string name = root.GetAttributeName(i);
        LPCTSTR v = root.GetAttributeValue(i);
        if (name == u"size") {
          SIZE sz = ParseSize(v);
          pManager->SetInitSize(sz.cx, sz.cy);
        } else if (name == u"sizebox") {
          RECT rc = ParseRect(v);
          pManager->SetSizeBox(rc);
        } else if (name == u"caption") {
          RECT rc = ParseRect(v);
          pManager->SetCaptionRect(rc);
        } else if (name == u"roundcorner") {
          SIZE sz = ParseSize(v);
          pManager->SetRoundCorner(sz.cx, sz.cy);
        } else if (name == u"mininfo") {
          SIZE sz = ParseSize(v);
          pManager->SetMinInfo(sz.cx, sz.cy);
        } else if (name == u"maxinfo") {
          SIZE sz = ParseSize(v);
          pManager->SetMaxInfo(sz.cx, sz.cy);
        } else if (name == u"alpha") {
          pManager->SetTransparent(_wtoi(v));
        }
      }
    }
  }
  // A root that is itself a control (a fragment skin) is built as one.
  if (!IsWindowMeta(root.GetName())) {
    // Starts out null, so _ParseNode looks the container up from pParent.
    IContainerUI* container = nullptr;
    return _ParseNode(root, pParent, pManager, container);
  }
  return _Parse(&root, pParent, pManager);
}

CMarkup* CDialogBuilder::GetMarkup() { return &m_xml; }

void CDialogBuilder::GetLastErrorMessage(LPTSTR out, SIZE_T cch) const { m_xml.GetLastErrorMessage(out, cch); }

void CDialogBuilder::GetLastErrorLocation(LPTSTR out, SIZE_T cch) const { m_xml.GetLastErrorLocation(out, cch); }

CControlUI* CDialogBuilder::_Parse(CMarkupNode* pRoot, CControlUI* pParent, CPaintManagerUI* pManager) {
  IContainerUI* pContainer = nullptr;
  CControlUI* pReturn = nullptr;
  // Builds all siblings but returns the first that succeeded. pContainer is shared by the whole
  // loop, so the parent's container interface is looked up once and then reused.
  for (CMarkupNode node = pRoot->GetChild(); node.IsValid(); node = node.GetSibling()) {
    CControlUI* c = _ParseNode(node, pParent, pManager, pContainer);
    if (c && !pReturn) pReturn = c;
  }
  return pReturn;
}

CControlUI* CDialogBuilder::_ParseNode(CMarkupNode& node, CControlUI* pParent, CPaintManagerUI* pManager,
                                       IContainerUI*& pContainer) {
  std::u16string tag = node.GetName();
  if (IsWindowMeta(tag)) return nullptr;
  if (tag == u"Include") {
    LPCTSTR source = node.GetAttributeValue(u"source");
    LPCTSTR countText = node.GetAttributeValue(u"count");
    // A missing count means 1. A count of 0, a negative one or text that is no number builds
    // nothing, because _wtoi gives 0 for the last.
    int count = countText ? _wtoi(countText) : 1;
    if (!source) return nullptr;
    CControlUI* first = nullptr;
    for (int i = 0; i < count; ++i) {
      CDialogBuilder builder;
      // The nested builder adds what it creates to pParent itself, so nothing is added here. With
      // count="3" the source is loaded three times, giving three separate sets of controls, and
      // the first control is returned.
      CControlUI* c = builder.Create(source, m_pstrtype, m_pCallback, pManager, pParent);
      if (c && !first) first = c;
    }
    return first;
  }
  CControlUI* pControl = CreateBuiltin(tag.c_str());
  // The callback is asked last, so it cannot replace a built-in or registered tag. A tag nobody
  // knows is dropped together with everything nested in it.
  if (!pControl && m_pCallback) pControl = m_pCallback->CreateControl(tag.c_str(), pManager);
  if (!pControl) return nullptr;

  // The subtree is assembled from the leaves up: children join this control before it has its
  // attributes or a parent of its own. A child that fails is left out and the rest go on.
  if (node.HasChildren()) _Parse(&node, pControl, pManager);

  // Attributes first (defaults, then the tag's own), so that a control is
  // complete when a parent with a manager initialises it.
  LPCTSTR defaults = nullptr;
  if (pManager) {
    // The manager is lent to the control just while attributes are applied, for those that need
    // it, and taken away again below. Defaults go first so that the tag's own value wins when both
    // name the same attribute.
    pControl->SetManager(pManager, nullptr, false);
    defaults = pManager->GetDefaultAttributeList(tag.c_str());
    if (defaults) pControl->ApplyAttributeList(defaults);
  }
  int n = node.GetAttributeCount();
  for (int i = 0; i < n; ++i) pControl->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
  if (pManager) pControl->SetManager(nullptr, nullptr, false);
  // Remembered so that a skin switch can give the control the new skin's looks.
  if (!m_sFile.IsEmpty()) pControl->SetSkinLook(MakeSkinLook(m_sFile, m_xml.IndexOf(node), node, pManager));

  if (pParent) {
    if (!pContainer) pContainer = static_cast<IContainerUI*>(pParent->GetInterface(DUI_CTR_ICONTAINER));
    // A parent that is no container, or one that refuses the control, leaves it without an owner,
    // so it is deleted here. Without a pParent the caller receives the control and owns it.
    if (!pContainer || !pContainer->Add(pControl)) {
      delete pControl;
      return nullptr;
    }
  }
  return pControl;
}

}  // namespace DuiLib
