/*
 * Builds one cookie for the start address and hands it to the browser engine. BuildStartupCookie
 * combines the derived domain with the default or launch-parameter name and value, using only its
 * arguments; SetStartupCookie gathers those from the settings and globals and posts the result to
 * the IO thread.
 */
#include "frame/startup_cookie.h"

#include "app/command_line.h"
#include "include/cef_cookie.h"
#include "include/cef_runnable.h"
#include "include/cef_task.h"
#include "store/app_settings.h"
#include "store/ini.h"
#include "util/win_util.h"

const WCHAR kCookieValueKey[] = u"DefaultCookieValue";
const WCHAR kCookieDomainKey[] = u"DefaultCookieDomain";
const WCHAR kDefaultCookieValue[] = u"guest";
const WCHAR kDefaultCookieDomain[] = u"localhost";

CStringW DeriveCookieDomain(const CStringW& startUrl, const CStringW& defaultDomain) {
  CStringW s = startUrl;
  if (s.Left(7) == u"http://")
    s = s.Mid(7);
  else if (s.Left(8) == u"https://")
    s = s.Mid(8);
  else if (s.Left(8) == u"file:///")
    s = s.Mid(8);
  int slash = s.Find(u'/');
  if (slash <= 0) return defaultDomain;
  s = s.Left(slash);
  int colon = s.Find(u':');
  return colon >= 1 ? s.Left(colon) : s;
}

// "user=a%20b;c=d" gives the name "user" and the value "a b,c=d"; later equals signs stay in the
// value.
void ParseCookieParameter(const CStringW& text, CStringW& name, CStringW& value) {
  CStringW t = text;
  t.Replace(u";", u",");
  t.Replace(u"%20", u" ");
  int equals = t.Find(u'=');
  if (equals < 0) {
    name = CStringW();
    value = t;
    return;
  }
  name = t.Left(equals);
  value = t.Mid(equals + 1);
}

StartupCookie BuildStartupCookie(const CStringW& startUrl, const LaunchParameterList& parameters,
                                 const CStringW& defaultValue, const CStringW& defaultDomain) {
  StartupCookie cookie;
  cookie.domain = DeriveCookieDomain(startUrl, defaultDomain);
  cookie.name = u"username";
  cookie.value = defaultValue;
  CStringW text;
  // The parameter replaces name and value together, so a text without "=" leaves the name empty
  // instead of "username".
  if (parameters.Lookup(u"cookie", text)) ParseCookieParameter(text, cookie.name, cookie.value);
  return cookie;
}

void SetStartupCookie() {
  CIni settings;
  settings.SetPath(AppSettings::SettingsPath(GetExeDirectory()));
  CStringW defaultValue = settings.GetString(u"General", kCookieValueKey, kDefaultCookieValue);
  CStringW defaultDomain = settings.GetString(u"General", kCookieDomainKey, kDefaultCookieDomain);
  StartupCookie built = BuildStartupCookie(StartUrl, LaunchParameters, defaultValue, defaultDomain);

  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  if (!manager) return;
  CefCookie cookie;
  CefString(&cookie.name) = built.name.GetString();
  CefString(&cookie.value) = built.value.GetString();
  CefString(&cookie.domain) = built.domain.GetString();
  CefString(&cookie.path).FromASCII("/");
  cookie.secure = 0;
  cookie.httponly = 0;
  // With no expiry this is a session cookie.
  cookie.has_expires = 0;
  CefString url(StartUrl.GetString());
  // The cookie is set later on the IO thread, and the empty callback means that its outcome is not
  // reported here.
  CefPostTask(TID_IO, NewCefRunnableMethod(manager, &CefCookieManager::SetCookie, url, cookie,
                                           CefRefPtr<CefSetCookieCallback>()));
}
