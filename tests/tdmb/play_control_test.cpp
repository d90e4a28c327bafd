// The play control and its play thread against the scripted band, in virtual
// time: what reaches the main frame for each tuning outcome, TPEG-only mode,
// stops, the volume level, and the shared thread-priority key.
#include <gtest/gtest.h>

#include "backend_fixture.h"

namespace tdmbtest {
namespace {

const TDMB_ENSEMBLE kStar = Service(0x1004, 181280, 0xa1, "KBS STAR", 1, 2);
const TDMB_ENSEMBLE kTpeg = Service(0x1004, 181280, 0xF1E00448, "TPEG", 4, 3);
const TDMB_ENSEMBLE kKorean = Service(0x1002, 183008, 0xb2, "\xC7\xD1\xB1\xB9", 2, 2);  // "한국"

using PlayControlTest = BackEndTest;

TEST_F(PlayControlTest, EachTuningOutcomeReachesTheFrameOncePerTry) {
  const struct {
    const char* name;
    std::vector<TDMB_ENSEMBLE> services;
    bool unreachable, failSelect;
    int tuneFails, rssiStarts;
    BYTE tpegOn;
  } cases[] = {
      {"locks, TPEG on", {kStar, kTpeg}, false, false, 0, 1, 1},
      {"another broadcaster: TPEG off", {kKorean, kTpeg}, false, false, 0, 1, 0},
      {"never reaches the frequency", {kStar}, true, false, 3, 0, 0},
      {"selection refused", {kStar}, false, true, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDMB_BAND_SCRIPT band;
    if (c.unreachable) band.unreachable = {181280};
    band.failSelect = c.failSelect;
    Restart(band);
    Store(c.services);
    ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE));
    auto played = TakeNotes();
    EXPECT_EQ(Count(played, Status(TDMB_OSD)), 1);
    EXPECT_EQ(Count(played, Status(TDMB_PLAY)), 1);
    EXPECT_EQ(Count(played, {TDMB_CHANNEL_INFO, 0}), 2);
    // About once a second while the request stands: 3.5 s give three tries.
    AdvanceAndPump(3500);
    auto tried = TakeNotes();
    EXPECT_EQ(Count(tried, Status(TDMB_TUNE_FAIL)), c.tuneFails);
    EXPECT_EQ(Count(tried, Status(TDMB_RSSI_START)), c.rssiStarts);
    EXPECT_EQ(g_DTDMBPlayCtl.GetTpegState(), c.tpegOn);
    if (c.rssiStarts) EXPECT_EQ(g_TDMBPlayControl.GetLastFrequency(), c.services[0].Ensemble_Freq);
    // A stop ends the tries.
    RunWhileClockRuns([] { g_DTDMBPlayCtl.StopPlaying(); });
    auto stopped = TakeNotes();
    EXPECT_EQ(Count(stopped, Status(TDMB_STOP)), 1);
    EXPECT_EQ(Count(stopped, Status(TDMB_RSSI_STOP)), 1);
    AdvanceAndPump(3000);
    EXPECT_EQ(Count(TakeNotes(), Status(TDMB_TUNE_FAIL)), 0);
    EXPECT_FALSE(g_TDMBPlayControl.IsBusy());
  }
}

TEST_F(PlayControlTest, PlayWhilePlayingChangesNothingAndStopWhenStoppedOnlyPostsStop) {
  Start({});
  Store({kStar});
  TakeNotes();
  RunWhileClockRuns([] { g_DTDMBPlayCtl.StopPlaying(); });
  EXPECT_EQ(TakeNotes(), std::vector<TdmbNote>{Status(TDMB_STOP)});
  ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE));
  TakeNotes();
  EXPECT_FALSE(g_TDMBPlayControl.Play());
  EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(PlayControlTest, TpegOnlyModeScansAndReportsAFailedFrequencyOncePerRun) {
  TDMB_BAND_SCRIPT band;
  band.steps = {{kStar, kTpeg}};
  band.unreachable = {181280};
  Start(band);
  TakeNotes();
  RunWhileClockRuns([] { EXPECT_TRUE(g_DTDMBPlayCtl.SetOnlyTpegMode(1)); });
  AdvanceAndPump(1000);  // the scan: its half-second pause, then the band
  EXPECT_EQ(g_FilterData.GetChannelCount(2), 1);
  AdvanceAndPump(5000);
  auto notes = TakeNotes();
  EXPECT_EQ(Count(notes, Status(TDMB_TPEG_TUNE_FAIL)), 1);
  for (LPARAM quiet : {TDMB_SCAN_START, TDMB_SCAN_FAIL, TDMB_SCAN_STOP, TDMB_SCAN_FINISHED, TDMB_TUNE_FAIL})
    EXPECT_EQ(Count(notes, Status(quiet)), 0) << quiet;
  for (const TdmbNote& n : notes) EXPECT_TRUE(n.first != 201 && n.first != 202);
  // The TPEG-only pair is written; the normal pair is not.
  EXPECT_TRUE(HostExists("DataStorage/TPScan_HR640_V1030K.dat"));
  EXPECT_FALSE(HostExists("DataStorage/TDScan_HR640_V1030K.dat"));
}

TEST_F(PlayControlTest, EachVolumeStepIsHeardByTheTableAndMuteKeepsTheLevel) {
  // The unit's own table, in hundredths of a decibel below full volume.
  WriteHostFile("ResidentFlash/System/DmbVolume.cfg", "-10000\n-4500\n-4000\n-3500\n-3000\n-2500\n-2000\n-1500\n-1000\n-500\n0\n");
  platform::audio::ForceOutput(platform::audio::Output::Null);
  Start({});
  // Start-up applies level 15, played as step 10, until a level is set.
  EXPECT_EQ(g_TDMBVolume.GetLevel(), 15);
  int step = -1;
  TsGetAudioProperty(&g_TDMBState, TDMB_AUDIO_VOLUME, &step);
  EXPECT_EQ(step, 10);
  Store({kStar});
  ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE));
  g_DTDMBPlayCtl.SetVolume(10);
  AdvanceAndPump(2000);  // tuned and sounding
  const double full = HeardDb(1000);
  ASSERT_GT(full, -40);
  for (int level : {9, 6, 3, 1, 12}) {
    SCOPED_TRACE(level);
    g_DTDMBPlayCtl.SetVolume(level);
    AdvanceAndPump(200);
    const int table[11] = {-10000, -4500, -4000, -3500, -3000, -2500, -2000, -1500, -1000, -500, 0};
    EXPECT_NEAR(HeardDb(1000) - full, table[level > 10 ? 10 : level] / 100.0, 1.0);
    TsGetAudioProperty(&g_TDMBState, TDMB_AUDIO_VOLUME, &step);
    EXPECT_EQ(step, level > 10 ? 10 : level);
  }
  g_DTDMBPlayCtl.SetVolume(0);
  AdvanceAndPump(200);
  EXPECT_EQ(HeardDb(1000), -200);  // step 0: silence
  // Mute silences and keeps the level; unmuted, the level sounds again.
  g_DTDMBPlayCtl.SetVolume(6);
  g_DTDMBPlayCtl.SetMute(1);
  AdvanceAndPump(200);
  EXPECT_EQ(HeardDb(1000), -200);
  EXPECT_EQ(g_DTDMBPlayCtl.GetVolume(), 6);
  g_DTDMBPlayCtl.SetMute(0);
  AdvanceAndPump(200);
  EXPECT_NEAR(HeardDb(1000) - full, -20.0, 1.0);
  // A stop leaves the player at level 0: the next channel is silent until a level is set.
  RunWhileClockRuns([] { ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE)); });
  AdvanceAndPump(2000);
  EXPECT_EQ(HeardDb(1000), -200);
  EXPECT_EQ(g_DTDMBPlayCtl.GetVolume(), 0);
  platform::audio::ForceOutput(platform::audio::Output::Auto);
}

TEST_F(PlayControlTest, StartUpWithoutChannelFilesPostsLoadedZero) {
  Start({});
  auto notes = TakeNotes();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), (TdmbNote{TDMB_LOADED_LIST_CHANNELS, 0}));
}

TEST_F(PlayControlTest, ThreadPriorityOffGivesBackOnlyWhatItWrote) {
  HKEY key = nullptr;
  const WCHAR* path = u"SOFTWARE\\Microsoft\\DirectShow\\ThreadPriority";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD camera = 250, other = 7;
  RegSetValueExW(key, u"Highest", 0, REG_DWORD, reinterpret_cast<BYTE*>(&camera), 4);  // the camera preview's
  RegSetValueExW(key, u"Audio", 0, REG_DWORD, reinterpret_cast<BYTE*>(&other), 4);     // not one of the five
  RegCloseKey(key);
  g_DTDMBPlayCtl.SetDShowThreadPriorityReg(1);
  auto read = [&](const WCHAR* name, DWORD* v) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 4;
    bool ok = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(v), &size) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok;
  };
  DWORD v = 0;
  ASSERT_TRUE(read(u"Highest", &v));
  EXPECT_EQ(v, 246u);
  ASSERT_TRUE(read(u"Video", &v));
  EXPECT_EQ(v, 246u);
  // Lenswatch changes one of them meanwhile: that one is its own now.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD lens = 251;
  RegSetValueExW(key, u"Normal", 0, REG_DWORD, reinterpret_cast<BYTE*>(&lens), 4);
  RegCloseKey(key);
  g_DTDMBPlayCtl.SetDShowThreadPriorityReg(0);
  ASSERT_TRUE(read(u"Highest", &v));
  EXPECT_EQ(v, 250u);  // put back
  ASSERT_TRUE(read(u"Audio", &v));
  EXPECT_EQ(v, 7u);  // left alone
  ASSERT_TRUE(read(u"Normal", &v));
  EXPECT_EQ(v, 251u);                   // another's, kept
  EXPECT_FALSE(read(u"Video", &v));     // created by the on: removed
  EXPECT_FALSE(read(u"BelowNormal", &v));
}

TEST_F(PlayControlTest, StopDuringTuningAndShutdownEndWithinTheirWaits) {
  TDMB_BAND_SCRIPT band;
  band.unreachable = {181280};
  Start(band);
  Store({kStar});
  ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE));
  AdvanceAndPump(300);  // inside the tuning wait
  EXPECT_TRUE(g_TDMBPlayControl.IsBusy());
  uint64_t before = platform::clock::NowMs();
  RunWhileClockRuns([] { g_DTDMBPlayCtl.StopPlaying(); });
  EXPECT_LE(platform::clock::NowMs() - before, 3000u + 200u);
  EXPECT_EQ(g_TDMBPlayControl.GetPlayStatus(), 0);
  before = platform::clock::NowMs();
  RunWhileClockRuns([] { g_DTDMBPlayCtl.DeInitTDMB(); });
  m_started = false;
  // The thread's last wait, the pause and the graph's release.
  EXPECT_LE(platform::clock::NowMs() - before, 1000u + 100u + 2000u + 300u);
  EXPECT_FALSE(g_TDMBPlayControl.HasThread());
  EXPECT_TRUE(g_FilterData.m_bPlayThreadEnded);
  // Shutdown completed: the facade no longer handles anything.
  EXPECT_FALSE(g_DTDMBPlayCtl.OnMessage(TDMB_GRAPH_EVENT_MSG, 0, 0));
  EXPECT_FALSE(g_DTDMBPlayCtl.OnMessage(SCAN_COMPLETED_MSG, 0, 0));
}

}  // namespace
}  // namespace tdmbtest
