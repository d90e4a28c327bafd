// Trackmark's frame, screen, moves and save.
#include "trackmark.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "board/halport.h"
#include "framework/progress.h"
#include "kernel/files.h"
#include "playback/camera.h"
#include "shell/shell_manager.h"
#include "user/resources.h"

// The code runs a full-screen view that places two guide-line pictures over the camera image and
// saves the result for the board. The frame loads the pictures and the stored record, then builds
// the view. A released button returns to the frame as a message and leads to a move, a shape
// change, a save or a close. Moves and shape changes edit one shared record and invalidate the
// view, whose paint callback redraws from it. Saving repeats the drawing off screen, writes a
// bitmap, reads it back and turns it into the raw picture before the board is told.
const GuideLineShape kGuideLineShapes[5] = {
    {260, 67, 473, 13, 18}, {230, 77, 493, 14, 19}, {200, 87, 513, 15, 20},
    {170, 97, 533, 16, 21}, {130, 107, 553, 17, 22},
};

// The shape member must stay within 0 to 4: drawing and moving use it as an index into
// kGuideLineShapes without a further check.
REARGUIDE_SETTING g_RearguideSetting;


CImageController g_ImageController;
CUL2DWindow g_GuideLineView;
TrackmarkGraphics g_TrackmarkGraphics;

namespace {

// TerminateProcess ends the process at once, so work that must be done on closing has to come
// before this call.
void EndProcess(UINT exitCode) { TerminateProcess(GetCurrentProcess(), exitCode); }

// The last three members are image ids, that is, row numbers in g_TrackmarkImages.
struct ButtonRow {
  int x, y, w, h;
  int normal, pressed, selected;
};
// Every touch area is the drawn rectangle.
constexpr ButtonRow kButtons[8] = {
    {634, 10, 74, 55, 1, 2, 1},  {716, 10, 74, 55, 3, 4, 3},  {82, 416, 71, 55, 5, 6, 5},
    {10, 416, 72, 55, 7, 8, 7},  {719, 416, 71, 55, 5, 6, 5}, {647, 416, 72, 55, 7, 8, 7},
    {329, 416, 72, 55, 9, 10, 9}, {401, 416, 71, 55, 11, 12, 11},
};
// This is the order of set-up, left to right within each pair of arrows. A button keeps its own
// index, which OnGuideLineButton switches on.
constexpr UINT kButtonOrder[8] = {0, 1, 3, 2, 5, 4, 6, 7};
constexpr const WCHAR* kLabelText = u"후진 기어를 넣어서 조정하세요!!";

// The bitmap read last.
std::string g_bitmap;
// An offset rather than a pointer, so it stays right when the bytes are moved into g_bitmap. It
// has meaning only while g_bitmap is not empty.
size_t g_pixelStart = 0;
int g_bitmapWidth = 0, g_bitmapHeight = 0;

// 800 x 480 x 3 gives 1,152,000 bytes. A row is 2400 bytes, a multiple of 4, so the bitmap rows
// need no padding and the pixels can be copied and walked as one block.
constexpr size_t kPixelBytes = size_t(kScreenWidth) * kScreenHeight * 3;
constexpr size_t kBitmapFileSize = 54 + kPixelBytes;

// Low byte first, as bitmap headers need: 0x1234 is stored as 34 12. The caller must make sure
// that both bytes lie inside the string.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
// Low byte first again: the file size 1,152,054 is 0x00119436 and is stored as 36 94 11 00.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The window check lets the record be changed while the view has no window.
void InvalidateView(BOOL erase) {
  if (g_GuideLineView.m_hWnd) g_GuideLineView.Invalidate(erase);
}

}  // namespace

void (*g_TrackmarkEndProcess)(UINT exitCode) = EndProcess;

int CImageController::LoadImages() {
  // A second call must not load again, as it would overwrite the bitmap handles already in the
  // table.
  if (m_imagesLoaded) return 0;
  // The blank rows before and after the table are never loaded.
  for (int i = 1; i < kTrackmarkImageRows - 1; ++i) {
    std::u16string full = u"\\ResidentFlash\\System\\Images\\";
    full += g_TrackmarkImages[i].path;
    g_TrackmarkImages[i].bitmap = SHLoadDIBitmap(full.c_str());
  }
  m_imagesLoaded = 1;
  return 1;
}

// ---- application and frame

BOOL CTrackmarkApp::InitInstance() {
  SetRegistryKey(u"Local AppWizard-Generated Applications");
  // The frame resource has to be registered before LoadFrame asks for it by the same id.
  platform::user::ResourceTable table;
  table.frames.push_back(kTrackmarkFrameResource);
  platform::user::AddResources(table);
  CMainFrame* frame = new (std::nothrow) CMainFrame;
  if (!frame) return FALSE;
  m_pMainWnd = frame;
  frame->LoadFrame(kTrackmarkFrameResource, kTrackmarkFrameStyle, nullptr, nullptr);
  frame->SetWindowPos(nullptr, 0, 0, kScreenWidth, kScreenHeight, SWP_NOSIZE | SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  return TRUE;
}

void LoadRearguideSetting() {
  // Reading into a local keeps a failed or refused record from touching the one in use.
  REARGUIDE_SETTING loaded;
  if (g_ShellManager.ReadConfigFile(kTrackmarkSettingFile, &loaded, sizeof loaded) && loaded.shape >= 0 &&
      loaded.shape <= 4) {
    g_RearguideSetting = loaded;
    return;
  }
  g_RearguideSetting = REARGUIDE_SETTING{};
  g_ShellManager.WriteConfigFile(kTrackmarkSettingFile, &g_RearguideSetting, sizeof g_RearguideSetting);
}

namespace trackmark {

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()


int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  SetWindowText(u"TRACKMARK");
  UL2DSetMainWindow(m_hWnd);  // the screen's button messages come here
  // Pictures and record must both be ready before the view is created, because CreateGuideLineView
  // ends by painting from them.
  g_ImageController.LoadImages();
  LoadRearguideSetting();
  CreateGuideLineView(this);
  // Paired with the FALSE call in OnDestroy.
  SetChangeParkingLineMode(TRUE);
  g_AviPlayCtl.SetVideoRect(RECT{0, 0, kScreenWidth, kScreenHeight});
  g_AviPlayCtl.UpdateRenderer(248, 0, 248);
  g_AviPlayCtl.Start();
  // The camera shows through the screen's background: the renderer keys on
  // RGB(16, 0, 16), as the shell's standing key-colour mode does.
  g_AviPlayCtl.UpdateRenderer(GetRValue(kGuideLineBackground), GetGValue(kGuideLineBackground),
                              GetBValue(kGuideLineBackground));
  return 0;
}

void CMainFrame::OnDestroy() {
  // The video and the parking-line mode are ended first, because the default g_TrackmarkEndProcess
  // does not return. The base handler below runs only when that function has been replaced by one
  // that does.
  g_AviPlayCtl.Stop();
  SetChangeParkingLineMode(FALSE);
  g_TrackmarkEndProcess(1);
  CFrameWnd::OnDestroy();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Buttons act on release. The message still goes on to the base class afterwards.
  if (message == kGuideLineButtonUp) OnGuideLineButton(UINT(wParam));
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

}  // namespace trackmark

// ---- screen

void CreateGuideLineView(CWnd* parent) {
  CUL2DWindow& v = g_GuideLineView;
  v.SetButtonDownMsg(kGuideLineButtonDown);
  v.SetButtonUpMsg(kGuideLineButtonUp);
  v.SetDrawer(&g_ImageController);
  v.SetBackgroundColor(kGuideLineBackground);
  v.Create(parent, 0, 0, kScreenWidth, kScreenHeight, kGuideLineViewId);
  // The count comes before the loop, which indexes m_buttons up to 7.
  v.SetButtonCount(8);
  for (UINT i : kButtonOrder) {
    const ButtonRow& b = kButtons[i];
    CUL2DButton& button = v.m_buttons[i];
    button.SetVisible(1);
    button.SetKeyColor(SKIN_KEY_COLOUR);
    button.SetRect(b.x, b.y, b.w, b.h);
    button.SetTouchPos(b.x, b.y);
    button.SetTouchSize(b.w, b.h);
    button.SetImageSetCount(1);
    button.SetImageSet(0, b.normal, b.pressed, b.selected);
  }
  v.SetLabelCount(1);
  CUL2DLabel& label = v.m_labels[0];
  label.SetVisible(1);
  label.SetRect(0, 74, kScreenWidth, 100);
  label.SetText(kLabelText);
  label.SetFont(u"VNR", RGB(255, 255, 255), 400, 35, 5);
  label.SetTransparent(1);
  v.SetLabelDrawer(0);
  // From here on a repaint of the view runs DrawGuideLines, so the callback must be in place
  // before the first paint below.
  v.SetPaintCallback(DrawGuideLines);
  v.EnablePaintCallback(1);
  v.Invalidate(TRUE);
  v.UpdateWindow();
}

// Serves both the screen and the off-screen surface of SaveGuideLines, so a change here also
// changes the saved picture.
int DrawGuideLines(CDC& dc) {
  const REARGUIDE_SETTING& s = g_RearguideSetting;
  const GuideLineShape& shape = kGuideLineShapes[s.shape];
  // This fill removes the lines at their old places; the handlers rely on it when they invalidate
  // without erasing.
  dc.FillSolidRect(0, 0, kScreenWidth, kScreenHeight, kGuideLineBackground);
  // Black is left out of the line pictures, so the background around the lines stays visible.
  g_ImageController.SetTransparent(1, RGB(0, 0, 0));
  g_ImageController.DrawImageRect(&dc, shape.leftImage, s.leftX, s.leftY, shape.width, kGuideLineHeight);
  g_ImageController.SetTransparent(1, RGB(0, 0, 0));
  g_ImageController.DrawImageRect(&dc, shape.rightImage, s.rightX, s.rightY, shape.width, kGuideLineHeight);
  g_ImageController.SetTransparent(0, 0);
  g_GuideLineView.DrawLabels(dc);
  // The buttons use the skin's own key colour, so the key is changed after the lines are drawn.
  g_ImageController.SetTransparent(1, SKIN_KEY_COLOUR);
  g_GuideLineView.DrawButtons(dc);
  return 0;
}

void OnGuideLineButton(UINT index) {
  // The cases follow the rows of kButtons; reordering that table means changing these numbers too.
  switch (index) {
    case 0: SaveGuideLines(); break;
    case 1:
      if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_CLOSE);
      break;
    case 2: MoveLeftLineRight(); break;
    case 3: MoveLeftLineLeft(); break;
    case 4: MoveRightLineRight(); break;
    case 5: MoveRightLineLeft(); break;
    case 6: SelectGuideLineShape(false); break;
    case 7: SelectGuideLineShape(true); break;
    default: break;
  }
}

void SelectGuideLineShape(bool forwards) {
  int& shape = g_RearguideSetting.shape;
  // The shape wraps at both ends: 4 goes forwards to 0, and 0 goes back to 4.
  shape = forwards ? (shape == 4 ? 0 : shape + 1) : (shape == 0 ? 4 : shape - 1);
  // A new shape discards earlier moves. Going from shape 0 to 1 puts the lines at x 77 and 493,
  // both at y 120.
  g_RearguideSetting.leftX = kGuideLineShapes[shape].leftX;
  g_RearguideSetting.rightX = kGuideLineShapes[shape].rightX;
  g_RearguideSetting.leftY = g_RearguideSetting.rightY = 120;
  InvalidateView(FALSE);
}

void MoveLeftLineRight() {
  REARGUIDE_SETTING& s = g_RearguideSetting;
  // The left picture may touch the right one but not overlap it. With shape 0 (width 260) and the
  // right line at 473, it goes from 67 up to 212, since 217 + 260 would pass 473.
  if (s.leftX + kGuideLineStep + kGuideLineShapes[s.shape].width <= s.rightX) s.leftX += kGuideLineStep;
  InvalidateView(FALSE);
}

void MoveLeftLineLeft() {
  REARGUIDE_SETTING& s = g_RearguideSetting;
  // The position must stay above 0: from 67 the steps end at 2, as the next would give -3.
  if (s.leftX - kGuideLineStep > 0) s.leftX -= kGuideLineStep;
  InvalidateView(FALSE);
}

void MoveRightLineRight() {
  REARGUIDE_SETTING& s = g_RearguideSetting;
  // The right edge must stay on the screen. Shape 0 goes from 473 up to 538, where the edge is at
  // 798; another step would give 803.
  if (s.rightX + kGuideLineStep + kGuideLineShapes[s.shape].width <= kScreenWidth) s.rightX += kGuideLineStep;
  InvalidateView(FALSE);
}

void MoveRightLineLeft() {
  REARGUIDE_SETTING& s = g_RearguideSetting;
  // Mirrors MoveLeftLineRight: with the left line at 67 and width 260 the limit is 327, so the
  // right line goes from 473 down to 328.
  if (s.rightX - kGuideLineStep >= s.leftX + kGuideLineShapes[s.shape].width) s.rightX -= kGuideLineStep;
  InvalidateView(FALSE);
}

// ---- save

bool SaveGuideLines() {
  CClientDC client(&g_GuideLineView);
  CUL2DMemDC surface;
  surface.Create(client, kScreenWidth, kScreenHeight);
  surface.FillSolidRect(0, 0, kScreenWidth, kScreenHeight, kGuideLineBackground);
  DrawGuideLines(surface);
  // The record, both pictures and then the board: nothing is written, and the
  // board not told, unless the picture was made.
  bool ok = SaveScreenToBitmap(&surface, kGuideBitmapFile);
  if (ok) {
    // The record is stored once the bitmap file is written, even if making the raw picture then
    // fails.
    g_ShellManager.WriteConfigFile(kTrackmarkSettingFile, &g_RearguideSetting, sizeof g_RearguideSetting);
    ok = ReadBitmapInfo(kGuideBitmapFile) && WriteGuideLineRaw();
    // The board is told last, when the new picture file is already in place.
    if (ok) ChangeParkingLine();
  }
  surface.Release();
  return ok;
}

bool SaveScreenToBitmap(CDC* surface, LPCWSTR path) {
  const TrackmarkGraphics& g = g_TrackmarkGraphics;
  HDC mem = g.createCompatibleDC(surface->m_hDC);
  if (!mem) {
    MessageBoxW(nullptr, u"CreateCompatibleDC has failed", u"Failed", MB_OK);
    return false;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kScreenWidth;
  // A positive height makes the rows run from bottom to top, the order that the file keeps and
  // WriteGuideLineRaw turns round.
  info.bmiHeader.biHeight = kScreenHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The pixel memory belongs to the section, so bits must not be used after DeleteObject.
  HBITMAP section = g.createDIBSection(surface->m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    DeleteDC(mem);
    MessageBoxW(nullptr, u"CreateCompatibleBitmap Failed", u"Failed", MB_OK);
    return false;
  }
  HGDIOBJ old = SelectObject(mem, section);
  bool ok = g.bitBlt(mem, 0, 0, kScreenWidth, kScreenHeight, surface->m_hDC, 0, 0, SRCCOPY) != FALSE;
  if (!ok) {
    MessageBoxW(nullptr, u"BitBlt has failed", u"Failed", MB_OK);
  } else {
    // The zero fill supplies the header fields not set below, among them the compression field at
    // offset 30, which FindBitmapPixels requires to be 0.
    std::string file(kBitmapFileSize, '\0');
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(kBitmapFileSize));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, kScreenWidth);
    Put32(file, 22, kScreenHeight);
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    std::memcpy(file.data() + 54, bits, kPixelBytes);
    ok = platform::ReplaceRecordFile(path, file.data(), DWORD(file.size())) != FALSE;
  }
  // The section must be out of the device context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(section);
  DeleteDC(mem);
  return ok;
}

bool FindBitmapPixels(std::string_view file, size_t* start) {
  // The size test comes first because the header is read by fixed offsets below 54.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
  // The cast to uint8_t stops bytes of 0x80 and above from being sign-extended into the higher
  // bits.
  auto get32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(file[at + i])) << (8 * i);
    return v;
  };
  size_t at = get32(10);
  // Signed, so a top-down bitmap shows a negative height and is refused.
  int32_t width = int32_t(get32(18)), height = int32_t(get32(22));
  uint16_t bpp = uint16_t(uint8_t(file[28]) | uint8_t(file[29]) << 8);
  // Only the picture this program writes: the walk stays inside the file.
  if (width != kScreenWidth || height != kScreenHeight || bpp != 24 || get32(30) != 0 || at < 54 ||
      at > file.size() || file.size() - at < kPixelBytes)
    return false;
  *start = at;
  return true;
}

BOOL ReadBitmapInfo(LPCWSTR path) {
  std::string bytes;
  // A file that does not open keeps the bitmap read before.
  if (!platform::ReadDeviceFile(path, bytes, kBitmapFileSize * 2)) return FALSE;
  // From here a refused file leaves no bitmap at all, and WriteGuideLineRaw then returns false
  // instead of using an older picture.
  g_bitmap.clear();
  size_t start = 0;
  if (!FindBitmapPixels(bytes, &start)) return FALSE;
  g_bitmap = std::move(bytes);
  g_pixelStart = start;
  g_bitmapWidth = kScreenWidth;
  g_bitmapHeight = kScreenHeight;
  return TRUE;
}

bool WriteGuideLineRaw() {
  if (g_bitmap.empty()) return false;
  const int w = g_bitmapWidth, h = g_bitmapHeight;
  const size_t pixelSize = kGuidePictureThreeBytes ? 3 : 2;
  std::string out(size_t(w) * h * pixelSize, '\0');
  const uint8_t* in = reinterpret_cast<const uint8_t*>(g_bitmap.data()) + g_pixelStart;
  // The bitmap's first stored row is the picture's bottom row.
  for (int stored = 0; stored < h; ++stored) {
    // Stored row 0 becomes row 479, and stored row 479 becomes row 0.
    int row = h - 1 - stored;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = in + (size_t(stored) * w + x) * 3;
      size_t at = (size_t(row) * w + x) * pixelSize;
      if (kGuidePictureThreeBytes) {
        out[at] = char(p[0]);
        out[at + 1] = char(p[1]);
        out[at + 2] = char(p[2]);
      } else {
        // Keeps the top 5 bits of red, 6 of green and 5 of blue. The background (16, 0, 16) gives
        // 0x1000 | 0 | 2 = 0x1002.
        uint16_t v = uint16_t((p[2] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[0] >> 3);
        Put16(out, at, v);
      }
    }
  }
  return platform::ReplaceRecordFile(kGuidePictureFile, out.data(), DWORD(out.size())) != FALSE;
}
