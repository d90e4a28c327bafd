// The main menu: its clock texts and hands, and its buttons by injected touches.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "menu_settings_fixture.h"
#include "framework_fixture.h"
#include "gdi/screen.h"

namespace {

using menusettings::Scenario;
using menusettings::MenuSettingsTest;

// Checks the main menu on its real window: the clock's texts and hand pictures, the scenario each
// button asks for, and the input lock. The clock tests set the local time, call SetClockText,
// which repaints at once, and then read labels, file names or pixels. The button tests set the
// global state, inject touches and collect the scenario requests that the fixture gathers while
// pumping messages. Time is virtual, so locks and timers run out only when a test calls Advance.
class MainMenuTest : public MenuSettingsTest {};

std::string Narrow(const CString& s) { return ::WideToUtf8(s.GetString()); }

TEST_F(MainMenuTest, ClockTextsAndTheHandPicturesEachPaintLoads) {
  // A quadrant is 180 minutes for the hour hand and 15 for the minute hand, and the picture number
  // is the remainder. At 10:14 the hour hand is at 614 minutes, giving quadrant 3 and picture 614
  // - 540 = 74. At 23:59 it is at 719, giving picture 179, while minute 59 gives quadrant 3 and
  // picture 14.
  const struct {
    int hour, minute;
    UINT theme;
    const char* time;
    int hourQuadrant, hourPicture, minuteQuadrant, minutePicture;
  } cases[] = {
      {0, 7, 1, "12:07", 0, 7, 0, 7},     {12, 0, 1, "12:00", 0, 0, 0, 0},   {13, 5, 1, "01:05", 0, 65, 0, 5},
      {15, 0, 1, "03:00", 1, 0, 0, 0},    {10, 14, 1, "10:14", 3, 74, 0, 14}, {10, 15, 2, "10:15", 3, 75, 1, 0},
      {23, 59, 3, "11:59", 3, 179, 3, 14}, {10, 8, 2, "10:08", 3, 68, 0, 8},
  };
  ShowMainMenu();
  for (const auto& c : cases) {
    g_MainThemeConfig.SetTheme(c.theme);
    SetClock(2026, 3, 7, c.hour, c.minute);
    // Taken before the call, so that exactly one paint can be demanded.
    UINT paints = g_MainMenuView.PaintCount();
    g_MainMenuView.SetClockText();  // repaints at once
    EXPECT_EQ(g_MainMenuView.PaintCount(), paints + 1);
    CString label;
    g_MainMenuWnd.m_labels[1].GetText(label);
    EXPECT_EQ(Narrow(label), c.time) << c.hour << ":" << c.minute;
    // The file names below carry the picture number but not the quadrant, so the quadrants are
    // checked here.
    MainMenuView::HandChoice h = MainMenuView::ChooseHands(c.hour, c.minute);
    EXPECT_EQ(h.hourQuadrant, c.hourQuadrant);
    EXPECT_EQ(h.minuteQuadrant, c.minuteQuadrant);
    // Theme 1 has its own folder; the other themes tried, 2 and 3, share Main2.
    const std::string folder = c.theme == 1 ? "Main" : "Main2";
    EXPECT_EQ(Narrow(g_MainMenuView.LastHourFile()),
              "\\ResidentFlash\\System\\Images\\" + folder + "\\Clock\\main_clock_hour_" + std::to_string(c.hourPicture) + ".bmp");
    EXPECT_EQ(Narrow(g_MainMenuView.LastMinuteFile()),
              "\\ResidentFlash\\System\\Images\\" + folder + "\\Clock\\main_clock_min_" + std::to_string(c.minutePicture) + ".bmp");
  }
  // Out of mode 1 the paint loads nothing.
  g_GeneralConfigData.SetCurrentMode(ID_SETTING_VIEW);
  UINT paints = g_MainMenuView.PaintCount();
  g_MainMenuView.SetClockText();
  EXPECT_EQ(g_MainMenuView.PaintCount(), paints);
}

TEST_F(MainMenuTest, TimeAndWeekdaysAgainstDate) {
  ASSERT_TRUE(hutest::HaveTool("date"));
  // Includes both hours shown as 12, namely 0 and 12, and the steps on either side of noon.
  for (int hour : {0, 1, 11, 12, 13, 23}) {
    std::string expected;
    std::string cmd = "date -d '2026-03-07 " + std::to_string(hour) + ":05' +%I:%M";
    ASSERT_EQ(hutest::RunCommand(cmd, &expected), 0);
    // Drops the newline that the tool prints after its answer.
    expected.erase(expected.find_last_not_of("\n") + 1);
    EXPECT_EQ(Narrow(MainMenuView::TimeText(hour, 5)), expected) << hour;
  }
  // The system's Korean locale, built here from its sources (package "locales").
  std::string locales = Root() + "/locales";
  // The locale goes under the test's own root, so nothing is installed on the system. The exit
  // status of localedef is passed over; the test for the directory decides.
  ASSERT_EQ(hutest::RunCommand("mkdir -p '" + locales + "' && localedef -i ko_KR -f UTF-8 '" + locales +
                               "/ko_KR.UTF-8' 2>/dev/null; test -d '" + locales + "/ko_KR.UTF-8'"),
            0);
  // 2018-03-04 is a Sunday; the seven days of that week.
  for (int day = 4; day <= 10; ++day) {
    std::string expected;
    std::string date = "2018-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    // LC_ALL is emptied because a set value would override LC_TIME, and the weekday would come out
    // in another language.
    ASSERT_EQ(hutest::RunCommand("LOCPATH='" + locales + "' LC_ALL= LC_TIME=ko_KR.UTF-8 date -d " + date + " +%A",
                                 &expected),
              0);
    expected.erase(expected.find_last_not_of("\n") + 1);
    SetClock(2018, 3, day, 9, 0);
    g_MainMenuView.SetClockText();
    CString label;
    g_MainMenuWnd.m_labels[0].GetText(label);
    std::string text = Narrow(label);
    // The weekday is what follows the last space of the label.
    EXPECT_EQ(text.substr(text.rfind(' ') + 1), expected) << date;
  }
  SetClock(2018, 3, 7, 13, 5);
  g_MainMenuView.SetClockText();
  CString date;
  g_MainMenuWnd.m_labels[0].GetText(date);
  EXPECT_EQ(Narrow(date), "03월07일 수요일");
}

// Hand pictures that point at twelve: each quadrant turns them a quarter clockwise.
TEST_F(MainMenuTest, HandsTurnClockwiseByQuadrantAboutTheCentre) {
  // Draws a bar 9 pixels wide in the upper half of a black square. For size 132 and offset 0 it
  // covers x 62 to 70 and y 10 to 56; for 206 and 24 it covers x 123 to 131 and y 10 to 93.
  auto bar = [](int size, int offset, COLORREF c) {
    return hutest::MakeBmp24(size, size, [=](int x, int y) {
      int mid = size / 2 + offset;
      return (x >= mid - 4 && x <= mid + 4 && y >= 10 && y <= size / 2 - 10) ? c : RGB(0, 0, 0);
    });
  };
  const std::string dir = "ResidentFlash/System/Images/Main/Clock/";
  // One hour picture serves all four cases: 1:00, 4:00, 7:00 and 10:00 each lie 60 minutes into
  // their quadrant, so only the turn differs.
  WriteHostFile(dir + "main_clock_hour_60.bmp", bar(132, 0, RGB(255, 0, 0)));
  WriteHostFile(dir + "main_clock_min_0.bmp", bar(206, 24, RGB(0, 255, 0)));
  ShowMainMenu();
  // y grows downwards, so (0, -40) is above the centre and the points go round clockwise.
  const struct {
    int hour, minute, dx, dy;  // where the hour hand must be, from the clock's centre
  } cases[] = {{1, 0, 0, -40}, {4, 0, 40, 0}, {7, 0, 0, 40}, {10, 0, -40, 0}};
  for (const auto& c : cases) {
    SetClock(2026, 3, 7, c.hour, c.minute);
    g_MainMenuView.SetClockText();
    CUL2DMemDC surface;
    CDC* screen = CDC::FromHandle(GetDC(g_MainMenuWnd.m_hWnd));
    surface.Create(*screen, 800, 480);
    g_MainMenuWnd.DrawAll(surface);
    ReleaseDC(g_MainMenuWnd.m_hWnd, screen->GetSafeHdc());
    // The hands' axis is at (400, 234). Forty pixels out matches row 66 - 40 = 26 of the unturned
    // picture, well inside the bar.
    EXPECT_EQ(surface.GetPixel(400 + c.dx, 234 + c.dy), RGB(255, 0, 0)) << c.hour;
    // The point across the centre must be free, which a hand turned by half a circle too much
    // would fail.
    EXPECT_NE(surface.GetPixel(400 - c.dx, 234 - c.dy), RGB(255, 0, 0)) << c.hour;
    // The minute hand (minute 0, drawn 24 right of the axis) stays in quadrant 0.
    EXPECT_EQ(surface.GetPixel(424, 234 - 70), RGB(0, 255, 0)) << c.hour;
  }
}

// A hand picture is kept between paints only while its file stays as it was:
// a new picture in the file shows at the next paint, a removed file draws no hand.
TEST_F(MainMenuTest, AHandShowsItsFileAsItIsAtEachPaint) {
  auto bar = [](COLORREF c) {
    return hutest::MakeBmp24(132, 132, [=](int x, int y) {
      return (x >= 62 && x <= 70 && y >= 10 && y <= 56) ? c : RGB(0, 0, 0);
    });
  };
  const std::string file = "ResidentFlash/System/Images/Main/Clock/main_clock_hour_60.bmp";
  WriteHostFile(file, bar(RGB(255, 0, 0)));
  ShowMainMenu();
  SetClock(2026, 3, 7, 1, 0);  // the hour hand points up
  // Repaints, copies the window to a new surface and returns the pixel 40 above the centre, where
  // the hand at 1:00 must be.
  auto handAt = [&] {
    g_MainMenuView.SetClockText();
    CUL2DMemDC surface;
    CDC* screen = CDC::FromHandle(GetDC(g_MainMenuWnd.m_hWnd));
    surface.Create(*screen, 800, 480);
    g_MainMenuWnd.DrawAll(surface);
    ReleaseDC(g_MainMenuWnd.m_hWnd, screen->GetSafeHdc());
    return surface.GetPixel(400, 234 - 40);
  };
  EXPECT_EQ(handAt(), RGB(255, 0, 0));
  // Nothing changed in between, so this paint may use the kept picture and must look the same.
  EXPECT_EQ(handAt(), RGB(255, 0, 0));
  // The same size, another picture, written a second later.
  WriteHostFile(file, bar(RGB(0, 0, 255)));
  namespace fs = std::filesystem;
  // Moves the time stamp on explicitly, as two writes this close together could end up with equal
  // stamps.
  fs::last_write_time(HostPath(file), fs::last_write_time(HostPath(file)) + std::chrono::seconds(1));
  EXPECT_EQ(handAt(), RGB(0, 0, 255));
  std::remove(HostPath(file).c_str());
  const COLORREF gone = handAt();
  // Without a hand, the background shows here. Its colour is not fixed by the test, so only the
  // two bar colours are ruled out.
  EXPECT_NE(gone, RGB(0, 0, 255));
  EXPECT_NE(gone, RGB(255, 0, 0));
  // The name is recorded even though there was no file to load.
  EXPECT_EQ(Narrow(g_MainMenuView.LastHourFile()), "\\ResidentFlash\\System\\Images\\Main\\Clock\\main_clock_hour_60.bmp");
}

struct ButtonCase {
  const char* name;
  UINT button;
  // Card present, card write-protected, and navigation program on the card.
  bool card, locked, navi;
  UINT dmb, movie, music;
  // For scanning, 1 means a scan is running and 2 means the first frame is awaited; either one
  // blocks the button in the rows that set it.
  BYTE scanning, warning;
  std::vector<Scenario> scenarios;
  // Whether the tap locks the menu's input, so that an immediate second tap is ignored.
  bool locks;
};

TEST_F(MainMenuTest, ButtonsByInjectedTouches) {
  const ButtonCase cases[] = {
      {"locked card wins over the program on it", 0, true, true, true, 0, 0, 0, 0, 0, {{15, 12}}, true},
      {"card without the program", 0, true, false, false, 0, 0, 0, 0, 0, {{15, 0}}, true},
      {"no card", 0, false, false, false, 0, 0, 0, 0, 0, {{15, 0}}, true},
      {"music in the background", 0, true, false, true, 0, 0, 4, 0, 0, {{5, 0}}, true},
      {"T-DMB wins over music", 0, true, false, true, 4, 0, 4, 0, 0, {{7, 0}}, true},
      {"movie", 0, true, false, true, 0, 4, 0, 0, 0, {{2, 0}}, true},
      {"navigation", 0, true, false, true, 0, 0, 0, 0, 0, {{12, 0}}, true},
      {"shortcut 1", 9, true, false, true, 0, 0, 0, 0, 0, {{12, 1}}, true},
      {"shortcut 4", 12, true, false, true, 0, 0, 0, 0, 0, {{12, 4}}, true},
      {"shortcut without card", 10, false, false, false, 0, 0, 0, 0, 0, {{15, 0}}, true},
      {"T-DMB warning", 1, false, false, false, 0, 0, 0, 0, 1, {{15, 7}}, true},
      {"T-DMB", 1, false, false, false, 0, 0, 0, 0, 0, {{6, 0}}, true},
      {"movie warning", 2, false, false, false, 0, 0, 0, 0, 1, {{15, 9}}, true},
      {"movie", 2, false, false, false, 0, 0, 0, 0, 0, {{1, 0}}, true},
      {"movie while T-DMB scans", 2, false, false, false, 0, 0, 0, 1, 0, {}, false},
      {"music while T-DMB waits", 3, false, false, false, 0, 0, 0, 2, 0, {}, false},
      {"music", 3, false, false, false, 0, 0, 0, 0, 0, {{4, 0}}, true},
      {"AV-in while T-DMB scans", 5, false, false, false, 0, 0, 0, 1, 0, {}, false},
      {"AV-in", 5, false, false, false, 0, 0, 0, 0, 0, {{10, 0}}, true},
      {"photo", 4, false, false, false, 0, 0, 0, 0, 0, {{9, 0}}, true},
      {"display off", 6, false, false, false, 0, 0, 0, 0, 0, {}, false},
      {"settings", 7, false, false, false, 0, 0, 0, 0, 0, {{13, 0}}, false},
      {"drive recorder", 8, false, false, false, 0, 0, 0, 0, 0, {}, false},
  };
  ShowMainMenu();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_StorageStatus.SetSDCardPresent(c.card);
    g_StorageStatus.SetSDWriteProtected(c.locked);
    // Files stay from row to row, so the program is removed again when a row does without it.
    if (c.navi) WriteHostFile("SDMMC DISK/KPL/Bin/KPLNaviApp_KR.exe", "x");
    else std::remove(HostPath("SDMMC DISK/KPL/Bin/KPLNaviApp_KR.exe").c_str());
    g_DMBController.m_nState = c.dmb;
    g_MovieController.m_nState = c.movie;
    g_MusicController.m_nState = c.music;
    g_DMBController.m_bScanRunning = c.scanning == 1;
    g_DMBController.m_bFirstFrameWait = c.scanning == 2;
    g_GeneralConfigData.SetWarningOn(c.warning);
    g_GeneralConfigData.SetVoyraOn(0);
    platform::board::ClearCallLog();
    // Throws away requests left from the row before.
    TakeScenarios();
    TapButton(g_MainMenuWnd, c.button);
    EXPECT_EQ(TakeScenarios(), c.scenarios);
    // A second touch at once is hit-tested only when the first did not lock.
    TapButton(g_MainMenuWnd, c.button);
    EXPECT_EQ(TakeScenarios().size(), c.locks ? 0u : c.scenarios.size());
    // Lets the lock run out, so the tap after it must work again.
    Advance(1000);
    if (c.locks) {
      TapButton(g_MainMenuWnd, c.button);
      EXPECT_EQ(TakeScenarios(), c.scenarios);
      Advance(1000);
    }
    // Display off does not lock, so both taps reached the board, each with 0.
    if (c.button == 6) EXPECT_EQ(BoardCalls("SetLCDPower"), (std::vector<std::string>{"0", "0"}));
  }
}

TEST_F(MainMenuTest, TheLockEndsAtItsTimerAndTheClockTimerInvalidates) {
  ShowMainMenu();
  g_MainMenuController.LockInput(1000);
  TapButton(g_MainMenuWnd, 4);
  // At 990 ms the lock of 1000 still holds. The 20 ms after the second tap lead to 1010, past its
  // end.
  Advance(990);
  TapButton(g_MainMenuWnd, 4);
  EXPECT_TRUE(TakeScenarios().empty());
  Advance(20);
  TapButton(g_MainMenuWnd, 4);
  EXPECT_EQ(TakeScenarios(), (std::vector<Scenario>{{9, 0}}));
  // The minute timer set by Init repaints the clock.
  UINT paints = g_MainMenuView.PaintCount();
  // One minute of virtual time makes the timer due. The count need only grow, since other causes
  // may repaint as well.
  Advance(60000);
  EXPECT_GT(g_MainMenuView.PaintCount(), paints);
}

}  // namespace
