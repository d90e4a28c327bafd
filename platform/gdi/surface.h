// The seam between windows and drawing: a window paints into a surface, and a
// DC made on a surface draws into it at an origin, clipped to a region.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/types.h"

namespace platform::gdi {

// 32 bits a pixel, bytes B, G, R, X in memory (the layout of a 32-bit DIB), rows top-down.
struct Surface {
  Surface() = default;
  ~Surface();
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height
  std::mutex mutex;              // held while a DC draws and while the screen reads
  // A whole-window paint hands its memory bitmap's pixels over instead of
  // copying them: until either side is written, that bitmap's picture is these
  // pixels, and it gets its own copy first (see PrepareSurfaceWrite).
  std::atomic<bool> shared{false};
  void* sharer = nullptr;  // the bitmap, under the drawing area's own lock
  // Paints of the surface's windows under way (BeginPaint to EndPaint) and
  // ended so far, under the mutex.
  int painting = 0;
  uint64_t paintsEnded = 0;
  std::condition_variable painted;
};
using SurfacePtr = std::shared_ptr<Surface>;

// A paint of one of the surface's windows begins or ends on this thread.
void BeginSurfacePaint(Surface& surface);
void EndSurfacePaint(Surface& surface);
// With the surface's mutex held by `lock`: waits, at most `ms` milliseconds,
// until the paints other threads had under way on it have ended, so its
// picture is taken whole (a paint begun meanwhile is not waited for).
void WaitForOtherPaints(Surface& surface, std::unique_lock<std::mutex>& lock, int ms);

SurfacePtr CreateSurface(int width, int height);
// Call with the mutex held before writing the pixels other than through a DC.
void PrepareSurfaceWrite(Surface& surface);
// Resizes, keeping what fits.
void ResizeSurface(Surface& surface, int width, int height);

// A DC drawing into `surface`: DC point (0,0) lands at `origin` of the surface,
// and nothing is drawn outside `clip` (surface coordinates; empty list: nothing
// visible). Freed by ReleaseDC/DeleteDC/EndPaint through the user area.
HDC CreateSurfaceDC(SurfacePtr surface, POINT origin, const std::vector<RECT>& clip);
// Changes where an existing surface DC draws (after a move, or a change of what covers the window).
void SetSurfaceDCGeometry(HDC dc, POINT origin, const std::vector<RECT>& clip);

// One top-level window's picture on the screen.
struct ScreenLayer {
  RECT rect;           // screen coordinates
  SurfacePtr surface;  // its size is the rectangle's
};

}  // namespace platform::gdi
