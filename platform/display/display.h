// The one screen of a device root: the top-level windows of every process,
// stacked by z-order over the video plane, and touches routed to the process
// that owns the window under the finger.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gdi/surface.h"
#include "kernel/types.h"
#include "user/input.h"

namespace platform::display {

// Request kinds on the device bus.
constexpr uint32_t kFrameRequest = 0x100;  // the pixels of the asked windows, and the plane
constexpr uint32_t kTouchRequest = 0x101;  // a touch at a screen point, injected by the receiver

// Serves this process's share of the screen and routed touches to the other
// processes of the root, and routes this process's injected touches. Runs
// before main in every program that links platform_display; again does nothing.
void Serve();

// Joins the root's device bus (the window manager attaches with it), so window
// calls (FindWindowW, PostMessageW) reach other processes' windows.
bool Join();

// The composed 800x480 screen over every process of the root. Without the bus
// (or with no other process) it is this process's own screen.
platform::gdi::SurfacePtr ComposeSharedScreen();

// The process that owns the topmost visible top-level window at a screen
// point; 0 when no window is there.
DWORD OwnerAt(int x, int y);

// What crosses between processes. Every record is plain, fixed-width and
// little-endian; the decoders check every length against what arrived.
struct FrameRequestHeader {
  uint32_t magic;  // kFrameMagic
  uint32_t flags;  // kFramePlane | kFrameDrawing | kFrameOverlay: also send these when the process has them
  uint32_t count;  // window handles that follow, uint32_t each
};
static_assert(sizeof(FrameRequestHeader) == 12);

struct FrameReplyHeader {
  uint32_t magic;   // kFrameMagic
  uint32_t key;     // COLORREF
  uint32_t flags;   // kFrame*
  uint32_t count;   // pictures that follow
};
static_assert(sizeof(FrameReplyHeader) == 16);

struct FramePictureHeader {
  uint32_t hwnd;
  int32_t width;   // 0 when the window is not this process's
  int32_t height;  // the picture's pixels follow, 4 bytes each, rows top-down
};
static_assert(sizeof(FramePictureHeader) == 12);

struct TouchRecord {
  uint32_t magic;  // kTouchMagic
  uint32_t kind;   // TouchKind
  int32_t x;       // screen coordinates
  int32_t y;
};
static_assert(sizeof(TouchRecord) == 16);

constexpr uint32_t kFrameMagic = 0x4D524646;  // "FFRM"
constexpr uint32_t kTouchMagic = 0x48435554;  // "TUCH"
constexpr uint32_t kFrameKeySet = 1;       // the key colour was set by the process
constexpr uint32_t kFramePlane = 2;        // an 800x480 plane picture follows the pictures
constexpr uint32_t kFrameDrawing = 4;      // then 800x480 display-DC drawing
constexpr uint32_t kFrameOverlay = 8;      // then the 800x480 overlay mixer's layer
constexpr int kMaxPictureSide = 4096;
constexpr uint32_t kMaxFrameWindows = 1024;
// Pixel bytes of the pictures in one reply; a request asks for no more, and a
// reply leaves out (as 0x0) what would pass it, so every reply fits a bus frame.
constexpr size_t kMaxFramePictureBytes = 8u << 20;

struct FramePicture {
  uint32_t hwnd = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
struct Frame {
  COLORREF key = 0;
  uint32_t flags = 0;
  std::vector<FramePicture> pictures;
  std::vector<uint32_t> plane;    // kFramePlane
  std::vector<uint32_t> drawing;  // kFrameDrawing
  std::vector<uint32_t> overlay;  // kFrameOverlay
};

// Writes a picture reply as its parts are read, so each picture is copied once:
// the pictures first, then the plane, drawing and overlay in that order.
class FrameWriter {
 public:
  FrameWriter(COLORREF key, uint32_t flags, size_t pixelBytes);
  // A window's picture; null pixels: not this process's, or left out (0x0).
  void AddPicture(uint32_t hwnd, int width, int height, const uint32_t* pixels);
  // kFramePlane, kFrameDrawing or kFrameOverlay: 800x480 pixels.
  void AddScreen(uint32_t flag, const uint32_t* pixels);
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> m_out;
  uint32_t m_flags;
  uint32_t m_count = 0;
};

std::vector<uint8_t> EncodeFrameRequest(const std::vector<uint32_t>& hwnds, uint32_t flags);
bool DecodeFrameRequest(std::span<const uint8_t> body, std::vector<uint32_t>* hwnds, uint32_t* flags);
std::vector<uint8_t> EncodeFrame(const Frame& frame);
// `spare`, when given, lends its buffers to the pictures' pixels (taken from its back).
bool DecodeFrame(std::span<const uint8_t> body, Frame* frame, std::vector<std::vector<uint32_t>>* spare = nullptr);
std::vector<uint8_t> EncodeTouch(platform::user::TouchKind kind, int x, int y);
bool DecodeTouch(std::span<const uint8_t> body, platform::user::TouchKind* kind, int* x, int* y);

}  // namespace platform::display
