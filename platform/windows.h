// Everything the platform declares for plain programs, area by area.
#pragma once

#include "kernel/types.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/text.h"
#include "kernel/devices.h"
#include "kernel/library.h"
#if __has_include("kernel/files.h")
#include "kernel/files.h"
#endif
#if __has_include("kernel/registry.h")
#include "kernel/registry.h"
#endif
#if __has_include("kernel/threads.h")
#include "kernel/threads.h"
#endif
#if __has_include("kernel/sync.h")
#include "kernel/sync.h"
#endif
#if __has_include("kernel/process.h")
#include "kernel/process.h"
#endif
#if __has_include("kernel/time.h")
#include "kernel/time.h"
#endif
#if __has_include("kernel/strings.h")
#include "kernel/strings.h"
#endif
#if __has_include("user/windows.h")
#include "user/windows.h"
#endif
#if __has_include("user/messages.h")
#include "user/messages.h"
#endif
#if __has_include("user/timers.h")
#include "user/timers.h"
#endif
#if __has_include("user/input.h")
#include "user/input.h"
#endif
#if __has_include("user/dialogs.h")
#include "user/dialogs.h"
#endif
#if __has_include("user/resources.h")
#include "user/resources.h"
#endif
#if __has_include("gdi/gdi.h")
#include "gdi/gdi.h"
#endif
#if __has_include("com/com.h")
#include "com/com.h"
#endif
#if __has_include("com/imaging.h")
#include "com/imaging.h"
#endif
#if __has_include("audio/waveout.h")
#include "audio/waveout.h"
#endif
#if __has_include("serial/serial.h")
#include "serial/serial.h"
#endif
