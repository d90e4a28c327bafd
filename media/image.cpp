// Still pictures: JPEG (start-of-frame walk), GIF, BMP and PNG headers.
#include <cstring>

#include "probe_support.h"

namespace {

// Each segment moves the walk at least two bytes; a damaged file of empty
// segments is not walked to its end.
constexpr int kMaxSegments = 10000;

WORD BigEndian16(const BYTE* p) { return WORD((p[0] << 8) | p[1]); }

HRESULT ParseJpeg(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize) {
  BYTE b[16] = {};
  if (!media::ReadAt(file, 0, b, sizeof b)) return E_FAIL;
  DWORD width, height, precision, components = 3;
  int kind = b[3] >> 4;
  if (b[2] == 0xFF && (kind == 0xE || kind == 0xD || kind == 0xC)) {
    ULONGLONG pos = 2;
    for (int segments = 0;; ++segments) {
      if (pos >= fileSize || segments == kMaxSegments) return E_FAIL;
      BYTE s[16] = {};
      DWORD got = 0;
      if (!media::ReadAtMost(file, DWORD(pos), s, sizeof s, &got) || got < 4 || s[0] != 0xFF) return E_FAIL;
      if ((s[1] & 0xFC) == 0xC0) {
        if (got < 10) return E_FAIL;
        precision = s[4];
        height = BigEndian16(s + 5);
        width = BigEndian16(s + 7);
        components = s[9];
        break;
      }
      pos += ULONGLONG(BigEndian16(s + 2)) + 2;
    }
  } else {
    width = BigEndian16(b + 2);
    height = BigEndian16(b + 4);
    precision = 8;
    components = b[6];
  }
  info.format = MEDIA_FORMAT_JPEG;
  info.pictureWidth = width;
  info.pictureHeight = height;
  info.pictureBitsPerPixel = precision * components;
  return S_OK;
}

}  // namespace

int ProbeImageFile(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  BYTE h[64];
  if (!media::QuerySize(file, 64, &size) || !media::ReadAt(file, 0, h, sizeof h)) return 0;
  MEDIA_INFO& info = probe->m_info;
  info.fileSize = size;
  CByteReader r(h, sizeof h);

  if (h[0] == 0xFF && h[1] == 0xD8) {
    HRESULT hr = ParseJpeg(info, file, size);
    info.status = hr;
    return hr == S_OK ? 1 : 0;
  }
  if (std::memcmp(h, "GIF", 3) == 0) {
    r.Skip(6);
    info.pictureWidth = r.ReadU16();
    info.pictureHeight = r.ReadU16();
    info.pictureBitsPerPixel = ((h[10] >> 4) & 7) + 1;
    info.format = MEDIA_FORMAT_GIF;
  } else if (h[0] == 'B' && h[1] == 'M') {
    r.Skip(18);
    info.pictureWidth = r.ReadU32();  // signed on disk: a top-down height stays negative
    info.pictureHeight = r.ReadU32();
    r.Skip(2);
    info.pictureBitsPerPixel = r.ReadU16();
    info.format = MEDIA_FORMAT_BMP;
  } else if (std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(h + 12, "IHDR", 4) == 0) {
    r.Skip(16);
    info.pictureWidth = r.ReadU32BE();
    info.pictureHeight = r.ReadU32BE();
    info.pictureBitsPerPixel = h[24];
    info.format = MEDIA_FORMAT_PNG;
  } else {
    return 0;
  }
  info.status = 0;
  return 1;
}
