// Code-page conversions, char16_t string functions, the formatter and CStringW.
#include "win32/strings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "win32/base.h"

namespace win32 {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1.
long DecodeUtf8(const unsigned char* s, size_t n, size_t* i) {
  // *i moves on by at least one byte on failure too, so a caller's loop ends on bad input as well.
  unsigned char c = s[*i];
  int extra;
  long cp;
  if (c < 0x80) {
    ++*i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    ++*i;
    return -1;
  }
  // The last byte needed is at *i + extra. If the input ends before it, only the lead byte is
  // consumed, and the bytes behind it are decoded on their own.
  if (*i + extra >= n) {
    ++*i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = s[*i + k];
    // Stops at the byte that broke the sequence without consuming it, so in E2 41 42 the "A" still
    // comes out after one error.
    if ((cc & 0xC0) != 0x80) {
      *i += k;
      return -1;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  *i += extra + 1;
  // The smallest code point for each number of continuation bytes. C0 80 decodes to 0, below 0x80,
  // and is refused as overlong; surrogates and values above 0x10FFFF are refused too.
  static const long kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

// Each continuation byte takes six bits and the lead byte the rest: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string* out, unsigned long cp) {
  if (cp < 0x80) {
    out->push_back((char)cp);
  } else if (cp < 0x800) {
    out->push_back((char)(0xC0 | (cp >> 6)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back((char)(0xE0 | (cp >> 12)));
    out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else {
    out->push_back((char)(0xF0 | (cp >> 18)));
    out->push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  }
}

// Converts; invalid sequences become U+FFFD and set *invalid.
std::u16string ToUtf16(const char* src, size_t n, bool* invalid) {
  std::u16string out;
  // Enough for the worst case, as no sequence yields more units than it has bytes: four bytes make
  // two units, and a bad byte makes one.
  out.reserve(n);
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  size_t i = 0;
  while (i < n) {
    long cp = DecodeUtf8(s, n, &i);
    if (cp < 0) {
      if (invalid) *invalid = true;
      out.push_back(0xFFFD);
    } else if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
      // D83D and whose lower ten give DE00.
      cp -= 0x10000;
      out.push_back((char16_t)(0xD800 + (cp >> 10)));
      out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back((char16_t)cp);
    }
  }
  return out;
}

std::string ToUtf8(const char16_t* s, size_t n, bool* invalid) {
  std::string out;
  // A single unit needs at most three bytes, and a surrogate pair needs four for its two units.
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    unsigned long c = s[i];
    // A high surrogate counts only with a low one right behind it; the test on i + 1 keeps the
    // look-ahead inside n.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so it is replaced and reported.
      if (invalid) *invalid = true;
      c = 0xFFFD;
    }
    AppendUtf8(&out, c);
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& s) { return ToUtf16(s.data(), s.size(), nullptr); }
// n is the exact number of bytes, so the text needs no terminator and may contain zeros.
std::u16string Utf8ToUtf16(const char* s, size_t n) { return s ? ToUtf16(s, n, nullptr) : std::u16string(); }
std::string Utf16ToUtf8(const std::u16string& s) { return ToUtf8(s.data(), s.size(), nullptr); }
std::string Utf16ToUtf8(const char16_t* s, size_t n) { return s ? ToUtf8(s, n, nullptr) : std::string(); }

// ---- formatter ----------------------------------------------------------------

namespace {

template <typename Out>
void Pad(Out* out, size_t width, size_t len, bool left, typename Out::value_type fill, const Out& body) {
  // width and len count output units, so for a narrow result they count UTF-8 bytes. A body longer
  // than width is not cut.
  if (!left)
    for (size_t i = len; i < width; ++i) out->push_back(fill);
  out->append(body);
  if (left)
    for (size_t i = len; i < width; ++i) out->push_back(' ');
}

// One engine for both widths: format units are read from a char16_t or char
// format, numeric conversions go through snprintf, strings are copied.
template <typename CharT, typename Out>
Out FormatImpl(const CharT* f, va_list ap, bool wideFormat) {
  Out out;
  if (!f) return out;
  while (*f) {
    if (*f != '%') {
      out.push_back((typename Out::value_type)*f++);
      continue;
    }
    const CharT* start = f++;
    if (*f == '%') {
      out.push_back('%');
      ++f;
      continue;
    }
    std::string flags;
    while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0') flags.push_back((char)*f++);
    int width = -1;
    if (*f == '*') {
      width = va_arg(ap, int);
      // As in printf, a negative "*" width means left alignment with the absolute value.
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++f;
    } else if (*f >= '0' && *f <= '9') {
      width = 0;
      while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    }
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      if (*f == '*') {
        // A negative precision from "*" stays negative and is then treated as not given.
        precision = va_arg(ap, int);
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
      }
    }
    // size prefix
    int size = 0;  // 0 int, 1 long, 2 long long, 3 size_t, -1 short, -2 char, 'h' narrow string
    // Kept apart from size because h and l also choose the argument's width for %s and %S.
    bool narrowStr = false, wideStr = false;
    for (;;) {
      if (*f == 'l') {
        ++f;
        if (*f == 'l') {
          ++f;
          size = 2;
        } else {
          size = 1;
          wideStr = true;
        }
      } else if (*f == 'h') {
        ++f;
        if (*f == 'h') {
          ++f;
          size = -2;
        } else {
          size = -1;
          narrowStr = true;
        }
      } else if (*f == 'I' && f[1] == '6' && f[2] == '4') {
        // I64 and I32 are tested before the bare I, which would take just the letter and leave
        // "64" to be read as the conversion.
        f += 3;
        size = 2;
      } else if (*f == 'I' && f[1] == '3' && f[2] == '2') {
        f += 3;
        size = 0;
      } else if (*f == 'I') {
        ++f;
        size = 3;
      } else if (*f == 'z' || *f == 't' || *f == 'j') {
        ++f;
        size = (*f == 'j') ? 2 : 3;
      } else if (*f == 'L') {
        ++f;
      } else {
        break;
      }
    }
    CharT conv = *f;
    // The format ended inside a specification, so what was read of it is dropped.
    if (!conv) break;
    ++f;
    bool left = flags.find('-') != std::string::npos;
    std::string fmt_spec = "%" + flags;
    if (width >= 0) fmt_spec += std::to_string(width);
    if (precision >= 0) fmt_spec += "." + std::to_string(precision);
    char buf[512];
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        bool isSigned = conv == 'd' || conv == 'i';
        std::string s = fmt_spec;
        long long sv = 0;
        unsigned long long uv = 0;
        // Each branch has to read the type the caller passed, because va_arg with an incompatible
        // type is undefined.
        if (size == 2) {
          if (isSigned) sv = va_arg(ap, long long); else uv = va_arg(ap, unsigned long long);
        } else if (size == 1) {
          if (isSigned) sv = va_arg(ap, long); else uv = va_arg(ap, unsigned long);
        } else if (size == 3) {
          if (isSigned) sv = va_arg(ap, ptrdiff_t); else uv = va_arg(ap, size_t);
        } else {
          if (isSigned) {
            // short and char arguments arrive promoted to int, so they are read as int and
            // narrowed here: 70000 under %hd prints 4464.
            int v = va_arg(ap, int);
            sv = size == -1 ? (short)v : size == -2 ? (signed char)v : v;
          } else {
            unsigned v = va_arg(ap, unsigned);
            uv = size == -1 ? (unsigned short)v : size == -2 ? (unsigned char)v : v;
          }
        }
        // The value was widened to 64 bits above, so one length prefix serves all sizes.
        s += "ll";
        s.push_back((char)conv);
        if (isSigned) snprintf(buf, sizeof buf, s.c_str(), sv); else snprintf(buf, sizeof buf, s.c_str(), uv);
        for (char* p = buf; *p; ++p) out.push_back((typename Out::value_type)(unsigned char)*p);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double v = va_arg(ap, double);
        std::string s = fmt_spec;
        s.push_back((char)conv);
        // Numbers are formatted in the C locale whatever the user's locale.
        locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
        // uselocale changes the calling thread alone. The old locale is put back before
        // freelocale, because a locale in use must not be freed.
        locale_t old = c ? uselocale(c) : (locale_t)0;
        snprintf(buf, sizeof buf, s.c_str(), v);
        if (c) {
          uselocale(old);
          freelocale(c);
        }
        for (char* p = buf; *p; ++p) out.push_back((typename Out::value_type)(unsigned char)*p);
        break;
      }
      case 'p': {
        void* v = va_arg(ap, void*);
        snprintf(buf, sizeof buf, "%p", v);
        for (char* p = buf; *p; ++p) out.push_back((typename Out::value_type)(unsigned char)*p);
        break;
      }
      case 'c':
      case 'C': {
        int v = va_arg(ap, int);
        Out body(1, (typename Out::value_type)v);
        // A narrow result holds UTF-8, so a value from 0x80 up becomes a sequence: 0xE9 gives C3
        // A9.
        if (sizeof(typename Out::value_type) == 1 && v >= 0x80) {
          std::string u;
          AppendUtf8(&u, (unsigned long)v);
          body = Out(u.begin(), u.end());
        }
        Pad(&out, width < 0 ? 0 : width, body.size(), left, ' ', body);
        break;
      }
      case 's':
      case 'S': {
        // Which width the argument has: %s follows the format's own width
        // unless h/l says otherwise; %S is the other one.
        bool argWide = wideFormat;
        if (conv == 'S') argWide = !wideFormat;
        // Applied after the %S switch, so %hS is narrow and %ls is wide in both kinds of format.
        if (narrowStr) argWide = false;
        if (wideStr) argWide = true;
        Out body;
        if (argWide) {
          const char16_t* s = va_arg(ap, const char16_t*);
          if (!s) s = u"(null)";
          // Precision counts the argument's own units before conversion: %.3s may take three wide
          // units that need nine bytes in a narrow result.
          size_t n = 0;
          while (s[n] && (precision < 0 || (int)n < precision)) ++n;
          if (sizeof(typename Out::value_type) == 2)
            body.assign((const typename Out::value_type*)s, n);
          else {
            std::string u = ToUtf8(s, n, nullptr);
            body.assign(u.begin(), u.end());
          }
        } else {
          const char* s = va_arg(ap, const char*);
          if (!s) s = "(null)";
          size_t n = 0;
          while (s[n] && (precision < 0 || (int)n < precision)) ++n;
          if (sizeof(typename Out::value_type) == 2) {
            std::u16string w = ToUtf16(s, n, nullptr);
            body.assign(w.begin(), w.end());
          } else {
            body.assign(s, s + n);
          }
        }
        Pad(&out, width < 0 ? 0 : width, body.size(), left, ' ', body);
        break;
      }
      // The pointer is consumed to keep later arguments in step, but nothing is stored through it.
      case 'n':
        (void)va_arg(ap, int*);
        break;
      default:
        // Unknown conversion: copy it as it stands.
        for (const CharT* p = start; p < f; ++p) out.push_back((typename Out::value_type)*p);
        break;
    }
  }
  return out;
}

}  // namespace

std::u16string FormatV(const char16_t* format, va_list args) {
  // Works on a copy, so the caller's args stay where they were and can be used again.
  va_list copy;
  va_copy(copy, args);
  std::u16string r = FormatImpl<char16_t, std::u16string>(format, copy, true);
  va_end(copy);
  return r;
}

std::u16string Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string r = FormatV(format, args);
  va_end(args);
  return r;
}

std::string FormatAV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // With a narrow format %s takes char text, while %S takes char16_t text and writes it as UTF-8.
  std::string r = FormatImpl<char, std::string>(format, copy, false);
  va_end(copy);
  return r;
}

}  // namespace win32

// ---- code pages -----------------------------------------------------------------

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
  // A zero length is an error here and not an empty conversion; dst may be null only when dstChars
  // is 0.
  if (!src || srcBytes == 0 || dstChars < 0 || (dstChars > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  (void)codePage;
  // A negative length includes the terminator, so "ab" with -1 needs and returns 3.
  size_t n = srcBytes < 0 ? strlen(src) + 1 : (size_t)srcBytes;
  bool invalid = false;
  std::u16string w = win32::ToUtf16(src, n, &invalid);
  // Without the flag, bad input is accepted and shows up as U+FFFD in the result.
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // A zero dstChars asks for the size needed, and nothing is written.
  if (dstChars == 0) return (int)w.size();
  if ((int)w.size() > dstChars) {
    // The part that fits is still copied, without an added terminator, before the call fails.
    std::copy(w.begin(), w.begin() + dstChars, dst);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(w.begin(), w.end(), dst);
  return (int)w.size();
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  (void)codePage;
  (void)flags;
  (void)defaultChar;
  if (!src || srcChars == 0 || dstBytes < 0 || (dstBytes > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcChars < 0 ? wcslen(src) + 1 : (size_t)srcChars;
  bool invalid = false;
  std::string s = win32::ToUtf8(src, n, &invalid);
  // Tells whether a lone surrogate was replaced. The replacement is U+FFFD; defaultChar has no
  // part in it.
  if (usedDefaultChar) *usedDefaultChar = invalid ? TRUE : FALSE;
  if (dstBytes == 0) return (int)s.size();
  if ((int)s.size() > dstBytes) {
    // Never split a sequence: copy whole characters that fit.
    memcpy(dst, s.data(), dstBytes);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(dst, s.data(), s.size());
  return (int)s.size();
}

// ---- wide-string functions ----------------------------------------------------

size_t wcslen(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}
size_t wcsnlen(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
int wcscmp(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  // Units are unsigned, so the difference orders by unit value; a string that ends first
  // contributes 0 and sorts first.
  return (int)*a - (int)*b;
}
int wcsncmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Also stops at a terminator both strings share, so nothing behind their ends is read.
    if (a[i] != b[i] || !a[i]) return (int)a[i] - (int)b[i];
  }
  return 0;
}
char16_t towlower(char16_t c) {
  // ASCII is folded without the locale; other units follow the C library's current one.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return (char16_t)std::towlower((wint_t)c);
}
char16_t towupper(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return (char16_t)std::towupper((wint_t)c);
}
// A fixed set, independent of the locale, that includes the no-break and the ideographic space.
// CStringW's TrimLeft and TrimRight without arguments depend on it.
int iswspace(char16_t c) { return c == ' ' || (c >= 9 && c <= 13) || c == 0x3000 || c == 0xA0; }
int iswdigit(char16_t c) { return c >= '0' && c <= '9'; }
int iswalpha(char16_t c) { return std::iswalpha((wint_t)c); }
int iswalnum(char16_t c) { return iswdigit(c) || iswalpha(c); }
int _wcsicmp(const char16_t* a, const char16_t* b) {
  while (*a && towlower(*a) == towlower(*b)) ++a, ++b;
  return (int)towlower(*a) - (int)towlower(*b);
}
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char16_t x = towlower(a[i]), y = towlower(b[i]);
    if (x != y || !x) return (int)x - (int)y;
  }
  return 0;
}
char16_t* wcscpy(char16_t* dst, const char16_t* src) {
  char16_t* d = dst;
  // The assignment is the loop condition, so the terminator is copied before the loop ends.
  while ((*d++ = *src++)) {
  }
  return dst;
}
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  // Fills the rest with zeros. When src has n units or more there is no rest, and dst gets no
  // terminator.
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}
char16_t* wcscat(char16_t* dst, const char16_t* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}
char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t n) {
  char16_t* d = dst + wcslen(dst);
  size_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  // The terminator comes on top of up to n copied units, so dst needs room for its old text, n
  // units and one more.
  d[i] = 0;
  return dst;
}
const char16_t* wcschr(const char16_t* s, char16_t c) {
  for (;; ++s) {
    // Compared before the end test, so a search for 0 finds the terminator.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
char16_t* wcschr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcschr((const char16_t*)s, c)); }
const char16_t* wcsrchr(const char16_t* s, char16_t c) {
  const char16_t* last = nullptr;
  for (;; ++s) {
    if (*s == c) last = s;
    if (!*s) return last;
  }
}
char16_t* wcsrchr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcsrchr((const char16_t*)s, c)); }
const char16_t* wcsstr(const char16_t* s, const char16_t* find) {
  size_t n = wcslen(find);
  // An empty search text matches at the start.
  if (!n) return s;
  for (; *s; ++s)
    if (wcsncmp(s, find, n) == 0) return s;
  return nullptr;
}
char16_t* wcsstr(char16_t* s, const char16_t* find) {
  return const_cast<char16_t*>(wcsstr((const char16_t*)s, find));
}
char16_t* _wcsdup(const char16_t* s) {
  if (!s) return nullptr;
  size_t n = wcslen(s) + 1;
  // The copy belongs to the caller, who releases it with free; the result is null when memory runs
  // out.
  auto* d = (char16_t*)malloc(n * sizeof(char16_t));
  if (d) memcpy(d, s, n * sizeof(char16_t));
  return d;
}
char16_t* _wcslwr(char16_t* s) {
  for (char16_t* p = s; *p; ++p) *p = towlower(*p);
  return s;
}
char16_t* _wcsupr(char16_t* s) {
  for (char16_t* p = s; *p; ++p) *p = towupper(*p);
  return s;
}
int wcscpy_s(char16_t* dst, size_t dstChars, const char16_t* src) {
  if (!dst || !dstChars) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = wcslen(src);
  // A length equal to dstChars is already too long, as the terminator needs a place: "abc" needs
  // 4. dst is emptied instead of cut.
  if (n >= dstChars) {
    dst[0] = 0;
    return ERANGE;
  }
  memcpy(dst, src, (n + 1) * sizeof(char16_t));
  return 0;
}
int wcsncpy_s(char16_t* dst, size_t dstChars, const char16_t* src, size_t count) {
  if (!dst || !dstChars) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  // Looks at no more than count units, so src may lack a terminator. With _TRUNCATE it looks
  // dstChars units far, enough to know whether src fits.
  size_t n = wcsnlen(src, count == _TRUNCATE ? dstChars : count);
  if (count == _TRUNCATE && n >= dstChars) {
    // Keeps the first dstChars - 1 units and reports the cut, where a plain count that does not
    // fit empties dst.
    memcpy(dst, src, (dstChars - 1) * sizeof(char16_t));
    dst[dstChars - 1] = 0;
    return 80 /* STRUNCATE */;
  }
  if (n >= dstChars) {
    dst[0] = 0;
    return ERANGE;
  }
  memcpy(dst, src, n * sizeof(char16_t));
  dst[n] = 0;
  return 0;
}
int wcscat_s(char16_t* dst, size_t dstChars, const char16_t* src) {
  if (!dst || !dstChars) return EINVAL;
  size_t have = wcsnlen(dst, dstChars);
  // Without a terminator inside dstChars there is no end to append to, so dst is emptied.
  if (have == dstChars || !src) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = wcslen(src);
  if (have + n >= dstChars) {
    dst[0] = 0;
    return ERANGE;
  }
  memcpy(dst + have, src, (n + 1) * sizeof(char16_t));
  return 0;
}

namespace {
// Stops at the first non-ASCII unit. One char per unit keeps offsets equal in both strings, which
// ParseWith needs to compute *end.
std::string AsciiDigits(const char16_t* s, size_t* consumedUnits) {
  // Copies the ASCII prefix that a number parser may need.
  std::string out;
  size_t i = 0;
  while (s[i] && s[i] < 0x80) out.push_back((char)s[i++]);
  if (consumedUnits) *consumedUnits = i;
  return out;
}
template <typename T, typename F>
T ParseWith(const char16_t* s, char16_t** end, F parse) {
  if (!s) {
    if (end) *end = nullptr;
    return 0;
  }
  std::string a = AsciiDigits(s, nullptr);
  char* e = nullptr;
  T v = parse(a.c_str(), &e);
  // For "12px" the parser stops at offset 2, so *end becomes s + 2.
  if (end) *end = const_cast<char16_t*>(s) + (e - a.c_str());
  return v;
}
}  // namespace

long wcstol(const char16_t* s, char16_t** end, int base) {
  return ParseWith<long>(s, end, [base](const char* a, char** e) { return strtol(a, e, base); });
}
unsigned long wcstoul(const char16_t* s, char16_t** end, int base) {
  return ParseWith<unsigned long>(s, end, [base](const char* a, char** e) { return strtoul(a, e, base); });
}
long long wcstoll(const char16_t* s, char16_t** end, int base) {
  return ParseWith<long long>(s, end, [base](const char* a, char** e) { return strtoll(a, e, base); });
}
double wcstod(const char16_t* s, char16_t** end) {
  return ParseWith<double>(s, end, [](const char* a, char** e) {
    // The C locale makes "." the decimal point. strtod_l takes it as an argument, so the thread's
    // own locale is not changed.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    double v = c ? strtod_l(a, e, c) : strtod(a, e);
    if (c) freelocale(c);
    return v;
  });
}
// As the C runtime: overflow clamps instead of wrapping.
int _wtoi(const char16_t* s) {
  // wcstoll clamps at the 64-bit limits itself, so even longer digit strings end at the int
  // limits.
  long long v = wcstoll(s, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}
// Going through _wtoi keeps the 32-bit range of a Windows long where the host's long is wider:
// "3000000000" gives 2147483647.
long _wtol(const char16_t* s) { return _wtoi(s); }
long long _wtoi64(const char16_t* s) { return wcstoll(s, nullptr, 10); }
double _wtof(const char16_t* s) { return wcstod(s, nullptr); }
int _itow_s(int value, char16_t* dst, size_t dstChars, int radix) {
  if (!dst || radix < 2 || radix > 36) return EINVAL;
  char buf[40];
  // A sign is written in base 10 alone; other bases show the 32-bit pattern, so -1 in base 16
  // gives "ffffffff". Widening before the negation keeps INT_MIN from overflowing.
  unsigned long long v = value < 0 && radix == 10 ? -(long long)value : (unsigned)value;
  int n = 0;
  // Digits are collected from the lowest up and copied out in reverse below. The loop runs at
  // least once, so 0 gives "0".
  do {
    int d = (int)(v % radix);
    buf[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    v /= radix;
  } while (v);
  if (value < 0 && radix == 10) buf[n++] = '-';
  if ((size_t)n + 1 > dstChars) {
    if (dstChars) dst[0] = 0;
    return ERANGE;
  }
  for (int i = 0; i < n; ++i) dst[i] = buf[n - 1 - i];
  dst[n] = 0;
  return 0;
}
char16_t* _itow(int value, char16_t* dst, int radix) {
  // The longest result is 32 binary digits and a terminator, so the limit of 34 turns none away.
  // The caller must supply a buffer large enough for its radix.
  _itow_s(value, dst, 34, radix);
  return dst;
}

int vswprintf(char16_t* dst, size_t dstChars, const char16_t* format, va_list args) {
  if (!dst || !dstChars) return -1;
  std::u16string r = win32::FormatV(format, args);
  // Cut output is still terminated, but the result is -1 instead of a length.
  if (r.size() >= dstChars) {
    memcpy(dst, r.data(), (dstChars - 1) * sizeof(char16_t));
    dst[dstChars - 1] = 0;
    return -1;
  }
  memcpy(dst, r.c_str(), (r.size() + 1) * sizeof(char16_t));
  return (int)r.size();
}
int swprintf(char16_t* dst, size_t dstChars, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(dst, dstChars, format, args);
  va_end(args);
  return n;
}
int swprintf_s(char16_t* dst, size_t dstChars, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(dst, dstChars, format, args);
  va_end(args);
  return n;
}
int _snwprintf(char16_t* dst, size_t dstChars, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(dst, dstChars, format, args);
  va_end(args);
  return n;
}
int _snwprintf_s(char16_t* dst, size_t dstChars, size_t maxCount, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  // The + 1 makes room for the terminator: with dstChars 10 and maxCount 3, "abcdef" gives "abc"
  // and -1. _TRUNCATE is tested first because it is the largest size_t, and adding 1 would wrap to
  // 0.
  size_t limit = maxCount == _TRUNCATE ? dstChars : std::min(dstChars, maxCount + 1);
  int n = vswprintf(dst, limit, format, args);
  va_end(args);
  return n;
}
int wsprintfW(char16_t* dst, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  // The limit is 1024 units and a terminator. There is no size parameter, so dst must have room
  // for whatever the format yields up to that.
  int n = vswprintf(dst, 1025, format, args);
  va_end(args);
  // vswprintf answers -1 for cut output, of which 1024 units were written.
  return n < 0 ? 1024 : n;
}

int lstrlenW(LPCWSTR s) { return s ? (int)wcslen(s) : 0; }
int lstrlenA(LPCSTR s) { return s ? (int)strlen(s) : 0; }
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) { return (dst && src) ? wcscpy(dst, src) : nullptr; }
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int maxChars) {
  if (!dst || !src || maxChars <= 0) return nullptr;
  int i = 0;
  // maxChars includes the terminator, so 4 copies at most three units.
  for (; i < maxChars - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) { return (dst && src) ? wcscat(dst, src) : nullptr; }
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  int r = wcscmp(a ? a : u"", b ? b : u"");
  // Null compares like an empty string, and the unit difference is reduced to -1, 0 or 1.
  return r < 0 ? -1 : r > 0;
}
int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  int r = _wcsicmp(a ? a : u"", b ? b : u"");
  return r < 0 ? -1 : r > 0;
}
LPWSTR CharLowerW(LPWSTR s) { return s ? _wcslwr(s) : s; }
LPWSTR CharUpperW(LPWSTR s) { return s ? _wcsupr(s) : s; }
// Stays on the terminator instead of stepping past it. A step is one unit, so a surrogate pair
// takes two.
LPWSTR CharNextW(LPCWSTR s) { return const_cast<LPWSTR>(*s ? s + 1 : s); }
LPWSTR CharPrevW(LPCWSTR start, LPCWSTR s) { return const_cast<LPWSTR>(s > start ? s - 1 : start); }

// ---- CStringW -------------------------------------------------------------------

char16_t* CStringW::GetBuffer() { return &s_[0]; }
char16_t* CStringW::GetBuffer(int minLength) {
  // Grows the string with zeros and does not shrink it. ReleaseBuffer has to follow, or the zeros
  // count as text: "ab" has length 10 after GetBuffer(10).
  if (minLength > (int)s_.size()) s_.resize(minLength);
  return &s_[0];
}
char16_t* CStringW::GetBufferSetLength(int length) {
  // Sets the length exactly: a smaller one cuts the text, and a negative one empties it.
  s_.resize(length > 0 ? length : 0);
  return &s_[0];
}
void CStringW::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // A negative length means up to the first zero; the bound covers a buffer that the caller
    // filled completely.
    size_t n = 0;
    while (n < s_.size() && s_[n]) ++n;
    s_.resize(n);
  } else if (newLength <= (int)s_.size()) {
    // A length beyond the current size is ignored, since the buffer handed out had no more than
    // size() units.
    s_.resize(newLength);
  }
}
// The new text is built in full before it is stored, so an argument may point into this same
// string.
void CStringW::FormatV(const char16_t* format, va_list args) { s_ = win32::FormatV(format, args); }
void CStringW::AppendFormatV(const char16_t* format, va_list args) { s_ += win32::FormatV(format, args); }
void CStringW::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}
void CStringW::AppendFormat(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}
int CStringW::Compare(const char16_t* s) const { return wcscmp(s_.c_str(), s ? s : u""); }
int CStringW::CompareNoCase(const char16_t* s) const { return _wcsicmp(s_.c_str(), s ? s : u""); }
int CStringW::Find(char16_t c, int start) const {
  if (start < 0 || start > (int)s_.size()) return -1;
  size_t p = s_.find(c, start);
  return p == std::u16string::npos ? -1 : (int)p;
}
int CStringW::Find(const char16_t* sub, int start) const {
  // start may equal the length; an empty sub is then found at that position.
  if (!sub || start < 0 || start > (int)s_.size()) return -1;
  size_t p = s_.find(sub, start);
  return p == std::u16string::npos ? -1 : (int)p;
}
int CStringW::ReverseFind(char16_t c) const {
  size_t p = s_.rfind(c);
  return p == std::u16string::npos ? -1 : (int)p;
}
int CStringW::FindOneOf(const char16_t* chars) const {
  if (!chars) return -1;
  size_t p = s_.find_first_of(chars);
  return p == std::u16string::npos ? -1 : (int)p;
}
CStringW CStringW::Left(int count) const {
  if (count < 0) count = 0;
  return CStringW(s_.substr(0, count));
}
CStringW CStringW::Right(int count) const {
  if (count < 0) count = 0;
  // Asking for more than there is returns the whole string and keeps the subtraction below from
  // wrapping.
  if (count >= (int)s_.size()) return *this;
  return CStringW(s_.substr(s_.size() - count));
}
CStringW CStringW::Mid(int first) const { return Mid(first, INT_MAX); }
CStringW CStringW::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  // substr throws when first lies past the end, so that case is answered here.
  if (first >= (int)s_.size()) return CStringW();
  return CStringW(s_.substr(first, count));
}
CStringW CStringW::SpanIncluding(const char16_t* chars) const {
  // npos as a length takes the whole string. With null chars the first unit already ends the span
  // and the result is empty, while SpanExcluding then returns everything.
  size_t p = s_.find_first_not_of(chars ? chars : u"");
  return CStringW(s_.substr(0, p));
}
CStringW CStringW::SpanExcluding(const char16_t* chars) const {
  size_t p = s_.find_first_of(chars ? chars : u"");
  return CStringW(s_.substr(0, p));
}
CStringW CStringW::Tokenize(const char16_t* delimiters, int& start) const {
  if (start < 0 || !delimiters) {
    start = -1;
    return CStringW();
  }
  // Skips leading delimiters, so a run of them gives no empty tokens. Callers repeat until start
  // is -1: "a,b" gives "a" with start 2, "b" with start 3, and then -1.
  size_t b = s_.find_first_not_of(delimiters, start);
  if (b == std::u16string::npos) {
    start = -1;
    return CStringW();
  }
  size_t e = s_.find_first_of(delimiters, b);
  if (e == std::u16string::npos) e = s_.size();
  // Steps over the delimiter that ended the token; at the end of the string there is none to skip.
  start = (int)(e < s_.size() ? e + 1 : e);
  return CStringW(s_.substr(b, e - b));
}
int CStringW::Replace(char16_t oldChar, char16_t newChar) {
  int n = 0;
  for (auto& c : s_)
    if (c == oldChar) {
      c = newChar;
      ++n;
    }
  return n;
}
int CStringW::Replace(const char16_t* oldText, const char16_t* newText) {
  if (!oldText || !*oldText) return 0;
  // Both texts are copied because the pointers may lead into s_, which the loop changes.
  std::u16string from = oldText, to = newText ? newText : u"";
  int n = 0;
  size_t p = 0;
  while ((p = s_.find(from, p)) != std::u16string::npos) {
    s_.replace(p, from.size(), to);
    // The search goes on behind the inserted text, so replacing "a" with "aa" comes to an end.
    p += to.size();
    ++n;
  }
  return n;
}
int CStringW::Remove(char16_t c) {
  size_t before = s_.size();
  // std::remove only moves the kept units forward; erase then cuts off the leftover tail.
  s_.erase(std::remove(s_.begin(), s_.end(), c), s_.end());
  return (int)(before - s_.size());
}
int CStringW::Insert(int index, char16_t c) {
  // A position outside the string moves to the nearest end, and the result is the new length.
  if (index < 0) index = 0;
  if (index > (int)s_.size()) index = (int)s_.size();
  s_.insert(s_.begin() + index, c);
  return (int)s_.size();
}
int CStringW::Insert(int index, const char16_t* s) {
  if (index < 0) index = 0;
  if (index > (int)s_.size()) index = (int)s_.size();
  if (s) s_.insert(index, s);
  return (int)s_.size();
}
int CStringW::Delete(int index, int count) {
  if (index < 0) index = 0;
  // erase stops at the end of the string, so a larger count deletes the rest. A negative index has
  // become 0 without shortening count.
  if (count > 0 && index < (int)s_.size()) s_.erase(index, count);
  return (int)s_.size();
}
CStringW& CStringW::MakeLower() {
  for (auto& c : s_) c = towlower(c);
  return *this;
}
CStringW& CStringW::MakeUpper() {
  for (auto& c : s_) c = towupper(c);
  return *this;
}
CStringW& CStringW::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}
CStringW& CStringW::Trim() { return TrimLeft().TrimRight(); }
CStringW& CStringW::Trim(char16_t c) { return TrimLeft(c).TrimRight(c); }
CStringW& CStringW::Trim(const char16_t* chars) { return TrimLeft(chars).TrimRight(chars); }
CStringW& CStringW::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && iswspace(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}
CStringW& CStringW::TrimLeft(char16_t c) {
  size_t i = 0;
  while (i < s_.size() && s_[i] == c) ++i;
  s_.erase(0, i);
  return *this;
}
CStringW& CStringW::TrimLeft(const char16_t* chars) {
  size_t i = s_.find_first_not_of(chars ? chars : u"");
  // npos means the string holds nothing but these characters, so all of it goes. Null chars trims
  // nothing.
  s_.erase(0, i == std::u16string::npos ? s_.size() : i);
  return *this;
}
CStringW& CStringW::TrimRight() {
  size_t n = s_.size();
  while (n > 0 && iswspace(s_[n - 1])) --n;
  s_.resize(n);
  return *this;
}
CStringW& CStringW::TrimRight(char16_t c) {
  size_t n = s_.size();
  while (n > 0 && s_[n - 1] == c) --n;
  s_.resize(n);
  return *this;
}
CStringW& CStringW::TrimRight(const char16_t* chars) {
  size_t i = s_.find_last_not_of(chars ? chars : u"");
  // i is the last unit to keep, so the new length is i + 1.
  s_.resize(i == std::u16string::npos ? 0 : i + 1);
  return *this;
}

// ---- CStringA -------------------------------------------------------------------

char* CStringA::GetBuffer(int minLength) {
  if (minLength > (int)s_.size()) s_.resize(minLength);
  return &s_[0];
}
void CStringA::ReleaseBuffer(int newLength) {
  // The bound keeps strnlen inside the string when the caller wrote no zero.
  if (newLength < 0) s_.resize(strnlen(s_.c_str(), s_.size()));
  else if (newLength <= (int)s_.size()) s_.resize(newLength);
}
void CStringA::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted before it is stored, so arguments may point into the old text.
  s_ = win32::FormatAV(format, args);
  va_end(args);
}
int CStringA::Find(const char* sub, int start) const {
  if (!sub || start < 0 || start > (int)s_.size()) return -1;
  size_t p = s_.find(sub, start);
  return p == std::string::npos ? -1 : (int)p;
}
// A negative count would turn into a huge length in substr, so it becomes 0.
CStringA CStringA::Left(int count) const { return CStringA(s_.substr(0, count < 0 ? 0 : count)); }
CStringA CStringA::Mid(int first) const {
  if (first < 0) first = 0;
  // Past the end gives an empty string, where substr could throw.
  return first >= (int)s_.size() ? CStringA() : CStringA(s_.substr(first));
}
