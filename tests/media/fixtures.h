// Small media files built in the tests, and a source that reports a large
// size without holding it (bytes past the prefix read as zeros).
#pragma once

#include <cstring>
#include <string>

#include "media/media_info.h"

namespace mediatest {

// Feeds the probe bytes that live in memory and builds the binary fields those bytes consist of.
// SparseSource stands in for a file: it answers with the prefix, zeros and an optional tail.
// ProbeBytes runs a new CMediaProbe over a source or a string and returns the call's result with a
// copy of the record. The integer and tag helpers return strings, so a test joins them with + into
// a header, zero bytes included.
class SparseSource final : public CMediaSource {
 public:
  SparseSource(std::string prefix, ULONGLONG size) : m_data(std::move(prefix)), m_size(size) {
    // A size below the prefix length is raised to it, so the whole prefix can be read.
    if (m_size < m_data.size()) m_size = m_data.size();
  }
  // Places bytes at the end of the reported size (tags, last pages).
  void SetTail(std::string tail) { m_tail = std::move(tail); }
  bool GetSize(DWORD* low, DWORD* high) override {
    *low = DWORD(m_size);
    *high = DWORD(m_size >> 32);
    return true;
  }
  bool Seek(DWORD offset) override {
    // Any offset is accepted; one past the end shows up in Read as zero bytes.
    m_pos = offset;
    return true;
  }
  bool Read(void* buffer, DWORD bytes, DWORD* got) override {
    // Near the end the read is cut short, and at the end it gives 0 bytes yet still succeeds.
    ULONGLONG n = m_pos >= m_size ? 0 : std::min<ULONGLONG>(bytes, m_size - m_pos);
    BYTE* out = static_cast<BYTE*>(buffer);
    // A 128-byte tail on a size of 1000 starts at 872. The tail may not be longer than the size,
    // as the subtraction is unsigned.
    ULONGLONG tailAt = m_size - m_tail.size();
    for (ULONGLONG k = 0; k < n; ++k) {
      ULONGLONG p = m_pos + k;
      // Where prefix and tail overlap, the prefix wins.
      out[k] = p < m_data.size() ? BYTE(m_data[p]) : p >= tailAt ? BYTE(m_tail[p - tailAt]) : 0;
    }
    m_pos += n;
    *got = DWORD(n);
    m_bytesRead += n;
    return true;
  }

 private:
  std::string m_data, m_tail;
  ULONGLONG m_size;
  ULONGLONG m_pos = 0;
};

struct Result {
  int claimed;
  MEDIA_INFO info;
};

inline Result ProbeBytes(CMediaSource& source) {
  CMediaProbe probe;
  int r = probe.Probe(source);
  return {r, probe.m_info};
}

inline Result ProbeBytes(const std::string& bytes) {
  CMemorySource source(bytes.data(), bytes.size());
  return ProbeBytes(source);
}

inline std::string Be32(DWORD v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string Be24(DWORD v) { return {char(v >> 16), char(v >> 8), char(v)}; }
inline std::string Be16(DWORD v) { return {char(v >> 8), char(v)}; }
inline std::string Le32(DWORD v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string Le16(DWORD v) { return {char(v), char(v >> 8)}; }
// Seven bits a byte with the top bit clear, 28 bits in all: 257 becomes 00 00 02 01.
inline std::string Syncsafe(DWORD v) {
  return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}
// Pads but never cuts: a longer string would shift the fields after it.
inline std::string Pad(std::string s, size_t size) {
  if (s.size() < size) s.resize(size, '\0');
  return s;
}
inline std::string Utf8(const WCHAR* w) {
  std::string out;
  for (; *w; ++w) {
    char32_t c = *w;
    // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = U+1F600. Looking at w[1] is within bounds because w[0] is not the terminator.
    if (c >= 0xD800 && c < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++w - 0xDC00);
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000) out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
  }
  return out;
}

// ID3v1 tag: 128 bytes.
inline std::string Id3v1(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& year, int genre) {
  // 3 + 30 + 30 + 30 + 4 + 30, and the genre byte makes 128, as long as no text exceeds its field.
  std::string t = "TAG" + Pad(title, 30) + Pad(artist, 30) + Pad(album, 30) + Pad(year, 4) + std::string(30, '\0');
  t += char(genre);
  return t;
}

}  // namespace mediatest
