// Version information: the block that win32_embed_version puts into the ELF
// section ".win32_version", laid out as a Windows version resource.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "win32/file.h"
#include "win32/strings.h"
#include "win32/version.h"

namespace {

// Reads key/value pairs from a named ELF section and turns them into a block laid out like a
// Windows version resource, which callers then query by path. ReadEmbedded finds and splits the
// section, BuildBlock arranges the pairs as a tree of nodes, and Serialize flattens the tree into
// bytes. GetFileVersionInfoSizeW and GetFileVersionInfoW both build the block afresh from the
// file, so the file must not change between the two calls. VerQueryValueW works on the caller's
// copy alone and walks it with ReadNode, so Serialize and ReadNode have to agree on the layout.
const char kSectionName[] = ".win32_version";
const char kMagic[] = "W32VERSION1";

// One body serves 32-bit and 64-bit files, since the ELF header types share their field names. The
// first section with the wanted name decides the result.
template <typename Ehdr, typename Shdr>
bool FindSection(std::ifstream& in, std::string* contents) {
  Ehdr eh;
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(&eh), sizeof eh)) return false;
  // The table is read in one go as an array of Shdr, so the entry size must match exactly, and the
  // index of the name table must lie inside it.
  if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) return false;
  std::vector<Shdr> sections(eh.e_shnum);
  in.seekg(eh.e_shoff);
  if (!in.read(reinterpret_cast<char*>(sections.data()), sizeof(Shdr) * sections.size())) return false;
  const Shdr& names = sections[eh.e_shstrndx];
  if (names.sh_size > (1u << 24)) return false;
  std::string table(names.sh_size, '\0');
  in.seekg(names.sh_offset);
  if (!in.read(&table[0], table.size())) return false;
  for (const Shdr& s : sections) {
    // std::string keeps a terminator after its last byte, so strcmp stops there even if the name
    // table itself does not end in a zero.
    if (s.sh_name >= table.size() || strcmp(table.c_str() + s.sh_name, kSectionName) != 0) continue;
    // A NOBITS section occupies no bytes in the file, so there would be nothing to read.
    if (s.sh_type == SHT_NOBITS || s.sh_size > 65536) return false;
    contents->assign(s.sh_size, '\0');
    in.seekg(s.sh_offset);
    return bool(in.read(&(*contents)[0], contents->size()));
  }
  return false;
}

// The embedded pairs, or false when the file carries no version block.
bool ReadEmbedded(LPCWSTR fileName, std::vector<std::pair<std::string, std::string>>* pairs) {
  if (!fileName) return false;
  std::ifstream in(win32::ToPosixPath(fileName), std::ios::binary);
  if (!in) return false;
  unsigned char ident[EI_NIDENT];
  if (!in.read(reinterpret_cast<char*>(ident), sizeof ident)) return false;
  // The headers are read straight into structs with no byte swapping, hence the demand for
  // little-endian files.
  if (memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return false;
  std::string data;
  bool found = ident[EI_CLASS] == ELFCLASS64   ? FindSection<Elf64_Ehdr, Elf64_Shdr>(in, &data)
               : ident[EI_CLASS] == ELFCLASS32 ? FindSection<Elf32_Ehdr, Elf32_Shdr>(in, &data)
                                               : false;
  // sizeof counts the terminating zero, so the magic takes 12 bytes and the first key starts at
  // offset 12.
  if (!found || data.size() < sizeof kMagic || memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
  size_t pos = sizeof kMagic;
  auto next = [&](std::string* out) {
    size_t end = data.find('\0', pos);
    if (end == std::string::npos) return false;
    *out = data.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  // An empty key or the end of the data closes the list; a key without a terminated value makes
  // the whole block invalid.
  for (;;) {
    std::string key, value;
    if (!next(&key) || key.empty()) break;
    if (!next(&value)) return false;
    pairs->emplace_back(key, value);
  }
  return true;
}

// One node of the resource tree: header, key, value, children, each part
// aligned to 4 bytes.
struct Node {
  std::u16string key;
  WORD type = 1;  // 1 text, 0 binary
  std::string binary;
  std::u16string text;
  std::vector<Node> children;
};

// Alignment is counted from the start of the whole output, so nested nodes must be written to the
// same string. A size of 5 grows to 8.
void Pad(std::string* out) {
  while (out->size() % 4) out->push_back('\0');
}

void PutWord(std::string* out, WORD w) {
  out->push_back(char(w & 0xff));
  out->push_back(char(w >> 8));
}

// The node's length is known only after its children are written, so a zero holds its place. It
// covers padding between children but not the padding in front of the node itself.
void Serialize(const Node& n, std::string* out) {
  size_t start = out->size();
  PutWord(out, 0);  // length, set below
  bool text = n.type == 1 && !n.text.empty();
  // Text is measured in UTF-16 units with the terminator, binary data in bytes: "1.0" gives 4,
  // although it takes 8 bytes.
  PutWord(out, WORD(text ? n.text.size() + 1 : n.binary.size()));
  PutWord(out, n.type);
  for (char16_t c : n.key) PutWord(out, c);
  PutWord(out, 0);
  Pad(out);
  if (text) {
    for (char16_t c : n.text) PutWord(out, c);
    PutWord(out, 0);
  } else {
    out->append(n.binary);
  }
  for (const Node& c : n.children) {
    Pad(out);
    Serialize(c, out);
  }
  size_t length = out->size() - start;
  (*out)[start] = char(length & 0xff);
  (*out)[start + 1] = char(length >> 8);
}

DWORD ParseVersion(const std::string& v, DWORD* ms, DWORD* ls) {
  unsigned parts[4] = {0, 0, 0, 0};
  size_t i = 0;
  const char* p = v.c_str();
  while (*p && i < 4) {
    unsigned n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + unsigned(*p++ - '0');
    parts[i++] = n & 0xffff;
    if (*p == '.' || *p == ',') ++p;
    else break;
  }
  *ms = (parts[0] << 16) | parts[1];
  *ls = (parts[2] << 16) | parts[3];
  return 0;
}

bool BuildBlock(LPCWSTR fileName, std::string* block) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!ReadEmbedded(fileName, &pairs)) return false;
  std::string translation = "080404b0", fileVersion, productVersion;
  for (auto& [k, v] : pairs) {
    if (k == "Translation") translation = v;
    if (k == "FileVersion") fileVersion = v;
    if (k == "ProductVersion") productVersion = v;
  }
  // The text must hold two four-digit hex words, because it is split into halves below.
  if (translation.size() != 8) return false;
  unsigned long t = strtoul(translation.c_str(), nullptr, 16);

  VS_FIXEDFILEINFO fixed = {};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  ParseVersion(fileVersion, &fixed.dwFileVersionMS, &fixed.dwFileVersionLS);
  ParseVersion(productVersion.empty() ? fileVersion : productVersion, &fixed.dwProductVersionMS,
               &fixed.dwProductVersionLS);
  fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  fixed.dwFileOS = VOS_NT_WINDOWS32;
  fixed.dwFileType = VFT_APP;

  Node root;
  root.key = u"VS_VERSION_INFO";
  root.type = 0;
  root.binary.assign(reinterpret_cast<const char*>(&fixed), sizeof fixed);

  Node strings;
  strings.key = u"StringFileInfo";
  Node table;
  // The table is named after the translation, so a caller can build the path
  // \StringFileInfo\080404b0\FileVersion from it.
  table.key = win32::Utf8ToUtf16(translation);
  for (auto& [k, v] : pairs) {
    if (k == "Translation") continue;
    Node s;
    s.key = win32::Utf8ToUtf16(k);
    s.text = win32::Utf8ToUtf16(v);
    table.children.push_back(s);
  }
  strings.children.push_back(table);

  Node vars;
  vars.key = u"VarFileInfo";
  Node var;
  var.key = u"Translation";
  var.type = 0;
  // For "080404b0" the words are 0x0804 and then 0x04b0, each stored low byte first.
  PutWord(&var.binary, WORD(t >> 16));  // language
  PutWord(&var.binary, WORD(t & 0xffff));  // code page
  vars.children.push_back(var);

  root.children.push_back(strings);
  root.children.push_back(vars);
  block->clear();
  Serialize(root, block);
  return true;
}

WORD GetWord(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

// A node inside [p, end): its fields, or false when it does not fit.
struct View {
  const BYTE* start;
  size_t length;
  // UTF-16 units when type is 1, bytes otherwise.
  WORD valueLength;
  WORD type;
  std::u16string key;
  const BYTE* value;
  const BYTE* children;
};

size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

bool ReadNode(const BYTE* base, const BYTE* p, const BYTE* end, View* v) {
  if (end - p < 6) return false;
  v->start = p;
  v->length = GetWord(p);
  v->valueLength = GetWord(p + 2);
  v->type = GetWord(p + 4);
  // The minimum of 6 is the three header words; it also ensures that a walk over siblings moves
  // forward.
  if (v->length < 6 || v->length > size_t(end - p)) return false;
  const BYTE* nodeEnd = p + v->length;
  const BYTE* q = p + 6;
  v->key.clear();
  for (;;) {
    if (nodeEnd - q < 2) return false;
    WORD c = GetWord(q);
    q += 2;
    if (!c) break;
    v->key += char16_t(c);
  }
  // Offsets are aligned from the block's start, not by address, so the caller's buffer may lie
  // anywhere.
  q = base + Align4(size_t(q - base));
  if (q > nodeEnd) return false;
  v->value = q;
  size_t valueBytes = v->type == 1 ? size_t(v->valueLength) * 2 : v->valueLength;
  if (valueBytes > size_t(nodeEnd - q)) return false;
  v->children = base + Align4(size_t(q + valueBytes - base));
  // The last value in a node has no padding after it, so the aligned position can pass the end;
  // clamping makes the child list empty.
  if (v->children > nodeEnd) v->children = nodeEnd;
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  if (handle) *handle = 0;
  std::string block;
  if (!BuildBlock(fileName, &block)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return DWORD(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data) {
  std::string block;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!BuildBlock(fileName, &block)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  if (length < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
  if (!block || !subBlock || !buffer) return FALSE;
  const BYTE* base = static_cast<const BYTE*>(block);
  View node;
  // The caller passes no size, so the block's own first word sets the limit for the walk.
  if (!ReadNode(base, base, base + GetWord(base), &node)) return FALSE;
  std::u16string path = subBlock;
  size_t pos = 0;
  for (;;) {
    while (pos < path.size() && (path[pos] == u'\\' || path[pos] == u'/')) ++pos;
    // The path "\" has no parts, so the loop ends on the root, whose value is the
    // VS_FIXEDFILEINFO.
    if (pos >= path.size()) break;
    size_t end = path.find_first_of(u"\\/", pos);
    std::u16string part = path.substr(pos, end == std::u16string::npos ? std::u16string::npos : end - pos);
    pos = end == std::u16string::npos ? path.size() : end;
    const BYTE* nodeEnd = node.start + node.length;
    const BYTE* child = node.children;
    bool found = false;
    View c;
    while (child < nodeEnd && ReadNode(base, child, nodeEnd, &c)) {
      if (_wcsicmp(c.key.c_str(), part.c_str()) == 0) {
        found = true;
        break;
      }
      child = base + Align4(size_t(child + c.length - base));
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    node = c;
  }
  if (node.valueLength == 0) return FALSE;
  *buffer = const_cast<BYTE*>(node.value);
  // The result points into the caller's block and lives as long as it does; the length uses the
  // unit described at View's valueLength.
  if (length) *length = node.valueLength;
  return TRUE;
}
