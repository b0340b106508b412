// Strings, rectangles, points, sizes and pointer arrays of the toolkit.
#pragma once

#include <string>
#include <vector>

#include "UIDefine.h"

namespace DuiLib {

// A UTF-16 string.
class CDuiString {
 public:
  CDuiString() = default;
  // Not explicit, so one character converts to a string by itself. A zero character gives a string
  // of length 1, for which IsEmpty is false.
  CDuiString(const TCHAR ch) : m_s(1, ch) {}
  CDuiString(LPCTSTR s, int len = -1);
  CDuiString(const std::u16string& s) : m_s(s) {}
  CDuiString(const CDuiString&) = default;
  CDuiString(CDuiString&&) = default;
  CDuiString& operator=(const CDuiString&) = default;
  CDuiString& operator=(CDuiString&&) = default;
  CDuiString& operator=(LPCTSTR s) {
    Assign(s);
    return *this;
  }
  CDuiString& operator=(TCHAR ch) {
    m_s.assign(1, ch);
    return *this;
  }

  void Empty() { m_s.clear(); }
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  // Out of range, below zero included, gives 0 and not an error. For "ab", GetAt(2) and GetAt(-1)
  // are both 0, so a scan may look one character ahead without testing the length.
  TCHAR GetAt(int i) const { return i >= 0 && i < GetLength() ? m_s[i] : 0; }
  // Never grows the string: an index at or past the end is ignored.
  void SetAt(int i, TCHAR ch) {
    if (i >= 0 && i < GetLength()) m_s[i] = ch;
  }
  // Null adds nothing; the test is needed because std::u16string may not be given a null pointer.
  void Append(LPCTSTR s) {
    if (s) m_s += s;
  }
  void Assign(LPCTSTR s, int len = -1);
  LPCTSTR GetData() const { return m_s.c_str(); }
  // The pointer belongs to this string and goes stale when the string changes or dies. The
  // conversion doesn't happen for variadic arguments, so pass GetData() to calls such as Format.
  operator LPCTSTR() const { return m_s.c_str(); }
  const std::u16string& str() const { return m_s; }

  TCHAR operator[](int i) const { return GetAt(i); }
  CDuiString operator+(const CDuiString& o) const { return CDuiString(m_s + o.m_s); }
  CDuiString operator+(LPCTSTR s) const { return CDuiString(m_s + (s ? s : u"")); }
  CDuiString operator+(TCHAR ch) const { return CDuiString(m_s + ch); }
  const CDuiString& operator+=(const CDuiString& o) {
    m_s += o.m_s;
    return *this;
  }
  const CDuiString& operator+=(LPCTSTR s) {
    Append(s);
    return *this;
  }
  const CDuiString& operator+=(TCHAR ch) {
    m_s += ch;
    return *this;
  }
  bool operator==(LPCTSTR s) const { return Compare(s) == 0; }
  bool operator!=(LPCTSTR s) const { return Compare(s) != 0; }
  // Compares lengths and code units, so case counts and so does a zero character inside the text.
  bool operator==(const CDuiString& o) const { return m_s == o.m_s; }
  bool operator!=(const CDuiString& o) const { return m_s != o.m_s; }
  // Orders by code unit value, not by language rules: "Z" comes before "a".
  bool operator<(const CDuiString& o) const { return m_s < o.m_s; }

  int Compare(LPCTSTR s) const;
  int CompareNoCase(LPCTSTR s) const;
  void MakeUpper();
  void MakeLower();
  CDuiString Left(int n) const;
  CDuiString Mid(int pos, int n = -1) const;
  CDuiString Right(int n) const;
  int Find(TCHAR ch, int pos = 0) const;
  int Find(LPCTSTR s, int pos = 0) const;
  int ReverseFind(TCHAR ch) const;
  int Replace(LPCTSTR from, LPCTSTR to);
  int __cdecl Format(LPCTSTR format, ...);

 private:
  std::u16string m_s;
};

// These three are free functions so that a plain literal can stand on the left of a CDuiString.
inline CDuiString operator+(LPCTSTR a, const CDuiString& b) { return CDuiString(a) + b; }
inline bool operator==(LPCTSTR a, const CDuiString& b) { return b == a; }
inline bool operator!=(LPCTSTR a, const CDuiString& b) { return b != a; }

class CDuiPoint : public tagPOINT {
 public:
  CDuiPoint() { x = y = 0; }
  CDuiPoint(const POINT& p) { x = p.x, y = p.y; }
  CDuiPoint(int x_, int y_) { x = x_, y = y_; }
  // Unpacks the coordinates of a mouse message. The casts to short keep the sign, since points
  // left of or above the origin are negative: a low word of 0xFFF6 becomes -10, not 65526.
  CDuiPoint(LPARAM lParam) { x = (short)LOWORD(lParam), y = (short)HIWORD(lParam); }
};

class CDuiSize : public tagSIZE {
 public:
  CDuiSize() { cx = cy = 0; }
  CDuiSize(const SIZE& s) { cx = s.cx, cy = s.cy; }
  CDuiSize(const RECT& r) { cx = r.right - r.left, cy = r.bottom - r.top; }
  CDuiSize(int cx_, int cy_) { cx = cx_, cy = cy_; }
};

class CDuiRect : public tagRECT {
 public:
  CDuiRect() { left = top = right = bottom = 0; }
  CDuiRect(const RECT& r) { left = r.left, top = r.top, right = r.right, bottom = r.bottom; }
  CDuiRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  void Empty() { left = top = right = bottom = 0; }
  // True just for all four edges at zero. An empty rectangle elsewhere, such as (5,5,5,5), is not
  // null.
  bool IsNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  void Join(const RECT& r);
  // Moves the rectangle to the origin and keeps its size: (10,20,110,70) becomes (0,0,100,50).
  void ResetOffset() { Offset(-left, -top); }
  void Normalize();
  void Offset(int cx, int cy) { left += cx, right += cx, top += cy, bottom += cy; }
  // Moves each edge outwards, so the width grows by twice cx: (10,10,20,20) with 2 and 3 becomes
  // (8,7,22,23).
  void Inflate(int cx, int cy) { left -= cx, right += cx, top -= cy, bottom += cy; }
  // Nothing stops the edges from crossing: a width of 10 deflated by 6 ends as -2.
  void Deflate(int cx, int cy) { Inflate(-cx, -cy); }
  void Union(CDuiRect& r) { Join(r); }
};

// An array of untyped pointers.
class CStdPtrArray {
 public:
  // Reserves room only; the array still starts with no entries. A negative count is cut to 0
  // before it can turn into a huge unsigned size.
  explicit CStdPtrArray(int preallocate = 0) { m_a.reserve(preallocate > 0 ? preallocate : 0); }
  void Empty() { m_a.clear(); }
  // New slots are null. Shrinking drops pointers from the end without freeing what they point to.
  void Resize(int size) { m_a.resize(size > 0 ? size : 0, nullptr); }
  bool IsEmpty() const { return m_a.empty(); }
  int Find(LPVOID p) const;
  bool Add(LPVOID p) {
    m_a.push_back(p);
    return true;
  }
  bool SetAt(int i, LPVOID p);
  bool InsertAt(int i, LPVOID p);
  bool Remove(int i);
  int GetSize() const { return static_cast<int>(m_a.size()); }
  // The address is good only until the array next grows, because the vector may move its storage.
  LPVOID* GetData() { return m_a.data(); }
  // Null means either an index out of range or a stored null; compare with GetSize to tell them
  // apart.
  LPVOID GetAt(int i) const { return i >= 0 && i < GetSize() ? m_a[i] : nullptr; }
  LPVOID operator[](int i) const { return GetAt(i); }

 private:
  // The array doesn't own the objects: Empty, Resize and destruction release the pointers alone.
  std::vector<LPVOID> m_a;
};
typedef CStdPtrArray CDuiPtrArray;

// A skin name or a numeric resource id.
class STRINGorID {
 public:
  STRINGorID(LPCTSTR s) : m_lpstr(s) {}
  // The number itself is stored as the pointer value, so m_lpstr must not be read as text in this
  // case. In the other case the caller's pointer is kept without a copy, and the text must outlive
  // this object.
  STRINGorID(UINT id) : m_lpstr(reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(id))) {}
  LPCTSTR m_lpstr;
};

}  // namespace DuiLib
