// Omnideck's start-up: the module objects' work after the root is joined, in
// link order, and the main frame's OnCreate on an empty root.
#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "frame_fixture.h"
#include "gdi/text.h"
#include "photo/photo.h"
#include "playback/camera.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/settings.h"

namespace {

using shelltest::FrameTest;

class StartupTest : public FrameTest {};

TEST_F(StartupTest, ModuleWorkRunsInLinkOrderAndWritesTheFourVolumeFiles) {
  const std::vector<std::string> rows = {
      "chroma-key window", "application", "main frame", "click sound", "scenario controller", "skin",
      "command relay", "general configuration", "storage status", "shell manager", "guide-line overlay",
      "rear-camera events", "navigation bar", "music screen", "movie screen", "main menu", "AV-in screen",
      "T-DMB screen", "screen saver", "AV-out settings", "paged-text popup", "first-boot-time window",
      "popup message box", "notice window", "remote keys", "drive-recorder hand-off", "settings screen",
      "photo viewer", "navigation supervision", "device control", "movie playback", "T-DMB back end",
      "music playback", "camera preview"};
  EXPECT_EQ(platform::mfc::StartupWorkRun(), rows);

  // The four volume files exist before any frame, with their defaults.
  EXPECT_EQ(ReadHostFile("ResidentFlash/System/SystemVolume.cfg").substr(0, 17), "0x0\r\n0x66666666\r\n");
  // Text files of the device end their lines with CR LF.
  const std::string players =
      "-10000\r\n-6200\r\n-5300\r\n-4800\r\n-4000\r\n-3400\r\n-3000\r\n-2500\r\n-2100\r\n-1800\r\n-1000\r\n";
  EXPECT_EQ(ReadHostFile("ResidentFlash/System/MovieVolume.cfg"), players);
  EXPECT_EQ(ReadHostFile("ResidentFlash/System/DmbVolume.cfg"), players);
  EXPECT_EQ(ReadHostFile("ResidentFlash/System/MusicVolume.cfg"),
            "-10000\r\n-8978\r\n-7956\r\n-6934\r\n-5512\r\n-4500\r\n-3868\r\n-3200\r\n-2700\r\n-2200\r\n-1800\r\n");
  EXPECT_EQ(g_SettingController.GetVersionText(), CString(u"LT900 0.0.0.0"));  // no "INFO.txt"
  EXPECT_NE(g_ShellManager.GetEwsMessage(), 0u);
  EXPECT_NE(g_AviFilterControl.m_hCameraMutex, nullptr);

  // Files that exist are read, not replaced.
  WriteHostFile("ResidentFlash/System/MusicVolume.cfg", "-9000 -8000\nx\n");
  WriteHostFile("ResidentFlash/System/INFO.txt", "2.1.0.5\nx\nLT900 2.1.0.5\n");
  platform::mfc::RunStartupWork();
  EXPECT_EQ(g_MusicVolumeTable[0], -9000);
  EXPECT_EQ(g_MusicVolumeTable[1], -8000);
  EXPECT_EQ(g_MusicVolumeTable[2], -7956);  // unreadable from here: kept
  EXPECT_EQ(ReadHostFile("ResidentFlash/System/MusicVolume.cfg"), "-9000 -8000\nx\n");
  EXPECT_EQ(g_SettingController.GetVersionText(), CString(u"LT900 2.1.0.5"));
}

TEST_F(StartupTest, ThePhotoViewersFactoryIsMadeBeforeTheFrameOrItsFailurePrinted) {
  EXPECT_NE(g_PhotoController.m_imageLoader.m_pFactory, nullptr);  // the fixture ran the start-up work
  // A unit without the imaging factory: the photo viewer's row says so and start-up goes on.
  WriteHostFile("../platform/com/absent.txt", "{327ABDA8-072B-11D3-9D7B-0000F81EF32E}\n");
  static std::string lines;
  lines.clear();
  platform::SetDebugHook([](std::string_view line) { lines.append(line).append("\n"); });
  platform::mfc::RunStartupWork();
  platform::SetDebugHook(nullptr);
  EXPECT_NE(lines.find("CoCreateInstance failed, hr: 0x80040154"), std::string::npos) << lines;
  EXPECT_EQ(g_PhotoController.m_imageLoader.m_pFactory, nullptr);
  EXPECT_EQ(platform::mfc::StartupWorkRun().size(), 34u);
}

TEST_F(StartupTest, RegisteredNumbersAgreeWithAnotherProcess) {
  StartFrame();  // starts the Satlink stand-in, which notes its numbers
  ASSERT_NE(WaitForWindow(u"Satlink"), nullptr);
  std::string expected = std::to_string(omnideck::SatlinkMessage()) + " " +
                         std::to_string(g_RearCamEventHandler.GetMessageNumber()) + " " +
                         std::to_string(RegisterWindowMessageW(u"QVX_TDMB_MSG"));
  EXPECT_EQ(Note("satlink.numbers"), expected);
  EXPECT_NE(omnideck::SatlinkMessage(), omnideck::TestingGpsSpeedMessage());
  EXPECT_EQ(RegisterWindowMessageW(u"DEVICE_BROADCAST"), omnideck::DeviceBroadcastMessage());
}

TEST_F(StartupTest, OnCreateBuildsTheUnitInOrder) {
  hutest::RunCommand("cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + HostPath("ResidentFlash/System/VNR.ttf") +
                     "'");
  WriteHostFile("ResidentFlash/System/log.dat", "");
  WriteHostFile("SDMMC DISK/.keep", "");
  platform::board::ClearCallLog();
  uint64_t start = platform::clock::NowMs();
  // OnCreate's own effects: the first scenario it asks for is refused.
  g_ScenarioController.Block();
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  StartFrame();
  HWND frame = Frame();
  WCHAR title[32] = {};
  GetWindowTextW(frame, title, 32);
  EXPECT_EQ(std::u16string(title), u"TrkProcMgr");
  EXPECT_EQ(g_ShellManager.m_hwndFrame, frame);
  EXPECT_EQ(ReadHostFile("DataStorage/MainThemeConfig.cfg").size(), 4u);

  // Satlink with "1", and AlertPane; the pane is looked up just after its start,
  // so its handle is kept only if its window was made by then.
  ASSERT_NE(WaitForWindow(u"Satlink"), nullptr);
  EXPECT_EQ(Note("satlink.args"), "[1]");
  HWND pane = WaitForWindow(u"ALERTPANE");
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(g_ShellManager.m_hwndAlertPane == nullptr || g_ShellManager.m_hwndAlertPane == pane);

  // The VNR face was added (so it can be removed).
  EXPECT_TRUE(RemoveFontResourceW(u"\\ResidentFlash\\System\\VNR.ttf"));

  std::string log;
  for (const auto& call : platform::board::ReadCallLog()) {
    log += call.name + "\n";
    // InitInstance's call by ordinal 2527 on this process with 2, before the frame's start-up.
    if (call.name == "coredll:#2527") {
      EXPECT_EQ(call.process, int(GetCurrentProcessId()));
      EXPECT_EQ(call.args.substr(call.args.find(',')), ",0x2");
    }
  }
  EXPECT_NE(log.find("coredll:#2527"), std::string::npos) << log;
  EXPECT_LT(log.find("coredll:#2527"), log.find("SetBootingDone")) << log;
  EXPECT_NE(log.find("SetBootingDone"), std::string::npos) << log;
  EXPECT_NE(log.find("IOCTL_QBI_SET_BOOT_DONE"), std::string::npos) << log;

  // Fourteen screen windows, hidden, and three player windows, all the frame's children.
  const struct {
    int id;
    RECT rect;
  } screens[] = {{1, {0, 0, 800, 480}},       {2, {0, 0, 800, 480}},        {4, {0, 0, 800, 480}},
                 {8, {0, 0, 800, 480}},       {16, {0, 0, 800, 480}},       {32, {0, 0, 800, 480}},
                 {256, {0, 0, 800, 480}},     {128, {0, 0, 800, 480}},      {64, {0, 0, 800, 480}},
                 {1024, {0, 0, 800, 480}},    {4096, {0, 0, 800, 480}},     {32770, {110, 85, 686, 390}},
                 {32771, {70, 109, 730, 372}}, {32772, {0, 0, 800, 480}}};
  for (const auto& s : screens) {
    HWND view = GetDlgItem(frame, s.id);
    ASSERT_NE(view, nullptr) << s.id;
    EXPECT_FALSE(IsWindowVisible(view)) << s.id;
    RECT r{};
    GetWindowRect(view, &r);
    EXPECT_EQ(r.left, s.rect.left) << s.id;
    EXPECT_EQ(r.top, s.rect.top) << s.id;
    EXPECT_EQ(r.right, s.rect.right) << s.id;
    EXPECT_EQ(r.bottom, s.rect.bottom) << s.id;
  }
  EXPECT_EQ(GetDlgItem(frame, 8192), g_MoviePlayCtl.m_hWnd);
  EXPECT_EQ(GetDlgItem(frame, 16384), g_MusicPlayCtl.m_hWnd);
  EXPECT_EQ(GetDlgItem(frame, 32768), g_AviPlayCtl.m_hWnd);
  EXPECT_NE(g_MoviePlayCtl.m_hWnd, nullptr);
  EXPECT_EQ(FindWindowW(u"static", u"ChromakeyView"), g_ChromakeyView.m_hwnd);
  EXPECT_NE(g_ChromakeyView.m_hwnd, nullptr);

  // T-DMB: init done posted to the frame (no channel files: 0), then the
  // stop of the switch to TPEG-only mode, after its one-second pause.
  EXPECT_TRUE(g_DTDMBPlayCtl.IsTpegOnlyMode());
  EXPECT_EQ(platform::clock::NowMs() - start, 1000u);
  Pump();
  std::vector<std::pair<WPARAM, LPARAM>> notes;
  for (const auto& c : Fanned(RegisterWindowMessageW(u"QVX_TDMB_MSG"))) notes.emplace_back(c.wParam, c.lParam);
  // Posted: 600 then the switch's stop (100, 1); sent by the TPEG scan's own
  // stop, ahead of posted ones: (100, 1) and (100, 7).
  using Note = std::pair<WPARAM, LPARAM>;
  auto count = [&](Note n) { return std::count(notes.begin(), notes.end(), n); };
  EXPECT_EQ(notes.size(), 4u);
  EXPECT_EQ(count({600, 0}), 1);
  EXPECT_EQ(count({100, 1}), 2);
  EXPECT_EQ(count({100, 7}), 1);
  auto loaded = std::find(notes.begin(), notes.end(), Note{600, 0});
  EXPECT_NE(std::find(loaded, notes.end(), Note{100, 1}), notes.end());

  // Guide lines on by default: the guide picture exists; the event log starts.
  EXPECT_TRUE(HostExists("DataStorage/parking.dat"));
  std::string events = ReadHostFile("SDMMC DISK/log_1.txt");
  size_t bt0 = events.find("BT0"), gpsOff = events.find("GPS_Off");
  EXPECT_NE(bt0, std::string::npos) << events;
  EXPECT_NE(gpsOff, std::string::npos) << events;
  EXPECT_LT(bt0, gpsOff);
  EXPECT_TRUE(g_StorageStatus.IsSDCardPresent());
}

TEST_F(StartupTest, BootModeChoosesTheFirstScenario) {
  const struct {
    UINT bootMode;
    UINT currentMode;
    UINT scenario;
  } cases[] = {{0, 0, SCENARIO_MAINMENU},
               {2, 0, SCENARIO_MAINMENU},
               {4, 1, SCENARIO_DMB},
               {16, 1, SCENARIO_MUSIC},
               {512, 1, SCENARIO_NAVO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bootMode);
    g_GeneralConfigData.SetBootMode(c.bootMode);
    // Boot mode 16 with the guide lines off: an old guide picture goes first.
    g_GeneralConfigData.SetParkingLineOn(c.bootMode == 16 ? 0 : 1);
    ASSERT_TRUE(g_ShellManager.SaveGeneralConfig());
    WriteHostFile("DataStorage/parking.dat", "old");
    StartFrame();
    EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), c.currentMode);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, Frame(), WM_SCENARIO, WM_SCENARIO, PM_REMOVE));
    EXPECT_EQ(m.wParam, c.scenario);
    EXPECT_EQ(m.lParam, 0);
    EXPECT_EQ(HostExists("DataStorage/parking.dat"), c.bootMode != 16);
    TearDown();
    SetUp();
  }
}

}  // namespace
