// What the skin builder gave a control, so that a skin switch can give the
// controls of an open window the looks of the new skin (ReloadSkin).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UIMarkup.h"
#include "UIString.h"

namespace DuiLib {

class CPaintManagerUI;

struct TSkinLook {
  CDuiString sFile;        // the skin file
  int iNode = -1;          // the element's position in it, in document order
  CDuiString sTag;         // the element's tag
  bool bDefaults = false;  // the manager's Default list for the tag came first
  // The colour and font attributes applied, in order.
  std::vector<std::pair<std::u16string, std::u16string>> aLook;
};

// A <Font> element of a window skin.
struct TSkinFont {
  int id = 0;
  LPCTSTR name = nullptr;
  int size = 12;
  bool bold = false, underline = false, italic = false;
  bool isDefault = false;
};

// Reads the Font element node, the next of its window (fontIndex counts them
// and gives the id of one without its own); false when it names no font.
bool ReadSkinFont(CMarkupNode& node, int* fontIndex, TSkinFont* font);

// Colours and fonts: what one skin may change against another.
bool IsLookAttribute(const std::u16string& name);

// The look of a control built from element (of file, at position node), with
// the Default list of pManager for its tag when there is a manager.
std::unique_ptr<TSkinLook> MakeSkinLook(const CDuiString& file, int node, CMarkupNode& element,
                                        CPaintManagerUI* pManager);

// Skin files parsed during one skin switch, by name.
using SkinCache = std::map<std::u16string, std::unique_ptr<CMarkup>>;

// Gives pm's window the current skin's looks: the fonts and Default lists of
// its window skins, then the colour and font attributes of every control built
// from a skin file, except those code has changed since.
void ReapplySkinLooks(CPaintManagerUI* pm, SkinCache* cache);

}  // namespace DuiLib
