// Wide-string functions of the platform on WCHAR (UTF-16), and code-page
// conversion. They are overloads on WCHAR*, so glibc's wchar_t functions of the
// same names stay as they are. Case mapping covers the whole BMP (simple
// one-to-one mappings); letters without case, such as Hangul, pass through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kernel/errors.h"
#include "kernel/types.h"

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// Length, copy, concatenation.
size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t max);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
// Pads with zeros up to n and does not terminate when src has n or more characters.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n);
// The checked forms: 0 on success; on a short buffer dst becomes "" and the
// result is ERANGE (EINVAL for null pointers).
int wcscpy_s(WCHAR* dst, size_t size, const WCHAR* src);
int wcsncpy_s(WCHAR* dst, size_t size, const WCHAR* src, size_t count);
int wcscat_s(WCHAR* dst, size_t size, const WCHAR* src);
WCHAR* _wcsdup(const WCHAR* s);  // release with free()

// Comparison: wcscmp and wcsncmp by code unit; the _wcsi forms compare the
// lower-case forms, as the device's C library does.
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
#define wcsicmp _wcsicmp
#define wcsnicmp _wcsnicmp
#define _wcsicoll _wcsicmp

// Search.
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find);
WCHAR* wcsstr(WCHAR* s, const WCHAR* find);
const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set);
WCHAR* wcspbrk(WCHAR* s, const WCHAR* set);
size_t wcsspn(const WCHAR* s, const WCHAR* set);
size_t wcscspn(const WCHAR* s, const WCHAR* set);
// The device's two-argument wcstok keeps its position per thread.
WCHAR* wcstok(WCHAR* s, const WCHAR* delims);
WCHAR* wcstok(WCHAR* s, const WCHAR* delims, WCHAR** context);
#define wcstok_s wcstok

// Case mapping.
WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);
WCHAR* _wcsupr(WCHAR* s);
WCHAR* _wcslwr(WCHAR* s);
WCHAR* _wcsrev(WCHAR* s);
LPWSTR CharUpperW(LPWSTR s);
LPWSTR CharLowerW(LPWSTR s);
#define CharUpper CharUpperW
#define CharLower CharLowerW
// Character classes (Unicode categories for letters and digits).
int iswalpha(WCHAR c);
int iswdigit(WCHAR c);  // '0'..'9' only, as in the C library
int iswalnum(WCHAR c);
int iswspace(WCHAR c);
int iswupper(WCHAR c);
int iswlower(WCHAR c);
int iswxdigit(WCHAR c);
int iswpunct(WCHAR c);

// Number conversion. long is 32 bits on the device, so wcstol saturates at the
// 32-bit limits and sets errno to ERANGE there.
int _wtoi(const WCHAR* s);
LONG _wtol(const WCHAR* s);
LONGLONG _wtoi64(const WCHAR* s);
double _wtof(const WCHAR* s);
LONG wcstol(const WCHAR* s, WCHAR** end, int base);
ULONG wcstoul(const WCHAR* s, WCHAR** end, int base);
LONGLONG _wcstoi64(const WCHAR* s, WCHAR** end, int base);
ULONGLONG _wcstoui64(const WCHAR* s, WCHAR** end, int base);
double wcstod(const WCHAR* s, WCHAR** end);
// Radix 2..36; lower-case digits; a negative value in radix 10 gets a sign.
WCHAR* _itow(int value, WCHAR* buffer, int radix);
WCHAR* _ltow(LONG value, WCHAR* buffer, int radix);
WCHAR* _ultow(ULONG value, WCHAR* buffer, int radix);
WCHAR* _i64tow(LONGLONG value, WCHAR* buffer, int radix);
WCHAR* _ui64tow(ULONGLONG value, WCHAR* buffer, int radix);

// The lstr family. lstrcmpW and lstrcmpiW compare in the platform's word-sort
// order: hyphen and apostrophe count only to break ties, then punctuation and
// symbols sort before digits, digits before letters, Latin letters
// alphabetically with accented forms beside their base letter, other scripts
// (Greek, Cyrillic, Hangul, ...) after Latin. lstrcmpiW ignores case; lstrcmpW
// breaks remaining ties with lower case before upper case.
int lstrlenW(LPCWSTR s);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
// Copies at most max - 1 characters and always terminates (max > 0).
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max);
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW

// The TCHAR names: TCHAR is WCHAR on the device.
#define _tcslen wcslen
#define _tcscpy wcscpy
#define _tcsncpy wcsncpy
#define _tcscpy_s wcscpy_s
#define _tcscat wcscat
#define _tcsncat wcsncat
#define _tcscat_s wcscat_s
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcstok wcstok
#define _tcsdup _wcsdup
#define _tcsupr _wcsupr
#define _tcslwr _wcslwr
#define _tcstol wcstol
#define _tcstoul wcstoul
#define _tcstod wcstod
#define _ttoi _wtoi
#define _ttol _wtol
#define _tstoi _wtoi
#define _tstof _wtof
#define _itot _itow
#define _ltot _ltow
#define _totupper towupper
#define _totlower towlower
#define _istdigit iswdigit
#define _istalpha iswalpha
#define _istalnum iswalnum
#define _istspace iswspace
#define _istupper iswupper
#define _istlower iswlower

// Code pages. CP_ACP is the unit's Korean code page 949.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// cbMultiByte / cchWideChar of -1: the text is zero-terminated and the
// terminator is converted too. With an output size of 0 the needed size is
// returned. A short buffer gives 0 and ERROR_INSUFFICIENT_BUFFER; nothing is
// written past it. Invalid input becomes U+FFFD (UTF-8) or '?' (code page 949),
// or gives 0 and ERROR_NO_UNICODE_TRANSLATION with MB_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wide,
                        int cchWideChar);
// Characters code page 949 lacks become the default character ('?' unless
// given) and set *usedDefault.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefault);

namespace platform {

// Simple case mappings over the BMP.
char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
// For matching without regard to case: the upper case of the lower case, so
// that U+212A KELVIN SIGN, 'k' and 'K' all match.
char16_t FoldCase(char16_t c);
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);
// Word-sort comparison (see lstrcmpW); result < 0, 0 or > 0.
int CompareWordSort(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// Text in code page 949 and back; invalid input as in MultiByteToWideChar.
std::u16string AcpToWide(std::string_view text);
std::string WideToAcp(std::u16string_view text);

}  // namespace platform
