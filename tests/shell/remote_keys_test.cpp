// The remote keys on the real frame in virtual time: each key's action after
// its delay, the volume and brightness keys, and the keys that do nothing.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/waveout.h"
#include "frame_fixture.h"
#include "photo/photo.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "shell/click_sound.h"
#include "shell/module_trace.h"
#include "shell/remote_keys.h"
#include "tdmb/dmb.h"

namespace {

using shelltest::FrameTest;

std::mutex g_traceLock;
std::vector<std::string> g_trace;
void RecordTrace(const char* call, long a, long) {
  std::lock_guard<std::mutex> g(g_traceLock);
  g_trace.push_back(std::string(call) + " " + std::to_string(a));
}

class RemoteKeysTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    platform::audio::ForceOutput(platform::audio::Output::Null);
    g_ClickSound.~CClickSound();
    new (&g_ClickSound) CClickSound();
    StartFrame();
    Pump();
    // Let the start-up scenario run out before the keys.
    for (int i = 0; i < 40; ++i) AdvanceAndPump(100);
    // The keys lead into and out of the T-DMB screen, whose back end waits a
    // second on this UI thread at each change of its TPEG-only mode.
    s_wakeSleepingUi = true;
    g_GeneralConfigData.SetCurrentMode(1);
    omnideck::SetModuleTrace(&RecordTrace);
    omnideck::SetFanOutTrace(&shelltest::RecordCall);
    Clear();
  }
  void TearDown() override {
    omnideck::SetModuleTrace(nullptr);
    for (int i = 0; i < 4 && g_ClickSound.IsPlaying(); ++i) {
      g_ClickSound.Stop();
      for (int k = 0; k < 20; ++k) AdvanceAndPump(50);
    }
    FrameTest::TearDown();
  }
  void Clear() {
    ClearCalls();
    std::lock_guard<std::mutex> g(g_traceLock);
    g_trace.clear();
  }
  void Key(WPARAM code) { SendMessageW(Frame(), RegisterWindowMessageW(u"WM_REMOKEYEVENT"), code, 0); }
  // What the keys did: the calls into the screens and players, then the
  // scenarios asked for ("scenario id,parameter"), each in order.
  std::vector<std::string> Effects() {
    std::vector<std::string> out;
    {
      std::lock_guard<std::mutex> g(g_traceLock);
      for (const auto& t : g_trace)
        if (t.find("OnCommand") != std::string::npos || t.find("Channel") != std::string::npos ||
            t.find("Seek") != std::string::npos || t.find("PlayNext") != std::string::npos ||
            t.find("PlayPrevious") != std::string::npos || t.find("OnOkKey") != std::string::npos)
          out.push_back(t);
    }
    for (const auto& c : Fanned(WM_SCENARIO))
      if (c.wParam != SCENARIO_RUN_NEXT_STEP)
        out.push_back("scenario " + std::to_string(c.wParam) + "," + std::to_string(c.lParam));
    return out;
  }
  // The clock on until the screens take keys again: no scenario running or
  // blocked by a popup, every screen's input on. The players list their
  // folders on real threads and keep input off until then, so this waits for
  // them in real time too.
  void Settle() {
    for (int i = 0; i < 600; ++i) {
      if (g_ScenarioController.GetState() == SCSTATE_IDLE && !g_MusicWnd.IsInputDisabled() &&
          !g_MovieWnd.IsInputDisabled() && !g_DMBWnd.IsInputDisabled() && !g_TextPopupWnd.IsInputDisabled())
        return;
      AdvanceAndPump(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the screens still take no keys";
  }
  uint32_t SavedByte(size_t at) {
    std::string saved = ReadHostFile("DataStorage/GeneralConfigData.cfg");
    return saved.size() == 136 ? uint32_t(uint8_t(saved[at])) : 999;
  }
};

TEST_F(RemoteKeysTest, EachKeyActsAfterItsDelayAndOnceWhenRepeated) {
  const struct {
    UINT mode;
    WPARAM key;
    int warning;
    UINT delay;
    std::vector<std::string> effects;
  } cases[] = {
      {1, 116, 0, 600, {"scenario 0,0"}},
      {1, 119, 1, 600, {"scenario 15,7"}},   // T-DMB asks first while the warning is on
      {4, 119, 1, 600, {"scenario 6,0"}},    // not from the T-DMB screen itself
      {1, 120, 1, 600, {"scenario 4,0"}},
      {1, 121, 1, 600, {"scenario 15,9"}},
      {1, 121, 0, 600, {"scenario 1,0"}},
      {1, 123, 0, 600, {"scenario 9,0"}},
      {1, 118, 0, 600, {"scenario 15,0"}},   // no card: the navigation notice
      {1, 114, 0, 600, {"PopupController::OnOkKey 0"}},
      // Back: each screen's own back button, which leaves for the main menu.
      {16, 41, 0, 600, {"MusicController::OnCommand 13", "scenario 0,0"}},
      {4, 41, 0, 600, {"DMBController::OnCommand 11", "scenario 0,0"}},
      {8, 41, 0, 600, {"MovieController::OnCommand 14", "scenario 0,0"}},
      // The settings go back to the screen before them: the movie, left just above.
      {2, 41, 0, 600, {"SettingController::OnCommand 10", "scenario 1,0"}},
      {4, 38, 0, 0, {"DMBController::ChannelDown 0"}},
      {1, 38, 0, 0, {}},
      {4, 40, 0, 0, {"DMBController::ChannelUp 0"}},
      {16, 126, 0, 0, {"MusicController::OnCommand 5"}},
      {8, 126, 0, 0, {"MovieController::PlayPrevious 0"}},
      {4, 126, 0, 0, {"DMBController::ChannelDown 0"}},
      {8, 127, 0, 0, {"MovieController::OnCommand 1"}},
      {16, 0xFFFFFF80, 0, 0, {"MusicController::OnCommand 8"}},
      {8, 0xFFFFFF80, 0, 0, {"MovieController::PlayNext 0"}},
      {16, 0xFFFFFF81, 0, 0, {"MusicController::SeekBackward 0"}},
      {8, 0xFFFFFF82, 0, 0, {"MovieController::OnCommand 2"}},
      {16, 0xFFFFFF83, 0, 0, {"MusicController::SeekForward 0"}},
      {8, 0xFFFFFF84, 0, 0, {"MovieController::OnCommand 17"}},
      {16, 0xFFFFFF86, 0, 0, {"MusicController::OnCommand 10"}},
      {16, 0xFFFFFF85, 0, 0, {}},  // 133
      {16, 0x80, 0, 0, {}},        // 128 not sign-extended
      {8, 0x84, 0, 0, {}},
      {128, 124, 0, 0, {"scenario 0,0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " key " + std::to_string(c.key));
    Settle();
    g_GeneralConfigData.SetCurrentMode(c.mode);
    g_GeneralConfigData.m_bWarning = BYTE(c.warning);
    Clear();
    Key(c.key);
    if (c.delay) {
      AdvanceAndPump(c.delay / 2);
      Key(c.key);  // again before its timer: the timer starts over, the action runs once
      AdvanceAndPump(c.delay - 1);
      EXPECT_EQ(Effects(), std::vector<std::string>{});
      AdvanceAndPump(1);
    } else {
      Pump();
    }
    EXPECT_EQ(Effects(), c.effects);
    AdvanceAndPump(2000);
  }
}

TEST_F(RemoteKeysTest, VolumeKeysStepMuteAndKeepTheSpeedFloor) {
  WriteHostFile("DataStorage/.keep", "");
  const struct {
    WPARAM key;
    UINT volume, mute;
    UINT wantVolume, wantMute;
    int wantFloor;
  } cases[] = {
      {39, 10, 0, 10, 0, 10},  // at the top it stays, and still saves
      {39, 0, 1, 1, 0, 1},     // up from 0: mute off, floor 1
      {37, 2, 0, 1, 0, 3},     // down to 1: the floor stays 3
      {37, 0, 0, 0, 1, 3},     // down at 0: mute on, the step stays
      {37, 6, 1, 5, 0, 5},
      {113, 6, 0, 6, 1, -1},   // mute on, the step kept
      {113, 6, 1, 6, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " at " + std::to_string(c.volume));
    g_GeneralConfigData.SetCurrentMode(16);
    g_GeneralConfigData.SetVolume(c.volume);
    g_GeneralConfigData.SetMute(BYTE(c.mute));
    g_ShellManager.m_nUserVolume = 7;
    Key(c.key);
    AdvanceAndPump(100);
    EXPECT_EQ(g_GeneralConfigData.GetVolume(), c.wantVolume);
    EXPECT_EQ(g_GeneralConfigData.m_bMute, c.wantMute);
    EXPECT_EQ(g_ShellManager.m_nUserVolume, c.wantFloor < 0 ? 7 : c.wantFloor);
    EXPECT_EQ(SavedByte(92), c.wantVolume);
    EXPECT_EQ(SavedByte(90), c.wantMute);
    EXPECT_EQ(g_MusicView.GetVolumeText(), c.wantMute ? CString(u"0") : CString(platform::FormatWide(u"%d", int(c.wantVolume))));
  }
}

TEST_F(RemoteKeysTest, ADroppedKeyStillClicksAndTheServiceKeyNeedsItsMarker) {
  ASSERT_EQ(hutest::RunCommand("sox -n -r 8000 -c 1 -b 16 '" + HostPath("ResidentFlash/System/Sound/click.wav") +
                               "' synth 0.5 sine 1000"),
            0);
  g_MovieWnd.SetInputDisabled(1);
  Key(116);
  EXPECT_EQ(g_ClickSound.IsPlaying(), 1);
  AdvanceAndPump(700);
  EXPECT_EQ(Effects(), std::vector<std::string>{});
  g_MovieWnd.SetInputDisabled(0);

  // The service key sends the alert only while the card holds the marker.
  ASSERT_NE(WaitForWindow(u"ALERTPANE"), nullptr);
  Key(REMOTE_KEY_SERVICE_ALERT);
  EXPECT_EQ(Note("alertpane.copydata"), "");
  WriteHostFile("SDMMC DISK/kavo.mirt", "");
  Key(REMOTE_KEY_SERVICE_ALERT);
  EXPECT_NE(Note("alertpane.copydata"), "");  // sent, so there before the key returns
}

TEST_F(RemoteKeysTest, BrightnessKeysByHourAndSetting) {
  WriteHostFile("DataStorage/.keep", "");
  const struct {
    int autoOn, hour;
    UINT dayStart;
    WPARAM key;
    UINT manual, day, night;
  } cases[] = {
      {0, 3, 8, 117, 6, 5, 5},  {0, 3, 8, 115, 4, 5, 5},
      {1, 9, 8, 117, 5, 6, 5},  {1, 21, 8, 117, 5, 5, 6},
      {1, 5, 12, 115, 5, 4, 5},  // a day start of 12 is midnight: five o'clock is day
      {1, 5, 8, 115, 5, 5, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + " key " + std::to_string(c.key));
    g_GeneralConfigData.SetAutoBrightness(c.autoOn);
    g_GeneralConfigData.SetBrightness(5);
    g_GeneralConfigData.SetDayBrightness(5);
    g_GeneralConfigData.SetNightBrightness(5);
    g_GeneralConfigData.SetDayStartHour(c.dayStart);
    g_GeneralConfigData.SetNightStartHour(7);
    SetClock(2026, 3, 7, c.hour, 10);
    Key(c.key);  // at once, no timer
    EXPECT_EQ(g_GeneralConfigData.GetBrightness(), c.manual);
    EXPECT_EQ(g_GeneralConfigData.GetDayBrightness(), c.day);
    EXPECT_EQ(g_GeneralConfigData.GetNightBrightness(), c.night);
  }
}

}  // namespace
