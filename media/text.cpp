// Text rules of the tag fields: 127 code units and a NUL, the presence flag
// following the field.
#include <cstring>
#include <string>

#include "probe_support.h"

#if __has_include("kernel/strings.h")
#include "kernel/strings.h"
#define MEDIA_HAVE_PLATFORM_STRINGS 1
#else
#include "kernel/devroot.h"
#define MEDIA_HAVE_PLATFORM_STRINGS 0
#endif

namespace media {
namespace {

size_t ByteLength(const BYTE* text, size_t bytes) {
  const void* nul = bytes ? std::memchr(text, 0, bytes) : nullptr;
  return nul ? size_t(static_cast<const BYTE*>(nul) - text) : bytes;
}

std::u16string Convert(UINT codePage, const BYTE* text, size_t bytes) {
  bytes = ByteLength(text, bytes);
  if (bytes == 0) return {};
#if MEDIA_HAVE_PLATFORM_STRINGS
  // Every input byte gives at most one code unit in both code pages.
  std::u16string out(bytes, u'\0');
  int n = MultiByteToWideChar(codePage, codePage == CP_UTF8 ? 0 : MB_PRECOMPOSED, reinterpret_cast<LPCSTR>(text),
                              int(bytes), reinterpret_cast<LPWSTR>(out.data()), int(out.size()));
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
#else
  std::string_view s(reinterpret_cast<const char*>(text), bytes);
  if (codePage == 65001) return platform::FromUtf8(s);
  std::u16string out;
  for (unsigned char c : s) out.push_back(c < 0x80 ? char16_t(c) : u'\uFFFD');
  return out;
#endif
}

}  // namespace

void SetText(WCHAR* field, BOOL* flag, std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] != 0 && n < MEDIA_TEXT_CHARS - 1) ++n;
  // A pair cut in half at the limit would leave half a character.
  if (n == MEDIA_TEXT_CHARS - 1 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  field[n] = 0;
  *flag = n != 0;
}

void SetAnsiText(WCHAR* field, BOOL* flag, const BYTE* text, size_t bytes) {
  SetText(field, flag, Convert(0, text, bytes));
}

void SetUtf8Text(WCHAR* field, BOOL* flag, const BYTE* text, size_t bytes) {
  SetText(field, flag, Convert(65001, text, bytes));
}

void SetUtf16Text(WCHAR* field, BOOL* flag, const BYTE* text, size_t bytes, bool bigEndian) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes && out.size() < MEDIA_TEXT_CHARS - 1; i += 2) {
    char16_t c = bigEndian ? char16_t((text[i] << 8) | text[i + 1]) : char16_t(text[i] | (text[i + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  SetText(field, flag, out);
}

}  // namespace media
