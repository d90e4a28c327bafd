// Outside bytes through the code pages, number parsing and word sort: no
// overrun, sizes that agree, and a comparison that stays antisymmetric.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/strings.h"

// Converts the input to UTF-16 and back in two code pages, then reads the same bytes as UTF-16
// units to parse and compare, aborting when sizes disagree, a guard cell changes or a comparison
// is not mirrored. Byte 0 sets both the conversion room and the number base.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int room = data[0] % 64;  // 0 asks for the needed size
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int n = int(size - 1);
  if (n == 0) return 0;
  for (UINT cp : {UINT(CP_UTF8), UINT(CP_ACP)}) {
    int need = MultiByteToWideChar(cp, 0, text, n, nullptr, 0);
    if (need <= 0 || need > n) abort();
    std::vector<WCHAR> wide(size_t(room) + 1, u'#');
    int got = MultiByteToWideChar(cp, 0, text, n, wide.data(), room);
    // With a need of 12, room 10 must return 0 and room 20 must return 12, while room 0 returns
    // the need. The '#' cell just past the room must survive.
    if (got != (need <= room || room == 0 ? need : 0) || wide[size_t(room)] != u'#') abort();
    std::vector<WCHAR> all(static_cast<size_t>(need));
    MultiByteToWideChar(cp, 0, text, n, all.data(), need);
    int back = WideCharToMultiByte(cp, 0, all.data(), need, nullptr, 0, nullptr, nullptr);
    std::vector<char> narrow(size_t(room) + 1, '#');
    got = WideCharToMultiByte(cp, 0, all.data(), need, narrow.data(), room, nullptr, nullptr);
    if (back <= 0 || got != (back <= room || room == 0 ? back : 0) || narrow[size_t(room)] != '#') abort();
  }
  std::u16string w;
  // Pairs bytes low first; an odd last byte is dropped.
  for (size_t i = 1; i + 1 < size; i += 2) w += char16_t(data[i] | data[i + 1] << 8);
  (void)wcstol(w.c_str(), nullptr, data[0] % 37);
  (void)wcstod(w.c_str(), nullptr);
  size_t half = w.size() / 2;
  std::u16string a = w.substr(0, half), b = w.substr(half);
  if (lstrcmpiW(a.c_str(), b.c_str()) != -lstrcmpiW(b.c_str(), a.c_str())) abort();
  if (lstrcmpW(a.c_str(), b.c_str()) != -lstrcmpW(b.c_str(), a.c_str())) abort();
  return 0;
}
