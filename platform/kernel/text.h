// Wide strings (UTF-16) and text conversion, with the platform's rules.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "kernel/types.h"

// Formatting with the platform's wide-printf rules: %s and %c take wide text,
// %S and %C narrow text; %hs/%ls force either; %I64d and %lld take 64 bits.
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// The device's two-argument form, which assumes a large enough buffer.
int wsprintfW(WCHAR* buffer, const WCHAR* format, ...);
#define wsprintf wsprintfW
int wprintf(const WCHAR* format, ...);

namespace platform {
// Formats into a string; never truncates.
std::u16string FormatWide(const WCHAR* format, va_list args);
std::u16string FormatWide(const WCHAR* format, ...);
}  // namespace platform
