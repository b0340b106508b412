/*
 * Reads and writes INI values as text through the ANSI profile functions, and does its own number
 * parsing and formatting so that results do not depend on the locale. GetInt builds on GetString,
 * while WriteInt and WriteFloat turn their value into text and pass it to WriteString.
 */
#include "store/ini.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {
const WCHAR kMainWindow[] = u"MainWindow";
}

CStringW CIni::GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue) const {
  if (path_.IsEmpty()) return CStringW(defaultValue ? defaultValue : u"");
  char buffer[1024] = {};
  GetPrivateProfileStringA(CW2A(section), CW2A(key), CW2A(defaultValue ? defaultValue : u""), buffer,
                           sizeof buffer, CW2A(path_));
  return CStringW(CA2W(buffer));
}

int CIni::GetInt(LPCWSTR key, int defaultValue) const {
  // With an empty default, a missing key and an empty value look alike, and both give
  // defaultValue.
  CStringW text = GetString(kMainWindow, key, u"");
  if (text.IsEmpty()) return defaultValue;
  std::string s = text.ToUtf8();
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Held one above INT_MAX so that "-2147483648" survives the negation exactly, while a positive
    // "99999999999" is cut to 2147483647 below.
    if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;  // held, no overflow
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return int(value);
}

bool CIni::WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value) const {
  if (path_.IsEmpty()) return false;
  // A null value is passed on as null, which deletes the key. The converted strings are
  // temporaries that live until the call returns.
  return WritePrivateProfileStringA(CW2A(section), CW2A(key), value ? (const char*)CW2A(value) : nullptr,
                                    CW2A(path_)) != FALSE;
}

bool CIni::WriteInt(LPCWSTR key, int value) const {
  WCHAR text[16];
  swprintf(text, 16, u"%d", value);
  return WriteString(kMainWindow, key, text);
}

bool CIni::WriteFloat(float value) const { return WriteString(kMainWindow, u"Zoom", FormatTwoDecimals(value)); }

CStringW CIni::FormatTwoDecimals(float value) {
  char text[64];
  // The largest float has 39 digits before the point, so 64 characters are enough.
  auto r = std::to_chars(text, text + sizeof text, double(value), std::chars_format::fixed, 2);
  return CStringW(std::string(text, r.ptr));
}

double CIni::ParseLeadingNumber(const CStringW& text) {
  std::string s = text.ToUtf8();
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  // from_chars accepts no leading "+", so the sign is taken off here.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double value = 0;
  auto r = std::from_chars(p, s.c_str() + s.size(), value, std::chars_format::general);
  // No number, one out of range, "inf" or "nan": 0.
  if (r.ec != std::errc() || !std::isfinite(value)) return 0;
  return negative ? -value : value;
}
