/*
 * Splits the program's first argument into a start address and key=value pairs and leaves them in
 * globals. ReadLaunchArguments decides whether there is anything to parse, ParseLaunchArgument
 * does the cutting, and LaunchParameterList keeps the pairs for lookup by key. Parsing adds to the
 * list without clearing it, so a second call would pile its pairs onto the first's.
 */
#include "app/command_line.h"

#include <new>

CStringW StartUrl = u"about:blank";
LaunchParameterList LaunchParameters;
bool LaunchedThroughScheme = false;

bool LaunchParameterList::Append(const CStringW& key, const CStringW& value) {
  try {
    pairs_.push_back(LaunchParameter{key, value});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

const CStringW* LaunchParameterList::Find(LPCWSTR key) const {
  if (!key) return nullptr;
  for (const LaunchParameter& p : pairs_) {
    if (p.key == key) return &p.value;
  }
  return nullptr;
}

bool LaunchParameterList::Lookup(LPCWSTR key, CStringW& value) const {
  const CStringW* found = Find(key);
  if (!found) return false;
  value = *found;
  return true;
}

namespace {

bool HasPrefixNoCase(const CStringW& text, const char16_t* prefix) {
  int n = (int)wcslen(prefix);
  return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

}  // namespace

void ParseLaunchArgument(LPCWSTR argument) {
  CStringW text = argument ? argument : u"";
  bool throughScheme = HasPrefixNoCase(text, u"RADezodov");
  if (throughScheme) text = text.GetLength() > kLaunchPrefixDropped ? text.Mid(kLaunchPrefixDropped) : CStringW();
  LaunchedThroughScheme = throughScheme;

  CStringW start;
  CStringW rest;
  int dollar = text.Find(u'$');
  if (dollar < 0) {
    start = text;
  } else {
    start = text.Left(dollar);
    rest = text.Mid(dollar + 1);
  }
  // An argument that is empty or begins with "$" leaves the address empty, not at its default.
  StartUrl = start;
  if (dollar < 0) return;

  // With "a$k=1$j" the address is "a", the first round stores k with value 1, and the second,
  // finding no "=", stores "j" under an empty key. A "$" at the very end adds no pair.
  while (!rest.IsEmpty()) {
    CStringW key;
    int equals = rest.Find(u'=');
    if (equals >= 0) {
      key = rest.Left(equals);
      rest = rest.Mid(equals + 1);
    }
    CStringW value;
    dollar = rest.Find(u'$');
    if (dollar >= 0) {
      value = rest.Left(dollar);
      rest = rest.Mid(dollar + 1);
    } else {
      value = rest;
      rest.Empty();
    }
    LaunchParameters.Append(key, value);  // a pair that cannot be stored is dropped
  }
}

void ReadLaunchArguments(int argc, const LPCWSTR* argv) {
  if (argc < 2 || !argv || !argv[1]) return;
  if (wcscmp(argv[1], u"-t") == 0) return;
  ParseLaunchArgument(argv[1]);
}
