/*
 * Parses XML with pugixml and presents it as a tree of elements only, with names and values as
 * UTF-16. The load functions drop the old document, parse the new one, and set either the valid
 * flag or an error text. GetRoot then hands out the first node, from which callers walk to
 * parents, children, siblings and attributes. A node holds just an owner pointer and a raw pugixml
 * node pointer, so nodes and the strings they return last only until the next Release or load.
 */
#include "UIMarkup.h"

#include <pugixml.hpp>

#include <deque>

#include "UIManager.h"

namespace DuiLib {

struct CMarkup::Impl {
  pugi::xml_document doc;
  // Set only after a complete parse. A failed parse can leave a partial tree in doc, and this flag
  // keeps GetRoot, IndexOf and NodeAt away from it.
  bool valid = false;
  std::u16string error;
  std::u16string location;
  // UTF-16 copies of names and values handed out; stable addresses.
  std::deque<std::u16string> strings;
  // Appending to a deque leaves existing elements where they are; a vector could move short
  // strings and break pointers already returned. Each call adds a new copy, even for the same
  // text, and copies pile up until Release.
  LPCTSTR Keep(const char* s) {
    strings.push_back(win32::Utf8ToUtf16(s ? s : ""));
    return strings.back().c_str();
  }
};

CMarkup::CMarkup() : m_impl(new Impl) {}
CMarkup::~CMarkup() = default;

bool CMarkup::LoadFromMem(const char* data, size_t size) {
  Release();
  // load_buffer parses its own copy, so the caller may free data afterwards; Load relies on this
  // when it passes a local string.
  pugi::xml_parse_result r = m_impl->doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
  if (!r) {
    m_impl->error = win32::Utf8ToUtf16(r.description());
    m_impl->location = win32::Utf8ToUtf16("offset " + std::to_string(r.offset));
    return false;
  }
  if (!m_impl->doc.document_element()) {
    m_impl->error = u"no root element";
    return false;
  }
  m_impl->valid = true;
  return true;
}

bool CMarkup::Load(LPCTSTR pstrXML) {
  // A null pointer returns before any Release, so the previous document stays loaded.
  if (!pstrXML) return false;
  std::string utf8 = win32::Utf16ToUtf8(pstrXML);
  return LoadFromMem(utf8.data(), utf8.size());
}

bool CMarkup::LoadFromFile(LPCTSTR pstrFilename) {
  // Clears first so that a failed read also leaves no old document behind.
  Release();
  std::string data;
  if (!CPaintManagerUI::LoadResourceFile(pstrFilename, &data)) {
    m_impl->error = u"cannot read the skin file";
    m_impl->location = pstrFilename ? pstrFilename : u"";
    return false;
  }
  return LoadFromMem(data.data(), data.size());
}

void CMarkup::Release() {
  m_impl->doc.reset();
  m_impl->valid = false;
  m_impl->error.clear();
  m_impl->location.clear();
  m_impl->strings.clear();
}

bool CMarkup::IsValid() const { return m_impl->valid; }

void CMarkup::GetLastErrorMessage(LPTSTR out, SIZE_T cch) const {
  // Limiting the count to cch - 1 truncates long text and leaves room for the terminator: with cch
  // 8, "cannot read the skin file" becomes "cannot " plus the null.
  if (out && cch) wcsncpy_s(out, cch, m_impl->error.c_str(), cch - 1);
}

void CMarkup::GetLastErrorLocation(LPTSTR out, SIZE_T cch) const {
  if (out && cch) wcsncpy_s(out, cch, m_impl->location.c_str(), cch - 1);
}

CMarkupNode CMarkup::GetRoot() {
  if (!m_impl->valid) return CMarkupNode();
  return CMarkupNode(m_impl.get(), m_impl->doc.document_element().internal_object());
}

namespace {
pugi::xml_node N(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }
pugi::xml_node NextElement(pugi::xml_node n) {
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return n;
}
// The next element after n in document order, or null.
pugi::xml_node NextInOrder(pugi::xml_node n) {
  // Goes down first, then climbs until an ancestor has a following element. In
  // <a><b><c/></b><d/></a>, c has neither child nor sibling, so the climb reaches b and returns d;
  // after d it runs out of parents and yields null.
  if (pugi::xml_node c = NextElement(n.first_child())) return c;
  for (; n; n = n.parent())
    if (pugi::xml_node s = NextElement(n.next_sibling())) return s;
  return pugi::xml_node();
}
}  // namespace

// Position in document order with the root as 0, found by a linear walk; NodeAt is the inverse.
// Nodes of another CMarkup give -1.
int CMarkup::IndexOf(const CMarkupNode& node) const {
  if (!m_impl->valid || !node.m_node || node.m_owner != m_impl.get()) return -1;
  int i = 0;
  for (pugi::xml_node n = m_impl->doc.document_element(); n; n = NextInOrder(n), ++i)
    if (n.internal_object() == node.m_node) return i;
  return -1;
}

CMarkupNode CMarkup::NodeAt(int index) {
  if (!m_impl->valid || index < 0) return CMarkupNode();
  pugi::xml_node n = m_impl->doc.document_element();
  for (int i = 0; n && i < index; ++i) n = NextInOrder(n);
  return n ? CMarkupNode(m_impl.get(), n.internal_object()) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetParent() {
  pugi::xml_node p = N(m_node).parent();
  // The root's parent in pugixml is the document node, which is not an element, so the root
  // reports no parent.
  if (!p || p.type() != pugi::node_element) return CMarkupNode();
  return CMarkupNode(m_owner, p.internal_object());
}

CMarkupNode CMarkupNode::GetSibling() {
  pugi::xml_node s = NextElement(N(m_node).next_sibling());
  return s ? CMarkupNode(m_owner, s.internal_object()) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetChild() {
  pugi::xml_node c = NextElement(N(m_node).first_child());
  return c ? CMarkupNode(m_owner, c.internal_object()) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetChild(LPCTSTR name) {
  std::string n = win32::Utf16ToUtf8(name ? name : u"");
  pugi::xml_node c = N(m_node).child(n.c_str());
  return c ? CMarkupNode(m_owner, c.internal_object()) : CMarkupNode();
}

bool CMarkupNode::HasSiblings() const { return NextElement(N(m_node).next_sibling()); }
bool CMarkupNode::HasChildren() const { return NextElement(N(m_node).first_child()); }
LPCTSTR CMarkupNode::GetName() const { return m_owner->Keep(N(m_node).name()); }
// child_value gives only the first text or CDATA child: <a>x<b/>y</a> yields "x". Without text the
// result is an empty string, not null.
LPCTSTR CMarkupNode::GetValue() const { return m_owner->Keep(N(m_node).child_value()); }
bool CMarkupNode::HasAttributes() { return N(m_node).first_attribute(); }

bool CMarkupNode::HasAttribute(LPCTSTR name) {
  std::string n = win32::Utf16ToUtf8(name ? name : u"");
  return N(m_node).attribute(n.c_str());
}

int CMarkupNode::GetAttributeCount() {
  int n = 0;
  for (pugi::xml_attribute a = N(m_node).first_attribute(); a; a = a.next_attribute()) ++n;
  return n;
}

namespace {
pugi::xml_attribute AttrAt(pugi::xml_node n, int i) {
  pugi::xml_attribute a = n.first_attribute();
  while (a && i-- > 0) a = a.next_attribute();
  return a;
}
}  // namespace

LPCTSTR CMarkupNode::GetAttributeName(int i) {
  // With three attributes, index 2 steps twice to the last one, and index 3 runs off the end and
  // returns null.
  pugi::xml_attribute a = AttrAt(N(m_node), i);
  return a ? m_owner->Keep(a.name()) : nullptr;
}

LPCTSTR CMarkupNode::GetAttributeValue(int i) {
  pugi::xml_attribute a = AttrAt(N(m_node), i);
  return a ? m_owner->Keep(a.value()) : nullptr;
}

LPCTSTR CMarkupNode::GetAttributeValue(LPCTSTR name) {
  std::string n = win32::Utf16ToUtf8(name ? name : u"");
  pugi::xml_attribute a = N(m_node).attribute(n.c_str());
  // Null means the attribute is absent; one that is present but empty returns an empty string.
  return a ? m_owner->Keep(a.value()) : nullptr;
}

}  // namespace DuiLib
