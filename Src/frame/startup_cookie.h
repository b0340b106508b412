// The cookie placed for the start address before the first browser's first
// request: "username" with a configured value, or the name and value of the
// launch parameter "cookie".
#pragma once

#include <windows.h>

struct StartupCookie {
  CStringW name;
  CStringW value;
  CStringW domain;
};

// [General] keys of "settings.ini" beside the program.
extern const WCHAR kCookieValueKey[];   // "DefaultCookieValue"
extern const WCHAR kCookieDomainKey[];  // "DefaultCookieDomain"
extern const WCHAR kDefaultCookieValue[];
extern const WCHAR kDefaultCookieDomain[];

// The host part of the start address, or defaultDomain when none can be taken.
CStringW DeriveCookieDomain(const CStringW& startUrl, const CStringW& defaultDomain);
// Name and value from the "cookie" parameter text: ";" becomes ",", "%20" a
// space, split at the first "=" (no "=": empty name, the whole text as value).
void ParseCookieParameter(const CStringW& text, CStringW& name, CStringW& value);
// The cookie for this start address and these launch parameters.
StartupCookie BuildStartupCookie(const CStringW& startUrl, const class LaunchParameterList& parameters,
                                 const CStringW& defaultValue, const CStringW& defaultDomain);

// Builds the cookie from StartUrl, LaunchParameters and settings.ini and
// hands it to the engine's IO thread; returns at once.
void SetStartupCookie();
