/*
 * Lets the user move and reshape two parking guide lines and turns the result into a picture file;
 * it also runs the camera view with its timed close button. Buttons change the working positions
 * in g_AvinView, while g_SavedGuideLinePos holds the last saved ones. A save draws the lines into
 * g_AvinGuideBitmap on the UI thread, lets a worker write the file, and finishes in EndSave when
 * the worker's message arrives. m_bSaving spans that whole path, so the bitmap and the copied
 * positions belong to one save at a time.
 */
#include "screens/avin.h"

#include <vector>

#include "board/halport.h"
#include "gdi/bitmaps.h"
#include "kernel/files.h"
#include "mfc/app.h"
#include "screens/settings.h"
#include "shell/click_sound.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/module_trace.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
#include "user/dialogs.h"
#include "user/timers.h"
#include "user/windows.h"

// The guide picture's path is built with the screen's other globals.
static const WCHAR* const g_AvinGuidePath = u"\\ResidentFlash\\System\\Images\\Rearguide\\rearguide-bg.bmp";
// Filled by the UI thread before the save worker starts, then read by the worker.
CUL2DMemDC g_AvinGuideBitmap;
AvinController g_AvinController;
CUL2DWindow g_AvinWnd;
AvinView g_AvinView;

namespace {
platform::mfc::StartupRegistration s_row(kRowAvin, "AV-in screen", nullptr);

constexpr UINT kButtonUp = 9691, kButtonDown = 9692, kTouchUp = 9693, kTouchDown = 9694;
// Posted by the save worker to the main frame: wParam 1 when the picture was written.
constexpr UINT kSaveDone = 9690;
constexpr UINT TID_AVIN_CLOSE_BUTTON = 5100;
constexpr COLORREF kPink = RGB(255, 0, 255);

// A timer belongs to a window and an id, so setting and killing it both go through this function
// to reach the same window.
HWND Frame() {
  if (HWND w = UL2DGetMainWindow()) return w;
  return g_ShellManager.m_hwndFrame;
}

// Paints before returning, so SetBusy has the wait picture on screen before the saving work goes
// on.
void Refresh() {
  if (!g_AvinWnd.m_hWnd) return;
  InvalidateRect(g_AvinWnd.m_hWnd, nullptr, TRUE);
  UpdateWindow(g_AvinWnd.m_hWnd);
}

// A shape outside 0 to 4 falls back to shape 0, which keeps the table index in range.
int Width(int shape) { return kGuideLineShapes[shape >= 0 && shape <= 4 ? shape : 0].width; }

struct ButtonRow {
  int x, y, w, h, touchY, normal, pressed;
};
// The index is the button number that OnCommand receives: 0 closes, 1 leaves for the settings, 2
// saves, 3 and 4 move the left line, 5 and 6 the right line, 7 and 8 change the shape.
constexpr ButtonRow kButtons[9] = {
    {730, 10, 52, 52, 10, 264, 265},   {716, 10, 74, 55, 10, 352, 353},   {634, 10, 74, 55, 10, 332, 333},
    {82, 416, 71, 55, 435, 334, 335},  {10, 416, 72, 55, 416, 336, 337},  {719, 416, 71, 55, 416, 334, 335},
    {647, 416, 72, 55, 416, 336, 337}, {329, 416, 72, 55, 416, 338, 339}, {401, 416, 71, 55, 416, 340, 341},
};

// The bitmap is created at the first save and kept for later ones.
bool EnsureGuideBitmap() {
  if (g_AvinGuideBitmap.IsCreated()) return true;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  CDC ref;
  ref.Attach(screen);
  g_AvinGuideBitmap.Create(ref, 800, 480);
  // The screen DC came from GetDC and must go back through ReleaseDC. Without the Detach, ref
  // would still own it and delete it when destroyed.
  ref.Detach();
  ReleaseDC(nullptr, screen);
  return g_AvinGuideBitmap.IsCreated();
}
}  // namespace

AvinController::AvinController() {}

// The parking line setting decides which file a save replaces. The save worker calls this, so the
// setting is read when the picture is written, not when the button is pressed.
const WCHAR* AvinController::GuidePicturePath() {
  return g_GeneralConfigData.IsParkingLineOn() == 1 ? u"\\DataStorage\\parking.dat"
                                                    : u"\\ResidentFlash\\System\\parking1.dat";
}

void AvinView::Init(HWND parent) {
  (void)g_AvinGuidePath;
  CUL2DWindow& w = g_AvinWnd;
  w.SetButtonUpMsg(kButtonUp);
  w.SetButtonDownMsg(kButtonDown);
  w.SetUpMsg(kTouchUp);
  w.SetDownMsg(kTouchDown);
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 64)) return;
  w.SetBackgroundColor(0);
  w.SetButtonCount(9);
  for (int i = 0; i < 9; ++i) {
    const ButtonRow& r = kButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetPos(r.x, r.y);
    b.SetSize(r.w, r.h);
    b.SetTouchPos(r.x, r.touchY);
    b.SetTouchSize(r.w, r.h);
    b.SetImageSetCount(1);
    b.SetImageSet(0, r.normal, r.pressed, r.normal);
    b.SetKeyColor(kPink);
    b.SetTransparent(1);
    b.SetVisible(1);
  }
  w.SetImageCount(2);
  CUL2DImage& wait = w.m_images[0];
  wait.SetPos(198, 152);
  wait.SetSize(396, 177);
  wait.SetFrameCount(1);
  wait.SetImage(354);
  wait.SetVisible(1);
  CUL2DImage& title = w.m_images[1];
  title.SetPos(180, 40);
  title.SetSize(442, 42);
  title.SetFrameCount(1);
  title.SetImage(355);
  title.SetKeyColor(RGB(0, 0, 0));
  title.SetTransparent(1);
  title.SetVisible(1);
  w.SetLabelCount(1);
  w.m_labels[0].SetRect(0, 30, 800, 100);
  w.SetLabelDrawer(0);
  w.SetLabelFont(0, u"DIR540", RGB(255, 255, 255), 400, 40, 5);
  w.SetLabelTransparent(0, 1);
  w.SetLabelText(0, CString(u"\uD6C4\uC9C4 \uAE30\uC5B4\uB97C \uB123\uC5B4\uC11C \uC870\uC815\uD558\uC138\uC694."));
  w.m_labels[0].SetVisible(1);
  w.SetPaintCallback([this](CDC& dc) { return Paint(dc); });
  w.EnablePaintCallback(1);
  ShowAdjustButtons(1);
}

void AvinView::ShowAdjustButtons(BYTE show) {
  for (UINT i = 1; i <= 8; ++i) g_AvinWnd.m_buttons[i].SetVisible(show ? 1 : 0);
}

// Used for the screen and for the saved bitmap alike, so the file shows the lines as the user
// placed them. Each shape has a left and a right picture: shape 2 uses 344 and 349.
void AvinView::DrawGuideLines(CDC& dc) {
  const int shape = m_nShape >= 0 && m_nShape <= 4 ? m_nShape : 0;
  const int w = Width(shape);
  // Black is left out so that only the lines are drawn. The skin is shared, so transparency is
  // switched off again afterwards, or black would go missing from later pictures too.
  g_Skin.SetTransparent(1, RGB(0, 0, 0));
  g_Skin.DrawImagePart(&dc, 342 + shape, m_nLeftX, kGuideLineTop, w, kGuideLineHeight, 0, 0, SRCCOPY);
  g_Skin.DrawImagePart(&dc, 347 + shape, m_nRightX, kGuideLineTop, w, kGuideLineHeight, 0, 0, SRCCOPY);
  g_Skin.SetTransparent(0, 0);
}

// Later items cover earlier ones: background, lines, buttons, then images, so the wait picture
// lies on top. Hidden controls are skipped, and button 0 isn't drawn here.
int AvinView::Paint(CDC& dc) {
  dc.FillSolidRect(0, 0, 800, 480, m_bKeyColor ? g_ShellManager.GetKeyColor() : RGB(0, 0, 0));
  DrawGuideLines(dc);
  CUL2DWindow& w = g_AvinWnd;
  for (UINT i : {2u, 1u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    CUL2DButton& b = w.m_buttons[i];
    if (b.IsVisible()) b.DrawAt(dc, b.GetX(), b.GetY(), &g_Skin);
  }
  for (UINT i = 0; i < 2; ++i)
    if (w.m_images[i].IsVisible()) w.DrawImage(dc, i);
  return 0;
}

void AvinView::SetBusy(BYTE busy) {
  g_AvinWnd.m_images[0].SetVisible(busy ? 1 : 0);
  g_AvinWnd.SetWholeWindowMode(busy ? 1 : 0);
  Refresh();
}

void AvinController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kButtonUp: OnCommand(UINT(wParam)); break;
    case kButtonDown: g_ClickSound.Play(); break;
    case kTouchUp: OnScreenTouched(int(wParam), int(lParam)); break;
    case kSaveDone: EndSave(BOOL(wParam)); break;
    default: break;
  }
}

void AvinController::OnTimer(UINT_PTR id) {
  if (id != TID_AVIN_CLOSE_BUTTON) return;
  g_AvinView.m_bCloseShown = 0;
  g_AvinWnd.m_buttons[0].SetVisible(0);
  Refresh();
  // Windows timers repeat until killed; this one should hide the button just once per showing.
  KillTimer(Frame(), TID_AVIN_CLOSE_BUTTON);
}

void AvinController::ShowCameraView() {
  omnideck::TraceModuleCall("AvinController::ShowCameraView");
  CUL2DWindow& w = g_AvinWnd;
  // The close button takes a touch whenever it shows.
  w.m_buttons[0].SetVisible(1);
  w.m_buttons[0].SetTouchSize(52, 52);
  // The button hides after 10 seconds unless a touch starts the time again.
  SetTimer(Frame(), TID_AVIN_CLOSE_BUTTON, 10000, nullptr);
  g_AvinView.m_bCloseShown = 1;
  for (UINT i = 1; i <= 8; ++i) w.m_buttons[i].SetVisible(0);
  w.m_labels[0].SetVisible(0);
  w.m_images[0].SetVisible(0);
  w.m_images[1].SetVisible(0);
  // Without the callback Paint doesn't run, so the guide lines and adjusting buttons aren't drawn
  // over the camera view.
  w.EnablePaintCallback(0);
}

// Touches count only outside adjust mode. Setting a timer with the same window and id replaces the
// running one, so each touch gives the close button a fresh 10 seconds.
void AvinController::OnScreenTouched(int, int) {
  if (m_nSubState == 1) return;
  if (!g_AvinView.m_bCloseShown) {
    g_AvinView.m_bCloseShown = 1;
    g_AvinWnd.m_buttons[0].SetVisible(1);
    g_AvinWnd.m_buttons[0].SetTouchSize(52, 52);
    g_AvinWnd.RedrawButton(0);
  }
  SetTimer(Frame(), TID_AVIN_CLOSE_BUTTON, 10000, nullptr);
}

// Drops unsaved moves by copying the saved positions back into the view. An out-of-range saved
// shape becomes 0.
void AvinController::RestoreGuideLine() {
  omnideck::TraceModuleCall("AvinController::RestoreGuideLine");
  g_AvinView.m_nLeftX = g_SavedGuideLinePos.leftX;
  g_AvinView.m_nRightX = g_SavedGuideLinePos.rightX;
  g_AvinView.m_nShape = g_SavedGuideLinePos.shape >= 0 && g_SavedGuideLinePos.shape <= 4 ? g_SavedGuideLinePos.shape : 0;
}

void AvinController::ShowAdjustView() {
  omnideck::TraceModuleCall("AvinController::ShowAdjustView");
  CUL2DWindow& w = g_AvinWnd;
  w.m_buttons[0].SetVisible(0);
  for (UINT i = 1; i <= 8; ++i) w.m_buttons[i].SetVisible(1);
  w.m_images[0].SetVisible(0);
  w.m_images[1].SetVisible(1);
  w.EnablePaintCallback(1);
}

void AvinController::SetAdjustMode(UINT mode) {
  omnideck::TraceModuleCall("AvinController::SetAdjustMode", long(mode));
  m_nSubState = mode;
  g_AvinView.ShowAdjustButtons(mode == 1 ? 1 : 0);
  // Only entering mode 1 is signalled here; the matching FALSE is sent by button 1 in OnCommand.
  if (m_nSubState == 1) SetChangeParkingLineMode(TRUE);
}

void AvinController::ChangeShape(BOOL forward) {
  AvinView& v = g_AvinView;
  const int old = v.m_nShape;
  // Adding 4 steps back without going negative: from shape 0 it gives 4, whereas (0 - 1) % 5 would
  // be -1 in C++.
  v.m_nShape = forward ? (old + 1) % 5 : (old + 4) % 5;
  // The right line's right edge stays where it was.
  v.m_nRightX += Width(old) - Width(v.m_nShape);
}

// Moves go in steps of 5 pixels, and one that would break a limit is ignored. The lines may touch
// but not cross, and both stay within the 800 pixel width. Only moves and shape changes reach the
// repaint at the end.
void AvinController::OnCommand(UINT button) {
  AvinView& v = g_AvinView;
  const int w = Width(v.m_nShape);
  switch (button) {
    case 0: g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0); return;
    case 1:
      // Leaves without saving: moved lines are not copied into g_SavedGuideLinePos here.
      SetChangeParkingLineMode(FALSE);
      g_ScenarioController.RunStep(66);
      g_ScenarioController.RunStep(65);
      g_ScenarioController.RunStep(68);
      g_ScenarioController.RunStep(3);  // the settings' first page
      g_GeneralConfigData.SetCurrentMode(2);
      return;
    case 2: StartSaveGuideLine(); return;
    case 3:
      if (v.m_nLeftX + 5 + w <= v.m_nRightX) v.m_nLeftX += 5;
      break;
    case 4:
      // From the default of 67 the left line can go down to 2; the next step would give -3 and is
      // refused.
      if (v.m_nLeftX - 5 > 0) v.m_nLeftX -= 5;
      break;
    case 5:
      if (v.m_nRightX + 5 + w <= 800) v.m_nRightX += 5;
      break;
    case 6:
      if (v.m_nRightX - 5 >= v.m_nLeftX + w) v.m_nRightX -= 5;
      break;
    case 7: ChangeShape(FALSE); break;
    case 8: ChangeShape(TRUE); break;
    default: return;
  }
  if (g_AvinWnd.m_hWnd) InvalidateRect(g_AvinWnd.m_hWnd, nullptr, TRUE);
}

BOOL AvinController::StartSaveGuideLine() {
  // One save at a time: a second one would race the first over the same files.
  if (m_bSaving.exchange(true)) return FALSE;
  g_AvinView.SetBusy(1);
  // Copied now because EndSave must store the positions that were drawn, even if the view's own
  // change while the worker runs.
  m_saveLeft = g_AvinView.m_nLeftX;
  m_saveRight = g_AvinView.m_nRightX;
  m_saveShape = g_AvinView.m_nShape;
  // A failed bitmap doesn't stop the save here: the worker finds it missing, reports it and
  // returns FALSE.
  if (EnsureGuideBitmap()) {
    g_AvinGuideBitmap.FillSolidRect(0, 0, 800, 480, RGB(0, 0, 0));
    g_AvinView.DrawGuideLines(g_AvinGuideBitmap);
  }
  m_pSaveThread = AfxBeginThread(&AvinController::SaveGuideLineThread, this, THREAD_PRIORITY_NORMAL);
  if (!m_pSaveThread) {
    // No worker means no message will come, so the busy state and the flag are cleared right here.
    EndSave(FALSE);
    return FALSE;
  }
  return TRUE;
}

UINT AvinController::SaveGuideLineThread(LPVOID param) {
  auto* self = static_cast<AvinController*>(param);
  BOOL written = self->WriteGuidePicture();
  // The window belongs to the UI thread: it ends the busy state there.
  HWND frame = Frame();
  if (!frame || !PostMessageW(frame, kSaveDone, written, 0)) self->m_bSaving = false;
  return 0;
}

// Runs on the UI thread. Positions are stored only after the picture was written, so a failed save
// leaves the old positions with the old picture. ChangeParkingLine comes after both, and the flag
// is cleared last so that no new save can start in between.
void AvinController::EndSave(BOOL written) {
  m_pSaveThread = nullptr;
  if (written) {
    SaveGuideLinePos();
    g_ShellManager.SaveTrackmarkSetting();
  }
  g_AvinView.SetBusy(0);
  if (written) ChangeParkingLine();
  m_bSaving = false;
}

void AvinController::SaveGuideLinePos() {
  // Both lines get the same fixed top, since they only move sideways.
  g_SavedGuideLinePos = GUIDE_LINE_POS{m_saveLeft, kGuideLineTop, m_saveRight, kGuideLineTop, m_saveShape};
}

// Copies the bitmap into a 24-bit DIB to reach its pixels, then packs them into 16 bits each. The
// file has no header, just 800 * 480 * 2 = 768000 bytes, rows from the top.
BOOL AvinController::WriteGuidePicture() {
  if (!g_AvinGuideBitmap.IsCreated()) {
    MessageBoxW(nullptr, u"CreateCompatibleDC has failed", u"Failed", MB_OK);
    return FALSE;
  }
  HDC mem = CreateCompatibleDC(g_AvinGuideBitmap.GetSafeHdc());
  if (!mem) {
    MessageBoxW(nullptr, u"CreateCompatibleDC has failed", u"Failed", MB_OK);
    return FALSE;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 800;
  info.bmiHeader.biHeight = -480;  // rows from the top, as on the screen
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    MessageBoxW(nullptr, u"CreateCompatibleBitmap Failed", u"Failed", MB_OK);
    DeleteDC(mem);
    return FALSE;
  }
  HGDIOBJ old = SelectObject(mem, dib);
  BOOL ok = BitBlt(mem, 0, 0, 800, 480, g_AvinGuideBitmap.GetSafeHdc(), 0, 0, SRCCOPY);
  if (!ok) MessageBoxW(nullptr, u"BitBlt has failed", u"Failed", MB_OK);
  if (ok) {
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    // DIB rows are padded to a multiple of 4 bytes; 800 * 3 = 2400 already is one, so the stride
    // stays 2400.
    const size_t stride = (800 * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> out(800 * 480 * 2);
    for (int y = 0; y < 480; ++y) {
      const uint8_t* row = src + size_t(y) * stride;
      for (int x = 0; x < 800; ++x) {
        // A 24-bit DIB stores each pixel as blue, green, red.
        const uint8_t b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
        // Keeps 5 bits of red, 6 of green and 5 of blue. Red 255, green 128, blue 64 give 0xF800 |
        // 0x0400 | 0x0008 = 0xFC08, stored low byte first as 08 FC.
        const uint16_t px = uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
        const size_t at = (size_t(y) * 800 + size_t(x)) * 2;
        out[at] = uint8_t(px & 0xFF);
        out[at + 1] = uint8_t(px >> 8);
      }
    }
    // Flushed beside the destination, then renamed over it: the board never
    // sees half a picture, and a cut leaves the old one.
    ok = platform::ReplaceRecordFile(GuidePicturePath(), out.data(), DWORD(out.size()));
  }
  // The DIB has to be deselected before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  return ok;
}

void AvinController::ResetGuideLine() {
  g_SavedGuideLinePos = GUIDE_LINE_POS{67, 120, 473, 120, 0};
  g_ShellManager.SaveTrackmarkSetting();
  // The working copy is reset as well, so the next paint shows the default lines.
  g_AvinView.m_nLeftX = g_SavedGuideLinePos.leftX;
  g_AvinView.m_nRightX = g_SavedGuideLinePos.rightX;
  g_AvinView.m_nShape = g_SavedGuideLinePos.shape;
  // The factory picture replaces the one in use in one rename; without a
  // factory picture the one in use goes, as a reset asks.
  std::string factory;
  if (platform::ReadDeviceFile(u"\\ResidentFlash\\System\\Images\\Rearguide\\parking.dat", factory, 800 * 480 * 3))
    platform::ReplaceRecordFile(u"\\DataStorage\\parking.dat", factory.data(), DWORD(factory.size()));
  else
    DeleteFileW(u"\\DataStorage\\parking.dat");
  // Called last, once the picture file has been replaced or removed.
  ChangeParkingLine();
}
