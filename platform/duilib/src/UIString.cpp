/*
 * String, rectangle and pointer list helpers that put a forgiving interface over standard
 * containers. Positions outside the text or list yield an empty string, -1 or false instead of an
 * exception, and a null text counts as empty or as not found. Lengths and positions count UTF-16
 * units.
 */
#include "UIString.h"

#include <cstdarg>

namespace DuiLib {

CDuiString::CDuiString(LPCTSTR s, int len) { Assign(s, len); }

// A negative len takes the text up to its terminator. Otherwise len is only an upper limit: "abc"
// with len 10 stores three characters.
void CDuiString::Assign(LPCTSTR s, int len) {
  if (!s) {
    m_s.clear();
    return;
  }
  if (len < 0)
    m_s.assign(s);
  else
    m_s.assign(s, wcsnlen(s, static_cast<size_t>(len)));
}

int CDuiString::Compare(LPCTSTR s) const { return wcscmp(m_s.c_str(), s ? s : u""); }

int CDuiString::CompareNoCase(LPCTSTR s) const { return _wcsicmp(m_s.c_str(), s ? s : u""); }

void CDuiString::MakeUpper() {
  for (auto& c : m_s) c = towupper(c);
}

void CDuiString::MakeLower() {
  for (auto& c : m_s) c = towlower(c);
}

CDuiString CDuiString::Left(int n) const {
  if (n < 0) n = 0;
  return CDuiString(m_s.substr(0, static_cast<size_t>(n)));
}

// A negative n means the rest of the string, and an n that is too large stops at the end: Mid(1,
// 9) of "abc" is "bc".
CDuiString CDuiString::Mid(int pos, int n) const {
  if (pos < 0) pos = 0;
  if (pos >= GetLength()) return CDuiString();
  if (n < 0) return CDuiString(m_s.substr(pos));
  return CDuiString(m_s.substr(pos, static_cast<size_t>(n)));
}

CDuiString CDuiString::Right(int n) const {
  if (n <= 0) return CDuiString();
  if (n >= GetLength()) return *this;
  return CDuiString(m_s.substr(m_s.size() - n));
}

int CDuiString::Find(TCHAR ch, int pos) const {
  if (pos < 0 || pos > GetLength()) return -1;
  size_t r = m_s.find(ch, pos);
  return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CDuiString::Find(LPCTSTR s, int pos) const {
  if (!s || pos < 0 || pos > GetLength()) return -1;
  size_t r = m_s.find(s, pos);
  return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CDuiString::ReverseFind(TCHAR ch) const {
  size_t r = m_s.rfind(ch);
  return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CDuiString::Replace(LPCTSTR from, LPCTSTR to) {
  if (!from || !*from) return 0;
  std::u16string f(from), t(to ? to : u"");
  int count = 0;
  size_t pos = 0;
  while ((pos = m_s.find(f, pos)) != std::u16string::npos) {
    m_s.replace(pos, f.size(), t);
    // Skips the text just inserted, so replacing "a" with "aa" ends: "aba" becomes "aabaa" with
    // count 2.
    pos += t.size();
    ++count;
  }
  return count;
}

int CDuiString::Format(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  m_s = win32::FormatV(format, args);
  va_end(args);
  return GetLength();
}

// Takes the bounds as they are, without treating an empty rectangle specially: joining 10,10,20,20
// to 0,0,0,0 gives 0,0,20,20.
void CDuiRect::Join(const RECT& r) {
  if (r.left < left) left = r.left;
  if (r.top < top) top = r.top;
  if (r.right > right) right = r.right;
  if (r.bottom > bottom) bottom = r.bottom;
}

void CDuiRect::Normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

int CStdPtrArray::Find(LPVOID p) const {
  for (int i = 0; i < GetSize(); ++i)
    if (m_a[i] == p) return i;
  return -1;
}

bool CStdPtrArray::SetAt(int i, LPVOID p) {
  if (i < 0 || i >= GetSize()) return false;
  m_a[i] = p;
  return true;
}

bool CStdPtrArray::InsertAt(int i, LPVOID p) {
  // An index equal to the size appends; anything beyond is refused.
  if (i == GetSize()) return Add(p);
  if (i < 0 || i > GetSize()) return false;
  m_a.insert(m_a.begin() + i, p);
  return true;
}

// Later entries move down by one. The object pointed to is not freed.
bool CStdPtrArray::Remove(int i) {
  if (i < 0 || i >= GetSize()) return false;
  m_a.erase(m_a.begin() + i);
  return true;
}

}  // namespace DuiLib
