// Satview's screen and program in the test's process, in virtual time, with
// no receiver on "COM1:": the probe gives up, and sentences are handed to the
// parsers as the read thread hands them.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "gdi/screen.h"
#include "kernel/clock.h"
#include "satview_fixture.h"
#include "screen_check.h"
#include "text_fit.h"
#include "serial/serial.h"
#include "user/controls.h"
#include "user/screen.h"

namespace {

using satviewtest::SatviewFixture;

// Frames a sentence body as the parsers get it. The checksum is the XOR of the characters between
// "$" and "*", as two upper-case hex digits: "AB" gives 0x41 ^ 0x42 = 0x03, so "$AB*03".
std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  // The cast stops a negative char from widening with its high bits set; the sum stays within
  // 0xFF, two digits, and fits the tail.
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail;
}

void Hand(const std::string& sentence) { ProcessNmeaSentence(sentence.c_str()); }

// The two GGA sentences share time and place and differ after that: fix quality 0 with 00
// satellites and no altitude, against quality 1 with 08 satellites, HDOP 0.9 and 545.4 m. The RMC
// pair differs only in its status letter, A for valid and V for not.
const std::string kGgaNoFix = Nmea("GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,");
const std::string kGgaFix = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kRmcFix = Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kRmcNoFix = Nmea("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");

class SatviewWindowTest : public SatviewFixture {
 protected:
  // No receiver: ten attempts a second apart, then the probe gives up.
  void StartWithoutReceiver() {
    Start();
    // Stops as soon as the failure is logged; the eleventh second is a margin, and the bound keeps
    // a probe that never gives up from looping here for good.
    for (int i = 0; i < 11 && Count("Try CreateCommPort Fail.") == 0; ++i) platform::clock::Advance(1000);
    // The probe's thread has to be finished before a test goes on, so that its own status text
    // cannot land on top of one the test is about to check.
    ASSERT_TRUE(Wait([] { return Count("Finish CreateCommPortThreadFunc") == 1; }));
  }
};

TEST_F(SatviewWindowTest, NoReceiverGivesTenAttemptsASecondApartThenModuleIsNotExist) {
  Start();
  EXPECT_EQ(Status(), u"Prepare for communication.");
  std::vector<DWORD> ticks;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    char text[40];
    std::snprintf(text, sizeof text, "!! try Create CommOpen(%d)", attempt);
    // The attempt must be in the log before the clock moves, so that each second advanced belongs
    // to one known attempt.
    ASSERT_TRUE(Wait([&] { return Count(text) == 1; })) << attempt;
    // The closing bracket is part of the searched text, so "(1)" does not also match the line of
    // attempt 10.
    for (const auto& l : Lines())
      if (l.text.find(text) != std::string::npos) ticks.push_back(l.tick);
    // Still no failure while attempts are running, even at the tenth: giving up comes only after
    // the second that follows it.
    EXPECT_EQ(Count("Try CreateCommPort Fail."), 0);
    platform::clock::Advance(1000);
  }
  // Ten ticks give nine gaps; the ticks are virtual time, so the gap can be compared exactly.
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 1000u) << i;
  EXPECT_EQ(Count("CommPort is invalid."), 10);
  ASSERT_TRUE(Wait([] { return Status() == u"GPS Module is not exist."; }));
  EXPECT_EQ(Count("Finish CreateCommPortThreadFunc"), 1);
  EXPECT_EQ(Count("<<< ThreadOpen 111 >>>"), 0) << "no read thread without a receiver";
}

TEST_F(SatviewWindowTest, StatusLineFollowsTheFixStateAndTurnsWeakAfterItsTime) {
  StartWithoutReceiver();
  // One row of the table: hand over the sentences, let the window settle, read the line, and only
  // then move the clock. The advance of a row therefore sets the time at which the next row is
  // handed over.
  const auto step = [](std::vector<std::string> sentences, uint64_t advanceAfter) {
    for (const auto& s : sentences) Hand(s);
    Quiet();
    std::u16string text = Status();
    platform::clock::Advance(advanceAfter);
    return text;
  };
  // One message of one, with four satellites in view; this is where the "Trk. 4" checked at the
  // end comes from.
  const std::string gsv = Nmea("GPGSV,1,1,04,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45");
  // Times add up over the rows. Tracking starts at 0 s, the second row comes at 1 s and the third
  // at 1 + 59 = 60 s, when the line turns weak. Searching starts at that same moment, is seen
  // again 299 s later and is weak at 300 s. The spaces around the dots count: they show that a
  // line with the same words was written anew, while the row where the line stays repeats its text
  // exactly.
  struct Row {
    std::vector<std::string> sentences;
    uint64_t advanceAfter;
    std::u16string status;
  } rows[] = {
      // Nothing in view: "Tracking" for a minute, then weak.
      {{kGgaNoFix}, 1000, u"Tracking Satellites. . . "},
      {{kGgaNoFix}, 59000, u"Tracking Satellites . . ."},
      {{kGgaNoFix}, 0, u"Signal is weak . . . "},
      // In view without a fix: "Searching" for five minutes, then weak.
      {{gsv, kGgaNoFix}, 299000, u"Searching Satellites. . . "},
      {{kGgaNoFix}, 1000, u"Searching Satellites . . ."},
      {{kGgaNoFix}, 1000, u"Signal is weak. . . "},
      {{kGgaNoFix}, 0, u"Signal is weak . . ."},
      // Satellites used while the RMC has no fix: the line stays.
      {{kRmcNoFix, kGgaFix}, 0, u"Signal is weak . . ."},
      {{kRmcFix, kGgaFix}, 1000, u"Ready to Navigate. . . "},
      {{kGgaFix}, 0, u"Ready to Navigate . . ."},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(step(rows[i].sentences, rows[i].advanceAfter), rows[i].status) << "row " << i;
    // Row 8 is the first where a valid RMC and a GGA with a fix have both arrived; the GGA alone,
    // in row 7, did not change the line.
    if (i == 8) EXPECT_EQ(g_bFixShown, 1);
  }
  // The value fields of the last GGA and RMC.
  EXPECT_EQ(Text(CTL_LAT_VALUE), u"48.07.02");
  // Degrees, minutes and whole seconds. For the latitude, 4807.038 is 48 degrees and 7.038
  // minutes, and 0.038 x 60 = 2.28 gives the "02" above; the longitude 01131.000 has no fraction,
  // hence "00".
  EXPECT_EQ(Text(CTL_LON_VALUE), u"011.31.00");
  EXPECT_EQ(Text(CTL_TIME_VALUE), u"12:35:19");
  // The two-digit year of 230394 is shown with 20 in front of it.
  EXPECT_EQ(Text(CTL_DATE_VALUE), u"23/03/2094");
  EXPECT_EQ(Text(CTL_ALT_VALUE), u"545.400");
  EXPECT_EQ(Text(CTL_HDOP_VALUE), u"0.900");
  // The course 084.4 is shown as whole degrees with the compass letter of its sector.
  EXPECT_EQ(Text(CTL_HEADING_VALUE), u"E(084)");
  // The 8 is the count of satellites used in the GGA, the 4 the satellites in view from the GSV.
  EXPECT_EQ(Text(CTL_SAT_COUNTS), u"Sat. 8 / Trk. 4");
}

// The bars' columns on the row just above the scale's base line.
std::vector<COLORREF> BarColours() {
  // Walks the row from left to right and records one entry for each run of a bar colour, so the
  // result has the bars in screen order. Red, red, background, red, blue gives red, red, blue.
  std::vector<COLORREF> bars;
  COLORREF last = 0;
  for (int x = 0; x < 600; ++x) {
    COLORREF c = satviewtest::SatviewFixture::Pixel(CTL_SIGNAL_PANEL, x, 157);
    // Only the three exact colours count as a bar; any other pixel, such as background, ends the
    // run.
    bool bar = c == RGB(255, 0, 0) || c == RGB(0, 255, 0) || c == RGB(0, 0, 255);
    if (bar && c != last) bars.push_back(c);
    // Forgetting the colour between bars lets the next bar of the same colour count again. Two
    // bars of one colour that touched would be read as one.
    last = bar ? c : 0;
  }
  return bars;
}

TEST_F(SatviewWindowTest, TwelveSatellitesGiveElevenBarsColouredByUseAndFix) {
  StartWithoutReceiver();
  // Satellites 01 and 02 are the ones in use; the other ten slots of the GSA are empty.
  Hand(Nmea("GPGSA,A,3,01,02,,,,,,,,,,,2.5,1.3,2.1"));
  // Twelve satellites take three messages of four. All have signal 30, so the colours can differ
  // only by use and fix.
  Hand(Nmea("GPGSV,3,1,12,01,40,083,30,02,17,308,30,03,07,344,30,04,22,228,30"));
  Hand(Nmea("GPGSV,3,2,12,05,40,083,30,06,17,308,30,07,07,344,30,08,22,228,30"));
  Hand(Nmea("GPGSV,3,3,12,09,40,083,30,10,17,308,30,11,07,344,30,12,22,228,30"));
  Quiet();
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  std::vector<COLORREF> expected(11, red);
  expected[0] = expected[1] = green;  // used, no fix yet
  EXPECT_EQ(BarColours(), expected);
  Hand(kRmcFix);
  Hand(kGgaFix);
  // The last message of the group is repeated unchanged before the bars are read again: satellites
  // and signals are as before, and only the fix is new.
  Hand(Nmea("GPGSV,3,3,12,09,40,083,30,10,17,308,30,11,07,344,30,12,22,228,30"));
  Quiet();
  expected[0] = expected[1] = blue;
  EXPECT_EQ(BarColours(), expected);
}

TEST_F(SatviewWindowTest, TouchAtTheBottomTogglesTheLogListAndPressesNoButton) {
  StartWithoutReceiver();
  HWND list = g_hControls[CTL_LOG_LIST];
  EXPECT_FALSE(IsWindowVisible(list));
  Touch(515, 450);  // below COLD
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(g_nPressedButton, -1);
  // The button table ends with an entry whose type is -1.
  for (int i = 0; g_GpsButtons[i].type != -1; ++i) EXPECT_EQ(g_GpsButtons[i].pressed, 0) << i;
  RECT r{};
  GetWindowRect(list, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, 960);
  EXPECT_EQ(r.bottom - r.top, 230);
  EXPECT_EQ(g_bListLogging, 1) << "the first showing turns list logging on";
  // A second touch, at another height below the buttons, hides the list again.
  Touch(515, 420);
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(Count("Enter COLDSTART"), 0);
}

TEST_F(SatviewWindowTest, ColdF1AndF2DoNothingUntilTheHardwareTypeIsKnown) {
  StartWithoutReceiver();
  Touch(515, 350);  // COLD
  Key(VK_F1);
  Key(VK_F2);
  EXPECT_EQ(Count("Enter COLDSTART"), 0);
  EXPECT_EQ(g_HwType, 0);
  // Three GGA sentences in a row are enough for the type to be settled; the test does not say
  // whether fewer would do.
  for (int i = 0; i < 3; ++i) Hand(kGgaFix);
  EXPECT_EQ(g_HwType, kHwTypeN);
  Key(VK_F2);
  EXPECT_EQ(Count("Enter COLDSTART"), 1);
  EXPECT_EQ(g_HwType, 0) << "a cold start forgets the hardware type";
  // The cold start cleared the type, so it has to be found again before the touch on COLD can have
  // an effect.
  for (int i = 0; i < 3; ++i) Hand(kGgaFix);
  Touch(515, 350);
  EXPECT_EQ(Count("Enter COLDSTART"), 2);
  // A press that leaves the button before it is released does nothing.
  for (int i = 0; i < 3; ++i) Hand(kGgaFix);
  // The type is known again at this point, so the missing cold start can only come from where the
  // finger is lifted. Down and Up are sent apart, with a pause, to see the button pressed in
  // between.
  platform::user::InjectTouch(platform::user::TouchKind::Down, 515, 350);
  Quiet();
  EXPECT_EQ(g_GpsButtons[0].pressed, 1);
  platform::user::InjectTouch(platform::user::TouchKind::Up, 300, 300);
  Quiet();
  EXPECT_EQ(g_GpsButtons[0].pressed, 0);
  EXPECT_EQ(Count("Enter COLDSTART"), 2);
}

TEST_F(SatviewWindowTest, F3TogglesTheSkyViewAndMovesTheFields) {
  StartWithoutReceiver();
  auto x = [](SatviewControl c) {
    RECT r{};
    GetWindowRect(c == CTL_COUNT ? g_hSatviewWnd : g_hControls[c], &r);
    return r.left;
  };
  Key(VK_F3);
  EXPECT_TRUE(IsWindowVisible(g_hControls[CTL_SKY_PANEL]));
  EXPECT_FALSE(IsWindowVisible(g_hControls[CTL_ALT_VALUE]));
  EXPECT_FALSE(IsWindowVisible(g_hControls[CTL_HEADING_LABEL]));
  // The fields do not all move by the same amount: this label goes from 90 to 250, the HDOP value
  // from 140 to 303.
  EXPECT_EQ(x(CTL_LAT_LABEL), 250);
  EXPECT_EQ(x(CTL_HDOP_VALUE), 303);
  Key(VK_F3);
  EXPECT_FALSE(IsWindowVisible(g_hControls[CTL_SKY_PANEL]));
  EXPECT_TRUE(IsWindowVisible(g_hControls[CTL_ALT_VALUE]));
  EXPECT_EQ(x(CTL_LAT_LABEL), 90);
  EXPECT_EQ(x(CTL_HDOP_VALUE), 140);
  EXPECT_EQ(Count("===  View Satellite Start."), 2);
}

TEST_F(SatviewWindowTest, NamedEventsMadeByAnotherAreSharedAndTheNoRestartOneIsResetAtTheEnd) {
  HANDLE partner[4];
  const char16_t* names[4] = {u"MC_Init", u"MC_Init_Success", u"MC_Running", u"MC_None_Auto_Restart"};
  // The last two are manual-reset, so a wait on them does not clear them and they can be polled
  // more than once. The first two are auto-reset: one successful wait uses up the signal.
  const BOOL manual[4] = {FALSE, FALSE, TRUE, TRUE};
  // Created before the program starts, so its own creation by the same name opens these objects
  // and leaves their state as it is.
  for (int i = 0; i < 4; ++i) ASSERT_NE(partner[i] = CreateEventW(nullptr, manual[i], FALSE, names[i]), nullptr);
  SetEvent(partner[2]);
  SetEvent(partner[3]);
  StartWithoutReceiver();
  EXPECT_EQ(Count("Initialize event succeed..."), 1);
  for (int i = 0; i < 4; ++i) ASSERT_NE(g_hMcEvents[i], nullptr);
  // A timeout of 0 only asks for the state and never blocks; virtual time does not move.
  EXPECT_EQ(WaitForSingleObject(g_hMcEvents[2], 0), DWORD(WAIT_OBJECT_0)) << "the partner's MC_Running";
  SetEvent(g_hMcEvents[0]);
  EXPECT_EQ(WaitForSingleObject(partner[0], 0), DWORD(WAIT_OBJECT_0)) << "one MC_Init for both";
  EXPECT_EQ(WaitForSingleObject(partner[0], 0), DWORD(WAIT_TIMEOUT)) << "auto-reset";
  EXPECT_EQ(WaitForSingleObject(partner[3], 0), DWORD(WAIT_OBJECT_0));
  Touch(637, 395);  // EXIT
  End();
  EXPECT_EQ(Count("EXIT!!!!"), 1);
  // The partner's handles keep the events alive after the program has ended, which is what makes
  // their final state readable.
  EXPECT_EQ(WaitForSingleObject(partner[3], 0), DWORD(WAIT_TIMEOUT)) << "MC_None_Auto_Restart is reset";
  EXPECT_EQ(WaitForSingleObject(partner[2], 0), DWORD(WAIT_OBJECT_0)) << "the others are left";
  for (HANDLE h : partner) CloseHandle(h);
}

TEST_F(SatviewWindowTest, TheExitCommandEndsTheProgramFromItsPortThread) {
  StartWithoutReceiver();
  // A copy of the handle, so the wait below asks about this very window whatever becomes of the
  // global.
  HWND w = g_hSatviewWnd;
  PostMessageW(w, WM_COMMAND, IDM_EXIT, 0);
  // Posting returns at once, before the command is handled, so the end is seen by the window going
  // away.
  ASSERT_TRUE(Wait([&] { return !IsWindow(w); }));
  EXPECT_EQ(Count("===  Bye Bye~~."), 1);
  EXPECT_EQ(Count("End of WM_DESTROY"), 1);
}

TEST_F(SatviewWindowTest, KoreanTextsWhenTheNetworkFolderExists) {
  // The folder has to be there before the program starts; the file in it is empty, as only the
  // path matters.
  WriteHostFile("네트워크/x", "");
  StartWithoutReceiver();
  EXPECT_EQ(Text(CTL_LAT_LABEL), u"위　도");
  EXPECT_EQ(Text(CTL_HDOP_LABEL), u"정밀도");
  EXPECT_EQ(Status(), u"GPS 모듈이 없습니다.");
  Hand(kGgaNoFix);
  Quiet();
  EXPECT_EQ(Status(), u"위성 추적중입니다. . . ");
}

// The screen as shown, kept in the build for a person to look at.
void KeepScreen(const std::string& name) {
  auto s = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  const std::string shots = hutest::BinaryDir() + "/tests/satview-shots";
  // The quotes keep a build path with spaces in one piece, and -p makes an existing folder no
  // error.
  hutest::RunCommand("mkdir -p '" + shots + "'");
  platform::gdi::WritePng(*s, shots + "/" + name + ".png");
}

// The font a DC or a control draws with, as its description.
LOGFONTW FontOf(HGDIOBJ font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  return lf;
}

// Every text of the main window and its boxes, at the widest values each can
// hold, drawn with the font it is drawn in, keeps its ink inside its box: none
// is cut at an edge, none wraps out of it. The table of each is printed.
void ExpectTextsWhole(const char* language) {
  SCOPED_TRACE(language);
  // Three full GSV messages put twelve satellites in view, so the count box gets two-digit
  // numbers.
  for (const char* body : {"GPGSV,3,1,12,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45",
                           "GPGSV,3,2,12,05,40,083,46,06,17,308,41,07,07,344,39,08,22,228,45",
                           "GPGSV,3,3,12,09,40,083,46,10,17,308,41,11,07,344,39,12,22,228,45"})
    Hand(Nmea(body));
  Hand(kRmcNoFix);
  Hand(Nmea("GPGGA,123519,4807.038,N,01131.000,E,0,12,0.9,545.4,M,46.9,M,,"));
  platform::clock::Advance(0);
  platform::clock::Advance(1000);
  KeepScreen(language);
  struct Text {
    std::string where;
    std::u16string text;
    LOGFONTW font;
    UINT format;
    RECT box;
  };
  std::vector<Text> texts;
  // The main window's own texts, in the font a window's DC starts with.
  HDC dc = GetDC(g_hSatviewWnd);
  // The description is copied out while the DC is still held; nothing has been selected into it,
  // so this is its starting font.
  const LOGFONTW system = FontOf(GetCurrentObject(dc, OBJ_FONT));
  ReleaseDC(g_hSatviewWnd, dc);
  for (const char16_t* t : {u"Program Ver : 1.0.4", u"UBLOX_GPS_VER6_PATCH_SUCCEED", u"UBLOX_GPS_NO_PATCH_INFO"})
    texts.push_back({"main window", t, system, UINT(DT_VCENTER), t[0] == u'P' ? hutest::Box(570, 0, 120, 14) : hutest::Box(570, 40, 220, 14)});
  // Only the size of a button matters for the fit, so the box starts at the origin.
  for (const char16_t* t : {u"COLD", u"WARM", u"SAVE", u"EXIT"})
    texts.push_back({"button", t, system, UINT(DT_CENTER | DT_VCENTER | DT_SINGLELINE), hutest::Box(0, 0, 95, 40)});
  // The boxes: each static's text, with its font, in its client area, words wrapped.
  struct Box {
    SatviewControl control;
    std::vector<std::u16string> texts;  // beside the one it shows now
  } boxes[] = {
      {CTL_SAT_COUNTS, {u"Sat.12 / Trk.12"}},
      {CTL_LAT_VALUE, {}},
      {CTL_LON_VALUE, {}},
      {CTL_DATE_VALUE, {}},
      {CTL_TIME_VALUE, {}},
      {CTL_LAT_LABEL, {}},
      {CTL_HDOP_LABEL, {}},
      {CTL_HEADING_LABEL, {}},
  };
  for (const Box& b : boxes) {
    HWND h = g_hControls[b.control];
    // A control that was never given a font answers null here; the default control font then
    // stands in for it below.
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(h, WM_GETFONT, 0, 0));
    RECT client{};
    GetClientRect(h, &client);
    // The style bits tell how far the frames reach in, and the negative inflation takes that off
    // all four sides. A box with WS_BORDER and WS_EX_CLIENTEDGE loses 1 + 2 = 3 pixels at each
    // edge, one without frames nothing.
    const LONG style = GetWindowLongW(h, GWL_STYLE), ex = GetWindowLongW(h, GWL_EXSTYLE);
    // The text lies inside the frames the control draws.
    InflateRect(&client, -((ex & WS_EX_DLGMODALFRAME) ? 3 : 0) - ((style & WS_BORDER) ? 1 : 0) -
                             ((ex & WS_EX_STATICEDGE) ? 1 : 0) - ((ex & WS_EX_CLIENTEDGE) ? 2 : 0),
                -((ex & WS_EX_DLGMODALFRAME) ? 3 : 0) - ((style & WS_BORDER) ? 1 : 0) -
                    ((ex & WS_EX_STATICEDGE) ? 1 : 0) - ((ex & WS_EX_CLIENTEDGE) ? 2 : 0));
    // Any static type other than SS_CENTER is measured as left-aligned.
    const UINT format = DT_WORDBREAK | ((style & SS_TYPEMASK) == SS_CENTER ? DT_CENTER : DT_LEFT);
    const LOGFONTW lf = font ? FontOf(font) : FontOf(platform::user::ControlFont());
    std::vector<std::u16string> all = b.texts;
    // Zeroed, so a control without text yields an empty string, which is skipped when the texts
    // are gathered.
    WCHAR shown[256] = {};
    GetWindowTextW(h, shown, 256);
    all.push_back(shown);
    for (const std::u16string& t : all)
      if (!t.empty()) texts.push_back({"box " + std::to_string(int(b.control)), t, lf, format, client});
  }
  std::cout << "| where | text | rectangle | face and height | ink | |\n";
  for (const Text& t : texts) {
    hutest::TextInk ink = hutest::MeasureTextInk(t.text, t.font.lfFaceName, int(t.font.lfHeight), int(t.font.lfWeight),
                                                 t.font.lfQuality, t.format, t.box);
    std::string row = hutest::FitRow(t.where, t.text, t.font.lfFaceName, int(t.font.lfHeight), t.box, ink);
    std::cout << row << "\n";
    // A failed check does not stop the loop, so the whole table is printed even when several texts
    // are cut.
    EXPECT_TRUE(ink.fits) << "cut by its box: " << row;
  }
}

TEST_F(SatviewWindowTest, EveryTextIsWholeInsideItsBox) {
  StartWithoutReceiver();
  ExpectTextsWhole("English");
}

TEST_F(SatviewWindowTest, EveryKoreanTextIsWholeInsideItsBox) {
  WriteHostFile("네트워크/x", "");
  StartWithoutReceiver();
  ExpectTextsWhole("Korean");
}

// ---- The GPS driver port ---------------------------------------------------

class SatviewDriverTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::serial::RegisterPorts();
    // The hook is given a view, so each line is copied into a string of its own. The lambda
    // captures nothing, which is why the list is static.
    platform::SetDebugHook([](std::string_view l) { s_lines.emplace_back(l); });
    // The list outlives each test, so lines left by the one before are dropped.
    s_lines.clear();
  }
  void TearDown() override {
    // The hook goes first, so nothing printed during the clean-up is recorded.
    platform::SetDebugHook(nullptr);
    if (g_hGpsDriver) CloseHandle(g_hGpsDriver);
    g_hGpsDriver = nullptr;
    DeviceTest::TearDown();
  }
  // Opens the driver's key or creates it if missing. Until the first call a test runs without the
  // key, which the COM7 default depends on.
  static void SetValue(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\GPS", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  // Compares whole lines, not parts of them.
  static bool Printed(const std::string& text) {
    for (const auto& l : s_lines)
      if (l == text) return true;
    return false;
  }
  static inline std::vector<std::string> s_lines;
};

TEST_F(SatviewDriverTest, TheDriverPortComesFromTheRegistryAndIsCom7WithoutIt) {
  // Only port 7 exists: with no key it is the one opened.
  platform::serial::MapPort(7, "/dev/null");
  EXPECT_TRUE(StartGpsApi());
  EXPECT_TRUE(Printed("Createfile succeeded..."));
  DWORD written = 0;
  char byte = 0;
  // The device behind the port would take the byte, so the failure comes from the access the
  // handle was opened with.
  EXPECT_FALSE(WriteFile(g_hGpsDriver, &byte, 1, &written, nullptr)) << "opened with no access";
  CloseHandle(g_hGpsDriver);
  g_hGpsDriver = nullptr;

  // Port 7 is still mapped, so the failure shows that the index from the registry was used and
  // that there is no falling back.
  SetValue(u"Index", 3);  // a port that is missing
  EXPECT_FALSE(StartGpsApi());
  // After a failed open the global is null rather than INVALID_HANDLE_VALUE; the clean-up's test
  // for a handle relies on that.
  EXPECT_EQ(g_hGpsDriver, nullptr);
  EXPECT_TRUE(Printed("Unable to open COM7 to establish buffer."));

  platform::serial::MapPort(3, "/dev/null");
  // Cleared just before the start, so the emptiness checked below speaks of this start alone. The
  // index 3 set earlier still holds.
  s_lines.clear();
  SetValue(u"DbgMsgEnable", 0);
  EXPECT_TRUE(StartGpsApi());
  EXPECT_TRUE(s_lines.empty()) << "debug texts are off";
}

}  // namespace
