// The Windows subset the browser is written against. Each header of the
// layer covers one concern; this one gathers them.
#pragma once

#include "win32/base.h"
#if __has_include("win32/strings.h")
#include "win32/strings.h"
#endif
#if __has_include("win32/thread.h")
#include "win32/thread.h"
#endif
#if __has_include("win32/user.h")
#include "win32/user.h"
#endif
#if __has_include("win32/gdi.h")
#include "win32/gdi.h"
#endif
#if __has_include("win32/module.h")
#include "win32/module.h"
#endif
#if __has_include("win32/file.h")
#include "win32/file.h"
#endif
#if __has_include("win32/profile.h")
#include "win32/profile.h"
#endif
#if __has_include("win32/mapping.h")
#include "win32/mapping.h"
#endif
#if __has_include("win32/version.h")
#include "win32/version.h"
#endif
#if __has_include("win32/shell.h")
#include "win32/shell.h"
#endif
#if __has_include("win32/msgbox.h")
#include "win32/msgbox.h"
#endif
#if __has_include("win32/com.h")
#include "win32/com.h"
#endif
