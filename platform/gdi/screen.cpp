// The screen compositor, the video plane and PNG screenshots.
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "gdi/gdi_private.h"
#include "gdi/screen.h"

namespace platform::gdi {
namespace {

// The display DC's surface starts out as this value, which no drawing makes
// (drawing on surfaces keeps the top byte 0), so untouched pixels show through.
constexpr uint32_t kUntouched = 0xFE000000u;

SurfacePtr FilledScreenSurface(uint32_t value) {
  auto s = std::make_shared<Surface>();
  s->width = kScreenWidth;
  s->height = kScreenHeight;
  s->pixels.assign(size_t(kScreenWidth) * kScreenHeight, value);
  return s;
}

// A screen-sized surface made on first use, filled with `fill`.
struct LazyScreenSurface {
  std::once_flag once;
  SurfacePtr surface;
  std::atomic<const Surface*> made{nullptr};  // set once `surface` exists
  bool Made() const { return made.load(std::memory_order_acquire) != nullptr; }
  bool Is(const Surface* s) const { return s == made.load(std::memory_order_acquire); }
  template <typename F>
  const SurfacePtr& Get(uint32_t fill, F&& then) {
    std::call_once(once, [&] {
      surface = FilledScreenSurface(fill);
      then(*surface);
      made.store(surface.get(), std::memory_order_release);
    });
    return surface;
  }
  const SurfacePtr& Get(uint32_t fill) {
    return Get(fill, [](Surface&) {});
  }
};

struct ScreenState {
  std::mutex mutex;
  COLORREF key = RGB(255, 0, 255);
  bool keySet = false;
  bool planePicture = false;
  uint64_t planeVersion = 0;
  bool overlayShown = false;
  // The three screen-sized surfaces are made on first use: a program that never
  // shows video or draws on the display does not pay for their memory.
  LazyScreenSurface plane, display, overlay;
  // An RGB565 picture not yet taken into `overlay` (under overlay->mutex).
  std::vector<uint16_t> raw565;
  std::vector<uint8_t> rawInk;  // a row holds a colour other than the transparent one
  std::vector<uint16_t> keyRow;  // one row of the transparent colour, to compare rows with
  int rawWidth = 0, rawHeight = 0;
  uint16_t rawKey = 0;
  bool rawPending = false;
};
ScreenState& State() {
  static ScreenState* s = new ScreenState;
  return *s;
}

const SurfacePtr& Plane() {
  return State().plane.Get(0, [](Surface& plane) {
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) plane.pixels[size_t(y) * kScreenWidth + x] = TestPatternPixel(x, y);
  });
}
const SurfacePtr& Display() { return State().display.Get(kUntouched); }
const SurfacePtr& Overlay() { return State().overlay.Get(kUntouched); }

}  // namespace

uint32_t TestPatternPixel(int x, int y) {
  // Eight colour bars over the top three quarters, a grey ramp below.
  static const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  if (y < kScreenHeight * 3 / 4) return bars[std::clamp(x * 8 / kScreenWidth, 0, 7)];
  uint32_t g = uint32_t(std::clamp(x * 256 / kScreenWidth, 0, 255));
  return (g << 16) | (g << 8) | g;
}

uint32_t CameraPicturePixel(int x, int y) {
  static const uint32_t bars[7] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0};
  if (y < kScreenHeight * 2 / 3) return bars[std::clamp(x * 7 / kScreenWidth, 0, 6)];
  return x < kScreenWidth / 2 ? 0x101010u : 0x202020u;
}

SurfacePtr VideoPlane() { return Plane(); }

bool IsScreenSurface(const Surface* surface) {
  ScreenState& st = State();
  return surface && (st.plane.Is(surface) || st.display.Is(surface) || st.overlay.Is(surface));
}

void SetVideoPlanePicture(const uint32_t* pixels, int width, int height) {
  SurfacePtr plane = VideoPlane();
  std::lock_guard<std::mutex> g(plane->mutex);
  if (!pixels || width <= 0 || height <= 0) return;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      plane->pixels[size_t(y) * kScreenWidth + x] =
          pixels[size_t(y * height / kScreenHeight) * width + x * width / kScreenWidth] & 0xFFFFFF;
  std::lock_guard<std::mutex> s(State().mutex);
  State().planePicture = true;
  State().planeVersion++;
}

void DrawVideoPlaneRect(const uint32_t* pixels, int width, int height, int stride, RECT dst, bool clearRest) {
  SurfacePtr plane = VideoPlane();
  std::lock_guard<std::mutex> g(plane->mutex);
  if (!pixels || width <= 0 || height <= 0 || stride < width) return;
  int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  int x0 = std::max<int>(0, dst.left), x1 = std::min<int>(kScreenWidth, dst.right);
  int y0 = std::max<int>(0, dst.top), y1 = std::min<int>(kScreenHeight, dst.bottom);
  if (dw <= 0 || dh <= 0 || x0 >= x1 || y0 >= y1) {
    if (clearRest) std::fill(plane->pixels.begin(), plane->pixels.end(), 0u);
  } else {
    if (clearRest) {
      // Only what the picture leaves uncovered is cleared.
      uint32_t* p = plane->pixels.data();
      std::fill(p, p + size_t(y0) * kScreenWidth, 0u);
      std::fill(p + size_t(y1) * kScreenWidth, p + plane->pixels.size(), 0u);
      for (int y = y0; y < y1; ++y) {
        std::fill(p + size_t(y) * kScreenWidth, p + size_t(y) * kScreenWidth + x0, 0u);
        std::fill(p + size_t(y) * kScreenWidth + x1, p + size_t(y + 1) * kScreenWidth, 0u);
      }
    }
    // The source column of each screen column, worked out once a frame.
    std::vector<int> column(size_t(x1 - x0));
    for (int x = x0; x < x1; ++x) column[size_t(x - x0)] = int((x - dst.left) * int64_t(width) / dw);
    for (int y = y0; y < y1; ++y) {
      const uint32_t* row = pixels + size_t((y - dst.top) * int64_t(height) / dh) * size_t(stride);
      uint32_t* out = plane->pixels.data() + size_t(y) * kScreenWidth + x0;
      for (size_t i = 0; i < column.size(); ++i) out[i] = row[column[i]] & 0xFFFFFF;
    }
  }
  std::lock_guard<std::mutex> s(State().mutex);
  State().planePicture = true;
  State().planeVersion++;
}

void ResetVideoPlaneTestPattern() {
  SurfacePtr plane = VideoPlane();
  std::lock_guard<std::mutex> g(plane->mutex);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) plane->pixels[size_t(y) * kScreenWidth + x] = TestPatternPixel(x, y);
  std::lock_guard<std::mutex> s(State().mutex);
  State().planePicture = false;
  State().planeVersion++;
}

uint64_t VideoPlaneVersion() {
  std::lock_guard<std::mutex> g(State().mutex);
  return State().planeVersion;
}

void SetVideoKeyColor(COLORREF key) {
  std::lock_guard<std::mutex> g(State().mutex);
  State().key = key & 0xFFFFFF;
  State().keySet = true;
}
COLORREF GetVideoKeyColor() {
  std::lock_guard<std::mutex> g(State().mutex);
  return State().key;
}

bool VideoKeyColorSet() {
  std::lock_guard<std::mutex> g(State().mutex);
  return State().keySet;
}

bool VideoPlaneHasPicture() {
  std::lock_guard<std::mutex> g(State().mutex);
  return State().planePicture;
}

SurfacePtr DisplaySurface() { return Display(); }

bool DisplayDrawn() {
  if (!State().display.Made()) return false;  // nothing drew on it yet
  SurfacePtr d = Display();
  std::lock_guard<std::mutex> g(d->mutex);
  return std::any_of(d->pixels.begin(), d->pixels.end(), [](uint32_t v) { return v != kUntouched; });
}

void ClearDisplayDrawing() {
  if (!State().display.Made()) return;
  SurfacePtr d = Display();
  std::lock_guard<std::mutex> g(d->mutex);
  std::fill(d->pixels.begin(), d->pixels.end(), kUntouched);
}

void SetOverlayPicture(const uint32_t* pixels, int width, int height, int stride, uint32_t transparent) {
  // Clearing an overlay never made leaves nothing to clear.
  if (!pixels && !State().overlay.Made()) return;
  SurfacePtr o = Overlay();
  bool shown = false;
  {
    std::lock_guard<std::mutex> g(o->mutex);
    State().rawPending = false;
    std::fill(o->pixels.begin(), o->pixels.end(), kUntouched);
    if (pixels && width > 0 && height > 0 && stride >= width) {
      for (int y = 0; y < std::min(height, kScreenHeight); ++y)
        for (int x = 0; x < std::min(width, kScreenWidth); ++x) {
          uint32_t v = pixels[size_t(y) * size_t(stride) + size_t(x)] & 0xFFFFFF;
          if (v != (transparent & 0xFFFFFF)) o->pixels[size_t(y) * kScreenWidth + x] = v, shown = true;
        }
    }
  }
  std::lock_guard<std::mutex> g(State().mutex);
  State().overlayShown = shown;
}

void SetOverlayPicture565(const uint16_t* pixels, int width, int height, int stride, uint16_t transparent) {
  if (!pixels || width <= 0 || height <= 0 || stride < width) return ClearOverlayPicture();
  ScreenState& st = State();
  width = std::min(width, kScreenWidth);
  height = std::min(height, kScreenHeight);
  const SurfacePtr& overlay = Overlay();
  {
    std::lock_guard<std::mutex> g(overlay->mutex);
    // Only the rows with something on them are kept: most of an overlay lets the video through.
    st.raw565.resize(size_t(width) * size_t(height));
    st.rawInk.assign(size_t(height), 0);
    // A row without ink is the transparent colour throughout: it is told by comparing
    // it with such a row as memory, which reads a picture about as fast as a copy does.
    if (st.keyRow.size() != size_t(width) || st.keyRow[0] != transparent) st.keyRow.assign(size_t(width), transparent);
    for (int y = 0; y < height; ++y) {
      const uint16_t* row = pixels + size_t(y) * size_t(stride);
      const bool ink = std::memcmp(row, st.keyRow.data(), size_t(width) * sizeof(uint16_t)) != 0;
      st.rawInk[size_t(y)] = ink;
      if (ink) std::copy_n(row, width, st.raw565.data() + size_t(y) * size_t(width));
    }
    st.rawWidth = width;
    st.rawHeight = height;
    st.rawKey = transparent;
    st.rawPending = true;
  }
  std::lock_guard<std::mutex> g(st.mutex);
  st.overlayShown = true;
}

void ClearOverlayPicture() { SetOverlayPicture(nullptr, 0, 0, 0, 0); }

bool OverlayShown() {
  std::lock_guard<std::mutex> g(State().mutex);
  return State().overlayShown;
}

SurfacePtr OverlaySurface() {
  ScreenState& st = State();
  const SurfacePtr& overlay = Overlay();
  std::lock_guard<std::mutex> g(overlay->mutex);
  if (st.rawPending) {
    // The RGB565 picture in the screen's colours, its transparent colour left untouched.
    st.rawPending = false;
    std::fill(overlay->pixels.begin(), overlay->pixels.end(), kUntouched);
    for (int y = 0; y < st.rawHeight; ++y)
      for (int x = 0; x < st.rawWidth && st.rawInk[size_t(y)]; ++x) {
        uint16_t v = st.raw565[size_t(y) * size_t(st.rawWidth) + size_t(x)];
        if (v == st.rawKey) continue;
        uint32_t r = (v >> 11) & 31, gr = (v >> 5) & 63, b = v & 31;
        overlay->pixels[size_t(y) * kScreenWidth + size_t(x)] =
            ((r << 3 | r >> 2) << 16) | ((gr << 2 | gr >> 4) << 8) | (b << 3 | b >> 2);
      }
  }
  return overlay;
}

SurfacePtr ComposeScreen(const std::vector<ScreenLayer>& layers) {
  // Copies, so no layer's lock is taken while the plane's or the display's is held.
  std::vector<uint32_t> plane, drawing, overlay;
  if (VideoPlaneHasPicture()) {
    SurfacePtr p = VideoPlane();
    std::lock_guard<std::mutex> g(p->mutex);
    plane = p->pixels;
  }
  if (State().display.Made()) {
    SurfacePtr d = Display();
    std::lock_guard<std::mutex> g(d->mutex);
    drawing = d->pixels;
  }
  if (OverlayShown()) {
    SurfacePtr o = OverlaySurface();
    std::lock_guard<std::mutex> g(o->mutex);
    overlay = o->pixels;
  }
  ScreenSources sources;
  if (!plane.empty()) sources.plane = plane.data();
  sources.key = GetVideoKeyColor();
  if (!drawing.empty()) sources.drawings.push_back(drawing.data());
  if (!overlay.empty()) sources.overlays.push_back(overlay.data());
  return ComposeScreen(layers, sources);
}

// The display keys at its own depth, 16 bits a pixel: colours that differ only
// below the top 5, 6 and 5 bits of red, green and blue are one colour there, so
// a skin's RGB(255, 0, 255) matches a key set as RGB(248, 0, 248). Its window
// layer always lets the skin's transparent colour through, whatever key colour
// a video renderer sets for its own picture.
constexpr uint32_t kKeyDepthMask = 0xF8FCF8;
constexpr uint32_t kLayerKey = 0xFF00FF & kKeyDepthMask;

// The screen composed last, composed into again once its caller has let it go:
// the next composition then writes pages already touched rather than fresh ones.
SurfacePtr ScreenBuffer() {
  static std::mutex* mutex = new std::mutex;
  static SurfacePtr* kept = new SurfacePtr;
  std::lock_guard<std::mutex> g(*mutex);
  SurfacePtr& s = *kept;
  if (s && s.use_count() == 1) {
    std::lock_guard<std::mutex> l(s->mutex);
    PrepareSurfaceWrite(*s);
    if (s->width == kScreenWidth && s->height == kScreenHeight &&
        s->pixels.size() == size_t(kScreenWidth) * kScreenHeight) {
      std::fill(s->pixels.begin(), s->pixels.end(), 0u);
      return s;
    }
  }
  s = CreateSurface(kScreenWidth, kScreenHeight);
  return s;
}

SurfacePtr ComposeScreen(const std::vector<ScreenLayer>& layers, const ScreenSources& sources) {
  SurfacePtr out = ScreenBuffer();
  uint32_t key = PixelFromColor(sources.key) & kKeyDepthMask;
  thread_local std::vector<uint8_t> hole;
  hole.assign(size_t(kScreenWidth) * kScreenHeight, 0);
  RECT screen{0, 0, kScreenWidth, kScreenHeight};
  for (const ScreenLayer& layer : layers) {
    if (!layer.surface) continue;
    std::lock_guard<std::mutex> g(layer.surface->mutex);
    const Surface& s = *layer.surface;
    RECT r = Intersect(layer.rect, screen);
    for (int y = r.top; y < r.bottom; ++y) {
      int sy = y - layer.rect.top;
      if (sy < 0 || sy >= s.height) continue;
      for (int x = r.left; x < r.right; ++x) {
        int sx = x - layer.rect.left;
        if (sx < 0 || sx >= s.width) continue;
        uint32_t v = s.pixels[size_t(sy) * s.width + sx] & 0xFFFFFF;
        size_t i = size_t(y) * kScreenWidth + x;
        out->pixels[i] = v;
        hole[i] = (v & kKeyDepthMask) == key || (v & kKeyDepthMask) == kLayerKey;
      }
    }
  }
  // With no picture on the plane the video layer is off and its holes are black;
  // the overlay mixers' pictures lie over the video in the holes.
  for (size_t i = 0; i < hole.size(); ++i) {
    if (!hole[i]) continue;
    out->pixels[i] = sources.plane ? sources.plane[i] & 0xFFFFFF : 0;
    for (const uint32_t* o : sources.overlays)
      if (o && o[i] != kUntouched) out->pixels[i] = o[i] & 0xFFFFFF;
  }
  for (const uint32_t* d : sources.drawings) {
    if (!d) continue;
    for (size_t i = 0; i < out->pixels.size(); ++i)
      if (d[i] != kUntouched) out->pixels[i] = d[i] & 0xFFFFFF;
  }
  return out;
}

bool WritePng(const uint32_t* pixels, int width, int height, const std::string& path) {
  if (!pixels || width <= 0 || height <= 0) return false;
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(width) * 3);
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, fp);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint32_t v = pixels[size_t(y) * width + x];
        row[x * 3] = (v >> 16) & 0xFF;
        row[x * 3 + 1] = (v >> 8) & 0xFF;
        row[x * 3 + 2] = v & 0xFF;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(fp) == 0 && ok;
}

bool WritePng(const Surface& s, const std::string& path) {
  return WritePng(s.pixels.data(), s.width, s.height, path);
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  if (image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return false;
  }
  std::vector<uint32_t> px(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = int(image.width);
  height = int(image.height);
  for (auto& v : px) v &= 0xFFFFFF;
  pixels.swap(px);
  return true;
}

}  // namespace platform::gdi
