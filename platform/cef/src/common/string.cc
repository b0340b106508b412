// UTF conversions of CefString, and CefTime.
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "include/internal/cef_string.h"
#include "include/internal/cef_types_wrappers.h"

namespace {

// Picks one to four bytes by the size of c. U+20AC takes three: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C
// give E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Code points from 0x10000 up become a surrogate pair. U+1F600 leaves 0xF600: its upper bits,
// 0x3D, give D83D and its lower ten, 0x200, give DE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += char16_t(c);
  } else {
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
  }
}

// Invalid sequences become U+FFFD; answers false when one was found.
bool Utf8To16(const char* s, size_t n, std::u16string& out) {
  bool ok = true;
  out.clear();
  // Enough for any input: one byte yields at most one unit, and a four-byte sequence yields two.
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    char32_t c;
    int extra;
    // The high bits of the lead byte tell how many continuation bytes must follow; the rest starts
    // the value.
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else { out += u'\uFFFD'; ok = false; ++i; continue; }
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { bad = true; break; }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    // Besides broken sequences this refuses surrogates, values past 0x10FFFF and overlong forms:
    // C0 80 decodes to 0, which needs no second byte.
    if (bad || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ||
        (extra == 1 && c < 0x80) || (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000)) {
      out += u'\uFFFD';
      ok = false;
      // Only the lead byte is skipped, so what follows gets its own chance: E2 41 gives U+FFFD and
      // then "A".
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += extra + 1;
  }
  return ok;
}

template <typename F>
void ForEachCodePoint(const std::u16string& s, F f) {
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // The reverse of AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // ++i steps over the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner is no code point and would make AppendUtf8 write invalid
      // UTF-8.
      c = 0xFFFD;
    }
    f(c);
  }
}

}  // namespace

std::string CefString::ToString() const {
  std::string out;
  out.reserve(length());
  ForEachCodePoint(str(), [&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

// On false the string is still filled, with U+FFFD in the bad places.
bool CefString::FromString(const std::string& utf8) {
  return Utf8To16(utf8.data(), utf8.size(), mutable_str());
}

std::wstring CefString::ToWString() const {
  std::wstring out;
  ForEachCodePoint(str(), [&](char32_t c) { out += wchar_t(c); });
  return out;
}

bool CefString::FromWString(const std::wstring& s) {
  std::u16string& out = mutable_str();
  out.clear();
  // Compared as unsigned, so a negative wchar_t is replaced too.
  for (wchar_t c : s) AppendUtf16(out, char32_t(c) > 0x10FFFF ? 0xFFFD : char32_t(c));
  return true;
}

bool CefString::FromASCII(const char* ascii) {
  std::u16string& out = mutable_str();
  out.clear();
  if (!ascii) return true;
  // Only the low seven bits are kept: byte 0xE9 becomes 0x69, "i".
  for (const char* p = ascii; *p; ++p) out += char16_t(static_cast<unsigned char>(*p) & 0x7F);
  return true;
}

int cef_string_from_ascii(const char* src, size_t src_len, cef_string_t* output) {
  if (!output) return 0;
  output->str.clear();
  for (size_t i = 0; i < src_len; ++i) output->str += char16_t(static_cast<unsigned char>(src[i]) & 0x7F);
  return 1;
}

int cef_string_from_utf8(const char* src, size_t src_len, cef_string_t* output) {
  if (!output) return 0;
  return Utf8To16(src, src_len, output->str) ? 1 : 0;
}

int cef_string_set(const char16_t* src, size_t src_len, cef_string_t* output, int) {
  if (!output) return 0;
  // A null src gives an empty string whatever src_len says. The text is copied in every case; the
  // last argument has no effect.
  output->str.assign(src ? src : u"", src ? src_len : 0);
  return 1;
}

void cef_string_clear(cef_string_t* str) {
  if (str) str->str.clear();
}

// Fills the fields in UTC. struct tm counts years from 1900 and months from 0, hence the two
// offsets.
void CefTime::SetTimeT(time_t t) {
  struct tm tm;
  gmtime_r(&t, &tm);
  year = tm.tm_year + 1900;
  month = tm.tm_mon + 1;
  day_of_week = tm.tm_wday;
  day_of_month = tm.tm_mday;
  hour = tm.tm_hour;
  minute = tm.tm_min;
  second = tm.tm_sec;
  millisecond = 0;
}

time_t CefTime::GetTimeT() const {
  // Year 0 stands for a time that was not set.
  if (year == 0) return 0;
  struct tm tm;
  memset(&tm, 0, sizeof tm);
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day_of_month;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC and so undoes SetTimeT; milliseconds and the day of the week
  // play no part.
  return timegm(&tm);
}

void CefTime::Now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  SetTimeT(tv.tv_sec);
  // Must follow SetTimeT, which sets the milliseconds to 0.
  millisecond = int(tv.tv_usec / 1000);
}
