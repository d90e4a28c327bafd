// Trackmark in-process: the record, the moves by touch, the picture and the save.
#include <filesystem>

#include "trackmark_fixture.h"

namespace {

using tmtest::TrackmarkTest;

// What DrawGuideLines puts on a fresh surface.
struct Drawn {
  CUL2DMemDC surface;
  Drawn() {
    CClientDC client(&g_GuideLineView);
    // Drawing on a memory surface of the full 800 by 480 gives the lines and buttons alone,
    // without the camera picture behind them.
    surface.Create(client, 800, 480);
    DrawGuideLines(surface);
  }
  COLORREF At(int x, int y) { return surface.GetPixel(x, y); }
};

TEST_F(TrackmarkTest, FirstStartWritesTheDefaultsAndDrawsShapeZeroAtZeroAndFourHundred) {
  Open();
  // leftX is the first word, rightX the third, shape the fifth and the reserved word the last.
  EXPECT_EQ(ReadSetting(), (std::vector<int32_t>{0, 120, 400, 120, 0, 0}));
  Drawn d;
  EXPECT_EQ(d.At(5, 200), tmtest::kLeftLine);
  // The picture covers columns 0 to 259 and its black border takes the last two, so 257 is the
  // last green column. On the right line the same column is 400 + 257 = 657.
  EXPECT_EQ(d.At(257, 200), tmtest::kLeftLine);   // 260 wide
  EXPECT_EQ(d.At(300, 200), kGuideLineBackground);
  EXPECT_EQ(d.At(405, 200), tmtest::kRightLine);
  EXPECT_EQ(d.At(657, 200), tmtest::kRightLine);
  EXPECT_EQ(d.At(1, 200), kGuideLineBackground);   // the line pictures' black is left out
  EXPECT_EQ(d.At(100, 374), kGuideLineBackground);  // 254 high from y 120
  EXPECT_EQ(d.At(640, 30), tmtest::kButtonFace);
  EXPECT_EQ(d.At(634, 10), kGuideLineBackground);  // the buttons' key colour is left out
  // -1 is the fixture's start value, so the process end has not been asked for.
  EXPECT_EQ(tmtest::g_endedWith, -1);
  auto calls = BoardCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "SetChangeParkingLineMode(1)");
}

TEST_F(TrackmarkTest, RecordsThatCannotBeTakenGiveTheDefaults) {
  struct Case {
    const char* name;
    std::vector<int32_t> file;
  } const cases[] = {
      {"shape 5", {67, 120, 473, 120, 5, 0}},
      {"shape -1", {67, 120, 473, 120, -1, 0}},
      {"short", {67, 120, 473}},
  };
  // There are five shapes, 0 to 4. One bad word rejects the whole record: leftX becomes 0 although
  // the 67 in the file could have been used. The defaults are also written back over the file.
  for (const Case& c : cases) {
    WriteSetting(c.file);
    LoadRearguideSetting();
    EXPECT_EQ(g_RearguideSetting.leftX, 0) << c.name;
    EXPECT_EQ(g_RearguideSetting.shape, 0) << c.name;
    EXPECT_EQ(ReadSetting(), (std::vector<int32_t>{0, 120, 400, 120, 0, 0})) << c.name;
  }
}

TEST_F(TrackmarkTest, TouchesMoveTheLinesWithinTheirLimits) {
  // A tap moves a line by 5, and a step that would break a limit is not made at all. Shape 0 is
  // 260 wide: the left line stops at 212, since 217 + 260 = 477 would pass the right line at 473.
  // The right line stops at 538, since 543 + 260 = 803 would leave the screen. Going left from 6,
  // the line reaches 1 and stays there.
  struct Case {
    const char* name;
    std::vector<int32_t> start;
    int x, y, taps;
    // A change of shape wraps round at both ends and also replaces both x positions: 67 and 473
    // become 107 and 553 for shape 4, and return with shape 0. Moves made before the change are
    // therefore not kept.
    int leftX, rightX, shape;
  } const cases[] = {
      {"left line right stops after 29", {67, 120, 473, 120, 0, 0}, 117, 443, 40, 212, 473, 0},
      {"right line right stops after 13", {67, 120, 473, 120, 0, 0}, 754, 443, 40, 67, 538, 0},
      {"left line left stops at 1", {6, 120, 473, 120, 0, 0}, 46, 443, 3, 1, 473, 0},
      {"right line left stops at the left line", {67, 120, 342, 120, 0, 0}, 683, 443, 3, 67, 327, 0},
      {"backwards from shape 0", {67, 120, 473, 120, 0, 0}, 365, 443, 1, 107, 553, 4},
      {"forwards from shape 4", {107, 120, 553, 120, 4, 0}, 436, 443, 1, 67, 473, 0},
      {"button 2 at its drawn top (100, 420)", {67, 120, 473, 120, 0, 0}, 100, 420, 1, 72, 473, 0},
      {"button 2 lower (100, 440)", {67, 120, 473, 120, 0, 0}, 100, 440, 1, 72, 473, 0},
      {"button 2 is gone below its picture (100, 475)", {67, 120, 473, 120, 0, 0}, 100, 475, 1, 67, 473, 0},
  };
  for (const Case& c : cases) {
    WriteSetting(c.start);
    // The frame is opened anew for each case so that it loads the record just written; the Close
    // at the end of the loop makes room for the next one.
    Open();
    for (int i = 0; i < c.taps; ++i) Tap(c.x, c.y);
    EXPECT_EQ(g_RearguideSetting.leftX, c.leftX) << c.name;
    EXPECT_EQ(g_RearguideSetting.rightX, c.rightX) << c.name;
    EXPECT_EQ(g_RearguideSetting.shape, c.shape) << c.name;
    EXPECT_EQ(g_RearguideSetting.leftY, 120) << c.name;
    // Moves change the record in memory only.
    EXPECT_EQ(ReadSetting(), c.start) << c.name;
    Close();
  }
}

TEST_F(TrackmarkTest, SaveWritesTheRecordBothPicturesAndThenTellsTheBoard) {
  // The 7 in the reserved word is there to show that a save carries it through unchanged.
  WriteSetting({67, 120, 473, 120, 0, 7});
  Open();
  Tap(117, 443);  // left line to 72
  // Drops the call made on opening, so that the log compared below holds only what the save
  // caused.
  platform::board::ClearCallLog();
  Tap(671, 37);   // save
  EXPECT_EQ(ReadSetting(), (std::vector<int32_t>{72, 120, 473, 120, 0, 7}));  // the reserved word survives
  std::string bmp = ReadHostFile("ResidentFlash/System/Images/Rearguide/rearguide-bg.bmp");
  std::string raw = ReadHostFile("DataStorage/Parking.dat");
  // 800 * 480 * 3 = 1152000 bytes of pixels, and 54 more for the two bitmap headers. A row of 2400
  // bytes is a multiple of 4, so it needs no padding.
  ASSERT_EQ(bmp.size(), 1152054u);
  ASSERT_EQ(raw.size(), 1152000u);
  auto px = [&](int x, int y) {
    // Three bytes a pixel in the order blue, green, red, with the top row first. Pixel (80, 200)
    // starts at (200 * 800 + 80) * 3 = 480240.
    size_t at = (size_t(y) * 800 + x) * 3;
    return RGB(uint8_t(raw[at + 2]), uint8_t(raw[at + 1]), uint8_t(raw[at]));
  };
  EXPECT_EQ(px(0, 0), kGuideLineBackground);
  EXPECT_EQ(px(799, 479), kGuideLineBackground);
  EXPECT_EQ(px(80, 200), tmtest::kLeftLine);  // rows top-down
  EXPECT_EQ(px(500, 200), tmtest::kRightLine);
  EXPECT_EQ(px(640, 30), tmtest::kButtonFace);
  // Column 70 was green while the line stood at 67, so this shows that the picture was made with
  // the moved line.
  EXPECT_EQ(px(70, 200), kGuideLineBackground);
  // Everything outside the two line pictures, the label and the buttons is the background.
  const int w = kGuideLineShapes[0].width;
  // Right and bottom edges are exclusive: the left line covers columns 72 to 331. The black
  // borders inside these rectangles are not looked at here.
  std::vector<RECT> drawn = {{72, 120, 72 + w, 120 + kGuideLineHeight}, {473, 120, 473 + w, 120 + kGuideLineHeight}};
  auto add = [&](const CUL2DElement& e) {
    drawn.push_back({e.GetX(), e.GetY(), e.GetX() + e.GetWidth(), e.GetY() + e.GetHeight()});
  };
  add(g_GuideLineView.m_labels[0]);
  for (int i = 0; i < 8; ++i) add(g_GuideLineView.m_buttons[i]);
  int stray = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      bool inside = false;
      for (const RECT& r : drawn) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      // Strays are counted and checked once, as a check for each of the 384000 pixels could flood
      // the output.
      stray += !inside && px(x, y) != kGuideLineBackground;
    }
  EXPECT_EQ(stray, 0);
  EXPECT_EQ(BoardCalls(), (std::vector<std::string>{"ChangeParkingLine()"}));
  // The board took the complete new picture.
  std::vector<uint8_t> taken;
  // The board's copy equals the finished raw file, so that file has to be complete before
  // ChangeParkingLine is called.
  ASSERT_TRUE(platform::board::GuidePicture(&taken));
  EXPECT_TRUE(std::string(taken.begin(), taken.end()) == raw);
  Close();
  EXPECT_EQ(BoardCalls().back(), "SetChangeParkingLineMode(0)");
  EXPECT_EQ(tmtest::g_endedWith, 1);
}

TEST_F(TrackmarkTest, SaveCheckedByImageMagick) {
  Open();
  Tap(671, 37);
  std::string bmp = HostPath("ResidentFlash/System/Images/Rearguide/rearguide-bg.bmp");
  std::string out;
  // %B is the file size in bytes, so an independent reader confirms the dimensions and the length
  // together.
  ASSERT_EQ(hutest::RunCommand("identify -format '%w %h %B' '" + bmp + "'", &out), 0);
  EXPECT_NE(out.find("800 480"), std::string::npos) << out;
  EXPECT_NE(out.find("800 480 1152054"), std::string::npos) << out;
  // 24 bits a pixel: three 8-bit channels, no alpha.
  out.clear();
  ASSERT_EQ(hutest::RunCommand("identify -format '%[channels] %z' '" + bmp + "'", &out), 0);
  EXPECT_EQ(out, "srgb 8") << out;
  std::string bgr = HostPath("converted.bgr");
  // ImageMagick writes bgr output from the top row down, whatever the row order in the bitmap, so
  // it must match the raw file byte for byte.
  ASSERT_EQ(hutest::RunCommand("convert '" + bmp + "' -depth 8 bgr:'" + bgr + "'"), 0);
  std::string converted = ReadHostFile("converted.bgr");
  EXPECT_TRUE(converted == ReadHostFile("DataStorage/Parking.dat"));
}

TEST_F(TrackmarkTest, ASaveWhosePictureCannotBeMadeChangesNoFileAndTellsTheBoardNothing) {
  struct Case {
    const char* name;
    // Replaces one graphics call with a failing one. The lambdas capture nothing and so convert to
    // plain function pointers.
    void (*fail)(TrackmarkGraphics&);
  } const cases[] = {
      {"memory DC", [](TrackmarkGraphics& g) { g.createCompatibleDC = [](HDC) -> HDC { return nullptr; }; }},
      {"DIB section",
       [](TrackmarkGraphics& g) {
         g.createDIBSection = [](HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD) -> HBITMAP { return nullptr; };
       }},
      {"copy", [](TrackmarkGraphics& g) { g.bitBlt = [](HDC, int, int, int, int, HDC, int, int, DWORD) -> BOOL { return FALSE; }; }},
  };
  WriteSetting({67, 120, 473, 120, 0, 0});
  // Recognisable old contents show whether a failed save has overwritten, emptied or removed a
  // file.
  WriteHostFile("ResidentFlash/System/Images/Rearguide/rearguide-bg.bmp", "old bitmap");
  WriteHostFile("DataStorage/Parking.dat", "old picture");
  Open();
  // Moves the line to 72 in memory, so the record differs from the file. A save that wrote the
  // record before the picture was made would leave 72 there.
  Tap(117, 443);
  for (const Case& c : cases) {
    c.fail(g_TrackmarkGraphics);
    platform::board::ClearCallLog();
    EXPECT_FALSE(SaveGuideLines()) << c.name;
    EXPECT_EQ(ReadSetting(), (std::vector<int32_t>{67, 120, 473, 120, 0, 0})) << c.name;
    EXPECT_EQ(ReadHostFile("ResidentFlash/System/Images/Rearguide/rearguide-bg.bmp"), "old bitmap") << c.name;
    EXPECT_EQ(ReadHostFile("DataStorage/Parking.dat"), "old picture") << c.name;
    EXPECT_TRUE(BoardCalls().empty()) << c.name;
    // Restores the working calls, so that each case fails at its own step only.
    g_TrackmarkGraphics = TrackmarkGraphics{};
  }
}

TEST_F(TrackmarkTest, AForeignBitmapIsNotWalked) {
  // A header that claims more than the file holds, or another size, gives no raw picture.
  std::string bmp = tmtest::Bmp24(800, 480, RGB(1, 2, 3));
  struct Case {
    const char* name;
    // The pixel start is the little-endian number in bytes 10 to 13. Setting byte 12 to 0x7f turns
    // 54 into 0x7f0036, far past the end of the file. The last case has exactly the right length,
    // so length alone must not be enough.
    std::string file;
  } const cases[] = {
      {"truncated", bmp.substr(0, 1000)},
      {"pixel start past the end", [&] { std::string b = bmp; b[12] = 0x7f; return b; }()},
      {"another width", tmtest::Bmp24(640, 480, RGB(1, 2, 3))},
      {"not a bitmap", std::string(1152054, 'x')},
  };
  for (const Case& c : cases) {
    WriteHostFile("x.bmp", c.file);
    EXPECT_FALSE(ReadBitmapInfo(u"\\x.bmp")) << c.name;
    // It takes no file name and relies on what ReadBitmapInfo accepted, so after a refusal it must
    // refuse too and create no file.
    EXPECT_FALSE(WriteGuideLineRaw()) << c.name;
    EXPECT_FALSE(HostExists("DataStorage/Parking.dat")) << c.name;
  }
  // A good file after four refused ones shows that a refusal leaves nothing behind that blocks the
  // next read.
  WriteHostFile("x.bmp", bmp);
  EXPECT_TRUE(ReadBitmapInfo(u"\\x.bmp"));
  EXPECT_TRUE(WriteGuideLineRaw());
  // RGB(1, 2, 3) is stored blue first, hence 3, 2, 1.
  EXPECT_EQ(ReadHostFile("DataStorage/Parking.dat").substr(0, 3), "\x03\x02\x01");
}

}  // namespace
