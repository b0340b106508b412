// A small INI accessor over the ANSI profile functions, pointed at one file.
#pragma once

#include <windows.h>

class CIni {
 public:
  CIni() = default;
  virtual ~CIni() = default;

  // An empty path reads nothing (every value is its default) and writes nothing.
  void SetPath(const CStringW& path) { path_ = path; }
  const CStringW& GetPath() const { return path_; }

  // The value of a present key, also when it is empty; the default when the
  // key is missing. Values are cut to 1023 bytes.
  CStringW GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue) const;
  // Section "MainWindow": an empty value gives the default, any other its
  // leading decimal integer (0 when it has none), held to the int range.
  int GetInt(LPCWSTR key, int defaultValue) const;
  bool WriteInt(LPCWSTR key, int value) const;
  // Key "Zoom" in "MainWindow", two decimals with "." whatever the locale.
  bool WriteFloat(float value) const;
  bool WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value) const;

  // The number a text begins with, "." as decimal point; 0 without one.
  static double ParseLeadingNumber(const CStringW& text);
  // value with two decimals in the C locale ("1.30").
  static CStringW FormatTwoDecimals(float value);

 private:
  CStringW path_;
};
