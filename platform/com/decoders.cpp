// Picture decoders over libjpeg-turbo, libpng, giflib and the BMP reader. Each
// reads only the bytes it was given and reports a damaged or short file as an HRESULT.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "com/imaging.h"
#include "gdi/bitmaps.h"

namespace platform::com {
namespace {

// No decode holds more than 64 MiB of pixels (32 bits each), whatever the file claims.
constexpr int64_t kMaxDecodeBytes = 64ll * 1024 * 1024;
constexpr int64_t kMaxPixels = kMaxDecodeBytes / 4;

int64_t Scaled(unsigned side, unsigned denom) { return (int64_t(side) + denom - 1) / denom; }
#define E_BADIMAGE E_FAIL

enum class Format { Unknown, Jpeg, Png, Gif, Bmp };

Format Sniff(const uint8_t* d, size_t n) {
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return Format::Gif;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return Format::Bmp;
  return Format::Unknown;
}

// --- JPEG ---
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
void JpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void JpegMessage(j_common_ptr c, int level) {
  // A warning (a short file, a damaged segment) fails the picture rather than drawing grey.
  if (level < 0) longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

constexpr uint64_t kMaxCoefficientBytes = 256ull << 20;

HRESULT DecodeJpeg(const uint8_t* d, size_t n, int minW, int minH, bool headerOnly, std::vector<uint32_t>& px,
                   int& w, int& h) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegMessage;
  jpeg_create_decompress(&cinfo);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return E_BADIMAGE;
  }
  jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(n));
  jpeg_read_header(&cinfo, TRUE);
  // Refused only when even an eighth of each side exceeds the limit: larger
  // photos decode scaled.
  if (Scaled(cinfo.image_width, 8) * Scaled(cinfo.image_height, 8) > kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return E_BADIMAGE;
  }
  // A progressive picture is held whole as coefficients (two bytes a sample) before any
  // scaling: refused when that alone would pass the limit.
  if (!headerOnly && jpeg_has_multiple_scans(&cinfo) &&
      uint64_t(cinfo.image_width) * cinfo.image_height * unsigned(cinfo.num_components) * 2 > kMaxCoefficientBytes) {
    jpeg_destroy_decompress(&cinfo);
    return E_BADIMAGE;
  }
  if (headerOnly) {
    w = int(cinfo.image_width);
    h = int(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return S_OK;
  }
  // Scaled decoding: the smallest of 1/1 .. 1/8 that still covers the size asked for.
  unsigned denom = 1;
  if (minW > 0 && minH > 0)
    for (unsigned dd : {8u, 4u, 2u})
      if ((cinfo.image_width + dd - 1) / dd >= unsigned(minW) && (cinfo.image_height + dd - 1) / dd >= unsigned(minH)) {
        denom = dd;
        break;
      }
  while (denom < 8 && Scaled(cinfo.image_width, denom) * Scaled(cinfo.image_height, denom) > kMaxPixels) denom *= 2;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  w = int(cinfo.output_width);
  h = int(cinfo.output_height);
  if (int64_t(w) * h > kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return E_BADIMAGE;
  }
  px.assign(size_t(w) * h, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(px.data() + size_t(cinfo.output_scanline) * w);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  for (auto& v : px) v |= 0xFF000000u;
  return S_OK;
}

// --- PNG ---
// Every chunk up to IEND fits in the bytes given: libpng allocates a text
// chunk's stated length before it reads it, so a crafted length would cost
// gigabytes for a file of a few bytes.
bool PngChunksFit(const uint8_t* d, size_t n) {
  size_t at = 8;
  while (at + 8 <= n) {
    uint32_t len = uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
    if (len > 0x7FFFFFFFu || len > n - at - 8) return false;
    if (std::memcmp(d + at + 4, "IEND", 4) == 0) return true;
    at += 8 + size_t(len) + 4;
  }
  return true;  // a short tail is libpng's to refuse
}

HRESULT DecodePng(const uint8_t* d, size_t n, bool headerOnly, std::vector<uint32_t>& px, int& w, int& h,
                  bool& alpha) {
  if (!PngChunksFit(d, n)) return E_BADIMAGE;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, d, n)) return E_BADIMAGE;
  alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  w = int(img.width);
  h = int(img.height);
  if (int64_t(w) * h > kMaxPixels) {
    png_image_free(&img);
    return E_BADIMAGE;
  }
  if (headerOnly) {
    png_image_free(&img);
    return S_OK;
  }
  img.format = PNG_FORMAT_BGRA;
  px.assign(size_t(w) * h, 0);
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&img);
    return E_BADIMAGE;
  }
  return S_OK;
}

// --- GIF ---
struct GifSource {
  const uint8_t* data;
  size_t size, pos;
};
int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  size_t take = std::min(size_t(std::max(n, 0)), s->size - s->pos);
  std::memcpy(out, s->data + s->pos, take);
  s->pos += take;
  return int(take);
}

// The records are read one at a time rather than through DGifSlurp: it
// misreads an extension whose first block is empty (taking the next record as
// its data), and it allocates each frame's raster before anyone can weigh it.
// The screen (32 bits a pixel once drawn) and every frame's raster (a byte a
// pixel) share the decode limit, so no file's frames cost more than that.
HRESULT DecodeGif(const uint8_t* d, size_t n, int frame, bool headerOnly, std::vector<uint32_t>& px, int& w, int& h,
                  UINT& frames) {
  constexpr int kMaxFrames = 1000;
  GifSource src{d, n, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, GifRead, &error);
  if (!gif) return E_BADIMAGE;
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int e = 0;
      DGifCloseFile(gif, &e);
    }
  } closer{gif};
  if (gif->SWidth <= 0 || gif->SHeight <= 0) return E_BADIMAGE;
  int64_t budget = kMaxDecodeBytes - 4 * int64_t(gif->SWidth) * gif->SHeight;
  if (budget < 0) return E_BADIMAGE;
  const bool draw = !headerOnly && frame >= 0;
  if (draw) px.assign(size_t(gif->SWidth) * gif->SHeight, 0xFF000000u);
  std::vector<GifPixelType> raster;
  int count = 0, transparent = NO_TRANSPARENT_COLOR;
  for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE;) {
    if (DGifGetRecordType(gif, &type) != GIF_OK) return E_BADIMAGE;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return E_BADIMAGE;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb{};
        DGifExtensionToGCB(block[0], block + 1, &gcb);
        transparent = gcb.TransparentColor;
      }
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return E_BADIMAGE;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) return E_BADIMAGE;
      const GifImageDesc& id = gif->Image;
      if (id.Width <= 0 || id.Height <= 0 || ++count > kMaxFrames) return E_BADIMAGE;
      budget -= int64_t(id.Width) * id.Height;
      if (budget < 0) return E_BADIMAGE;
      raster.resize(size_t(id.Width) * id.Height);
      if (id.Interlace) {
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int y = kStart[pass]; y < id.Height; y += kStep[pass])
            if (DGifGetLine(gif, raster.data() + size_t(y) * id.Width, id.Width) != GIF_OK) return E_BADIMAGE;
      } else if (DGifGetLine(gif, raster.data(), int(raster.size())) != GIF_OK) {
        return E_BADIMAGE;
      }
      // Frames are drawn in order over each other up to the one asked for;
      // the later ones are still read, so a damaged tail fails the file.
      if (draw && count - 1 <= frame) {
        const ColorMapObject* map = id.ColorMap ? id.ColorMap : gif->SColorMap;
        if (!map) return E_BADIMAGE;
        for (int y = 0; y < id.Height; ++y)
          for (int x = 0; x < id.Width; ++x) {
            int sx = id.Left + x, sy = id.Top + y;
            if (sx < 0 || sy < 0 || sx >= gif->SWidth || sy >= gif->SHeight) continue;
            int index = raster[size_t(y) * id.Width + x];
            if (index == transparent || index >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[index];
            px[size_t(sy) * gif->SWidth + sx] =
                0xFF000000u | (uint32_t(c.Red) << 16) | (c.Green << 8) | c.Blue;
          }
      }
      transparent = NO_TRANSPARENT_COLOR;  // a control block governs the one frame after it
    }
  }
  if (count < 1) return E_BADIMAGE;
  if (!headerOnly && (frame < 0 || frame >= count)) return E_INVALIDARG;
  w = gif->SWidth;
  h = gif->SHeight;
  frames = UINT(count);
  return S_OK;
}

}  // namespace

HRESULT ProbePicture(const uint8_t* d, size_t n, ImageInfo& info, UINT& frames) {
  info = {};
  frames = 1;
  if (!d) return E_POINTER;
  std::vector<uint32_t> none;
  int w = 0, h = 0;
  bool alpha = false;
  HRESULT hr = E_BADIMAGE;
  switch (Sniff(d, n)) {
    case Format::Jpeg: hr = DecodeJpeg(d, n, 0, 0, true, none, w, h); info.RawDataFormat = ImageFormatJPEG; break;
    case Format::Png: hr = DecodePng(d, n, true, none, w, h, alpha); info.RawDataFormat = ImageFormatPNG; break;
    case Format::Gif: hr = DecodeGif(d, n, 0, true, none, w, h, frames); info.RawDataFormat = ImageFormatGIF; break;
    case Format::Bmp:
      hr = gdi::ProbeBmp(d, n, w, h) ? S_OK : E_BADIMAGE;
      info.RawDataFormat = ImageFormatBMP;
      break;
    case Format::Unknown: return E_BADIMAGE;
  }
  if (FAILED(hr)) return hr;
  info.Width = UINT(w);
  info.Height = UINT(h);
  info.PixelFormat = alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
  info.Flags = ImageFlagsColorSpaceRGB | (alpha ? ImageFlagsHasAlpha : 0);
  info.Xdpi = info.Ydpi = 96;
  return S_OK;
}

HRESULT DecodePicture(const uint8_t* d, size_t n, int minW, int minH, int frame, std::vector<uint32_t>& px, int& w,
                      int& h) {
  if (!d) return E_POINTER;
  UINT frames = 0;
  bool alpha = false;
  switch (Sniff(d, n)) {
    case Format::Jpeg: return DecodeJpeg(d, n, minW, minH, false, px, w, h);
    case Format::Png: return DecodePng(d, n, false, px, w, h, alpha);
    case Format::Gif: {
      HRESULT hr = DecodeGif(d, n, frame, false, px, w, h, frames);
      if (FAILED(hr)) px.clear();  // nothing half drawn is handed on
      return hr;
    }
    case Format::Bmp: {
      gdi::Picture p;
      if (!gdi::DecodeBmp(d, n, p)) return E_BADIMAGE;
      w = p.width;
      h = p.height;
      px.swap(p.pixels);
      if (!p.hasAlpha)
        for (auto& v : px) v |= 0xFF000000u;
      return S_OK;
    }
    case Format::Unknown: break;
  }
  return E_BADIMAGE;
}

}  // namespace platform::com
