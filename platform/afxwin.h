// The class library, for class-library programs.
#pragma once

#include "windows.h"
#if __has_include("mfc/cstring.h")
#include "mfc/cstring.h"
#endif
#if __has_include("mfc/collections.h")
#include "mfc/collections.h"
#endif
#if __has_include("mfc/ctime.h")
#include "mfc/ctime.h"
#endif
#if __has_include("mfc/cfile.h")
#include "mfc/cfile.h"
#endif
#if __has_include("mfc/sync.h")
#include "mfc/sync.h"
#endif
#if __has_include("mfc/app.h")
#include "mfc/app.h"
#endif
#if __has_include("mfc/wnd.h")
#include "mfc/wnd.h"
#endif
#if __has_include("mfc/gdiobj.h")
#include "mfc/gdiobj.h"
#endif
#if __has_include("mfc/dialog.h")
#include "mfc/dialog.h"
#endif
#if __has_include("mfc/controls.h")
#include "mfc/controls.h"
#endif
