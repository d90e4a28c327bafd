// Trackmark: the full-screen guide-line adjustment over the live rear camera.
// It keeps the guide-line record, draws the two line pictures and saves the
// board's guide picture "\DataStorage\Parking.dat".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "afxwin.h"
#include "framework/skin.h"
#include "framework/window.h"
#include "images.h"
#include "shell/records.h"

constexpr UINT kTrackmarkFrameResource = 128;
constexpr DWORD kTrackmarkFrameStyle = 0xCF8000;
constexpr UINT kGuideLineViewId = 65008;
constexpr UINT kGuideLineButtonDown = 1034, kGuideLineButtonUp = 1035;
constexpr COLORREF kGuideLineBackground = RGB(16, 0, 16);
constexpr int kGuideLineHeight = 254;
constexpr int kGuideLineStep = 5;
constexpr int kScreenWidth = 800, kScreenHeight = 480;
// 1: the guide picture is written 3 bytes a pixel (B, G, R); 0: 16-bit RGB565.
constexpr int kGuidePictureThreeBytes = 1;

inline constexpr const WCHAR* kTrackmarkSettingFile = u"\\DataStorage\\TrackmarkSetting.cfg";
inline constexpr const WCHAR* kGuideBitmapFile = u"\\ResidentFlash\\System\\Images\\Rearguide\\rearguide-bg.bmp";
inline constexpr const WCHAR* kGuidePictureFile = u"\\DataStorage\\Parking.dat";

struct GuideLineShape {
  int width;
  int leftX;
  int rightX;
  int leftImage;
  int rightImage;
};
extern const GuideLineShape kGuideLineShapes[5];

// Trackmark's own guide-line record, read and written whole.
extern REARGUIDE_SETTING g_RearguideSetting;

// The skin over Trackmark's image table.
class CImageController : public CUL2DSkin {
 public:
  CImageController() : CUL2DSkin(g_TrackmarkImages, kTrackmarkImageRows) {}
  // Loads ids 1 to 22 once: 1, or 0 when already loaded.
  int LoadImages();
};
extern CImageController g_ImageController;

// The one screen.
extern CUL2DWindow g_GuideLineView;

class CTrackmarkApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};

// In a namespace of its own: the shell's frame has the same name.
namespace trackmark {
class CMainFrame : public CFrameWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
}  // namespace trackmark
using trackmark::CMainFrame;

// Loads the record: a missing or damaged file, or a shape outside 0 to 4,
// gives the defaults, which are then written.
void LoadRearguideSetting();
void CreateGuideLineView(CWnd* parent);
int DrawGuideLines(CDC& dc);
void OnGuideLineButton(UINT index);
void SelectGuideLineShape(bool forwards);
void MoveLeftLineRight();
void MoveLeftLineLeft();
void MoveRightLineRight();
void MoveRightLineLeft();
// False when the picture could not be made: then no file is written and the
// board is not told.
bool SaveGuideLines();
// Writes the surface's 800x480 as a 24-bit bitmap file; false (its message box
// shown) when a graphics step fails, and then nothing is written.
bool SaveScreenToBitmap(CDC* surface, LPCWSTR path);
// Reads a bitmap file and takes its pixels, refusing one whose header does
// not describe an 800x480 24-bit picture inside the file.
BOOL ReadBitmapInfo(LPCWSTR path);
// The pixel start of a bitmap file's bytes when its header describes an
// 800x480 24-bit picture whose pixels lie inside them.
bool FindBitmapPixels(std::string_view file, size_t* start);
// Writes "\DataStorage\Parking.dat" from the bitmap read last; false when
// none was read or the file could not be written whole.
bool WriteGuideLineRaw();

// The graphics calls of the save, replaceable so a test can make one fail.
struct TrackmarkGraphics {
  HDC (*createCompatibleDC)(HDC) = ::CreateCompatibleDC;
  HBITMAP (*createDIBSection)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD) = ::CreateDIBSection;
  BOOL (*bitBlt)(HDC, int, int, int, int, HDC, int, int, DWORD) = ::BitBlt;
};
extern TrackmarkGraphics g_TrackmarkGraphics;
// How the frame's end ends the process; a test that runs the frame in its own
// process replaces it.
extern void (*g_TrackmarkEndProcess)(UINT exitCode);
