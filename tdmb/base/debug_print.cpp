#include "tdmb/tdmb_base.h"

#include <cstdarg>

#include "kernel/text.h"

int DbgPrintColor(int colour, const WCHAR* format, ...) {
  // A buffer of the call's own: lines printed from several threads at once
  // cannot mix.
  WCHAR buffer[256] = {};
  va_list args;
  va_start(args, format);
  _vsnwprintf(buffer, 256, format, args);
  va_end(args);
  buffer[255] = 0;
  return wprintf(u"\033[%dm %s \033[0m\r\n", colour, buffer);
}
