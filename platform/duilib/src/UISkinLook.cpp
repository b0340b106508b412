/*
 * Updates colours and fonts on live controls after their skin files change, without building the
 * controls again. MakeSkinLook records which element a control came from and the look attributes
 * it was given. ReapplySkinLooks later reads the same element again, compares old and new values,
 * and sets only those that changed and that code has not overridden. Fonts and Default lists are
 * refreshed first, because the controls' new looks are worked out from those lists.
 */
#include "UISkinLook.h"

#include "UIlib.h"

namespace DuiLib {

namespace {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

bool Is(const std::u16string& name, LPCTSTR what) { return _wcsicmp(name.c_str(), what) == 0; }

// Appends the defaults first and the element's own attributes after them. Effective lets the last
// entry win, so this order is what makes an element override its tag's defaults.
void LookOf(CMarkupNode& element, LPCTSTR defaults, Pairs* out) {
  if (defaults) {
    Pairs all;
    ParseAttributeList(defaults, &all);
    for (auto& a : all)
      if (IsLookAttribute(a.first)) out->push_back(a);
  }
  int n = element.GetAttributeCount();
  for (int i = 0; i < n; ++i) {
    std::u16string name = element.GetAttributeName(i);
    if (IsLookAttribute(name)) out->emplace_back(name, element.GetAttributeValue(i));
  }
}

// The value each attribute ends up with (the last one given wins).
std::map<std::u16string, std::u16string> Effective(const Pairs& look) {
  std::map<std::u16string, std::u16string> m;
  for (const auto& a : look) m[a.first] = a.second;
  return m;
}

// Turns skin text into the same DWORD form that CurrentValue reports, so the two can be compared
// directly: a font becomes its index, anything else a colour.
DWORD Parsed(const std::u16string& name, const std::u16string& value) {
  return Is(name, u"font") ? static_cast<DWORD>(_wtoi(value.c_str())) : ParseColor(value.c_str());
}

// What the control shows now for a look attribute; false when it cannot tell.
bool CurrentValue(CControlUI* c, const std::u16string& name, DWORD* out) {
  if (Is(name, u"bkcolor") || Is(name, u"bkcolor1")) return *out = c->GetBkColor(), true;
  if (Is(name, u"bkcolor2")) return *out = c->GetBkColor2(), true;
  if (Is(name, u"bordercolor")) return *out = c->GetBorderColor(), true;
  if (Is(name, u"focusbordercolor")) return *out = c->GetFocusBorderColor(), true;
  if (auto* e = static_cast<CEditUI*>(c->GetInterface(DUI_CTR_EDIT)))
    if (Is(name, u"nativebkcolor")) return *out = e->GetNativeEditBkColor(), true;
  if (auto* o = static_cast<COptionUI*>(c->GetInterface(DUI_CTR_OPTION))) {
    if (Is(name, u"selectedtextcolor")) return *out = o->GetSelectedTextColor(), true;
    if (Is(name, u"selectedbkcolor")) return *out = o->GetSelectBkColor(), true;
  }
  if (auto* b = static_cast<CButtonUI*>(c->GetInterface(DUI_CTR_BUTTON))) {
    if (Is(name, u"hottextcolor")) return *out = b->GetHotTextColor(), true;
    if (Is(name, u"pushedtextcolor")) return *out = b->GetPushedTextColor(), true;
    if (Is(name, u"focusedtextcolor")) return *out = b->GetFocusedTextColor(), true;
    if (Is(name, u"hotbkcolor")) return *out = b->GetHotBkColor(), true;
  }
  if (auto* l = static_cast<CLabelUI*>(c->GetInterface(DUI_CTR_LABEL))) {
    if (Is(name, u"textcolor")) return *out = l->GetTextColor(), true;
    if (Is(name, u"disabledtextcolor")) return *out = l->GetDisabledTextColor(), true;
    if (Is(name, u"font")) return *out = static_cast<DWORD>(l->GetFont()), true;
  }
  return false;
}

// Loads each file once per cache. A file that fails keeps its invalid slot, so later calls return
// null without reading it again. The cache owns the markup, so the pointer is good only while the
// cache entry lives.
CMarkup* Skin(SkinCache* cache, const CDuiString& file) {
  std::unique_ptr<CMarkup>& slot = (*cache)[file.str()];
  if (!slot) {
    slot = std::make_unique<CMarkup>();
    slot->LoadFromFile(file);
  }
  return slot->IsValid() ? slot.get() : nullptr;
}

}  // namespace

bool ReadSkinFont(CMarkupNode& node, int* fontIndex, TSkinFont* font) {
  LPCTSTR id = node.GetAttributeValue(u"id");
  LPCTSTR size = node.GetAttributeValue(u"size");
  font->id = id ? _wtoi(id) : *fontIndex;
  // The counter advances for every Font element, even one with its own id or without a name. Three
  // fonts of which the second says id='7' therefore get 0, 7 and 2.
  ++*fontIndex;
  font->name = node.GetAttributeValue(u"name");
  font->size = size ? _wtoi(size) : 12;
  font->bold = ParseBool(node.GetAttributeValue(u"bold"));
  font->underline = ParseBool(node.GetAttributeValue(u"underline"));
  font->italic = ParseBool(node.GetAttributeValue(u"italic"));
  font->isDefault = ParseBool(node.GetAttributeValue(u"default"));
  return font->name != nullptr;
}

namespace {

// A missing font (null f) counts as different, which makes the caller create it.
bool SameFont(const TFontInfo* f, LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  return f && f->sFontName == name && f->iSize == size && f->bBold == bold && f->bUnderline == underline &&
         f->bItalic == italic;
}

// A window skin's fonts (only those that differ are made again) and Default lists.
void ReapplyWindowSkin(CPaintManagerUI* pm, CMarkup* skin) {
  CMarkupNode root = skin->GetRoot();
  // Files whose root is not Window carry no fonts or Default lists for this step and are left
  // alone.
  if (!root.IsValid() || std::u16string(root.GetName()) != u"Window") return;
  int fontIndex = 0;
  for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    std::u16string tag = node.GetName();
    if (tag == u"Font") {
      TSkinFont f;
      if (!ReadSkinFont(node, &fontIndex, &f)) continue;
      TFontInfo* have = pm->GetFontInfo(f.id);
      // Getting the default entry back is treated as having no font of its own under this id, so
      // the font is added even if its properties match the default's.
      if (have == pm->GetDefaultFontInfo() || !SameFont(have, f.name, f.size, f.bold, f.underline, f.italic))
        pm->AddFont(f.id, f.name, f.size, f.bold, f.underline, f.italic);
      if (f.isDefault && !SameFont(pm->GetDefaultFontInfo(), f.name, f.size, f.bold, f.underline, f.italic))
        pm->SetDefaultFont(f.name, f.size, f.bold, f.underline, f.italic);
    } else if (tag == u"Default") {
      LPCTSTR name = node.GetAttributeValue(u"name");
      LPCTSTR value = node.GetAttributeValue(u"value");
      if (name && value) pm->AddDefaultAttributeList(name, value);
    }
  }
}

// Returning null means no control is reported as the match, so the search goes on and the vector
// collects them all.
CControlUI* CALLBACK Collect(CControlUI* c, LPVOID data) {
  static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
  return nullptr;
}

}  // namespace

// Ignores ASCII case and accepts any name containing "color": HotBkColor qualifies, bkimage does
// not.
bool IsLookAttribute(const std::u16string& name) {
  std::u16string n;
  for (char16_t c : name) n += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  return n == u"font" || n.find(u"color") != std::u16string::npos;
}

// node is the element's index in the file, used later to find it again. bDefaults remembers
// whether Default lists were mixed in, so the later comparison is built in the same way; a null
// pManager leaves them out.
std::unique_ptr<TSkinLook> MakeSkinLook(const CDuiString& file, int node, CMarkupNode& element,
                                        CPaintManagerUI* pManager) {
  auto look = std::make_unique<TSkinLook>();
  look->sFile = file;
  look->iNode = node;
  look->sTag = element.GetName();
  look->bDefaults = pManager != nullptr;
  LookOf(element, pManager ? pManager->GetDefaultAttributeList(look->sTag) : nullptr, &look->aLook);
  return look;
}

void ReapplySkinLooks(CPaintManagerUI* pm, SkinCache* cache) {
  for (const CDuiString& file : pm->GetSkinFiles())
    if (CMarkup* skin = Skin(cache, file)) ReapplyWindowSkin(pm, skin);
  CControlUI* root = pm->GetRoot();
  if (!root) return;
  std::vector<CControlUI*> all;
  root->FindControl(Collect, &all, UIFIND_ALL);
  for (CControlUI* c : all) {
    TSkinLook* look = c->GetSkinLook();
    if (!look) continue;
    CMarkup* skin = Skin(cache, look->sFile);
    if (!skin) continue;
    CMarkupNode element = skin->NodeAt(look->iNode);
    // The index alone could now point at a different element, so the tag has to match as well.
    if (!element.IsValid() || look->sTag != element.GetName()) continue;  // another layout
    Pairs fresh;
    LookOf(element, look->bDefaults ? pm->GetDefaultAttributeList(look->sTag) : nullptr, &fresh);
    std::map<std::u16string, std::u16string> before = Effective(look->aLook), after = Effective(fresh);
    for (const auto& a : after) {
      // Suppose textcolor goes from red to blue in the skin. A control still showing red turns
      // blue; one that code made green stays green. An attribute the old look did not have is set
      // without this check.
      auto old = before.find(a.first);
      if (old != before.end() && old->second == a.second) continue;
      DWORD now = 0;
      // Code set this one after the skin did: it stays.
      if (old != before.end() && CurrentValue(c, a.first, &now) && now != Parsed(a.first, old->second)) continue;
      c->SetAttribute(a.first.c_str(), a.second.c_str());
    }
    // Stored even where code's value was kept, so the next run compares against the skin values
    // read now.
    look->aLook = std::move(fresh);
  }
}

}  // namespace DuiLib
