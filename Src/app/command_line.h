// The first command-line argument: the start address and the launch
// parameters ("$"-separated key=value pairs) that follow it.
#pragma once

#include "win32/strings.h"

#include <vector>

struct LaunchParameter {
  CStringW key;
  CStringW value;
};

// Ordered pairs as they stood in the argument; a repeated key is kept.
class LaunchParameterList {
 public:
  // Returns false (and stores nothing) when memory runs out.
  bool Append(const CStringW& key, const CStringW& value);
  // The value of the first pair whose key is equal (case-sensitive).
  bool Lookup(LPCWSTR key, CStringW& value) const;
  const CStringW* Find(LPCWSTR key) const;
  int GetCount() const { return (int)pairs_.size(); }
  const LaunchParameter& GetAt(int i) const { return pairs_[i]; }
  void RemoveAll() { pairs_.clear(); }

 private:
  std::vector<LaunchParameter> pairs_;
};

// The address the first tab opens. It holds the default until an argument
// replaces it; the entry puts the shipped start page here before reading
// the arguments.
extern CStringW StartUrl;
extern LaunchParameterList LaunchParameters;
// True when the argument came through the URL scheme (the "RADezodov"
// prefix), that is, from a web page rather than from the user.
extern bool LaunchedThroughScheme;

// The scheme prefix compared (case-insensitively) and the length dropped.
constexpr int kLaunchPrefixCompared = 9;
constexpr int kLaunchPrefixDropped = 18;

// Fills StartUrl and LaunchParameters from one argument.
void ParseLaunchArgument(LPCWSTR argument);

// The entry's rule over the split command line (argv[0] is the program):
// only the first argument counts, and exactly "-t" is not parsed.
void ReadLaunchArguments(int argc, const LPCWSTR* argv);
