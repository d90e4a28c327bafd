// The AV-in screen: the camera view's close button, the guide-line moves and
// shapes, and the save into the board's guide picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/halport.h"
#include "framework_fixture.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "screens/avin.h"
#include "unit_fixture.h"
#include "shell/general_config.h"
#include "shell/records.h"

namespace {
using shelltest::Bytes;

// Drives the global view, controller and window of the AV-in screen directly. Tests put line
// positions into the view with Set, send button numbers to the controller's OnCommand, and read
// the result back from the view, the files and the board's call log. A save runs apart from the
// test's thread and ends with message 9690 on m_main, so SaveAndWait has to carry that message to
// the controller before a test looks at the outcome. Since the objects are global, SetUp replaces
// view and controller before each test.
class AvinTest : public screenstest::ScreenUnitTest {
 protected:
  void SetUp() override {
    ScreenUnitTest::SetUp();
    // Fresh objects come before Init, since assigning them later would wipe whatever Init had
    // stored in the view.
    g_AvinView = AvinView();
    g_AvinController = AvinController();
    g_AvinView.Init(m_main);
    Own(g_AvinWnd);
  }
  void TearDown() override {
    // The close button's timer belongs to m_main, so it is stopped here, before the base class
    // tears down; one left armed could otherwise fire later.
    KillTimer(m_main, 5100);
    g_Skin.FreeImages();
    g_AvinGuideBitmap.Release();
    ScreenUnitTest::TearDown();
  }
  static AvinView& V() { return g_AvinView; }
  // Writes the view's fields without the bounds that the move buttons apply, so a test can start
  // from places the buttons would refuse, such as a left line at 500 with the right one at 480.
  void Set(int left, int right, int shape) {
    V().m_nLeftX = left;
    V().m_nRightX = right;
    V().m_nShape = shape;
  }
  // Saves and hands the worker's end to the controller, as the frame does.
  bool SaveAndWait() {
    // False means either that the save was refused here or that its end message did not come
    // within 2000 polls of 5 ms, about 10 s of real time. True says only that the save ended: a
    // failed one posts 9690 as well.
    if (!g_AvinController.StartSaveGuideLine()) return false;
    for (int i = 0; i < 2000; ++i) {
      MSG m;
      // The filter takes 9690 alone and leaves other messages in the queue for the test to check.
      if (PeekMessageW(&m, m_main, 9690, 9690, PM_REMOVE)) {
        g_AvinController.OnMessage(m.message, m.wParam, m.lParam);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Line pictures 342-351 of distinct colours, loaded into the skin.
  void LineSkin() {
    // Shapes count from 0 but the picture files from 1. Each colour depends on the pixel's place
    // within its picture, so a shifted or swapped line gives other values: pixel (5, 3) of a left
    // line is RGB(200, 15, 15).
    for (int s = 0; s < 5; ++s) {
      const int w = kGuideLineShapes[s].width;
      WriteSkin("Rearguide/img_parking_left_" + std::to_string(s + 1) + ".bmp",
                hutest::MakeBmp24(w, 254, [](int x, int y) { return RGB(200, (x * 3) & 0xFF, (y * 5) & 0xFF); }));
      WriteSkin("Rearguide/img_parking_right_" + std::to_string(s + 1) + ".bmp",
                hutest::MakeBmp24(w, 254, [](int x, int y) { return RGB((x * 7) & 0xFF, 90, (y + x) & 0xFF); }));
    }
    // The images already loaded are dropped first, so that the files just written are the ones in
    // use.
    g_Skin.FreeImages();
    g_Skin.LoadImages(1);
  }
  void WriteSkin(const std::string& path, const std::string& bytes) {
    WriteHostFile("ResidentFlash/System/Images/" + path, bytes);
  }
};

// Buttons 3 and 4 move the left line right and left by 5, buttons 5 and 6 the right line. A move
// that would break a bound is dropped whole, not shortened. Shape 0 is 260 wide: from 208 the left
// line goes to 213, where 213 + 260 = 473 just touches the right line; another step would reach
// 478 and is refused.
TEST_F(AvinTest, LineMovesKeepToTheirBounds) {
  struct Row {
    int left, right, shape;
    UINT button;
    int leftAfter, rightAfter;
  } rows[] = {
      {5, 473, 0, 4, 5, 473},       // 5 - 5 is not above 0
      {6, 473, 0, 4, 1, 473},
      {208, 473, 0, 3, 213, 473},   // the left line's right edge may touch the right line
      {213, 473, 0, 3, 213, 473},   // but not pass it
      {67, 535, 0, 5, 67, 540},     // the right line's right edge may reach 800
      {67, 540, 0, 5, 67, 540},
      {67, 332, 0, 6, 67, 327},     // the right line may come back to the left line's edge
      {67, 327, 0, 6, 67, 327},
      {107, 553, 4, 4, 102, 553},
  };
  for (const Row& r : rows) {
    Set(r.left, r.right, r.shape);
    g_AvinController.OnCommand(r.button);
    EXPECT_EQ(V().m_nLeftX, r.leftAfter) << r.left << " " << r.button;
    EXPECT_EQ(V().m_nRightX, r.rightAfter) << r.right << " " << r.button;
  }
}

// Button 8 goes to the next shape and 7 to the previous one. The right line's x shifts by the
// difference in width: 540 + 260 = 800 makes shape 0 260 wide, so going from 473 to 503 keeps the
// right edge at 733 with a 230 wide shape 1. The left line's x never changes here.
TEST_F(AvinTest, ShapeChangesKeepTheRightEdgeAndWrapAround) {
  Set(67, 473, 0);
  g_AvinController.OnCommand(8);
  EXPECT_EQ(V().m_nShape, 1);
  EXPECT_EQ(V().m_nRightX, 503);  // 30 to the right
  g_AvinController.OnCommand(7);
  EXPECT_EQ(V().m_nShape, 0);
  EXPECT_EQ(V().m_nRightX, 473);
  Set(500, 480, 1);  // no bound: past the left line and the edge too
  g_AvinController.OnCommand(7);
  EXPECT_EQ(V().m_nRightX, 450);
  EXPECT_EQ(V().m_nShape, 0);
  // Going back from shape 0 wraps to the last one, 4, and the next step forward returns to 0.
  g_AvinController.OnCommand(7);
  EXPECT_EQ(V().m_nShape, 4);
  g_AvinController.OnCommand(8);
  EXPECT_EQ(V().m_nShape, 0);
  EXPECT_EQ(V().m_nLeftX, 500);
}

TEST_F(AvinTest, CloseButtonShowsForTenSecondsAfterEachTouchAndTakesTouches) {
  CUL2DButton& close = g_AvinWnd.m_buttons[0];
  g_AvinController.ShowCameraView();
  EXPECT_TRUE(close.IsVisible());
  for (int i = 1; i <= 8; ++i) EXPECT_FALSE(g_AvinWnd.m_buttons[i].IsVisible());
  // Touchable at once, though the camera steps set up the screen before it.
  TakePosts(9691);
  // Posts gathered so far were taken out just before, so the single 9691 found after this press
  // and release must come from it.
  SendMessageW(g_AvinWnd.m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(750, 30));
  SendMessageW(g_AvinWnd.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(750, 30));
  std::vector<MSG> ups = TakePosts(9691);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].wParam, 0u);

  // Calling the handler directly stands in for the timer's message and hides the button without
  // waiting.
  g_AvinController.OnTimer(5100);
  EXPECT_FALSE(close.IsVisible());
  EXPECT_EQ(V().m_bCloseShown, 0);
  g_AvinController.OnScreenTouched(400, 240);
  EXPECT_TRUE(close.IsVisible());
  // Each touch arms the 10 s again: 6 s after a second touch it still shows.
  platform::clock::Advance(6000);
  g_AvinController.OnScreenTouched(400, 240);
  // Now 12 s after the first touch but only 6 s after the second: a timer that had not been armed
  // again would have fired by now.
  platform::clock::Advance(6000);
  MSG m;
  bool fired = false;
  while (PeekMessageW(&m, m_main, WM_TIMER, WM_TIMER, PM_REMOVE)) fired = fired || m.wParam == 5100;
  EXPECT_FALSE(fired);
  // This brings the time since the second touch to 10.1 s, just past the limit. The loops only
  // remove the timer messages without dispatching them, so the button is hidden by the OnTimer
  // call further down.
  platform::clock::Advance(4100);
  while (PeekMessageW(&m, m_main, WM_TIMER, WM_TIMER, PM_REMOVE)) fired = fired || m.wParam == 5100;
  EXPECT_TRUE(fired);
  // In the adjust mode a touch does nothing.
  g_AvinController.OnTimer(5100);
  g_AvinController.m_nSubState = 1;
  g_AvinController.OnScreenTouched(400, 240);
  EXPECT_FALSE(close.IsVisible());
}

TEST_F(AvinTest, WrittenPictureEqualsFfmpegsRgb565OfTheSamePicture) {
  ASSERT_TRUE(hutest::HaveTool("ffmpeg"));
  // With the guide lines on, the picture goes to DataStorage/parking.dat, the file read back
  // below.
  g_GeneralConfigData.SetParkingLineOn(1);
  WriteHostFile("DataStorage/.keep", "");
  CClientDC ref(&g_AvinWnd);
  ASSERT_EQ(g_AvinGuideBitmap.Create(ref, 800, 480), 1);
  // Every bit of every channel varies over the picture.
  std::string bgr(800 * 480 * 3, '\0');
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      size_t at = (size_t(y) * 800 + x) * 3;
      // Bytes lie in the order blue, green, red, as both the DIB and ffmpeg's bgr24 expect. Pixel
      // (1, 0), for example, gets blue 7, green 1 and red 11.
      bgr[at] = char((x * 7 + y) & 0xFF);
      bgr[at + 1] = char((x + y * 3) & 0xFF);
      bgr[at + 2] = char((x * y + 11) & 0xFF);
    }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 800;
  // A negative height makes the rows run from the top down, the order of the raw file given to
  // ffmpeg; a positive one would turn the picture upside down.
  info.bmiHeader.biHeight = -480;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(g_AvinGuideBitmap.GetSafeHdc());
  HBITMAP dib = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  std::memcpy(bits, bgr.data(), bgr.size());  // 2400-byte rows need no padding
  HGDIOBJ old = SelectObject(mem, dib);
  ASSERT_TRUE(BitBlt(g_AvinGuideBitmap.GetSafeHdc(), 0, 0, 800, 480, mem, 0, 0, SRCCOPY));
  // A bitmap must not be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);

  ASSERT_TRUE(g_AvinController.WriteGuidePicture());
  const std::string written = ReadHostFile("DataStorage/parking.dat");
  // 800 x 480 pixels of two bytes each, with no header.
  ASSERT_EQ(written.size(), 768000u);
  WriteHostFile("in.bgr", bgr);
  // Without scaling and with dithering off, each output pixel depends only on its own input pixel,
  // which makes a comparison byte by byte possible.
  ASSERT_EQ(hutest::RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 800x480 -i '" + HostPath("in.bgr") +
                               "' -sws_flags neighbor+bitexact -sws_dither none -pix_fmt rgb565le -f rawvideo '" +
                               HostPath("out.raw") + "'"),
            0);
  const std::string expected = ReadHostFile("out.raw");
  ASSERT_EQ(expected.size(), written.size());
  // Finds the first differing byte, and the message shows both bytes of its pixel: byte 1601 is in
  // pixel 800, the first of the second row, made of bytes 1600 and 1601. The message is built only
  // on failure, so its indexes are not used when the files match.
  size_t first = 0;
  while (first < written.size() && written[first] == expected[first]) ++first;
  EXPECT_EQ(first, written.size()) << "first difference at pixel " << first / 2 << ": ours "
                                   << int(uint8_t(written[first & ~size_t(1)])) << "," << int(uint8_t(written[first | 1]))
                                   << " ffmpeg " << int(uint8_t(expected[first & ~size_t(1)])) << ","
                                   << int(uint8_t(expected[first | 1]));
}

TEST_F(AvinTest, SaveWritesThePictureThenThePositionThenTellsTheBoard) {
  LineSkin();
  g_GeneralConfigData.SetParkingLineOn(1);
  g_AvinController.SetAdjustMode(1);
  Set(77, 503, 1);
  ASSERT_TRUE(SaveAndWait());
  EXPECT_FALSE(g_AvinController.IsSaving());
  // The settings file is 24 bytes: left x and y, right x and y, then the shape, as 32-bit values.
  EXPECT_EQ(ReadHostFile("DataStorage/TrackmarkSetting.cfg"),
            Bytes(24).U32(0, 77).U32(4, 120).U32(8, 503).U32(12, 120).U32(16, 1).data);
  // The board takes the 16-bit picture: the left line's first pixel, black elsewhere.
  std::vector<uint8_t> shown;
  ASSERT_TRUE(platform::board::TakeGuidePictureReload(&shown));
  ASSERT_EQ(shown.size(), 800u * 480 * 3);
  auto px = [&](int x, int y) {
    size_t at = (size_t(y) * 800 + x) * 3;
    return RGB(shown[at + 2], shown[at + 1], shown[at]);
  };
  EXPECT_EQ(px(10, 10), RGB(0, 0, 0));
  EXPECT_NE(px(77, 120), RGB(0, 0, 0));
  // The file: RGB565 of the line pictures at their places, black elsewhere.
  const std::string file = ReadHostFile("DataStorage/parking.dat");
  ASSERT_EQ(file.size(), 768000u);
  // Each pixel is stored with its low byte first.
  auto word = [&](int x, int y) {
    size_t at = (size_t(y) * 800 + x) * 2;
    return unsigned(uint8_t(file[at])) | unsigned(uint8_t(file[at + 1])) << 8;
  };
  auto rgb565 = [](int r, int g, int b) { return unsigned(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)); };
  EXPECT_EQ(word(77, 120), rgb565(200, 0, 0));
  // Keeps the top 5, 6 and 5 bits: (200, 15, 15) gives 0xC800 + 0x60 + 1 = 0xC861.
  EXPECT_EQ(word(77 + 5, 120 + 3), rgb565(200, 15, 15));
  EXPECT_EQ(word(503 + 1, 121), rgb565(7, 90, 2));
  // The pixels just left of and just above the line's corner are black, so the line starts exactly
  // at (77, 120).
  EXPECT_EQ(word(76, 120), 0u);
  EXPECT_EQ(word(77, 119), 0u);
  RunWithClock([] { g_AvinController.OnCommand(1); });  // leaving the adjust mode
  std::vector<std::string> calls;
  for (const auto& c : BoardCalls(""))
    if (c.find("ParkingLine") != std::string::npos) calls.push_back(c);
  // The single picture change must fall between switching the board's line-changing mode on and
  // switching it off.
  EXPECT_EQ(calls, (std::vector<std::string>{"SetChangeParkingLineMode(1)", "ChangeParkingLine()",
                                             "SetChangeParkingLineMode(0)"}));
  TakePosts(9750);
}

TEST_F(AvinTest, WithTheGuideLinesOffThePictureIsParkedAndTheOneInUseStays) {
  LineSkin();
  g_GeneralConfigData.SetParkingLineOn(0);
  // A short marker text rather than a picture, so any write to this file would show.
  WriteHostFile("DataStorage/parking.dat", "in use");
  ASSERT_TRUE(SaveAndWait());
  EXPECT_EQ(ReadHostFile("ResidentFlash/System/parking1.dat").size(), 768000u);
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), "in use");
}

TEST_F(AvinTest, ASaveCutBeforeItsRenameLeavesTheOldPictureAndPosition) {
  LineSkin();
  g_GeneralConfigData.SetParkingLineOn(1);
  g_SavedGuideLinePos = GUIDE_LINE_POS{67, 120, 473, 120, 0};
  g_ShellManager.SaveTrackmarkSetting();
  const std::string oldSetting = ReadHostFile("DataStorage/TrackmarkSetting.cfg");
  WriteHostFile("DataStorage/parking.dat", "old picture");
  // Being read-only, the old picture cannot be replaced, so the save fails at that step. Neither
  // the position file nor the board call, which come after it, may then happen.
  ASSERT_TRUE(SetFileAttributesW(u"\\DataStorage\\parking.dat", FILE_ATTRIBUTE_READONLY));
  // Drops the calls made so far, so that only those of the failing save could appear in the check
  // below.
  platform::board::ClearCallLog();
  Set(87, 513, 2);
  ASSERT_TRUE(SaveAndWait());
  SetFileAttributesW(u"\\DataStorage\\parking.dat", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), "old picture");
  EXPECT_EQ(ReadHostFile("DataStorage/TrackmarkSetting.cfg"), oldSetting);
  // The position held in memory must stay as well, or it would no longer agree with the file.
  EXPECT_EQ(g_SavedGuideLinePos.leftX, 67);
  EXPECT_TRUE(BoardCalls("ChangeParkingLine").empty());
  EXPECT_FALSE(g_AvinController.IsSaving());  // the busy state ends all the same
  EXPECT_FALSE(g_AvinWnd.IsWholeWindowMode());
}

TEST_F(AvinTest, ASecondSaveWhileOneRunsIsRefused) {
  LineSkin();
  ASSERT_TRUE(g_AvinController.StartSaveGuideLine());
  EXPECT_TRUE(g_AvinWnd.IsWholeWindowMode());
  EXPECT_FALSE(g_AvinController.StartSaveGuideLine());
  MSG m;
  for (int i = 0; i < 2000 && !PeekMessageW(&m, m_main, 9690, 9690, PM_REMOVE); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Handling the end message is what clears the busy state; after that a new save is accepted.
  g_AvinController.OnMessage(m.message, m.wParam, m.lParam);
  EXPECT_FALSE(g_AvinController.IsSaving());
  EXPECT_TRUE(SaveAndWait());
}

TEST_F(AvinTest, FactoryGuideLinesComeBack) {
  WriteHostFile("ResidentFlash/System/Images/Rearguide/parking.dat", "factory");
  WriteHostFile("DataStorage/parking.dat", "adjusted");
  // Each value differs from the factory's 67, 473 and 0, so the checks below cannot pass unless
  // all three were reset.
  Set(100, 400, 3);
  g_AvinController.ResetGuideLine();
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), "factory");
  EXPECT_EQ(V().m_nLeftX, 67);
  EXPECT_EQ(V().m_nRightX, 473);
  EXPECT_EQ(V().m_nShape, 0);
  EXPECT_EQ(ReadHostFile("DataStorage/TrackmarkSetting.cfg"),
            Bytes(24).U32(0, 67).U32(4, 120).U32(8, 473).U32(12, 120).data);
  EXPECT_EQ(BoardCalls("ChangeParkingLine").size(), 1u);
}

}  // namespace
