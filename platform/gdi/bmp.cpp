// The BMP reader: one bounded pass over the file's bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <vector>

#include "gdi/gdi_private.h"
#include "kernel/devroot.h"
#include "kernel/files.h"

namespace platform::gdi {
namespace {

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

struct Header {
  int width = 0, height = 0, bpp = 0;
  bool topDown = false;
  uint32_t compression = 0, offBits = 0, headerSize = 0, colors = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  bool core = false;
};

bool ParseHeader(const uint8_t* d, size_t n, Header& h) {
  if (n < 26 || d[0] != 'B' || d[1] != 'M') return false;
  h.offBits = U32(d + 10);
  h.headerSize = U32(d + 14);
  if (h.headerSize == 12) {
    h.core = true;
    h.width = int(U16(d + 18));
    h.height = int16_t(U16(d + 20));
    h.bpp = int(U16(d + 24));
  } else {
    if (h.headerSize < 40 || n < 14 + size_t(40)) return false;
    h.width = int32_t(U32(d + 18));
    int32_t ht = int32_t(U32(d + 22));
    if (ht == INT32_MIN) return false;
    h.topDown = ht < 0;
    h.height = ht < 0 ? -ht : ht;
    h.bpp = int(U16(d + 28));
    h.compression = U32(d + 30);
    h.colors = U32(d + 46);
  }
  if (h.width <= 0 || h.height <= 0 || h.width > 16384 || h.height > 16384) return false;
  if (int64_t(h.width) * h.height > 16 * 1024 * 1024) return false;  // 64 MiB of 32-bit pixels
  switch (h.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (h.compression != 0 && h.compression != 3 && h.compression != 6) return false;
  if (h.compression != 0 && h.bpp != 16 && h.bpp != 32) return false;
  return true;
}

int Shift(uint32_t m) { return m ? __builtin_ctz(m) : 0; }
int Bits(uint32_t m) { return m ? __builtin_popcount(m >> Shift(m)) : 0; }
uint32_t Scale(uint32_t v, uint32_t mask) {
  int bits = Bits(mask);
  if (bits == 0) return 0;
  v = (v & mask) >> Shift(mask);
  if (bits >= 8) return v >> (bits - 8);
  // Bit replication, so a full channel gives 255 and 565 magenta stays RGB(255, 0, 255).
  uint32_t out = v << (8 - bits);
  for (int have = bits; have < 8; have += bits) out |= (v << (8 - bits)) >> have;
  return out & 0xFF;
}

}  // namespace

bool ProbeBmp(const uint8_t* data, size_t size, int& width, int& height) {
  Header h;
  if (!data || !ParseHeader(data, size, h)) return false;
  width = h.width;
  height = h.height;
  return true;
}

namespace {

// Four 24-bit pixels from three little-endian words, so a row moves a word at a time.
void Row24(const uint8_t* src, uint32_t* dst, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4, src += 12) {
    uint32_t w0, w1, w2;
    std::memcpy(&w0, src, 4);
    std::memcpy(&w1, src + 4, 4);
    std::memcpy(&w2, src + 8, 4);
    dst[x] = w0 & 0xFFFFFF;
    dst[x + 1] = (w0 >> 24) | ((w1 & 0xFFFF) << 8);
    dst[x + 2] = (w1 >> 16) | ((w2 & 0xFF) << 16);
    dst[x + 3] = w2 >> 8;
  }
  for (; x < width; ++x, src += 3) dst[x] = (uint32_t(src[2]) << 16) | (src[1] << 8) | src[0];
}

// Checks the whole file, then asks `place(width, height, hasAlpha)` for the
// top-down 32-bit rows to write (null: give up) and fills every pixel of them.
template <typename Place>
bool Decode(const uint8_t* d, size_t n, Place&& place) {
  Header h;
  if (!d || !ParseHeader(d, n, h)) return false;
  size_t infoEnd = 14 + size_t(h.headerSize);
  if (infoEnd > n) return false;
  if (h.bpp == 16) { h.masks[0] = 0x7C00; h.masks[1] = 0x03E0; h.masks[2] = 0x1F; }
  if (h.bpp == 32) { h.masks[0] = 0xFF0000; h.masks[1] = 0xFF00; h.masks[2] = 0xFF; }
  size_t tableAt = infoEnd;
  if (h.compression == 3 || h.compression == 6) {
    int count = h.compression == 6 ? 4 : 3;
    size_t at = h.headerSize >= 52 ? 14 + 40 : infoEnd;  // masks inside larger headers, else after the header
    if (at + size_t(count) * 4 > n) return false;
    for (int i = 0; i < count; ++i) h.masks[i] = U32(d + at + i * 4);
    if (h.headerSize >= 56 && h.compression == 3) h.masks[3] = U32(d + 14 + 52);
    if (h.headerSize < 52) tableAt = infoEnd + size_t(count) * 4;
    if (!h.masks[0] && !h.masks[1] && !h.masks[2]) return false;
  } else if (h.bpp == 32 && h.headerSize >= 56) {
    // V4/V5 headers without bitfields: plain BGRX.
  }
  std::vector<uint32_t> palette;
  if (h.bpp <= 8) {
    uint32_t count = h.colors ? h.colors : (1u << h.bpp);
    if (count > (1u << h.bpp)) return false;
    size_t entry = h.core ? 3 : 4;
    if (tableAt + size_t(count) * entry > n) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = d + tableAt + i * entry;
      palette.push_back((uint32_t(p[2]) << 16) | (p[1] << 8) | p[0]);
    }
    palette.resize(size_t(1) << h.bpp, 0);
  }
  size_t stride = ((size_t(h.width) * h.bpp + 31) / 32) * 4;
  if (h.offBits > n || stride * h.height > n - h.offBits) return false;
  uint32_t* pixels = place(h.width, h.height, h.masks[3] != 0);
  if (!pixels) return false;
  for (int row = 0; row < h.height; ++row) {
    const uint8_t* src = d + h.offBits + stride * row;
    int y = h.topDown ? row : h.height - 1 - row;
    uint32_t* dst = pixels + size_t(y) * h.width;
    if (h.bpp == 24) {  // the skins' pictures
      Row24(src, dst, h.width);
      continue;
    }
    if (h.bpp == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF && !h.masks[3]) {
      for (int x = 0; x < h.width; ++x) dst[x] = U32(src + x * 4) & 0xFFFFFF;
      continue;
    }
    for (int x = 0; x < h.width; ++x) {
      uint32_t v = 0;
      switch (h.bpp) {
        case 1: v = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: v = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: v = palette[src[x]]; break;
        case 16:
        case 32: {
          uint32_t raw = h.bpp == 16 ? U16(src + x * 2) : U32(src + x * 4);
          v = (Scale(raw, h.masks[0]) << 16) | (Scale(raw, h.masks[1]) << 8) | Scale(raw, h.masks[2]);
          v |= (h.masks[3] ? Scale(raw, h.masks[3]) : 0) << 24;
          break;
        }
      }
      dst[x] = v;
    }
  }
  return true;
}

}  // namespace

bool DecodeBmp(const uint8_t* d, size_t n, Picture& out) {
  return Decode(d, n, [&out](int width, int height, bool hasAlpha) {
    out.width = width;
    out.height = height;
    out.hasAlpha = hasAlpha;
    out.pixels.resize(size_t(width) * height);
    return out.pixels.data();
  });
}

}  // namespace platform::gdi

HBITMAP SHLoadDIBitmap(LPCWSTR path) {
  if (!path) return nullptr;
  // Read beneath the root: a folder, a FIFO or a link out of it is no picture.
  int fd = platform::OpenDeviceFileForHost(path);
  if (fd < 0) return nullptr;
  // The file's bytes read once into a buffer the thread keeps for its next
  // picture (in picture memory, cheap to touch first, apart from the pictures
  // so it goes with the thread), and decoded straight
  // into the bitmap's own rows: the skin's hundreds of pictures load at memory speed.
  thread_local std::shared_ptr<uint32_t> buffer;
  thread_local size_t room = 0;
  struct stat st{};
  size_t size = 0;
  bool read = fstat(fd, &st) == 0 && st.st_size > 0 && uint64_t(st.st_size) <= (64u << 20);
  if (read && room < size_t(st.st_size)) {
    buffer.reset();
    room = std::max(size_t(st.st_size), size_t(2u << 20));  // a full screen's picture fits
    buffer = platform::gdi::TakePictureMemory((room + 3) / 4, true);
    if (!buffer) room = 0;
    read = buffer != nullptr;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.get());
  if (read) {
    while (size < size_t(st.st_size)) {
      ssize_t got = pread(fd, bytes + size, size_t(st.st_size) - size, off_t(size));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // shrank while read: what is there is decoded, and checked
      size += size_t(got);
    }
  }
  close(fd);
  if (!read) return nullptr;
  HBITMAP made = nullptr;
  // Every pixel is written by the decoder, so the picture's memory is not cleared first.
  bool ok = platform::gdi::Decode(bytes, size, [&made](int width, int height, bool) -> uint32_t* {
    void* bits = nullptr;
    made = platform::gdi::CreatePictureDib(width, height, &bits);
    return static_cast<uint32_t*>(bits);
  });
  if (!ok && made) {
    DeleteObject(made);
    made = nullptr;
  }
  // A large picture's buffer is not kept past it.
  if (room > (4u << 20)) {
    buffer.reset();
    room = 0;
  }
  return made;
}
