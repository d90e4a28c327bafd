// The imaging factory and its objects: pictures held encoded until drawn,
// bitmaps in memory, decoders that push into sinks.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "com/imaging.h"
#include "gdi/gdi.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/errors.h"

namespace platform::com {
namespace {

// Everything here meets in Pixels, one plain array of 32-bit pixels. Encoded bytes come in through
// Factory or Decoder, pass ProbePicture, and stay encoded until DecodeBytes turns them into Pixels
// for a draw, a push, a thumbnail or a new bitmap. From there DrawPixels blits them to a device
// context, PushPixels copies them into a sink, and NewBitmap wraps them as a BitmapImage, which is
// itself a sink. A decoder is used in order: InitDecoder, BeginDecode, Decode, EndDecode. Objects
// are reference counted, and the caller of a creating method owns the reference it gets back.
constexpr size_t kMaxFile = 64u * 1024 * 1024;

// Rows lie one after another without padding, so pixel (x, y) is px[y * width + x] and px must
// hold width * height entries. Colour is kept straight, not premultiplied; the top byte counts
// only when alpha is set.
struct Pixels {
  int width = 0, height = 0;
  bool alpha = false;
  std::vector<uint32_t> px;  // 0xAARRGGBB, top-down
};

// Area average when shrinking, nearest pixel when growing.
Pixels ResizePixels(const Pixels& in, int w, int h) {
  Pixels out;
  out.width = w;
  out.height = h;
  out.alpha = in.alpha;
  out.px.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    // Each output row covers source rows y0 up to but not including y1. Shrinking 5 rows to 2
    // gives 0..2 and 2..5; growing 2 to 4 gives starts 0, 0, 1, 1. The max keeps at least one
    // source row in the range, so n below is never zero, and the 64-bit product keeps large sizes
    // from overflowing.
    int y0 = int(int64_t(y) * in.height / h), y1 = std::max(y0 + 1, int(int64_t(y + 1) * in.height / h));
    for (int x = 0; x < w; ++x) {
      int x0 = int(int64_t(x) * in.width / w), x1 = std::max(x0 + 1, int(int64_t(x + 1) * in.width / w));
      uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx, ++n) {
          uint32_t v = in.px[size_t(yy) * in.width + xx];
          // The four bytes are summed apart, so no channel carries into its neighbour. Alpha is
          // averaged like a colour and doesn't weight the others.
          for (int k = 0; k < 4; ++k) sum[k] += (v >> (8 * k)) & 0xFF;
        }
      uint32_t v = 0;
      // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
      for (int k = 0; k < 4; ++k) v |= ((sum[k] + n / 2) / n) << (8 * k);
      out.px[size_t(y) * w + x] = v;
    }
  }
  return out;
}

// Builds a temporary GDI bitmap from the pixels, selects it into a memory DC and stretches it onto
// dc. A null src means the whole picture; a null dst is an error.
HRESULT DrawPixels(const Pixels& p, HDC dc, const RECT* dst, const RECT* src) {
  if (!dst || p.width <= 0) return E_INVALIDARG;
  RECT s = src ? *src : RECT{0, 0, p.width, p.height};
  gdi::Picture pic;
  pic.width = p.width;
  pic.height = p.height;
  // This is a copy, so the premultiplying below leaves the caller's pixels straight and ready for
  // the next draw.
  pic.pixels = p.px;
  if (p.alpha)  // the alpha blit takes premultiplied colour
    for (auto& v : pic.pixels) {
      uint32_t a = v >> 24, out = a << 24;
      // Scales a channel by alpha with rounding: 200 at alpha 128 becomes (25600 + 127) / 255 =
      // 100. No channel can end up above its alpha, which the blend relies on.
      for (int k = 0; k < 3; ++k) out |= ((((v >> (8 * k)) & 0xFF) * a + 127) / 255) << (8 * k);
      v = out;
    }
  HBITMAP bm = gdi::BitmapFromPicture(pic);
  if (!bm) return E_OUTOFMEMORY;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bm);
  int mode = SetStretchBltMode(dc, HALFTONE);
  BOOL ok;
  // With alpha, the constant 255 leaves the blending to each pixel's own alpha. Without it, the
  // top byte has no meaning, so a plain copy is used.
  if (p.alpha)
    ok = AlphaBlend(dc, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top, mem, s.left, s.top,
                    s.right - s.left, s.bottom - s.top, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  else
    ok = StretchBlt(dc, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top, mem, s.left, s.top,
                    s.right - s.left, s.bottom - s.top, SRCCOPY);
  // SetStretchBltMode returns 0 on failure, so the old mode goes back only when there was one to
  // save.
  if (mode) SetStretchBltMode(dc, mode);
  // GDI doesn't delete a bitmap that is still selected into a DC, so the old object goes back
  // first, then the DC and the bitmap are deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
  return ok ? S_OK : E_FAIL;
}

class BitmapImage;
// Declared ahead because the methods of BitmapImage call it, while its body needs the complete
// class.
HRESULT NewBitmap(Pixels p, IBitmapImage** out);

// Passes a newly made object to the caller. QueryInterface takes the caller's reference and
// Release drops the one from creation, so a refused interface also destroys the object. A null
// from the nothrow new becomes E_OUTOFMEMORY.
template <class T>
HRESULT Hand(T* object, REFIID iid, void** out) {
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

// A bitmap in memory: also an image, a sink to decode into, and basic operations.
class BitmapImage : public IBitmapImage, public IImage, public IImageSink, public IBasicBitmapOps,
                    public RefCounted<BitmapImage> {
 public:
  explicit BitmapImage(Pixels p) : m_p(std::move(p)) {}
  // Gives the live pixels, not a copy; CreateBitmapFromImage copies from it.
  Pixels& Data() { return m_p; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // The class inherits IUnknown along several paths, so a plain cast would be ambiguous.
    // IUnknown is answered through IBitmapImage whichever interface is asked, which keeps object
    // identity comparable as COM demands.
    if (iid == IID_IUnknown || iid == IID_IBitmapImage) *out = static_cast<IBitmapImage*>(this);
    else if (iid == IID_IImage) *out = static_cast<IImage*>(this);
    else if (iid == IID_IImageSink) *out = static_cast<IImageSink*>(this);
    else if (iid == IID_IBasicBitmapOps) *out = static_cast<IBasicBitmapOps*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  // IBitmapImage
  STDMETHODIMP GetSize(SIZE* s) override {
    if (!s) return E_POINTER;
    *s = {m_p.width, m_p.height};
    return S_OK;
  }
  STDMETHODIMP GetPixelFormatID(PixelFormatID* f) override {
    if (!f) return E_POINTER;
    *f = m_p.alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
    return S_OK;
  }
  STDMETHODIMP LockBits(const RECT* rect, UINT, PixelFormatID format, BitmapData* data) override {
    if (!data) return E_POINTER;
    // One lock at a time, and sink buffers count too, since GetPixelDataBuffer comes through here.
    if (m_locked) return IMGERR_OBJECTBUSY;
    RECT r = rect ? *rect : RECT{0, 0, m_p.width, m_p.height};
    // The rectangle must lie inside the bitmap and hold at least one pixel; it is refused, not
    // clipped.
    if (r.left < 0 || r.top < 0 || r.right > m_p.width || r.bottom > m_p.height || r.right <= r.left ||
        r.bottom <= r.top)
      return E_INVALIDARG;
    if (format != PixelFormatDontCare && format != PixelFormat32bppARGB && format != PixelFormat32bppRGB)
      return E_INVALIDARG;
    data->Width = UINT(r.right - r.left);
    data->Height = UINT(r.bottom - r.top);
    // The stride is that of the whole bitmap, even for a partial rectangle, because the caller
    // works in place. In a bitmap 100 wide, a lock at left 10, top 2 starts at pixel 210 and steps
    // 400 bytes a row.
    data->Stride = m_p.width * 4;
    // PixelFormatDontCare is 0 and is reported as ARGB. The format is only a label: no pixel is
    // converted.
    data->PixelFormat = format ? format : PixelFormat32bppARGB;
    data->Scan0 = m_p.px.data() + size_t(r.top) * m_p.width + r.left;
    m_locked = true;
    return S_OK;
  }
  STDMETHODIMP UnlockBits(const BitmapData*) override {
    // Nothing is copied back, since writes went straight into m_p.px. The BitmapData argument
    // isn't looked at.
    if (!m_locked) return IMGERR_BADLOCK;
    m_locked = false;
    return S_OK;
  }
  STDMETHODIMP GetPalette(ColorPalette**) override { return IMGERR_NOPALETTE; }
  // This one override serves both IBitmapImage and IImageSink. Pixels are always 32-bit here, so a
  // palette is accepted and ignored.
  STDMETHODIMP SetPalette(const ColorPalette*) override { return S_OK; }

  // IImage
  STDMETHODIMP GetPhysicalDimension(SIZE* s) override {
    // The result is in hundredths of a millimetre, 2540 to the inch, at a fixed 96 dpi: 100 pixels
    // give 254000 / 96 = 2645.
    if (!s) return E_POINTER;
    *s = {m_p.width * 2540 / 96, m_p.height * 2540 / 96};
    return S_OK;
  }
  STDMETHODIMP GetImageInfo(ImageInfo* info) override {
    if (!info) return E_POINTER;
    *info = {};
    info->RawDataFormat = ImageFormatMemoryBMP;
    info->PixelFormat = m_p.alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
    info->Width = UINT(m_p.width);
    info->Height = UINT(m_p.height);
    info->Xdpi = info->Ydpi = 96;
    info->Flags = ImageFlagsColorSpaceRGB | (m_p.alpha ? ImageFlagsHasAlpha : 0);
    return S_OK;
  }
  STDMETHODIMP SetImageFlags(UINT) override { return S_OK; }
  STDMETHODIMP Draw(HDC dc, const RECT* dst, const RECT* src) override { return DrawPixels(m_p, dc, dst, src); }
  STDMETHODIMP PushIntoSink(IImageSink* sink) override;
  STDMETHODIMP GetThumbnail(UINT w, UINT h, IImage** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!w || !h) return E_INVALIDARG;
    // The thumbnail gets exactly w by h pixels; the proportions of the picture aren't kept.
    return Hand(new (std::nothrow) BitmapImage(ResizePixels(m_p, int(w), int(h))), IID_IImage, reinterpret_cast<void**>(out));
  }

  // IImageSink
  STDMETHODIMP BeginSink(ImageInfo* info, RECT* subarea) override {
    if (!info) return E_POINTER;
    // The bitmap takes on the size of the incoming picture and clears its pixels. When the size
    // already matches, the old pixels stay until they are overwritten.
    if (int(info->Width) != m_p.width || int(info->Height) != m_p.height) {
      // The limit is 64 Mi pixels, which at four bytes each is 256 MiB.
      if (int64_t(info->Width) * info->Height > 64ll * 1024 * 1024) return E_INVALIDARG;
      m_p.width = int(info->Width);
      m_p.height = int(info->Height);
      m_p.px.assign(size_t(m_p.width) * m_p.height, 0);
    }
    m_p.alpha = (info->Flags & ImageFlagsHasAlpha) != 0;
    // Writes back the format the source should deliver; subarea likewise answers that the whole
    // picture is wanted.
    info->PixelFormat = PixelFormat32bppARGB;
    if (subarea) *subarea = {0, 0, m_p.width, m_p.height};
    return S_OK;
  }
  // The status is ignored, so pixels delivered before a failure stay in the bitmap.
  STDMETHODIMP EndSink(HRESULT) override { return S_OK; }
  STDMETHODIMP GetPixelDataBuffer(const RECT* rect, PixelFormatID format, BOOL, BitmapData* data) override {
    return LockBits(rect, ImageLockModeWrite, format, data);
  }
  STDMETHODIMP ReleasePixelDataBuffer(const BitmapData* data) override { return UnlockBits(data); }
  STDMETHODIMP PushPixelData(const RECT* rect, BitmapData* data, BOOL) override {
    if (!rect || !data || !data->Scan0) return E_POINTER;
    BitmapData mine{};
    // Going through the lock reuses its checks on the rectangle. The row length and count below
    // come from rect, so data must hold at least that many 32-bit pixels.
    HRESULT hr = LockBits(rect, ImageLockModeWrite, PixelFormat32bppARGB, &mine);
    if (FAILED(hr)) return hr;
    // Each side steps by its own stride. The source offset is signed, so a bottom-up buffer with a
    // negative stride works too.
    for (UINT y = 0; y < mine.Height; ++y)
      std::memcpy(static_cast<uint8_t*>(mine.Scan0) + size_t(y) * mine.Stride,
                  static_cast<const uint8_t*>(data->Scan0) + ptrdiff_t(y) * data->Stride, size_t(mine.Width) * 4);
    return UnlockBits(&mine);
  }
  STDMETHODIMP PushRawData(const void*, UINT) override { return E_NOTIMPL; }

  // IBasicBitmapOps
  STDMETHODIMP Clone(const RECT* rect, IBitmapImage** out, BOOL) override {
    if (!out) return E_POINTER;
    RECT r = rect ? *rect : RECT{0, 0, m_p.width, m_p.height};
    if (r.left < 0 || r.top < 0 || r.right > m_p.width || r.bottom > m_p.height || r.right <= r.left ||
        r.bottom <= r.top)
      return E_INVALIDARG;
    Pixels c;
    c.width = r.right - r.left;
    c.height = r.bottom - r.top;
    c.alpha = m_p.alpha;
    // Copies row by row, because a rectangle narrower than the bitmap isn't contiguous. The clone
    // always owns its pixels, whatever the last argument says.
    for (int y = r.top; y < r.bottom; ++y)
      c.px.insert(c.px.end(), m_p.px.begin() + size_t(y) * m_p.width + r.left, m_p.px.begin() + size_t(y) * m_p.width + r.right);
    return NewBitmap(std::move(c), out);
  }
  STDMETHODIMP Flip(BOOL flipX, BOOL flipY, IBitmapImage** out) override {
    if (!out) return E_POINTER;
    // The copy supplies size and alpha, and every pixel is then overwritten. Reading from m_p
    // rather than from c keeps already flipped pixels out of the source; flipping x in a row of 3
    // makes column 0 read column 2.
    Pixels c = m_p;
    for (int y = 0; y < m_p.height; ++y)
      for (int x = 0; x < m_p.width; ++x)
        c.px[size_t(y) * c.width + x] =
            m_p.px[size_t(flipY ? m_p.height - 1 - y : y) * m_p.width + (flipX ? m_p.width - 1 - x : x)];
    return NewBitmap(std::move(c), out);
  }
  STDMETHODIMP Resize(UINT w, UINT h, PixelFormatID, InterpolationHint, IBitmapImage** out) override {
    if (!out) return E_POINTER;
    // The format and the hint are not used: ResizePixels picks its method from the sizes alone.
    if (!w || !h || uint64_t(w) * h > 64ull * 1024 * 1024) return E_INVALIDARG;
    return NewBitmap(ResizePixels(m_p, int(w), int(h)), out);
  }
  STDMETHODIMP Rotate(FLOAT angle, InterpolationHint, IBitmapImage** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Brings any whole angle into 0..359: -90 gives (-90 + 360) % 360 = 270.
    int a = ((int(angle) % 360) + 360) % 360;
    // Only whole multiples of 90 pass, so 90.5 and 45 are refused. An angle of 0 gives a plain
    // copy.
    if (float(int(angle)) != angle || a % 90) return E_INVALIDARG;
    int W = m_p.width, H = m_p.height;
    Pixels c;
    c.alpha = m_p.alpha;
    // A quarter turn swaps width and height; a half turn keeps them.
    c.width = a % 180 ? H : W;
    c.height = a % 180 ? W : H;
    c.px.resize(m_p.px.size());
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        int nx = x, ny = y;  // clockwise turns
        // With W = 3 and H = 2, a turn by 90 sends the top left pixel (0, 0) to (1, 0), the top
        // right of the new 2 by 3 picture. A turn by 270 sends it to (0, 2), the bottom left.
        if (a == 90) nx = H - 1 - y, ny = x;
        if (a == 180) nx = W - 1 - x, ny = H - 1 - y;
        if (a == 270) nx = y, ny = W - 1 - x;
        c.px[size_t(ny) * c.width + nx] = m_p.px[size_t(y) * W + x];
      }
    return NewBitmap(std::move(c), out);
  }

 private:
  Pixels m_p;
  // Set from LockBits to UnlockBits, while a caller holds a pointer into m_p.px.
  bool m_locked = false;
};

HRESULT NewBitmap(Pixels p, IBitmapImage** out) {
  return Hand(new (std::nothrow) BitmapImage(std::move(p)), IID_IBitmapImage, reinterpret_cast<void**>(out));
}

// Plays the source's part for any sink: BeginSink, one buffer for the whole picture, release,
// EndSink. BitmapImage, CodecImage and Decoder all push through here.
HRESULT PushPixels(const Pixels& p, IImageSink* sink) {
  if (!sink) return E_POINTER;
  ImageInfo info{};
  info.RawDataFormat = ImageFormatMemoryBMP;
  info.PixelFormat = PixelFormat32bppARGB;
  info.Width = UINT(p.width);
  info.Height = UINT(p.height);
  info.Xdpi = info.Ydpi = 96;
  info.Flags = ImageFlagsColorSpaceRGB | (p.alpha ? ImageFlagsHasAlpha : 0);
  HRESULT hr = sink->BeginSink(&info, nullptr);
  // A sink that refused to begin gets no EndSink. Once begun, it gets one on success and failure
  // alike, with the result as its status.
  if (FAILED(hr)) return hr;
  RECT all{0, 0, p.width, p.height};
  BitmapData bd{};
  hr = sink->GetPixelDataBuffer(&all, PixelFormat32bppARGB, TRUE, &bd);
  if (SUCCEEDED(hr)) {
    // The buffer belongs to the sink, so rows are placed by its stride, which may differ from
    // width * 4.
    for (int y = 0; y < p.height; ++y)
      std::memcpy(static_cast<uint8_t*>(bd.Scan0) + ptrdiff_t(y) * bd.Stride, p.px.data() + size_t(y) * p.width,
                  size_t(p.width) * 4);
    hr = sink->ReleasePixelDataBuffer(&bd);
  }
  sink->EndSink(hr);
  return hr;
}

STDMETHODIMP BitmapImage::PushIntoSink(IImageSink* sink) { return PushPixels(m_p, sink); }

// Probes first because DecodePicture doesn't report whether the picture has alpha. A minimum of 0
// asks for full size. Otherwise the result may still be larger than asked, so callers that need an
// exact size run ResizePixels afterwards.
HRESULT DecodeBytes(const std::vector<uint8_t>& bytes, int minW, int minH, int frame, Pixels& out) {
  ImageInfo info{};
  UINT frames = 0;
  HRESULT hr = ProbePicture(bytes.data(), bytes.size(), info, frames);
  if (FAILED(hr)) return hr;
  hr = DecodePicture(bytes.data(), bytes.size(), minW, minH, frame, out.px, out.width, out.height);
  out.alpha = (info.Flags & ImageFlagsHasAlpha) != 0;
  return hr;
}

// A picture held encoded; decoded when drawn, at the scale the drawing needs.
class CodecImage : public IImage, public RefCounted<CodecImage> {
 public:
  // info must come from a probe of the same bytes, since GetImageInfo and GetPhysicalDimension
  // answer from it without decoding.
  CodecImage(std::vector<uint8_t> bytes, const ImageInfo& info) : m_bytes(std::move(bytes)), m_info(info) {}
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  const ImageInfo& Info() const { return m_info; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IImage) {
      *out = static_cast<IImage*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP GetPhysicalDimension(SIZE* s) override {
    // Uses the same fixed 96 dpi as BitmapImage, not the Xdpi and Ydpi held in m_info.
    if (!s) return E_POINTER;
    *s = {LONG(m_info.Width * 2540 / 96), LONG(m_info.Height * 2540 / 96)};
    return S_OK;
  }
  STDMETHODIMP GetImageInfo(ImageInfo* info) override {
    if (!info) return E_POINTER;
    *info = m_info;
    return S_OK;
  }
  STDMETHODIMP SetImageFlags(UINT) override { return S_OK; }
  STDMETHODIMP Draw(HDC dc, const RECT* dst, const RECT* src) override {
    if (!dst) return E_INVALIDARG;
    Pixels p;
    // Without a source rectangle the picture may be decoded at a smaller scale.
    int mw = src ? 0 : std::abs(int(dst->right - dst->left)), mh = src ? 0 : std::abs(int(dst->bottom - dst->top));
    // A source rectangle counts pixels of the full-size picture, so with one both minimums are 0
    // and nothing is scaled. The first frame is drawn, and it is decoded anew on each call, as no
    // pixels are kept.
    HRESULT hr = DecodeBytes(m_bytes, mw, mh, 0, p);
    if (FAILED(hr)) return hr;
    return DrawPixels(p, dc, dst, src);
  }
  STDMETHODIMP PushIntoSink(IImageSink* sink) override {
    Pixels p;
    HRESULT hr = DecodeBytes(m_bytes, 0, 0, 0, p);
    return FAILED(hr) ? hr : PushPixels(p, sink);
  }
  STDMETHODIMP GetThumbnail(UINT w, UINT h, IImage** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!w || !h) return E_INVALIDARG;
    Pixels p;
    // The decoder may stop at a scale near the thumbnail's, which saves work on large pictures;
    // ResizePixels then makes the size exact.
    HRESULT hr = DecodeBytes(m_bytes, int(w), int(h), 0, p);
    if (FAILED(hr)) return hr;
    return Hand(new (std::nothrow) BitmapImage(ResizePixels(p, int(w), int(h))), IID_IImage, reinterpret_cast<void**>(out));
  }

 private:
  std::vector<uint8_t> m_bytes;
  ImageInfo m_info;
};

// Appends the rest of the stream to out. After a failure out may hold part of the data.
HRESULT ReadStream(IStream* stream, std::vector<uint8_t>& out) {
  if (!stream) return E_POINTER;
  uint8_t buf[65536];
  for (;;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(buf, sizeof buf, &got);
    if (FAILED(hr)) return hr;
    out.insert(out.end(), buf, buf + got);
    // Checked after each chunk, so out passes the limit by at most one buffer before the read is
    // given up.
    if (out.size() > kMaxFile) return E_OUTOFMEMORY;
    // A short read is taken as the end. A stream of exactly 65536 bytes fills the first read, and
    // a second one returning 0 ends the loop.
    if (got < sizeof buf) return S_OK;
  }
}

// Holds a whole encoded file and pushes one frame of it at a time into a sink. Empty m_bytes means
// there is nothing to decode, which BeginDecode and GetImageInfo answer with E_UNEXPECTED.
class Decoder : public IImageDecoder, public RefCounted<Decoder> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IImageDecoder) {
      *out = static_cast<IImageDecoder*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override {
    return ReleaseImpl();
  }
  ~Decoder() override {
    // Covers a decoder dropped between BeginDecode and EndDecode, which would otherwise leak the
    // sink.
    if (m_sink) m_sink->Release();
  }
  STDMETHODIMP InitDecoder(IStream* stream, DecoderInitFlag) override {
    m_bytes.clear();
    // The stream is read to its end here and isn't kept, so the caller may release it straight
    // after.
    HRESULT hr = ReadStream(stream, m_bytes);
    if (FAILED(hr)) return hr;
    return ProbePicture(m_bytes.data(), m_bytes.size(), m_info, m_frames);
  }
  STDMETHODIMP TerminateDecoder() override {
    m_bytes.clear();
    return S_OK;
  }
  STDMETHODIMP BeginDecode(IImageSink* sink, IPropertySetStorage*) override {
    if (!sink) return E_POINTER;
    if (m_bytes.empty()) return E_UNEXPECTED;
    if (m_sink) m_sink->Release();
    // The decoder holds its own reference to the sink until EndDecode, another BeginDecode or
    // destruction.
    m_sink = sink;
    m_sink->AddRef();
    return S_OK;
  }
  STDMETHODIMP Decode() override {
    if (!m_sink) return E_UNEXPECTED;
    Pixels p;
    // Decodes the selected frame at full size and delivers it before returning. The sink stays
    // attached, so another frame can be selected and decoded into it.
    HRESULT hr = DecodeBytes(m_bytes, 0, 0, int(m_frame), p);
    return FAILED(hr) ? hr : PushPixels(p, m_sink);
  }
  STDMETHODIMP EndDecode(HRESULT) override {
    if (!m_sink) return E_UNEXPECTED;
    m_sink->Release();
    m_sink = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetFrameDimensionsCount(UINT* n) override {
    if (!n) return E_POINTER;
    *n = 1;
    return S_OK;
  }
  STDMETHODIMP GetFrameDimensionsList(GUID* d, UINT n) override {
    if (!d || n < 1) return E_INVALIDARG;
    // GIF frames follow each other in time; frames of other formats count as pages.
    d[0] = m_info.RawDataFormat == ImageFormatGIF ? FrameDimensionTime : FrameDimensionPage;
    return S_OK;
  }
  STDMETHODIMP GetFrameCount(const GUID*, UINT* n) override {
    if (!n) return E_POINTER;
    *n = m_frames;
    return S_OK;
  }
  STDMETHODIMP SelectActiveFrame(const GUID*, UINT index) override {
    // m_frames is 0 until InitDecoder has probed a picture, so before that every index is refused.
    if (index >= m_frames) return E_INVALIDARG;
    m_frame = index;
    return S_OK;
  }
  STDMETHODIMP GetImageInfo(ImageInfo* info) override {
    if (!info) return E_POINTER;
    if (m_bytes.empty()) return E_UNEXPECTED;
    *info = m_info;
    return S_OK;
  }
  STDMETHODIMP GetThumbnail(UINT w, UINT h, IImage** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!w || !h) return E_INVALIDARG;
    Pixels p;
    // Uses the selected frame and needs no sink, so it works without BeginDecode.
    HRESULT hr = DecodeBytes(m_bytes, int(w), int(h), int(m_frame), p);
    if (FAILED(hr)) return hr;
    return Hand(new (std::nothrow) BitmapImage(ResizePixels(p, int(w), int(h))), IID_IImage, reinterpret_cast<void**>(out));
  }

 private:
  std::vector<uint8_t> m_bytes;
  ImageInfo m_info{};
  UINT m_frames = 0, m_frame = 0;
  // An owned reference, or null outside BeginDecode and EndDecode.
  IImageSink* m_sink = nullptr;
};

// Probes before making the object, so bytes no decoder knows fail here rather than at the first
// draw. No pixels are decoded yet.
HRESULT ImageFromBytes(std::vector<uint8_t> bytes, IImage** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ImageInfo info{};
  UINT frames = 0;
  HRESULT hr = ProbePicture(bytes.data(), bytes.size(), info, frames);
  if (FAILED(hr)) return hr;
  return Hand(new (std::nothrow) CodecImage(std::move(bytes), info), IID_IImage, reinterpret_cast<void**>(out));
}

class Factory : public IImagingFactory, public RefCounted<Factory> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IImagingFactory) {
      *out = static_cast<IImagingFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP CreateImageFromStream(IStream* stream, IImage** out) override {
    std::vector<uint8_t> bytes;
    HRESULT hr = ReadStream(stream, bytes);
    return FAILED(hr) ? hr : ImageFromBytes(std::move(bytes), out);
  }
  STDMETHODIMP CreateImageFromFile(const WCHAR* path, IImage** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!path) return E_INVALIDARG;
    // Read beneath the root: a folder, a FIFO or a link out of it is no picture.
    std::string file;
    if (!ReadDeviceFile(path, file, kMaxFile)) {
      DWORD e = GetLastError();
      // A missing folder, or a failure that set no error code, is reported as a missing file, so
      // callers have one code to test for.
      return HRESULT_FROM_WIN32(e == ERROR_PATH_NOT_FOUND || e == 0 ? ERROR_FILE_NOT_FOUND : e);
    }
    return ImageFromBytes(std::vector<uint8_t>(file.begin(), file.end()), out);
  }
  STDMETHODIMP CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag disposal, IImage** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!buffer || !size) return E_INVALIDARG;
    const auto* b = static_cast<const uint8_t*>(buffer);
    HRESULT hr = ImageFromBytes(std::vector<uint8_t>(b, b + size), out);
    // The image keeps its own copy, so a buffer handed over is freed at once.
    if (SUCCEEDED(hr)) {
      // Runs only on success; after a failure the buffer is still the caller's to free.
      if (disposal == BufferDisposalFlagGlobalFree) GlobalFree(const_cast<void*>(buffer));
      if (disposal == BufferDisposalFlagCoTaskMemFree) CoTaskMemFree(const_cast<void*>(buffer));
    }
    return hr;
  }
  STDMETHODIMP CreateNewBitmap(UINT w, UINT h, PixelFormatID, IBitmapImage** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!w || !h || uint64_t(w) * h > 64ull * 1024 * 1024) return E_INVALIDARG;
    Pixels p;
    p.width = int(w);
    p.height = int(h);
    // A new bitmap starts black and without alpha, whatever format was asked for.
    p.px.assign(size_t(w) * h, 0);
    return NewBitmap(std::move(p), out);
  }
  STDMETHODIMP CreateBitmapFromImage(IImage* image, UINT w, UINT h, PixelFormatID, InterpolationHint,
                                     IBitmapImage** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!image) return E_INVALIDARG;
    // A zero width or height passes here: it means keeping the picture's own size.
    if (uint64_t(w) * h > 64ull * 1024 * 1024) return E_INVALIDARG;
    Pixels p;
    // Pixels are reached through the concrete class, so only images made by this code are
    // accepted; another implementation of IImage gets E_INVALIDARG.
    if (auto* codec = dynamic_cast<CodecImage*>(image)) {
      HRESULT hr = DecodeBytes(codec->Bytes(), int(w), int(h), 0, p);
      if (FAILED(hr)) return hr;
    } else if (auto* bitmap = dynamic_cast<BitmapImage*>(image)) {
      p = bitmap->Data();
    } else {
      return E_INVALIDARG;
    }
    // Only when both sizes are given is the result brought to them exactly, also after a scaled
    // decode that came out larger.
    if (w && h && (int(w) != p.width || int(h) != p.height)) p = ResizePixels(p, int(w), int(h));
    return NewBitmap(std::move(p), out);
  }
  STDMETHODIMP CreateBitmapFromBuffer(BitmapData* data, IBitmapImage** out) override {
    if (!out || !data || !data->Scan0) return E_POINTER;
    *out = nullptr;
    // Rows are copied without conversion, so only the 32-bit straight formats fit. The format also
    // decides whether the top byte counts as alpha.
    if (data->PixelFormat != PixelFormat32bppARGB && data->PixelFormat != PixelFormat32bppRGB) return E_INVALIDARG;
    Pixels p;
    p.width = int(data->Width);
    p.height = int(data->Height);
    p.alpha = data->PixelFormat == PixelFormat32bppARGB;
    for (UINT y = 0; y < data->Height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data->Scan0) + ptrdiff_t(y) * data->Stride);
      p.px.insert(p.px.end(), row, row + data->Width);
    }
    return NewBitmap(std::move(p), out);
  }
  STDMETHODIMP CreateImageDecoder(IStream* stream, DecoderInitFlag flags, IImageDecoder** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* d = new (std::nothrow) Decoder;
    if (!d) return E_OUTOFMEMORY;
    HRESULT hr = d->InitDecoder(stream, flags);
    // Release destroys the half-made decoder. On success the reference from creation passes to the
    // caller, so no AddRef is needed.
    if (FAILED(hr)) {
      d->Release();
      return hr;
    }
    *out = d;
    return S_OK;
  }
  STDMETHODIMP GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) override {
    // The outputs are cleared even though the call fails, so a caller that ignores the result sees
    // an empty list.
    if (count) *count = 0;
    if (decoders) *decoders = nullptr;
    return E_NOTIMPL;
  }
};

}  // namespace

void RegisterBuiltInClasses() {
  // The initialiser of a local static runs once, even with several threads calling, so repeated
  // calls don't register the class again.
  static bool done = [] {
    RegisterPlatformClass(CLSID_ImagingFactory, [](REFIID iid, void** out) {
      return Hand(new (std::nothrow) Factory, iid, out);
    });
    return true;
  }();
  (void)done;
}

}  // namespace platform::com
