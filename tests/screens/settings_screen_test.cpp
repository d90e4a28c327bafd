// The settings screen by injected touches in virtual time, reading the saved
// general record back after each change.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <atomic>
#include <functional>
#include <vector>

#include "audio/waveout.h"
#include "kernel/files.h"
#include "menu_settings_fixture.h"
#include "shell/drive_recorder.h"
#include "shell/storage.h"

namespace {

using menusettings::Scenario;
using menusettings::MenuSettingsTest;

// Offsets in the saved general record.
constexpr size_t kSoundOutput = 4, kAuto = 40, kManual = 44, kDay = 48, kNight = 52, kDayHour = 56,
                 kNightHour = 60, kVolume = 92, kBootMode = 112;

// A test usually prepares the global configuration, opens a page with ShowSettings, touches it and
// compares the saved file with what the window shows. Time moves only when a test advances it, so
// repeats and input locks can be checked to the millisecond.
class SettingsScreenTest : public MenuSettingsTest {
 protected:
  // Reads what the screen shows, not what is stored. In the tests below label 0 is the manual
  // brightness, 3 and 4 are the day and night start hours, and 5 and 10 both show the volume.
  std::string Label(UINT i) {
    CString t;
    g_SettingWnd.m_labels[i].GetText(t);
    return ::WideToUtf8(t.GetString());
  }
};

TEST_F(SettingsScreenTest, HoldingUpAtTenRepeatsButChangesNothing) {
  g_GeneralConfigData.SetBrightness(10);
  ShowSettings(1);
  int x, y;
  Centre(g_SettingWnd, 25, &x, &y);
  Down(x, y);
  // Repeats come every 330 ms, so the third falls at 990 ms. The file must still be missing, which
  // shows that a step past the end does not even save the old value again.
  Advance(1000);  // three repeats
  EXPECT_FALSE(HostExists("DataStorage/GeneralConfigData.cfg"));
  EXPECT_EQ(g_GeneralConfigData.GetBrightness(), 10u);
  Up(x, y);
  // The release locks the input for 300 ms.
  TapButton(g_SettingWnd, 26);
  // Button 26 steps down, but this tap fell within the lock and is lost. The same tap after 300 ms
  // takes 10 to 9.
  EXPECT_EQ(g_GeneralConfigData.GetBrightness(), 10u);
  Advance(300);
  TapButton(g_SettingWnd, 26);
  EXPECT_EQ(U32(SavedGeneral(), kManual), 9u);
  EXPECT_EQ(Label(0), "9");
}

// The hours run on a 12-hour dial without a zero: up goes from 12 to 1, and down from 1 to 12.
// Each case starts close enough to the wrap to cross it, except the night hour going up, which
// meets 12 on its first step.
TEST_F(SettingsScreenTest, StartHoursRepeatEvery330msAndWrap) {
  const struct {
    UINT button, from;
    size_t at;
    std::vector<UINT> steps;  // at the down, then after each 330 ms
  } cases[] = {
      {29, 11, kNightHour, {12, 1, 2}},
      {27, 12, kDayHour, {1, 2, 3}},
      {28, 2, kDayHour, {1, 12, 11}},
      {30, 1, kNightHour, {12, 11, 10}},
  };
  g_GeneralConfigData.SetAutoBrightness(1);
  ShowSettings(1);
  for (const auto& c : cases) {
    if (c.at == kNightHour) g_GeneralConfigData.SetNightStartHour(c.from);
    else g_GeneralConfigData.SetDayStartHour(c.from);
    int x, y;
    Centre(g_SettingWnd, c.button, &x, &y);
    Down(x, y);
    EXPECT_EQ(U32(SavedGeneral(), c.at), c.steps[0]) << c.button;
    // At 320 ms the first value must still stand; the 10 ms below complete the 330 and bring
    // exactly one more step.
    Advance(320);
    EXPECT_EQ(U32(SavedGeneral(), c.at), c.steps[0]) << c.button;
    Advance(10);
    EXPECT_EQ(U32(SavedGeneral(), c.at), c.steps[1]) << c.button;
    Advance(330);
    EXPECT_EQ(U32(SavedGeneral(), c.at), c.steps[2]) << c.button;
    Up(x, y);
    // Longer than one repeat, so a repeat still running would show, and longer than the 300 ms
    // lock, so the next case's press is accepted.
    Advance(400);
    EXPECT_EQ(U32(SavedGeneral(), c.at), c.steps[2]) << "the release stops the repeat";
    EXPECT_EQ(Label(c.at == kNightHour ? 4 : 3), std::to_string(c.steps[2]));
  }
}

// The brightness bar runs from x 434 to 674 in ten cells of 24 pixels, and the borders themselves
// belong to no cell. So 457 is level 1, 458 is nothing and 460 is level 2; 500 lies between 482
// and 506 and gives level 3. The y values 132 and 159 are already outside the bar.
TEST_F(SettingsScreenTest, SlidersSetLevelsStrictlyInsideTheirCells) {
  const struct {
    UINT page;
    int autoOn, x, y;
    size_t at;
    uint32_t level;  // 99: nothing saved
  } cases[] = {
      {1, 0, 445, 145, kManual, 1},   {1, 0, 457, 145, kManual, 1},  {1, 0, 460, 145, kManual, 2},
      {1, 0, 458, 145, kManual, 99},  // a border: nothing
      {1, 0, 434, 145, kManual, 99},  {1, 0, 430, 145, kManual, 99}, {1, 0, 673, 145, kManual, 10},
      {1, 0, 674, 145, kManual, 99},  {1, 0, 500, 132, kManual, 99}, {1, 0, 500, 159, kManual, 99},
      {1, 0, 500, 300, kDay, 99},     // the day bar is dimmed with manual brightness
      {1, 1, 500, 300, kDay, 3},      {1, 1, 600, 360, kNight, 7},   {1, 1, 500, 145, kManual, 99},
      {2, 0, 450, 150, kVolume, 1},   {2, 0, 480, 150, kVolume, 2},
  };
  for (const auto& c : cases) {
    // The file is removed before each tap, so an empty record afterwards means that this tap saved
    // nothing.
    std::remove(HostPath("DataStorage/GeneralConfigData.cfg").c_str());
    g_GeneralConfigData.SetAutoBrightness(c.autoOn);
    ShowSettings(c.page);
    Tap(c.x, c.y);
    std::string saved = SavedGeneral();
    if (c.level == 99) EXPECT_TRUE(saved.empty()) << c.x << "," << c.y;
    else EXPECT_EQ(U32(saved, c.at), c.level) << c.x << "," << c.y;
  }
  // The volume slider at 2: the speed-volume floor is held at 3.
  EXPECT_EQ(g_GeneralConfigData.GetVolume(), 2u);
  EXPECT_EQ(g_ShellManager.m_nUserVolume, 3);
}

// Previous modes 4, 8 and 16 lead back to T-DMB, movie and music, and 32 to the main menu. The two
// cases with mode 16 and one flag set show that either flag overrides the music screen.
TEST_F(SettingsScreenTest, BackGoesByThePreviousModeAndOnceToTheMenuAfterAReset) {
  const struct {
    UINT prev;
    BYTE toMain;
    UINT afterReset;
    UINT scenario;
  } cases[] = {
      {4, 0, 0, SCENARIO_DMB},  {8, 0, 0, SCENARIO_MOVIE},     {16, 0, 0, SCENARIO_MUSIC},
      {16, 1, 0, SCENARIO_MAINMENU}, {32, 0, 0, SCENARIO_MAINMENU}, {16, 0, 1, SCENARIO_MAINMENU},
  };
  ShowSettings(3);
  for (const auto& c : cases) {
    g_GeneralConfigData.SetPrevMode(c.prev);
    g_SettingController.m_bReturnToMainMenu = c.toMain;
    g_SettingController.m_nAfterReset = c.afterReset;
    // Back leaves the controller on page 0, so each round sets the page again without opening the
    // screen anew.
    g_SettingController.m_nPage = 3;
    // Empties the queue of scenarios first, so the comparison sees only what this tap sent.
    TakeScenarios();
    TapButton(g_SettingWnd, 10);
    EXPECT_EQ(TakeScenarios(), (std::vector<Scenario>{{c.scenario, 0}})) << c.prev;
    EXPECT_EQ(g_SettingController.m_nPage, 0u);
    EXPECT_EQ(g_SettingController.m_nAfterReset, 0u);
    // Outlasts the input lock that leaving the screen sets; the next round's tap would otherwise
    // be ignored.
    Advance(1000);
  }
  // Only once: the next back follows the previous mode again.
  TapButton(g_SettingWnd, 10);
  // The last case left mode 16 stored and its reset flag was used up by the first back, so this
  // one goes to music.
  EXPECT_EQ(TakeScenarios(), (std::vector<Scenario>{{SCENARIO_MUSIC, 0}}));
}

// Button 55 stands for theme 1 and button 57 for theme 3. A tap only stores the pending theme and
// asks through popup 22; saving and restarting happen in ApplyTheme.
TEST_F(SettingsScreenTest, ThemeButtonsAskAndTheConfirmedThemeRestartsASecondLater) {
  ShowSettings(4);
  TapButton(g_SettingWnd, 55);  // the current theme
  EXPECT_TRUE(TakeScenarios().empty());
  TapButton(g_SettingWnd, 57);
  EXPECT_EQ(TakeScenarios(), (std::vector<Scenario>{{SCENARIO_POPUP, 22}}));
  EXPECT_EQ(g_SettingController.m_nPendingTheme, 3u);
  EXPECT_TRUE(BoardCalls("ResetSystem").empty());  // asked only

  // The popup's YES.
  DWORD before = GetTickCount();
  DWORD at = 0;
  // ApplyTheme waits inside the call, so the virtual clock has to run meanwhile or it would never
  // return. The end time is taken inside the callback, before anything else can add to it.
  WhileClockRuns([&] {
    g_SettingController.ApplyTheme(g_SettingController.m_nPendingTheme);
    at = GetTickCount();
  });
  EXPECT_GE(at - before, 1000u);
  EXPECT_EQ(BoardCalls("ResetSystem").size(), 1u);
  EXPECT_EQ(U32(ReadHostFile("DataStorage/MainThemeConfig.cfg"), 0), 3u);
  // The highlight has moved from the old theme's button to the new one.
  EXPECT_EQ(g_SettingWnd.m_buttons[57].m_imageSetIndex, 1);
  EXPECT_EQ(g_SettingWnd.m_buttons[55].m_imageSetIndex, 0);

  // Page 4's reset with theme 3 goes back to theme 1 and restarts; with theme 1 it does not.
  platform::board::ClearCallLog();
  WhileClockRuns([&] { g_SettingController.ResetOtherPage(); });
  EXPECT_EQ(BoardCalls("ResetSystem").size(), 1u);
  EXPECT_EQ(U32(ReadHostFile("DataStorage/MainThemeConfig.cfg"), 0), 1u);
  platform::board::ClearCallLog();
  // Theme 1 is already set, so this reset has no restart to wait for and a plain tap is enough.
  TapButton(g_SettingWnd, 11);
  EXPECT_TRUE(BoardCalls("ResetSystem").empty());
  EXPECT_EQ(uint8_t(SavedGeneral()[120]), 1);  // warning back on
}

// The user's level is still saved while the camera is on; only the value sent to the board is
// replaced by 10. With the camera off, x 484 falls in the third cell and level 3 goes out as it
// is.
TEST_F(SettingsScreenTest, TheRearCameraForcesFullBrightness) {
  ASSERT_TRUE(platform::board::SetField("rear-camera", "1"));
  ShowSettings(1);
  Tap(460, 145);  // manual level 2
  EXPECT_EQ(U32(SavedGeneral(), kManual), 2u);
  EXPECT_EQ(BoardCalls("SetBrightness").back(), "10");
  ASSERT_TRUE(platform::board::SetField("rear-camera", "0"));
  Tap(484, 145);  // level 3
  EXPECT_EQ(BoardCalls("SetBrightness").back(), "3");
}

// In this test parking.dat is present just while the guide lines are on. Switching off moves it to
// parking1.dat, and switching on moves it back, so a user's own picture survives.
TEST_F(SettingsScreenTest, GuideLinesSwitchMovesThePicture) {
  const std::string picture(800 * 480 * 3, '\x5a');
  WriteHostFile("DataStorage/parking.dat", picture);
  g_GeneralConfigData.SetParkingLineOn(1);
  ShowSettings(0);
  TapButton(g_SettingWnd, 17);  // off
  EXPECT_FALSE(HostExists("DataStorage/parking.dat"));
  EXPECT_EQ(ReadHostFile("ResidentFlash/System/parking1.dat"), picture);
  EXPECT_EQ(uint8_t(SavedGeneral()[110]), 0);
  EXPECT_EQ(g_SettingWnd.m_buttons[17].m_imageSetIndex, 1);
  // If this second tap did act, it could spoil the kept picture, and the comparison after
  // switching on would fail.
  TapButton(g_SettingWnd, 17);  // already off: nothing
  TapButton(g_SettingWnd, 16);  // on: the kept picture comes back
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), picture);
  EXPECT_FALSE(HostExists("ResidentFlash/System/parking1.dat"));
  // Off and on again without a kept picture: an empty one is made.
  TapButton(g_SettingWnd, 17);
  // Takes the kept picture away while the lines are off, which leaves the next switch-on nothing
  // to move back.
  std::remove(HostPath("ResidentFlash/System/parking1.dat").c_str());
  TapButton(g_SettingWnd, 16);
  EXPECT_TRUE(HostExists("DataStorage/parking.dat"));
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), "");
  EXPECT_EQ(uint8_t(SavedGeneral()[110]), 1);
}

TEST_F(SettingsScreenTest, SoundOutputAndVolumeReachTheBoardAndTheWaveOut) {
  // The path numbers in the table hold for this board type only, so it is set before any output is
  // chosen.
  ASSERT_TRUE(platform::board::SetField("board-type", "2"));
  g_nAutoSoundSelector = 1;
  ShowSettings(2);
  // The buttons do not follow the order of the modes: 45 is mode 1 and 46 is mode 0. Modes 0 and 3
  // share path 1, so the saved mode is checked as well as the path.
  const struct {
    UINT button, mode;
    DWORD path;  // what the board's audio output receives on this board type
  } outputs[] = {{45, 1, 2}, {46, 0, 1}, {47, 2, 35}, {48, 3, 1}};
  for (const auto& o : outputs) {
    TapButton(g_SettingWnd, o.button);
    EXPECT_EQ(U32(SavedGeneral(), kSoundOutput), o.mode);
    EXPECT_EQ(platform::board::ReadState().audioOutput, o.path) << o.mode;
    EXPECT_EQ(g_SettingView.GetSelectedSoundOutput(), int(o.mode));
    EXPECT_EQ(g_SettingWnd.m_buttons[o.button].m_imageSetIndex, 1);
  }
  g_GeneralConfigData.SetVolume(8);
  TapButton(g_SettingWnd, 37);
  Advance(300);
  EXPECT_EQ(U32(SavedGeneral(), kVolume), 9u);
  DWORD wave = 0;
  waveOutGetVolume(nullptr, &wave);
  // The whole table entry is compared, as waveOutGetVolume returns left in the low word and right
  // in the high word.
  EXPECT_EQ(wave, g_CDControlManager.GetVolumeTableEntry(9));
  EXPECT_EQ(Label(5), "9");
  EXPECT_EQ(Label(10), "9");
  EXPECT_EQ(g_ShellManager.m_nUserVolume, 9);
}

// A tone played while the sound page's volume button steps from 10 down to 0:
// at each step the null device hears it at the step's master volume.
TEST_F(SettingsScreenTest, EachVolumeStepIsHeardAtItsMasterVolume) {
  // 16-bit stereo takes 4 bytes a frame, so 44100 frames make 176400 bytes a second.
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<int16_t> tone(44100 / 10 * 2);  // 100 ms of 441 Hz at half of full scale
  double given = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    // Samples alternate left and right; i / 2 is the frame number, so both channels get the same
    // value. There are 4410 frames, or 8820 samples.
    tone[i] = int16_t(std::lrint(16384 * std::sin(2 * M_PI * 441 * double(i / 2) / 44100)));
    // Sums the squares of all samples as the reference that every played level is measured
    // against.
    given += double(tone[i]) * tone[i];
  }
  // The tone's level at the null device, in dB of the tone as given; -200 for silence.
  auto heard = [&] {
    // Drops what earlier steps played, so that only this round's tone is measured.
    platform::audio::ClearNullDevice();
    WAVEHDR hdr{reinterpret_cast<LPSTR>(tone.data()), DWORD(tone.size() * 2)};
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    waveOutWrite(h, &hdr, sizeof hdr);
    // The tone lasts 100 ms. The header lives on this call's stack and the driver holds it until
    // playback ends, so it must be finished before it is unprepared and goes out of scope.
    Advance(200);
    waveOutUnprepareHeader(h, &hdr, sizeof hdr);
    std::vector<uint8_t> played = platform::audio::NullDevicePlayed();
    // As many bytes out as in: nothing was cut off or played twice, so the two sums can be
    // compared.
    EXPECT_EQ(played.size(), tone.size() * 2);
    double sum = 0;
    for (size_t i = 0; i + 1 < played.size(); i += 2) {
      int16_t v;
      std::memcpy(&v, &played[i], 2);
      sum += double(v) * v;
    }
    // The sums are of squares, hence 10 times the logarithm: half the amplitude gives a quarter of
    // the sum, about -6 dB. Silence has no logarithm and returns -200 instead.
    return sum > 0 ? 10 * std::log10(sum / given) : -200;
  };
  g_GeneralConfigData.SetVolume(10);
  ShowSettings(2);
  // Setting the configuration alone does not show that the wave output got the volume, so a tap at
  // the upper end makes the screen set it.
  TapButton(g_SettingWnd, 37);  // up at 10: the volume stays and is set
  Advance(300);
  EXPECT_NEAR(heard(), 0, 0.05);
  for (int step = 9; step >= 0; --step) {
    TapButton(g_SettingWnd, 38);
    Advance(300);  // the release's lock
    // Stops here if a tap was lost; otherwise each later step would be compared with the wrong
    // table entry.
    ASSERT_EQ(g_GeneralConfigData.GetVolume(), UINT(step));
    EXPECT_EQ(Label(5), std::to_string(step));
    // The left channel's volume, from 0 to 65535. An entry of 32768 would be expected at about
    // -6.02 dB; an entry of 0 must give true silence.
    const WORD master = LOWORD(g_CDControlManager.GetVolumeTableEntry(step));
    if (master == 0) EXPECT_EQ(heard(), -200) << "step 0";
    else EXPECT_NEAR(heard(), 20 * std::log10(master / 65535.0), 0.05) << "step " << step;
  }
  // Closing fails while a buffer is still queued, so this also shows that every tone was finished.
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// Button 11 resets only the group of the page on show. All groups are set away from their defaults
// first, so a reset that reached too far or not far enough would be seen.
TEST_F(SettingsScreenTest, PageResetsPutTheirGroupsBack) {
  WriteHostFile("DataStorage/CalibrationDataNormal.txt", "1");
  WriteHostFile("DataStorage/CalibrationDataUpset.txt", "1");
  g_GeneralConfigData.SetBootMode(16);
  g_GeneralConfigData.SetBrightness(2);
  g_GeneralConfigData.SetAutoBrightness(1);
  g_GeneralConfigData.SetVolume(3);
  g_GeneralConfigData.SetSoundOutput(0);
  g_GeneralMusicConfig.SetVolume(1);
  ShowSettings(0);
  TapButton(g_SettingWnd, 11);
  EXPECT_EQ(U32(SavedGeneral(), kBootMode), 1u);
  EXPECT_FALSE(HostExists("DataStorage/CalibrationDataNormal.txt"));
  EXPECT_FALSE(HostExists("DataStorage/CalibrationDataUpset.txt"));
  EXPECT_EQ(U32(SavedGeneral(), kManual), 2u);  // another page's group stays

  ShowSettings(1);
  // Lets the input lock of the previous reset run out before the button is used again.
  Advance(1000);
  TapButton(g_SettingWnd, 11);
  EXPECT_EQ(U32(SavedGeneral(), kManual), 8u);
  EXPECT_EQ(uint8_t(SavedGeneral()[kAuto]), 0);
  EXPECT_EQ(U32(SavedGeneral(), kNight), 5u);
  // Automatic brightness had dimmed the manual row; the reset turns it off, and the row must
  // follow without the page being opened again.
  EXPECT_EQ(g_SettingWnd.m_buttons[25].m_disabled, 0);  // the manual row is live again

  ShowSettings(2);
  Advance(1000);
  TapButton(g_SettingWnd, 11);
  EXPECT_EQ(U32(SavedGeneral(), kVolume), 8u);
  EXPECT_EQ(U32(SavedGeneral(), kSoundOutput), 2u);
  // The music player keeps a volume of its own at offset 532, set to 1 above. The sound page's
  // reset writes the movie and T-DMB files too.
  EXPECT_EQ(U32(ReadHostFile("DataStorage/GeneralMusicConfig.cfg"), 532), 8u);
  EXPECT_EQ(ReadHostFile("DataStorage/GeneralMovieConfig.cfg").size(), 536u);
  EXPECT_EQ(ReadHostFile("DataStorage/DMB.cfg").size(), 12u);
  EXPECT_EQ(Label(5), "8");

  // Page 3 has no reset button: its place does nothing.
  ShowSettings(3);
  Advance(1000);
  // 4 is not the default of 8, and the file is removed below, so a reset would show both in memory
  // and on disk.
  g_GeneralConfigData.SetVolume(4);
  std::remove(HostPath("DataStorage/GeneralConfigData.cfg").c_str());
  Tap(400, 440);
  // Sends the button's command directly as well, so that the controller itself must refuse it on
  // page 3, whatever the window lets through.
  g_SettingController.OnCommand(11);
  EXPECT_FALSE(HostExists("DataStorage/GeneralConfigData.cfg"));
  EXPECT_EQ(g_GeneralConfigData.GetVolume(), 4u);
}

TEST_F(SettingsScreenTest, StorageMessagesRefreshTheIconsOnceShown) {
  ShowSettings(3);
  EXPECT_EQ(g_SettingWnd.m_images[1].m_frameIndex, 1);  // no card
  // The status is set before the message is posted: the message carries no details, and the icons
  // are drawn from the stored status. Frame 0 means present and 1 absent.
  g_StorageStatus.SetSDCardPresent(1);
  g_StorageStatus.SetUSBStatus(2, 1);
  PostMessageW(m_main, WM_SD_INSERTED, 0, 0);
  Pump();
  EXPECT_EQ(g_SettingWnd.m_images[1].m_frameIndex, 0);
  // The card's message refreshes the USB icon too, although no message about USB was sent.
  EXPECT_EQ(g_SettingWnd.m_images[2].m_frameIndex, 0);
  // Before the screen was ever shown, nothing is refreshed.
  g_SettingController.m_nState = 0;
  g_StorageStatus.SetSDCardPresent(0);
  PostMessageW(m_main, WM_SD_REMOVED, 0, 0);
  Pump();
  // The card is gone by now, but with state 0 the message is passed over and the icon keeps its
  // old frame.
  EXPECT_EQ(g_SettingWnd.m_images[1].m_frameIndex, 0);
}

// The version is the third line of INFO.txt, cut to 28 characters and without its line ending: A
// to Z and 01 remain of the long one. An overlong second line must still count as one line, or its
// tail would be taken for the third.
TEST_F(SettingsScreenTest, TheVersionLineIsReadBounded) {
  const struct {
    const char* file;
    const char* controller;
    const char* label;
  } cases[] = {
      {nullptr, "LT900 0.0.0.0", ""},
      {"1.0.0.0\nx\n", "LT900 0.0.0.0", ""},
      {"2.1.0.5\n\nLT900 2.1.0.5\r\n4\n", "LT900 2.1.0.5", "LT900 2.1.0.5"},
      {"1.0.0.0\nx\nABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\nnext\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},
      {"1.0.0.0\nthis second line is longer than twenty-eight characters\nV3\n", "V3", "V3"},
  };
  for (const auto& c : cases) {
    std::remove(HostPath("ResidentFlash/System/INFO.txt").c_str());
    if (c.file) WriteHostFile("ResidentFlash/System/INFO.txt", c.file);
    // A new controller starts with its default text, so a case without a third line cannot pass on
    // the text read before.
    g_SettingController = SettingController();
    g_SettingController.ReadVersionText();
    EXPECT_EQ(::WideToUtf8(g_SettingController.GetVersionText().GetString()), c.controller);
    // The view reads the file on its own and differs only when there is no version: its label
    // stays empty, where the controller keeps its default.
    EXPECT_EQ(::WideToUtf8(SettingView::ReadVersionText().GetString()), c.label);
  }
}

// A busy T-DMB blocks music and movie without any scenario, but not its own button. With the
// warning on, movie and T-DMB go to popups 9 and 7 instead. Navigation depends on the card: none
// gives popup 0, a locked one popup 12. It keeps page 2 in all three cases, while the other ways
// out go back to page 0.
TEST_F(SettingsScreenTest, QuickButtonsLeaveThroughScenariosUnlessTdmbIsBusy) {
  const struct {
    const char* name;
    UINT button;
    BYTE busy, warning, card;
    std::vector<Scenario> scenarios;
  } cases[] = {
      {"music", 7, 0, 0, 0, {{SCENARIO_MUSIC, 0}}},
      {"music while T-DMB scans", 7, 1, 0, 0, {}},
      {"movie while T-DMB waits", 8, 2, 0, 0, {}},
      {"movie warning", 8, 0, 1, 0, {{SCENARIO_POPUP, 9}}},
      {"T-DMB", 9, 0, 0, 0, {{SCENARIO_DMB, 0}}},
      {"T-DMB warning", 9, 1, 1, 0, {{SCENARIO_POPUP, 7}}},
      {"home", 5, 0, 0, 0, {{SCENARIO_MAINMENU, 0}}},
      {"navigation without card", 6, 0, 0, 0, {{SCENARIO_POPUP, 0}}},
      {"navigation, locked card", 6, 0, 0, 2, {{SCENARIO_POPUP, 12}}},
      {"navigation", 6, 0, 0, 1, {{SCENARIO_NAVO, 0}}},
  };
  // The navigation program is there for every case, so only the state of the card decides what
  // button 6 does.
  WriteHostFile("SDMMC DISK/KPL/Bin/KPLNaviApp_KR.exe", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Most rounds leave the controller on page 0, so the page is opened again each time.
    ShowSettings(2);
    g_DMBController.m_bScanRunning = c.busy == 1;
    g_DMBController.m_bFirstFrameWait = c.busy == 2;
    g_GeneralConfigData.SetWarningOn(c.warning);
    g_StorageStatus.SetSDCardPresent(c.card != 0);
    g_StorageStatus.SetSDWriteProtected(c.card == 2);
    TakeScenarios();
    TapButton(g_SettingWnd, c.button);
    EXPECT_EQ(TakeScenarios(), c.scenarios);
    // Every way out locks the input and leaves on page 0; a busy T-DMB leaves all as it was.
    EXPECT_EQ(g_SettingController.m_nPage, c.scenarios.empty() || c.button == 6 ? 2u : 0u);
    Advance(1000);
  }
}

// Switching the recorder off ends only a recorder the shell started or found running:
// a "VOYRA" window that is not such a peer (here, this very process's) is left alone.
TEST_F(SettingsScreenTest, RecorderOffEndsNoWindowThatIsNotTheShellsPeer) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"VoyraLookalike";
  RegisterClassW(&wc);
  // The title is the one the recorder's window is known by, while the class and the owning process
  // are not the recorder's. A search by title alone would therefore find this window.
  HWND lookalike = CreateWindowExW(0, u"VoyraLookalike", u"VOYRA", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
  ASSERT_NE(lookalike, nullptr);
  // Marks the recorder as shown, so that switching it off has something to end and the flag can be
  // seen to drop.
  g_VOYRAController.m_bShown = 1;
  g_SettingController.SetVoyraOn(0, 0);
  EXPECT_EQ(g_VOYRAController.m_bShown, 0);
  EXPECT_TRUE(IsWindow(lookalike));
  // This window was not given to Own, so the fixture would not destroy it at the end.
  DestroyWindow(lookalike);
}

}  // namespace
