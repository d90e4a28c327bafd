// Debug output: one sink per process. Lines go to standard error tagged with
// the program's name, and to "<root>/platform/log/<program>.log" when
// enabled. Wide
// text is written as UTF-8, and so is narrow text in the ANSI code page (949).
//
// Narrow printf: on the device it is debug output, so program code that sees
// this header gets printf as a function-like macro into the sink. The C
// headers are included first, so a later #include <cstdio> or <stdio.h> is a
// no-op and `using ::printf` or &printf still name glibc's function. Write
// printf(...) unqualified (std::printf(...) does not expand). A file that
// really wants standard output defines PLATFORM_PRINTF_TO_STDOUT before
// including any platform header. Narrow text that is UTF-8 passes to the sink
// unchanged; a line that is not is taken as code page 949.
#pragma once

#include <stdio.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "kernel/types.h"

void OutputDebugStringW(LPCWSTR text);
void NKDbgPrintfW(LPCWSTR format, ...);
#define RETAILMSG(cond, printf_exp) ((cond) ? (NKDbgPrintfW printf_exp), 1 : 0)
#define DEBUGMSG(cond, printf_exp) ((void)0)
// The platform's debug check: prints the failed condition and goes on.
#define DEBUGCHK(exp) ((void)((exp) ? 1 : (::platform::DebugCheckFailed(#exp, __FILE__, __LINE__), 0)))
#define ASSERT(exp) DEBUGCHK(exp)

namespace platform {

void SetProgramName(std::string_view name);
const std::string& ProgramName();
// Also writes every line to the root's log folder.
void EnableDebugLogFile(bool enable);
// Writes UTF-8 text to the sink; a line is emitted at each '\n'.
void DebugWrite(std::string_view utf8);
void DebugWrite(std::u16string_view text);
void DebugCheckFailed(const char* expr, const char* file, int line);
// The narrow printf of program code.
int DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int DebugVPrintf(const char* format, va_list args);
// Tests can catch every line a process writes.
using DebugHook = void (*)(std::string_view line);
void SetDebugHook(DebugHook hook);

}  // namespace platform

#ifndef PLATFORM_PRINTF_TO_STDOUT
#define printf(...) ::platform::DebugPrintf(__VA_ARGS__)
#endif
