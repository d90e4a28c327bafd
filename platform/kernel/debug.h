// Debug output: one sink per process. Lines go to standard error tagged with
// the program's name, and to "<root>/log/<program>.log" when enabled.
#pragma once

#include <cstdarg>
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
// Tests can catch every line a process writes.
using DebugHook = void (*)(std::string_view line);
void SetDebugHook(DebugHook hook);

}  // namespace platform
