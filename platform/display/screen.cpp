// The screen shared by the processes of a root. A compositor asks every live
// process for its windows' pictures, video plane, key colour and overlay over
// the device bus, so nothing outlives a process and a window's pixels are read
// under its own surface lock.
#include <algorithm>
#include <map>
#include <mutex>

#include "board/board.h"
#include "display/display.h"
#include "gdi/screen.h"
#include "kernel/debug.h"
#include "kernel/threads.h"
#include "user/screen.h"
#include "user/windows.h"

#if __has_include("bus/bus.h")
#include "bus/bus.h"
#define HU_HAVE_BUS 1
#endif

namespace platform::display {
namespace {

#ifdef HU_HAVE_BUS

constexpr size_t kScreenPixels = size_t(gdi::kScreenWidth) * gdi::kScreenHeight;
// How long a window's picture waits for a paint under way to end: a long
// paint is shown as far as it got, and the other windows are not held up.
constexpr int kPaintWaitMs = 50;

bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// This process's part of the screen: hands `sink` each asked window's picture
// (null when it is not this process's or too large), then the plane, display
// drawing and overlay when asked and present, each under its surface's lock.
template <class Sink>
void ReadLocalFrame(const std::vector<uint32_t>& hwnds, uint32_t want, Sink& sink) {
  size_t budget = kMaxFramePictureBytes;
  for (uint32_t h : hwnds) {
    if (gdi::SurfacePtr s = user::TopLevelSurface(reinterpret_cast<HWND>(static_cast<uintptr_t>(h)))) {
      std::unique_lock<std::mutex> g(s->mutex);
      gdi::WaitForOtherPaints(*s, g, kPaintWaitMs);
      size_t bytes = s->pixels.size() * sizeof(uint32_t);
      if (s->width <= kMaxPictureSide && s->height <= kMaxPictureSide && bytes <= budget) {
        budget -= bytes;
        sink.Picture(h, s->width, s->height, s->pixels.data());
        continue;
      }
      NKDbgPrintfW(u"display: window %08x is too large to be shown\r\n", static_cast<unsigned>(h));
    }
    sink.Picture(h, 0, 0, nullptr);
  }
  if ((want & kFramePlane) && gdi::VideoPlaneHasPicture()) {
    gdi::SurfacePtr plane = gdi::VideoPlane();
    std::lock_guard<std::mutex> g(plane->mutex);
    sink.Screen(kFramePlane, plane->pixels.data());
  }
  if ((want & kFrameDrawing) && gdi::DisplayDrawn()) {
    gdi::SurfacePtr d = gdi::DisplaySurface();
    std::lock_guard<std::mutex> g(d->mutex);
    sink.Screen(kFrameDrawing, d->pixels.data());
  }
  if ((want & kFrameOverlay) && gdi::OverlayShown()) {
    gdi::SurfacePtr o = gdi::OverlaySurface();
    std::lock_guard<std::mutex> g(o->mutex);
    sink.Screen(kFrameOverlay, o->pixels.data());
  }
}

COLORREF KeyOf(uint32_t* flags) {
  *flags = gdi::VideoKeyColorSet() ? kFrameKeySet : 0;
  return gdi::GetVideoKeyColor();
}

Frame LocalFrame(const std::vector<uint32_t>& hwnds, uint32_t want) {
  struct Copier {
    Frame f;
    void Picture(uint32_t h, int width, int height, const uint32_t* pixels) {
      FramePicture p;
      p.hwnd = h;
      if (pixels) {
        p.width = width;
        p.height = height;
        p.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
      }
      f.pictures.push_back(std::move(p));
    }
    void Screen(uint32_t flag, const uint32_t* pixels) {
      std::vector<uint32_t>& to = flag == kFramePlane ? f.plane : flag == kFrameDrawing ? f.drawing : f.overlay;
      to.assign(pixels, pixels + kScreenPixels);
    }
  } copier;
  copier.f.key = KeyOf(&copier.f.flags);
  ReadLocalFrame(hwnds, want, copier);
  return std::move(copier.f);
}

// The same encoded for another process, each picture copied once: from its
// surface straight into the reply.
std::vector<uint8_t> EncodeLocalFrame(const std::vector<uint32_t>& hwnds, uint32_t want) {
  size_t bytes = 0;
  for (uint32_t h : hwnds) {
    bytes += sizeof(FramePictureHeader);
    if (gdi::SurfacePtr s = user::TopLevelSurface(reinterpret_cast<HWND>(static_cast<uintptr_t>(h)))) {
      std::lock_guard<std::mutex> g(s->mutex);
      bytes += s->pixels.size() * sizeof(uint32_t);
    }
  }
  struct Writer {
    FrameWriter w;
    void Picture(uint32_t h, int width, int height, const uint32_t* pixels) { w.AddPicture(h, width, height, pixels); }
    void Screen(uint32_t flag, const uint32_t* pixels) { w.AddScreen(flag, pixels); }
  };
  uint32_t flags;
  COLORREF key = KeyOf(&flags);
  Writer writer{FrameWriter(key, flags, std::min(bytes, kMaxFramePictureBytes + hwnds.size() * sizeof(FramePictureHeader)))};
  ReadLocalFrame(hwnds, want, writer);
  return writer.w.Finish();
}

// A picture request waits at most this long for a process (a hung one is left out).
// Long enough for a busy program to answer; a hung one only delays the shot.
constexpr DWORD kFrameTimeoutMs = 10000;
constexpr DWORD kTouchTimeoutMs = 2000;

uint32_t HandleBits(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// Which process took the finger's down, so its moves and up follow it.
struct RouteState {
  std::mutex mutex;
  DWORD downPid = 0;
};
RouteState& Route() {
  static RouteState s;
  return s;
}

bool Forward(DWORD pid, user::TouchKind kind, int x, int y) {
  std::vector<uint8_t> body = EncodeTouch(kind, x, y), reply;
  if (platform::bus::Request(pid, kTouchRequest, body, &reply, kTouchTimeoutMs)) return true;
  NKDbgPrintfW(u"display: process %u did not take a touch\r\n", static_cast<unsigned>(pid));
  return false;
}

bool RouteTouch(user::TouchKind kind, int x, int y) {
  if (!platform::bus::Joined()) return false;  // alone: every window is this process's
  RouteState& r = Route();
  DWORD self = platform::bus::SelfPid();
  if (GetCapture()) return false;  // a window of this process holds the finger
  DWORD target = 0;
  {
    std::lock_guard<std::mutex> g(r.mutex);
    if (kind == user::TouchKind::Down) {
      r.downPid = OwnerAt(x, y);
      target = r.downPid;
    } else {
      target = r.downPid;
      if (kind == user::TouchKind::Up) r.downPid = 0;
    }
  }
  if (!target || target == self) return false;
  Forward(target, kind, x, y);
  return true;
}

// Picture buffers kept from one composition for the next (two screens' worth at most).
constexpr size_t kSparePictures = 2;
struct Spares {
  std::mutex mutex;
  std::vector<std::vector<uint32_t>> buffers;
};
Spares& SparePictures() {
  static auto* s = new Spares;
  return *s;
}

std::vector<uint8_t> ServeFrame(DWORD, std::span<const uint8_t> body) {
  std::vector<uint32_t> hwnds;
  uint32_t want = 0;
  if (!DecodeFrameRequest(body, &hwnds, &want)) return {};
  return EncodeLocalFrame(hwnds, want);
}

std::vector<uint8_t> ServeTouch(DWORD sender, std::span<const uint8_t> body) {
  user::TouchKind kind;
  int x, y;
  if (!DecodeTouch(body, &kind, &x, &y)) {
    NKDbgPrintfW(u"display: bad touch record from process %u\r\n", static_cast<unsigned>(sender));
    return {0};
  }
  user::InjectTouchHere(kind, x, y);
  return {1};
}

#endif

// While reverse is engaged the board itself shows the rear camera full screen
// with its guide lines over it (black in the guide picture lets the camera
// through); the programs' windows are not shown then.
gdi::SurfacePtr WithRearView(gdi::SurfacePtr screen) {
  if (!board::ReadState().rearCamera) return screen;
  std::vector<uint8_t> guide;
  board::ShownGuidePicture(&guide);
  bool lines = guide.size() == size_t(gdi::kScreenWidth) * gdi::kScreenHeight * 3;
  for (int y = 0; y < gdi::kScreenHeight; ++y)
    for (int x = 0; x < gdi::kScreenWidth; ++x) {
      size_t i = size_t(y) * gdi::kScreenWidth + size_t(x);
      uint32_t v = gdi::CameraPicturePixel(x, y);
      if (lines) {
        uint32_t g = uint32_t(guide[3 * i + 2]) << 16 | uint32_t(guide[3 * i + 1]) << 8 | guide[3 * i];
        if (g) v = g;
      }
      screen->pixels[i] = v;
    }
  return screen;
}

}  // namespace

bool Join() {
#ifdef HU_HAVE_BUS
  return platform::bus::Join();
#else
  return false;
#endif
}

void Serve() {
#ifdef HU_HAVE_BUS
  static std::once_flag once;
  std::call_once(once, [] {
    platform::bus::SetRequestHandler(kFrameRequest, ServeFrame);
    platform::bus::SetRequestHandler(kTouchRequest, ServeTouch);
    user::SetTouchRouter(RouteTouch);
  });
#endif
}

DWORD OwnerAt(int x, int y) {
#ifdef HU_HAVE_BUS
  for (const auto& w : platform::bus::TopWindows())
    if (w.visible && Contains(w.rect, x, y)) return w.pid;
  return 0;
#else
  HWND h = WindowFromPoint(POINT{x, y});
  return h ? GetCurrentProcessId() : 0;
#endif
}

gdi::SurfacePtr ComposeSharedScreen() {
#ifdef HU_HAVE_BUS
  if (!Join()) return WithRearView(gdi::ComposeScreen(user::ScreenLayers()));
  DWORD self = platform::bus::SelfPid();
  std::vector<platform::bus::TopWindow> tops = platform::bus::TopWindows();  // top first
  // Each process is asked for its visible windows, in requests whose pictures
  // fit one bus frame; the first also asks for its plane and display drawing.
  std::map<DWORD, std::vector<std::vector<uint32_t>>> asked;
  std::map<DWORD, size_t> lastBytes;
  for (DWORD pid : platform::bus::LiveProcesses()) asked[pid].emplace_back();
  for (const auto& w : tops) {
    if (!w.visible) continue;
    auto& chunks = asked[w.pid];
    if (chunks.empty()) chunks.emplace_back();
    size_t bytes = size_t(std::max<LONG>(0, w.rect.right - w.rect.left)) *
                   size_t(std::max<LONG>(0, w.rect.bottom - w.rect.top)) * sizeof(uint32_t);
    if (!chunks.back().empty() && lastBytes[w.pid] + bytes > kMaxFramePictureBytes) {
      chunks.emplace_back();
      lastBytes[w.pid] = 0;
    }
    chunks.back().push_back(HandleBits(w.hwnd));
    lastBytes[w.pid] += bytes;
  }

  // The pictures' buffers of the composition before, so a picture received lands
  // on pages already written rather than on fresh ones.
  std::vector<std::vector<uint32_t>> spare;
  {
    std::lock_guard<std::mutex> g(SparePictures().mutex);
    spare.swap(SparePictures().buffers);
  }
  auto wantOf = [](size_t chunk) { return chunk == 0 ? kFramePlane | kFrameDrawing | kFrameOverlay : 0u; };
  // Every other process is asked at once: each answers while the others do,
  // and a busy one holds the screen up only for itself.
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<platform::bus::Ask> asks;
  for (const auto& [pid, chunks] : asked) {
    if (pid == self) continue;
    for (size_t i = 0; i < chunks.size(); ++i) {
      bodies.push_back(EncodeFrameRequest(chunks[i], wantOf(i)));
      platform::bus::Ask a;
      a.pid = pid;
      a.kind = kFrameRequest;
      asks.push_back(std::move(a));
    }
  }
  for (size_t i = 0; i < asks.size(); ++i) asks[i].body = bodies[i];
  platform::bus::RequestAll(asks, kFrameTimeoutMs);
  size_t nextAsk = 0;

  std::map<DWORD, Frame> frames;
  for (const auto& [pid, chunks] : asked) {
    Frame whole;
    bool any = false;
    platform::bus::Ask* ask = pid == self ? nullptr : &asks[nextAsk];
    if (ask) nextAsk += chunks.size();
    for (size_t i = 0; i < chunks.size(); ++i) {
      Frame f;
      if (!ask) {
        f = LocalFrame(chunks[i], wantOf(i));
      } else {
        std::vector<uint8_t> reply = std::move(ask[i].reply);
        if (!ask[i].ok) break;  // gone, hung, or no screen of its own: left out
        if (!DecodeFrame(reply, &f, &spare)) {
          NKDbgPrintfW(u"display: process %u sent a bad screen record\r\n", static_cast<unsigned>(pid));
          break;
        }
      }
      if (!any) {
        whole.key = f.key;
        whole.flags = f.flags;
        whole.plane = std::move(f.plane);
        whole.drawing = std::move(f.drawing);
        whole.overlay = std::move(f.overlay);
        any = true;
      }
      for (auto& p : f.pictures) whole.pictures.push_back(std::move(p));
    }
    if (any) frames[pid] = std::move(whole);
  }

  // The process order from the top of the screen down decides whose plane and key colour count.
  std::vector<DWORD> order;
  for (const auto& w : tops)
    if (std::find(order.begin(), order.end(), w.pid) == order.end()) order.push_back(w.pid);
  for (const auto& [pid, f] : frames)
    if (std::find(order.begin(), order.end(), pid) == order.end()) order.push_back(pid);

  gdi::ScreenSources sources;
  const Frame* planeOwner = nullptr;
  const Frame* keyOwner = nullptr;
  for (DWORD pid : order) {
    auto it = frames.find(pid);
    if (it == frames.end()) continue;
    if (!planeOwner && it->second.plane.size() == kScreenPixels) planeOwner = &it->second;
    if (!keyOwner && (it->second.flags & kFrameKeySet)) keyOwner = &it->second;
  }
  if (planeOwner) sources.plane = planeOwner->plane.data();
  sources.key = planeOwner && (planeOwner->flags & kFrameKeySet) ? planeOwner->key
                : keyOwner                                       ? keyOwner->key
                                                                 : gdi::GetVideoKeyColor();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto f = frames.find(*it);
    if (f == frames.end()) continue;
    if (f->second.drawing.size() == kScreenPixels) sources.drawings.push_back(f->second.drawing.data());
    if (f->second.overlay.size() == kScreenPixels) sources.overlays.push_back(f->second.overlay.data());
  }

  std::vector<gdi::ScreenLayer> layers;
  for (auto w = tops.rbegin(); w != tops.rend(); ++w) {
    if (!w->visible) continue;
    auto f = frames.find(w->pid);
    if (f == frames.end()) continue;
    for (FramePicture& p : f->second.pictures) {
      // The received pixels become the layer's; a window listed twice is drawn once.
      if (p.hwnd != HandleBits(w->hwnd) || p.width <= 0 || p.pixels.empty()) continue;
      auto s = std::make_shared<gdi::Surface>();
      s->width = p.width;
      s->height = p.height;
      s->pixels = std::move(p.pixels);
      layers.push_back({RECT{w->rect.left, w->rect.top, w->rect.left + p.width, w->rect.top + p.height}, s});
    }
  }
  gdi::SurfacePtr screen = WithRearView(gdi::ComposeScreen(layers, sources));
  for (auto& layer : layers)
    if (layer.surface.use_count() == 1 && spare.size() < kSparePictures) spare.push_back(std::move(layer.surface->pixels));
  {
    std::lock_guard<std::mutex> g(SparePictures().mutex);
    if (SparePictures().buffers.empty()) SparePictures().buffers.swap(spare);
  }
  return screen;
#else
  return WithRearView(gdi::ComposeScreen(user::ScreenLayers()));
#endif
}

}  // namespace platform::display
