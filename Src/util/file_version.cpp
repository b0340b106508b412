/*
 * Reads a file's version block into memory and looks up strings in it. Open must succeed before
 * GetFileVersion can return text, because it supplies both the block and the translation that
 * forms part of the lookup path.
 */
#include "util/win_util.h"

bool CNyxFileVersion::Open(LPCWSTR path) {
  info_.clear();
  translation_ = 0;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return false;
  info_.assign(size, 0);
  void* translation = nullptr;
  UINT length = 0;
  if (GetFileVersionInfoW(path, handle, size, info_.data()) &&
      VerQueryValueW(info_.data(), u"\\VarFileInfo\\Translation", &translation, &length) && translation &&
      length >= 4) {
    const WORD* words = static_cast<const WORD*>(translation);
    // Language 0x0409 with code page 0x04B0 becomes 0x040904B0, which the lookup path spells as
    // the eight digits "040904b0".
    translation_ = (DWORD(words[0]) << 16) | words[1];
    return true;
  }
  info_.clear();
  translation_ = 0;
  return false;
}

CStringW CNyxFileVersion::GetFileVersion() const {
  if (info_.empty()) return CStringW();
  CStringW name;
  name.Format(u"\\StringFileInfo\\%08lx\\%s", (unsigned long)translation_, u"FileVersion");
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info_.data(), name, &value, &length) || !value) return CStringW();
  // Bounded by the length the block records, up to the terminator.
  const WCHAR* text = static_cast<const WCHAR*>(value);
  int n = 0;
  while (n < int(length) && text[n]) ++n;
  return CStringW(text, n);
}
