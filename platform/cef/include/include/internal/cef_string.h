// UTF-16 strings of the engine API. A cef_string_t is the storage kept in
// structures; a CefString either owns its text or writes through to such a
// field: CefString(&settings.locale) = u"en-US".
#pragma once

#include <cstddef>
#include <string>

typedef char16_t char16;

// Plain owned storage, so copying a structure that contains one copies the text.
struct cef_string_t {
  std::u16string str;
};
typedef cef_string_t cef_string_utf16_t;

// Reads go through str() and writes through mutable_str(); both pick the linked field if there is
// one, else own_. New methods should do the same, or they will miss the text of a write-through
// string.
class CefString {
 public:
  CefString() {}
  // Copies the text but not the link: ref_ stays null, so changing the copy leaves the field
  // alone.
  CefString(const CefString& other) : own_(other.str()) {}
  // Copies as well, so a field that other writes through to keeps its text.
  CefString(CefString&& other) noexcept : own_(other.str()) {}
  CefString(const char16_t* s) : own_(s ? s : u"") {}
  // Takes exactly n UTF-16 units, including zeros among them, where the constructor above stops at
  // the first zero. A null s gives an empty string whatever n is.
  CefString(const char16_t* s, size_t n) : own_(s ? std::u16string(s, n) : std::u16string()) {}
  CefString(const std::u16string& s) : own_(s) {}
  CefString(const char* utf8) { FromString(utf8 ? std::string(utf8) : std::string()); }
  CefString(const std::string& utf8) { FromString(utf8); }
  CefString(const wchar_t* s) { FromWString(s ? std::wstring(s) : std::wstring()); }
  CefString(const std::wstring& s) { FromWString(s); }
  // Writes through to the field (no copy).
  explicit CefString(cef_string_t* field) : ref_(field ? &field->str : nullptr) {}
  // Copies the field. Implicit conversions from a non-const field pointer also land here, because
  // the write-through constructor is explicit.
  CefString(const cef_string_t* field) : own_(field ? field->str : std::u16string()) {}

  // Assigns text and never relinks: after CefString(&a) = CefString(&b), field a holds b's text,
  // and later changes to b do not reach it.
  CefString& operator=(const CefString& other) {
    if (this != &other) mutable_str() = other.str();
    return *this;
  }
  CefString& operator=(const char16_t* s) { mutable_str() = s ? s : u""; return *this; }
  CefString& operator=(const std::u16string& s) { mutable_str() = s; return *this; }
  CefString& operator=(const char* s) { FromString(s ? std::string(s) : std::string()); return *this; }
  CefString& operator=(const std::string& s) { FromString(s); return *this; }
  CefString& operator=(const wchar_t* s) { FromWString(s ? std::wstring(s) : std::wstring()); return *this; }
  CefString& operator=(const std::wstring& s) { FromWString(s); return *this; }

  // The pointer belongs to the current storage and may dangle once the string is changed or
  // destroyed.
  const char16_t* c_str() const { return str().c_str(); }
  // Counts UTF-16 units, not characters: one character above U+FFFF counts as 2.
  size_t length() const { return str().length(); }
  size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }
  void clear() { mutable_str().clear(); }
  // Orders by code unit value, without regard to locale or case folding.
  int compare(const CefString& other) const { return str().compare(other.str()); }

  // UTF-8.
  std::string ToString() const;
  bool FromString(const std::string& utf8);
  std::wstring ToWString() const;
  bool FromWString(const std::wstring& s);
  std::u16string ToString16() const { return str(); }
  bool FromString16(const std::u16string& s) { mutable_str() = s; return true; }
  bool FromASCII(const char* ascii);

  operator std::u16string() const { return str(); }
  const std::u16string& str() const { return ref_ ? *ref_ : own_; }
  std::u16string& mutable_str() { return ref_ ? *ref_ : own_; }

  bool operator==(const CefString& o) const { return str() == o.str(); }
  bool operator!=(const CefString& o) const { return str() != o.str(); }
  bool operator<(const CefString& o) const { return str() < o.str(); }

 private:
  std::u16string own_;
  // Not owned: the linked field must outlive this object. Null means the text is in own_.
  std::u16string* ref_ = nullptr;
};

// A null b counts as empty, matching how the constructors treat null pointers.
inline bool operator==(const CefString& a, const char16_t* b) { return a.str() == (b ? b : u""); }
inline bool operator!=(const CefString& a, const char16_t* b) { return !(a == b); }

// C-style helpers of the engine API.
int cef_string_from_ascii(const char* src, size_t src_len, cef_string_t* output);
int cef_string_from_utf8(const char* src, size_t src_len, cef_string_t* output);
int cef_string_set(const char16_t* src, size_t src_len, cef_string_t* output, int copy);
void cef_string_clear(cef_string_t* str);
