// UTF-16 strings as the Windows code expects them: the code-page
// conversions (the ANSI code page is UTF-8), the C wide-string functions for
// char16_t, and the ATL-style CStringW / CStringA.
#pragma once

#include <cstdarg>
#include <cstring>
#include <string>

#include "win32/base.h"

// ---- code pages -------------------------------------------------------------

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars);
// As on Windows, srcChars of -1 means src is terminated and the count includes the terminator, and
// dstBytes of 0 asks for the size needed without writing.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

namespace win32 {
std::u16string Utf8ToUtf16(const std::string& s);
std::u16string Utf8ToUtf16(const char* s, size_t n);
std::string Utf16ToUtf8(const std::u16string& s);
std::string Utf16ToUtf8(const char16_t* s, size_t n);
// The null test comes first because strlen needs a real string; a null pointer becomes an empty
// string.
inline std::u16string Widen(const char* s) { return s ? Utf8ToUtf16(s, strlen(s)) : std::u16string(); }
// Only declared here: the body needs the char16_t wcslen, which is declared further down, so it
// stands at the end of the header.
inline std::string Narrow(const char16_t* s);

// printf-style formatting into UTF-16: %s is a UTF-16 string, %S and %hs a
// UTF-8 one, %c a UTF-16 unit; d i u x X o c p f e g with the usual flags,
// width, precision (also *), and the h l ll I64 z size prefixes.
std::u16string FormatV(const char16_t* format, va_list args);
// The arguments are variadic, so nothing converts them to the type the format names. Pass
// GetString() for a CStringW, not the object itself.
std::u16string Format(const char16_t* format, ...);
// The same with a UTF-8 format: %s is UTF-8 here, %S and %ls UTF-16.
std::string FormatAV(const char* format, va_list args);
}  // namespace win32

// ---- wide-string functions over char16_t --------------------------------------

size_t wcslen(const char16_t* s);
// Where wchar_t has 32 bits, as on Linux, the C library's wide functions cannot read UTF-16. These
// are C++ overloads of the same names, chosen by the char16_t pointer type.
size_t wcsnlen(const char16_t* s, size_t max);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t n);
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
#define wcsicmp _wcsicmp
#define wcsnicmp _wcsnicmp
char16_t* wcscpy(char16_t* dst, const char16_t* src);
// Follows the C rule: when src has n or more units, dst gets no terminator, so the caller must add
// one.
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n);
char16_t* wcscat(char16_t* dst, const char16_t* src);
char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t n);
// C++ needs the pair of overloads to keep constness: a search in const text gives a const pointer,
// one in a writable buffer gives a pointer that may be written through.
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* find);
char16_t* wcsstr(char16_t* s, const char16_t* find);
char16_t* _wcsdup(const char16_t* s);  // free() it
char16_t* _wcslwr(char16_t* s);
char16_t* _wcsupr(char16_t* s);
// The secure variants: 0 on success, the buffer is always terminated, and a
// source that does not fit leaves an empty string and returns an error.
int wcscpy_s(char16_t* dst, size_t dstChars, const char16_t* src);
int wcsncpy_s(char16_t* dst, size_t dstChars, const char16_t* src, size_t count);
int wcscat_s(char16_t* dst, size_t dstChars, const char16_t* src);
// Takes the size from the array type: for char16_t name[16], N is 16, terminator included. A plain
// pointer does not match and needs the overload with dstChars.
template <size_t N>
int wcscpy_s(char16_t (&dst)[N], const char16_t* src) { return wcscpy_s(dst, N, src); }
template <size_t N>
int wcscat_s(char16_t (&dst)[N], const char16_t* src) { return wcscat_s(dst, N, src); }
#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif

long wcstol(const char16_t* s, char16_t** end, int base);
unsigned long wcstoul(const char16_t* s, char16_t** end, int base);
long long wcstoll(const char16_t* s, char16_t** end, int base);
double wcstod(const char16_t* s, char16_t** end);
int _wtoi(const char16_t* s);
long _wtol(const char16_t* s);
long long _wtoi64(const char16_t* s);
double _wtof(const char16_t* s);
int _itow_s(int value, char16_t* dst, size_t dstChars, int radix);
char16_t* _itow(int value, char16_t* dst, int radix);
char16_t towlower(char16_t c);
char16_t towupper(char16_t c);
int iswspace(char16_t c);
int iswdigit(char16_t c);
int iswalpha(char16_t c);
int iswalnum(char16_t c);

int swprintf(char16_t* dst, size_t dstChars, const char16_t* format, ...);
int swprintf_s(char16_t* dst, size_t dstChars, const char16_t* format, ...);
int _snwprintf(char16_t* dst, size_t dstChars, const char16_t* format, ...);
int _snwprintf_s(char16_t* dst, size_t dstChars, size_t maxCount, const char16_t* format, ...);
int vswprintf(char16_t* dst, size_t dstChars, const char16_t* format, va_list args);
int wsprintfW(char16_t* dst, const char16_t* format, ...);  // at most 1024 units, as Windows
// N is deduced from the array and counts units, not bytes. The result is kept in n because va_end
// must run before the function returns.
template <size_t N>
int swprintf_s(char16_t (&dst)[N], const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(dst, N, format, args);
  va_end(args);
  return n;
}
#define wsprintf wsprintfW

int lstrlenW(LPCWSTR s);
int lstrlenA(LPCSTR s);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
// As on Windows, maxChars includes the terminator: 5 copies at most 4 units and then ends the
// string.
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int maxChars);
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
LPWSTR CharLowerW(LPWSTR s);
LPWSTR CharUpperW(LPWSTR s);
LPWSTR CharNextW(LPCWSTR s);
LPWSTR CharPrevW(LPCWSTR start, LPCWSTR s);

// ---- CStringW / CStringA --------------------------------------------------

class CStringW {
 public:
  CStringW() = default;
  CStringW(const CStringW&) = default;
  CStringW(CStringW&&) noexcept = default;
  CStringW(const char16_t* s) : s_(s ? s : u"") {}
  // Takes exactly length units without looking for a NUL, so s must hold that many. A length of 3
  // on u"abcdef" gives "abc"; a negative one gives an empty string, not the whole text.
  CStringW(const char16_t* s, int length) : s_(s ? std::u16string(s, length > 0 ? length : 0) : std::u16string()) {}
  // A repeat of zero or less gives an empty string; without the clamp a negative count would turn
  // into a huge unsigned one.
  CStringW(char16_t ch, int repeat = 1) : s_(repeat > 0 ? repeat : 0, ch) {}
  CStringW(const std::u16string& s) : s_(s) {}
  CStringW(std::u16string&& s) : s_(std::move(s)) {}
  // From the ANSI code page (UTF-8).
  CStringW(const char* s) : s_(s ? win32::Utf8ToUtf16(s, strlen(s)) : std::u16string()) {}
  explicit CStringW(const std::string& s) : s_(win32::Utf8ToUtf16(s)) {}
  ~CStringW() = default;

  CStringW& operator=(const CStringW&) = default;
  CStringW& operator=(CStringW&&) noexcept = default;
  CStringW& operator=(const char16_t* s) {
    s_ = s ? s : u"";
    return *this;
  }
  // Stores exactly one unit, so assigning a NUL gives length 1 and not an empty string.
  CStringW& operator=(char16_t ch) {
    s_.assign(1, ch);
    return *this;
  }
  CStringW& operator=(const char* s) {
    s_ = s ? win32::Utf8ToUtf16(s, strlen(s)) : std::u16string();
    return *this;
  }
  CStringW& operator=(const std::u16string& s) {
    s_ = s;
    return *this;
  }

  // Counts UTF-16 units, not characters: one outside the Basic Multilingual Plane, such as
  // U+1F600, is a surrogate pair and counts as 2.
  int GetLength() const { return (int)s_.size(); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  const char16_t* GetString() const { return s_.c_str(); }
  // Lets the object stand in for a const char16_t* argument. The pointer refers to s_, so changing
  // or destroying the string can leave it dangling.
  operator const char16_t*() const { return s_.c_str(); }
  const std::u16string& str() const { return s_; }
  std::string ToUtf8() const { return win32::Utf16ToUtf8(s_); }

  char16_t GetAt(int i) const { return s_[i]; }
  // Overwrites an existing unit and never grows the string; i must lie from 0 to GetLength() - 1,
  // as nothing checks it here.
  void SetAt(int i, char16_t c) { s_[i] = c; }
  // Returns a copy of the unit, so s[i] = c does not compile; writing goes through SetAt.
  char16_t operator[](int i) const { return s_[i]; }

  // The buffer holds at least minLength units plus a terminator; after
  // writing, ReleaseBuffer(-1) cuts at the first NUL.
  char16_t* GetBuffer();
  char16_t* GetBuffer(int minLength);
  char16_t* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
  void Preallocate(int length) { s_.reserve(length > 0 ? length : 0); }
  // Only ever shortens. On a string of 5 units, Truncate(3) keeps the first 3, while Truncate(8)
  // and Truncate(-1) change nothing.
  void Truncate(int length) {
    if (length >= 0 && length < (int)s_.size()) s_.resize(length);
  }

  void Format(const char16_t* format, ...);
  void AppendFormat(const char16_t* format, ...);
  void FormatV(const char16_t* format, va_list args);
  void AppendFormatV(const char16_t* format, va_list args);
  void Append(const char16_t* s) {
    if (s) s_ += s;
  }
  // Copies n units including any NUL among them, so s must hold at least n. A null s or an n of
  // zero or less adds nothing.
  void Append(const char16_t* s, int n) {
    if (s && n > 0) s_.append(s, n);
  }
  void AppendChar(char16_t c) { s_ += c; }
  CStringW& operator+=(const CStringW& s) {
    s_ += s.s_;
    return *this;
  }
  CStringW& operator+=(const char16_t* s) {
    Append(s);
    return *this;
  }
  CStringW& operator+=(char16_t c) {
    s_ += c;
    return *this;
  }
  // Converts UTF-8 through a temporary CStringW and then uses the overload for that type; a null s
  // converts to an empty string and adds nothing.
  CStringW& operator+=(const char* s) { return *this += CStringW(s); }

  int Compare(const char16_t* s) const;
  int CompareNoCase(const char16_t* s) const;
  // Gives the same order as Compare; the user's locale plays no part.
  int Collate(const char16_t* s) const { return Compare(s); }

  int Find(char16_t c, int start = 0) const;
  int Find(const char16_t* sub, int start = 0) const;
  int ReverseFind(char16_t c) const;
  int FindOneOf(const char16_t* chars) const;

  CStringW Left(int count) const;
  CStringW Right(int count) const;
  CStringW Mid(int first) const;
  CStringW Mid(int first, int count) const;
  CStringW SpanIncluding(const char16_t* chars) const;
  CStringW SpanExcluding(const char16_t* chars) const;
  // start carries the position between calls. Begin with 0, pass the same variable each time, and
  // stop when it becomes -1, as with ATL's CString.
  CStringW Tokenize(const char16_t* delimiters, int& start) const;

  int Replace(char16_t oldChar, char16_t newChar);
  int Replace(const char16_t* oldText, const char16_t* newText);
  int Remove(char16_t c);
  int Insert(int index, char16_t c);
  int Insert(int index, const char16_t* s);
  int Delete(int index, int count = 1);

  // This and the trimming methods below change the string itself and return it for chaining,
  // whereas Left, Right and Mid are const and return a new string.
  CStringW& MakeLower();
  CStringW& MakeUpper();
  CStringW& MakeReverse();
  CStringW& Trim();
  CStringW& Trim(char16_t c);
  CStringW& Trim(const char16_t* chars);
  CStringW& TrimLeft();
  CStringW& TrimLeft(char16_t c);
  CStringW& TrimLeft(const char16_t* chars);
  CStringW& TrimRight();
  CStringW& TrimRight(char16_t c);
  CStringW& TrimRight(const char16_t* chars);

  friend CStringW operator+(const CStringW& a, const CStringW& b) { return CStringW(a.s_ + b.s_); }
  // A null b counts as empty text here and in the mirrored overload, because adding a null pointer
  // to a std::u16string is undefined.
  friend CStringW operator+(const CStringW& a, const char16_t* b) { return CStringW(a.s_ + (b ? b : u"")); }
  friend CStringW operator+(const char16_t* a, const CStringW& b) { return CStringW((a ? a : u"") + b.s_); }
  friend CStringW operator+(const CStringW& a, char16_t b) { return CStringW(a.s_ + b); }
  friend CStringW operator+(char16_t a, const CStringW& b) { return CStringW(a + b.s_); }
  friend bool operator==(const CStringW& a, const CStringW& b) { return a.s_ == b.s_; }
  friend bool operator==(const CStringW& a, const char16_t* b) { return a.Compare(b) == 0; }
  friend bool operator==(const char16_t* a, const CStringW& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringW& a, const CStringW& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CStringW& a, const char16_t* b) { return a.Compare(b) != 0; }
  friend bool operator!=(const char16_t* a, const CStringW& b) { return b.Compare(a) != 0; }
  // Orders by unit value, not by language or code point: U+1F600 begins with unit D83D and so
  // sorts before U+FF01.
  friend bool operator<(const CStringW& a, const CStringW& b) { return a.s_ < b.s_; }
  friend bool operator>(const CStringW& a, const CStringW& b) { return a.s_ > b.s_; }

 private:
  // The whole state of the class. The length is stored apart from the terminator, so the text may
  // contain NULs, though readers of GetString() that look for a terminator stop at the first.
  std::u16string s_;
};

// The byte-string counterpart of CStringW, holding UTF-8 when built from UTF-16. Lengths count
// bytes, so U+00E9 is 1 unit in a CStringW but 2 here.
class CStringA {
 public:
  CStringA() = default;
  CStringA(const char* s) : s_(s ? s : "") {}
  CStringA(const char* s, int length) : s_(s ? std::string(s, length > 0 ? length : 0) : std::string()) {}
  CStringA(const std::string& s) : s_(s) {}
  // To the ANSI code page (UTF-8).
  CStringA(const char16_t* s) : s_(s ? win32::Utf16ToUtf8(s, wcslen(s)) : std::string()) {}
  // Converts by the stored length, whereas the constructor from const char16_t* measures with
  // wcslen and so ends at the first NUL.
  CStringA(const CStringW& s) : s_(s.ToUtf8()) {}

  int GetLength() const { return (int)s_.size(); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  const char* GetString() const { return s_.c_str(); }
  operator const char*() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  char* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);
  void Format(const char* format, ...);
  CStringA& operator+=(const char* s) {
    if (s) s_ += s;
    return *this;
  }
  CStringA& operator+=(const CStringA& s) {
    s_ += s.s_;
    return *this;
  }
  friend CStringA operator+(const CStringA& a, const CStringA& b) { return CStringA(a.s_ + b.s_); }
  friend bool operator==(const CStringA& a, const CStringA& b) { return a.s_ == b.s_; }
  // A null b is treated as "", so an empty string compares equal to a null pointer.
  friend bool operator==(const CStringA& a, const char* b) { return a.s_ == (b ? b : ""); }
  friend bool operator!=(const CStringA& a, const CStringA& b) { return a.s_ != b.s_; }
  int Find(const char* sub, int start = 0) const;
  CStringA Left(int count) const;
  CStringA Mid(int first) const;

 private:
  std::string s_;
};

// The generic name is the wide class whatever the build settings, so there is no switch to a
// narrow CString.
typedef CStringW CString;
typedef CStringW CAtlString;
typedef CStringW ATL_CStringW;

// ATL conversion helpers: temporaries that hold the converted text.
class CW2A {
 public:
  explicit CW2A(const char16_t* s, UINT codePage = CP_ACP)
      : s_(s ? win32::Utf16ToUtf8(s, wcslen(s)) : std::string()) {
    (void)codePage;
  }
  // The pointer lives only as long as the object. A temporary CW2A works inside a call's argument
  // list, but a pointer kept from it dangles once that full expression ends.
  operator const char*() const { return s_.c_str(); }
  operator char*() { return &s_[0]; }

 private:
  std::string s_;
};

class CA2W {
 public:
  // The code page is accepted for ATL's signature but ignored: the bytes are read as UTF-8 in
  // every case. The cast to void silences the unused-parameter warning.
  explicit CA2W(const char* s, UINT codePage = CP_ACP) : s_(s ? win32::Utf8ToUtf16(s, strlen(s)) : std::u16string()) {
    (void)codePage;
  }
  operator const char16_t*() const { return s_.c_str(); }
  // Gives write access to the converted text in place; stay within its length, since the buffer
  // has no promised spare room.
  operator char16_t*() { return &s_[0]; }

 private:
  std::u16string s_;
};

// T text is wide here, so the T names map onto the W classes, and the C forms share the same class
// because it already converts to a const pointer.
typedef CW2A CT2A;
typedef CW2A CT2CA;
typedef CW2A CW2CA;
typedef CA2W CA2T;
typedef CA2W CA2CT;
typedef CA2W CA2CW;

namespace win32 {
inline std::string Narrow(const char16_t* s) { return s ? Utf16ToUtf8(s, wcslen(s)) : std::string(); }
}  // namespace win32
