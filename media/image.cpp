// Still pictures: JPEG (start-of-frame walk), GIF, BMP and PNG headers.
#include <cstdint>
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
  // A frame header no encoder writes: no picture.
  if (width == 0 || !(precision == 8 || precision == 12 || precision == 16) || components < 1 || components > 4)
    return E_FAIL;
  info.format = MEDIA_FORMAT_JPEG;
  info.pictureWidth = width;
  info.pictureHeight = height;
  info.pictureBitsPerPixel = precision * components;
  return S_OK;
}

// True when the header's values are ones a BMP can hold and the file is
// large enough for the pixels they promise.
bool BmpFits(DWORD fileSize, DWORD pixelOffset, DWORD headerSize, int32_t width, int32_t height, DWORD bits,
             DWORD compression) {
  if (headerSize < 12 || headerSize > 124 || width <= 0 || height == 0 || height == INT32_MIN) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (pixelOffset < 14 + headerSize || pixelOffset >= fileSize) return false;
  uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
  uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  uint64_t room = fileSize - pixelOffset;
  switch (compression) {
    case 0:  // plain rows
    case 3:  // bit fields
    case 6: return stride * rows <= room;
    case 1:
    case 2:  // run lengths: two bytes draw at most 255 pixels
      return height > 0 && uint64_t(width) * rows <= room * 128;
    default: return false;
  }
}

int RefusePicture(MEDIA_INFO& info) {
  info.status = E_FAIL;
  return 0;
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
    if (std::memcmp(h + 3, "87a", 3) != 0 && std::memcmp(h + 3, "89a", 3) != 0) return 0;
    r.Skip(6);
    DWORD width = r.ReadU16(), height = r.ReadU16();
    if (width == 0 || height == 0) return RefusePicture(info);
    info.pictureWidth = width;
    info.pictureHeight = height;
    info.pictureBitsPerPixel = ((h[10] >> 4) & 7) + 1;
    info.format = MEDIA_FORMAT_GIF;
  } else if (h[0] == 'B' && h[1] == 'M') {
    r.Skip(10);
    DWORD pixelOffset = r.ReadU32();
    DWORD headerSize = r.ReadU32();
    int32_t width = int32_t(r.ReadU32());
    int32_t height = int32_t(r.ReadU32());  // signed: a top-down picture's is negative
    r.Skip(2);
    DWORD bits = r.ReadU16();
    DWORD compression = r.ReadU32();
    if (!BmpFits(size, pixelOffset, headerSize, width, height, bits, compression)) return RefusePicture(info);
    info.pictureWidth = DWORD(width);
    info.pictureHeight = DWORD(height);  // a top-down picture's stays negative, as callers read it
    info.pictureBitsPerPixel = bits;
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
