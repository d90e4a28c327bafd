// The 800x480 screen: top-level window surfaces stacked over the video plane.
#pragma once

#include <string>
#include <vector>

#include "gdi/surface.h"

namespace platform::gdi {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

// Stacks `layers` (bottom to top) and the display DC's drawing above them. The
// video plane shows wherever the topmost layer at a pixel holds the key colour
// or the skin's transparent colour RGB(255, 0, 255) (both compared at the
// display's 16-bit depth), black while no picture is on it.
// Returns an 800x480 surface.
SurfacePtr ComposeScreen(const std::vector<ScreenLayer>& layers);

// The screen of several processes: their layers (bottom to top), the video
// plane and key colour of the process that shows video, and each process's
// display-DC drawing (800x480, as DisplaySurface holds it), stacked on top.
struct ScreenSources {
  const uint32_t* plane = nullptr;  // 800x480; null: no picture, the holes are black
  COLORREF key = RGB(255, 0, 255);
  std::vector<const uint32_t*> drawings;
  // The overlay mixer's layers (800x480, as OverlaySurface): mixed into the
  // video, so seen wherever the video plane shows through the windows.
  std::vector<const uint32_t*> overlays;
};
SurfacePtr ComposeScreen(const std::vector<ScreenLayer>& layers, const ScreenSources& sources);

// The video plane: shown in the holes once a player draws into it (until then
// the holes are black and the surface holds a test pattern). The plane's
// surface is 800x480; lock its mutex while drawing.
SurfacePtr VideoPlane();
void SetVideoPlanePicture(const uint32_t* pixels, int width, int height);  // scaled to fit
void ResetVideoPlaneTestPattern();
// Scales a picture (0x00RRGGBB, `stride` pixels a row) into `dst` of the plane,
// clipped to the screen; the rest of the plane is painted black first when
// `clearRest` is set. Counts as a picture on the plane.
void DrawVideoPlaneRect(const uint32_t* pixels, int width, int height, int stride, RECT dst, bool clearRest);
// Counts the changes of the plane's picture, so a renderer that would draw the
// same picture again can tell it is still there.
uint64_t VideoPlaneVersion();
void SetVideoKeyColor(COLORREF key);
COLORREF GetVideoKeyColor();
// Whether this process set a key colour, put a picture on the plane, or drew
// on the display DC (what the screen of several processes takes from it).
bool VideoKeyColorSet();
bool VideoPlaneHasPicture();
bool DisplayDrawn();
// Colour of the test pattern at a screen point (for tests and the viewer).
uint32_t TestPatternPixel(int x, int y);
// The rear camera's picture on a unit without a camera device: seven colour
// bars at three-quarter level over a dark strip, as a camera test source gives.
uint32_t CameraPicturePixel(int x, int y);

// What GetDC(NULL) / CreateDC("DISPLAY") draw on; cleared by ClearDisplayDrawing.
SurfacePtr DisplaySurface();
void ClearDisplayDrawing();

// The overlay mixer's layer of this process, mixed into the video (shown where
// the plane shows) and only while the process lives: a picture (0x00RRGGBB,
// `stride` pixels a row) at the screen's top left, clipped to it, where
// `transparent` lets the video through. A new picture replaces the old one
// whole; none clears it.
void SetOverlayPicture(const uint32_t* pixels, int width, int height, int stride, uint32_t transparent);
// The same from RGB565 pixels, copied as they are (the colours are taken when
// the screen is composed, so a picture sent many times costs one copy each).
void SetOverlayPicture565(const uint16_t* pixels, int width, int height, int stride, uint16_t transparent);
void ClearOverlayPicture();
bool OverlayShown();
SurfacePtr OverlaySurface();  // 800x480; pixels outside the picture are untouched

// PNG files (8-bit RGB), written through libpng.
bool WritePng(const Surface& surface, const std::string& hostPath);
bool WritePng(const uint32_t* pixels, int width, int height, const std::string& hostPath);
bool ReadPng(const std::string& hostPath, int& width, int& height, std::vector<uint32_t>& pixels);

// Surface pixel values and colours: a surface pixel is 0x00RRGGBB.
inline uint32_t PixelFromColor(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorFromPixel(uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }

}  // namespace platform::gdi
