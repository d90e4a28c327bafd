// The 800x480 screen: top-level window surfaces stacked over the video plane.
#pragma once

#include <string>
#include <vector>

#include "gdi/surface.h"

namespace platform::gdi {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

// Stacks `layers` (bottom to top) and the display DC's drawing above them. The
// video plane shows wherever the topmost layer at a pixel holds the key colour.
// Returns an 800x480 surface.
SurfacePtr ComposeScreen(const std::vector<ScreenLayer>& layers);

// The screen of several processes: their layers (bottom to top), the video
// plane and key colour of the process that shows video, and each process's
// display-DC drawing (800x480, as DisplaySurface holds it), stacked on top.
struct ScreenSources {
  const uint32_t* plane = nullptr;  // 800x480; null: the test pattern
  COLORREF key = RGB(255, 0, 255);
  std::vector<const uint32_t*> drawings;
};
SurfacePtr ComposeScreen(const std::vector<ScreenLayer>& layers, const ScreenSources& sources);

// The video plane: a test pattern until a player draws into it. The plane's
// surface is 800x480; lock its mutex while drawing.
SurfacePtr VideoPlane();
void SetVideoPlanePicture(const uint32_t* pixels, int width, int height);  // scaled to fit
void ResetVideoPlaneTestPattern();
// Scales a picture (0x00RRGGBB, `stride` pixels a row) into `dst` of the plane,
// clipped to the screen; the rest of the plane is painted black first when
// `clearRest` is set. Counts as a picture on the plane.
void DrawVideoPlaneRect(const uint32_t* pixels, int width, int height, int stride, RECT dst, bool clearRest);
void SetVideoKeyColor(COLORREF key);
COLORREF GetVideoKeyColor();
// Whether this process set a key colour, put a picture on the plane, or drew
// on the display DC (what the screen of several processes takes from it).
bool VideoKeyColorSet();
bool VideoPlaneHasPicture();
bool DisplayDrawn();
// Colour of the test pattern at a screen point (for tests and the viewer).
uint32_t TestPatternPixel(int x, int y);

// What GetDC(NULL) / CreateDC("DISPLAY") draw on; cleared by ClearDisplayDrawing.
SurfacePtr DisplaySurface();
void ClearDisplayDrawing();

// PNG files (8-bit RGB), written through libpng.
bool WritePng(const Surface& surface, const std::string& hostPath);
bool WritePng(const uint32_t* pixels, int width, int height, const std::string& hostPath);
bool ReadPng(const std::string& hostPath, int& width, int& height, std::vector<uint32_t>& pixels);

// Surface pixel values and colours: a surface pixel is 0x00RRGGBB.
inline uint32_t PixelFromColor(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorFromPixel(uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }

}  // namespace platform::gdi
