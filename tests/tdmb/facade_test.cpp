// The facade's message handling and forwarding, and the TS player's graph as
// the facade and the play control drive it.
#include <gtest/gtest.h>

#include "backend_fixture.h"
#include "tdmb/ews.h"

namespace tdmbtest {
namespace {


// Drives the back end as the main frame does, through window messages and facade calls, then
// judges it by what comes back: the notes posted to the frame, the channel lists, the player's
// call log and the virtual clock. Tests usually start the back end, fill the store, play a
// channel, take the notes so far and only then act, so that later counts cover one action. State
// lives in globals shared by the facade, the play control and the player. Peer programs are real
// processes, so waits on them use real time instead of the virtual clock.
const TDMB_ENSEMBLE kStar = Service(0x1004, 181280, 0xa1, "KBS STAR", 1, 2);
// Shares ensemble and frequency with kStar but is not counted as a DMB channel: a store of both
// holds two records, while GetChannelCount(2) gives 1.
const TDMB_ENSEMBLE kTpeg = Service(0x1004, 181280, 0xF1E00448, "TPEG", 4, 3);

inline const char16_t kPosterPath[] = u"\\ResidentFlash\\System\\Poster.exe";

class FacadeTest : public BackEndTest {
 protected:
  // Plays the KBS channel until the graph runs.
  void PlayStar() {
    // kStar must come first, since ChangeChannel(0, TRUE) picks by index. A failed assertion here
    // ends only this helper, not the test that called it. Notes from start-up and tuning stay
    // queued, so callers that count notes take them first.
    Store({kStar, kTpeg});
    ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE));
    AdvanceAndPump(1500);
  }
};

TEST_F(FacadeTest, AlertMessagesChangeNothingAndTheSameTpegModeDoesNothing) {
  Start({});
  PlayStar();
  TakeNotes();
  size_t stored = g_EWSControl.m_Store.size();
  SendMessageW(m_frame, QVX_TDMB_EWS_MSG, EWS_MESSAGE_WPARAM, 0x1234);
  EXPECT_TRUE(TakeNotes().empty());
  EXPECT_EQ(g_EWSControl.m_Store.size(), stored);
  // A stop would wait in virtual time, so an unmoved clock shows that the call returned before
  // doing any work.
  uint64_t before = platform::clock::NowMs();
  EXPECT_FALSE(g_DTDMBPlayCtl.SetOnlyTpegMode(0));
  EXPECT_EQ(platform::clock::NowMs(), before);
  EXPECT_TRUE(TakeNotes().empty());  // not even a stop
  EXPECT_EQ(g_TDMBPlayControl.GetPlayStatus(), 1);
}

TEST_F(FacadeTest, ReconfigurationRestartsTheCurrentChannelAndKeepsTheLists) {
  Start({});
  PlayStar();
  TakeNotes();
  // The handler stops and restarts playback, which waits on virtual time; the clock has to move
  // while the message is being handled.
  RunWhileClockRuns([&] { SendMessageW(m_frame, QVX_TDMB_RECONFIG_MSG, 0, 0); });
  AdvanceAndPump(1500);
  auto notes = TakeNotes();
  // One of each note means exactly one restart. The list sizes below would grow if the restart
  // added the services again.
  EXPECT_EQ(Count(notes, Status(TDMB_STOP)), 1);
  EXPECT_EQ(Count(notes, Status(TDMB_PLAY)), 1);
  EXPECT_EQ(Count(notes, Status(TDMB_RSSI_START)), 1);
  EXPECT_EQ(g_FilterData.mChannels.size(), 2u);
  EXPECT_EQ(g_FilterData.GetChannelCount(2), 1);
}

TEST_F(FacadeTest, AnAudioChangeIsTakenFromTheTunerAndCheckedBeforeItIsStored) {
  const struct {
    const char* name;
    // The first, third and fourth values are the object type, the sampling frequency and the
    // number of audio channels.
    TDMB_AUDIO_CHANGE change;
    bool scanning;
    bool stored;
  } cases[] = {
      {"taken", {5, {}, 24000, 1, {}}, false, true},
      {"no sampling frequency", {5, {}, 0, 1, {}}, false, false},
      {"nine channels", {5, {}, 48000, 9, {}}, false, false},
      {"during a scan", {5, {}, 24000, 1, {}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDMB_BAND_SCRIPT band;
    band.audioChange = c.change;
    band.hasAudioChange = true;
    // Each scan step takes a second, so the 30 steps of the scanning case last about 30 seconds of
    // virtual time.
    band.stepDelayMs = 1000;
    band.steps = {{kStar}, {kStar}, {kStar}};
    // Virtual time moves on whenever the frame's thread waits, so the scan is made long enough
    // to still run when the change comes.
    if (c.scanning) band.steps.resize(30, {kStar});
    // A fresh back end for each case, so that a frequency stored by the first case cannot pass for
    // a result of the next.
    Restart(band);
    PlayStar();
    if (c.scanning) {
      ASSERT_TRUE(g_DTDMBPlayCtl.ScanStart());
      // 800 ms is past the scan's half-second pause and inside its first one-second step.
      AdvanceAndPump(800);
    }
    // Cleared after playback has set up the graph, so a parser line found below can only come from
    // this change.
    g_TsPlayer.ClearCallLog();
    // The address in wParam is never read: the record comes from the tuner.
    RunWhileClockRuns([&] { SendMessageW(m_frame, QVX_TDMB_AUDIOCHANGE_MSG, WPARAM(0xDEAD0000), 0); });
    if (c.scanning) {
      // If the scan had already ended, the case would prove nothing about a change during one.
      ASSERT_TRUE(g_DTDMBPlayCtl.IsScanning());
      // The scan emptied the store; it is not touched by the change.
      for (TDMB_CHANNEL* ch : g_FilterData.mChannels) EXPECT_EQ(ch->SamplingFreq, 0);
      RunWhileClockRuns([] { g_DTDMBPlayCtl.StopScanning(); });
      // The checks below expect both stored services, which the scan has removed.
      continue;
    }
    ASSERT_EQ(g_FilterData.mChannels.size(), 2u);
    // The change must reach both the channel record and the DMB entry; when refused, both keep
    // their zeros.
    EXPECT_EQ(g_FilterData.mChannels[0]->SamplingFreq, c.stored ? 24000 : 0);
    EXPECT_EQ(g_FilterData.mDMBInfo[0]->Ch.ObjType, c.stored ? 5 : 0);
    auto log = g_TsPlayer.CallLog();
    bool reconfigured =
        std::find(log.begin(), log.end(), "Qvx DMB System Parser slot 4 property 1 = 5 24000 1") != log.end();
    EXPECT_EQ(reconfigured, c.stored);
  }
}

TEST_F(FacadeTest, LeavingTpegOnlyModeEarlyLeavesIndexesThatFailCleanly) {
  Store({kStar, kTpeg});
  g_FilterData.OpenChannelFiles(0);
  Store({kStar, kTpeg});
  ASSERT_TRUE(g_FilterData.SaveChList());
  Start({});  // loads the pair: one DMB channel
  ASSERT_EQ(g_FilterData.GetChannelCount(2), 1);
  // The mode switch starts its own scan, and the empty band gives it no services to list.
  RunWhileClockRuns([] { g_DTDMBPlayCtl.SetOnlyTpegMode(1); });
  AdvanceAndPump(1000);  // the TPEG scan finds nothing
  EXPECT_EQ(Count(TakeNotes(), {TDMB_SCAN_FOR_TPEG, 0}), 1);
  RunWhileClockRuns([] { g_DTDMBPlayCtl.SetOnlyTpegMode(0); });
  EXPECT_EQ(g_FilterData.mDMBChannelIndex, -1);
  EXPECT_EQ(g_FilterData.mDABChannelIndex, -1);
  TakeNotes();
  // The current channel is outside its list: a clean failure, nothing written.
  TDMB_CHANNEL before = *g_FilterData.mChannels[0];
  TDMB_CHANNEL update = before;
  // One field differs, so any write to the record would show in the byte comparison below.
  update.SamplingFreq = 44100;
  EXPECT_FALSE(g_FilterData.UpdateCurrentChannel(&update));
  EXPECT_EQ(std::memcmp(g_FilterData.mChannels[0], &before, sizeof before), 0);
  EXPECT_FALSE(g_TDMBPlayControl.Play());
  // Comparing the whole vector also rules out the on-screen and play notes of a normal start.
  EXPECT_EQ(TakeNotes(), std::vector<TdmbNote>{Status(TDMB_TUNE_FAIL)});
}

TEST_F(FacadeTest, RestartMessagesFromAnotherProgramChangeNothing) {
  ASSERT_TRUE(platform::RegisterProgram(kPosterPath, HU_TDMB_PEER));
  TDMB_BAND_SCRIPT band;
  // If the frame obeyed a foreign audio-change message, this record would turn the channel's
  // SamplingFreq from 0 to 24000.
  band.audioChange = {5, {}, 24000, 1, {}};
  band.hasAudioChange = true;
  Start(band);
  PlayStar();
  TakeNotes();
  StartPeer(kPosterPath, u"POSTER");
  // The file is made before its line is written: wait for the line.
  ASSERT_TRUE(Eventually([&] { return !ReadHostFile("poster.posted").empty(); }));
  EXPECT_EQ(ReadHostFile("poster.posted"), "1\n");  // it found the frame
  // The poster's three messages reach the frame's queue; pump a while in real time.
  for (int i = 0; i < 50; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(TakeNotes().empty());
  EXPECT_EQ(g_FilterData.mChannels[0]->SamplingFreq, 0);
  EXPECT_EQ(g_TDMBPlayControl.GetPlayStatus(), 1);
  // The same message from this program restarts the channel.
  RunWhileClockRuns([&] { SendMessageW(m_frame, QVX_TDMB_RESET_CHANNEL_MSG, 0, 0); });
  auto notes = TakeNotes();
  EXPECT_EQ(Count(notes, Status(TDMB_TUNE_CHANGE)), 1);
  EXPECT_EQ(Count(notes, Status(TDMB_PLAY)), 1);
}

TEST_F(FacadeTest, FeedsiftStartsOnlyWithoutItsWindow) {
  // The fixture's own window has the title the facade looks for and would keep Start from
  // launching the program.
  DestroyWindow(m_feedsift);
  m_feedsift = nullptr;
  Start({});
  ASSERT_TRUE(Eventually([&] { return HostExists("feedsift.ready"); }));
  RunWhileClockRuns([] { g_DTDMBPlayCtl.DeInitTDMB(); });
  // Shutdown was done by hand above, so the fixture must not count the back end as running.
  m_started = false;
  std::string first = ReadHostFile("feedsift.ready");
  // The second Start decides by the window, which may appear later than the ready file.
  ASSERT_TRUE(Eventually([] { return FindWindowW(nullptr, u"FEEDSIFT") != nullptr; }));
  Start({});
  // A launch that must not happen cannot be polled for, so this allows a fixed time for a wrong
  // one to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadHostFile("feedsift.ready"), first);  // no second one
}

TEST_F(FacadeTest, NavoHearsTheTpegStateThenItsCommand) {
  // The window must exist before playback starts, or the first TPEG state would have no receiver.
  StartPeer(kNavoPath, u"Navo");
  Start({});
  PlayStar();
  ASSERT_TRUE(WaitForCopyNotes("navo", 1));
  EXPECT_EQ(ReadHostFile("navo.plain"), "1127 0 0\n");
  auto notes = CopyNotes("navo");
  EXPECT_EQ(notes[0].wParam, 0u);
  EXPECT_EQ(notes[0].dwData, 1127u);
  // No data block is attached; the number in dwData is the whole command.
  EXPECT_EQ(notes[0].cbData, 0u);
  // Another broadcaster: TPEG off.
  Store({Service(0x1002, 183008, 0xb2, "MBC", 2, 2)});
  RunWhileClockRuns([] { g_DTDMBPlayCtl.ChangeChannel(0, TRUE); });
  AdvanceAndPump(1500);
  ASSERT_TRUE(WaitForCopyNotes("navo", 2));
  // The file keeps every plain message, so the exact text shows one message per state and no
  // repeats.
  EXPECT_EQ(ReadHostFile("navo.plain"), "1127 0 0\n1128 0 0\n");
  EXPECT_EQ(CopyNotes("navo")[1].dwData, 1128u);
}

// A top-level window that notes what "QVX_TDMB_SIGNAL_INFO" brings.
std::vector<std::pair<std::u16string, TdmbNote>> g_signal;
LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Registering the same string gives the same message number everywhere, so sender and listener
  // need to share only the name.
  if (msg == RegisterWindowMessageW(u"QVX_TDMB_SIGNAL_INFO")) {
    WCHAR title[32] = {};
    GetWindowTextW(hwnd, title, 32);
    // Both windows use this procedure, so the title is what tells their messages apart.
    g_signal.push_back({title, {w, l}});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

TEST_F(FacadeTest, SignalInformationGoesToTestTpegAndEveryTopLevelWindow) {
  TDMB_BAND_SCRIPT band;
  band.signal88[0] = 1234.0;
  // 0.00042 * 100000 = 42, the value expected in info[1] and in both window messages.
  band.signal88[8] = 0.00042;  // the bit-error rate, times 100000 on the way
  Start(band);                 // r = 1: the 88-byte record
  PlayStar();
  WNDCLASSW wc{};
  wc.lpfnWndProc = ListenerProc;
  wc.lpszClassName = u"SignalListener";
  RegisterClassW(&wc);
  HWND test = CreateWindowExW(0, u"SignalListener", u"TestTPEG", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"SignalListener", u"Listener", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  g_signal.clear();
  // Filled with nines so that the zeros expected in the last two entries prove they were written.
  DWORD info[4] = {9, 9, 9, 9};
  g_DTDMBPlayCtl.GetSignalInfo(info);
  Pump();
  EXPECT_EQ(info[0], 1234u);
  EXPECT_EQ(info[1], 42u);
  EXPECT_EQ(info[2], 0u);
  EXPECT_EQ(info[3], 0u);
  int sent = 0, broadcast = 0;
  for (const auto& s : g_signal) {
    // The direct message carries the error rate in lParam. The broadcast carries it in the upper
    // half of wParam, 42 << 16, with the frequency in lParam.
    if (s.first == u"TestTPEG" && s.second == TdmbNote{0, 42}) ++sent;
    if (s.second == TdmbNote{WPARAM(42) << 16, 181280}) ++broadcast;
  }
  EXPECT_EQ(sent, 1);
  EXPECT_GE(broadcast, 2);  // both listeners
  DestroyWindow(test);
  DestroyWindow(other);
}

TEST_F(FacadeTest, GraphEventsReachTheFrameOneMessageEach) {
  Start({});
  PlayStar();
  TakeNotes();
  g_TsPlayer.QueueGraphEvent(0x8100);
  g_TsPlayer.QueueGraphEvent(73);
  auto notes = TakeNotes();
  // Comparing whole vectors checks the order too, and that the two events were not merged.
  const std::vector<TdmbNote> expected = {{TDMB_GRAPH_NOTIFY, 0x8100}, {TDMB_GRAPH_NOTIFY, 73}};
  EXPECT_EQ(notes, expected);
}

TEST_F(FacadeTest, TheGraphSendsOnlyWhatChanged) {
  Start({});
  PlayStar();
  auto count = [](const std::string& prefix) {
    int n = 0;
    // rfind with position 0 matches only at the start of the line, so this counts lines that begin
    // with the prefix.
    for (const auto& line : g_TsPlayer.CallLog()) n += line.rfind(prefix, 0) == 0;
    return n;
  };
  auto tunerSets = [](DWORD id) {
    int n = 0;
    // The space after the id keeps id 1 from also matching id 10.
    for (const auto& line : TunerPropertyLog()) n += line.rfind("set " + std::to_string(id) + " ", 0) == 0;
    return n;
  };
  // The band: sent once at the first filter set-up, not again.
  int bands = tunerSets(0);
  EXPECT_EQ(bands, 1);
  RunWhileClockRuns([] { g_TDMBPlayControl.InitFilter(); });
  EXPECT_EQ(tunerSets(0), bands);
  // The renderer record: an equal one makes no call.
  g_TsPlayer.ClearCallLog();
  EXPECT_TRUE(g_DTDMBPlayCtl.SetRendererMode(94, 73, 464, 333, 1));
  EXPECT_TRUE(g_DTDMBPlayCtl.SetRendererMode(94, 73, 464, 333, 1));
  EXPECT_EQ(count("IRendererInfo slot 12 129 94 73 464 333"), 1);
  RECT r{};
  BOOL shown = 0;
  ASSERT_TRUE(g_TDMBVideoWindow.GetRendererRect(&r, &shown));
  // The call takes a width but the rectangle holds edges: 94 + 464 = 558.
  EXPECT_EQ(r.right, 94 + 464);
  EXPECT_TRUE(shown);
  // The DAB text: the same text twice raises one status.
  TakeNotes();
  g_DTDMBPlayCtl.SetDLSText(u"Now playing");
  g_DTDMBPlayCtl.SetDLSText(u"Now playing");
  EXPECT_EQ(Count(TakeNotes(), Status(TDMB_DLS_CALLBACK)), 1);
  WCHAR text[256];
  g_DTDMBPlayCtl.GetDLSText(text);
  EXPECT_EQ(std::u16string(text), u"Now playing");
}

TEST_F(FacadeTest, ChainsLinkTheirPinsByName) {
  Start({});
  const struct {
    const char* name;
    int type;
    bool outputControl;
    // Each entry reads "filter:pin > filter:pin", in the order the links are made, since the
    // vectors are compared whole.
    std::vector<std::string> links;
  } cases[] = {
      {"DMB",
       2,
       true,
       {"QVX TDMBTune Filter:TSOut > Qvx DMB System Parser:DMB In",
        "Qvx DMB System Parser:Video Out > QVX VPUDec Filter:XForm In",
        "QVX VPUDec Filter:XForm Out > QVX Video Renderer:Input",
        "Qvx DMB System Parser:Audio Out > QVX ZPKAudioDec Filter:XForm In",
        "QVX ZPKAudioDec Filter:XForm Out > QVX Audio Output Control Filter:XForm In",
        "QVX Audio Output Control Filter:XForm Out > Audio Renderer:Audio Input pin (rendered)",
        "QVX TDMBTune Filter:DOut > QVXDataAcquisitionFilter:Data In"}},
      {"DAB without the output control",
       1,
       false,
       {"QVX TDMBTune Filter:AOut > QVX Infinitetee Filter:Input",
        "QVX Infinitetee Filter:Output1 > QVX ZPKAudioDec Filter:XForm In",
        "QVX ZPKAudioDec Filter:XForm Out > Audio Renderer:Audio Input pin (rendered)",
        "QVX Infinitetee Filter:Output2 > QVX PAD Praser:XForm In",
        "QVX PAD Praser:XForm Out > QVX Video Renderer:Input",
        "QVX TDMBTune Filter:DOut > QVXDataAcquisitionFilter:Data In"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(g_TsPlayer.CreateFilters(c.type));
    // Dropped between creating and connecting, so the audio decoder has to link straight to the
    // audio renderer.
    if (!c.outputControl) g_TsPlayer.DropFilter(kTsAudioOutputControl);
    ASSERT_TRUE(g_TsPlayer.ConnectFilters());
    EXPECT_EQ(g_TsPlayer.Links(), c.links);
    EXPECT_TRUE(g_TsPlayer.DisconnectAndRemove());
    EXPECT_TRUE(g_TsPlayer.Links().empty());
    EXPECT_TRUE(g_TsPlayer.HasFilter(kTsTuner));  // the tuner stays
  }
  // A filter the unit lacks: the chain is taken away again.
  SetTsAbsentFilters({kTsVideoRenderer});
  EXPECT_FALSE(g_TsPlayer.CreateFilters(2));
  // The parser itself is available, so its absence shows that a failed build also removes the
  // filters already added.
  EXPECT_FALSE(g_TsPlayer.HasFilter(kTsDMBParser));
  // The setting outlasts the failed call and would make later graphs fail if left in place.
  SetTsAbsentFilters({});
}

}  // namespace
}  // namespace tdmbtest
