// The T-DMB screen on a test frame: the frame hands every message to the
// facade and then to the screen's controller, its timers to the controller's
// timer handler, and notes each scenario it is asked for. Virtual time.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "framework/progress.h"
#include "gdi/screen.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "tdmb/dmb.h"
#include "user/screen.h"

namespace {

using tdmbtest::Service;

// One recorded scenario request: id is the message's wParam, param its lParam. The defaulted
// equality lets a test compare a whole list of requests in one check.
struct Asked {
  UINT id;
  int param;
  bool operator==(const Asked&) const = default;
};
// Requests in order of arrival. SetUp empties it, and a test that checks several cases empties it
// again before each one, since an earlier request would otherwise still be counted.
std::vector<Asked> g_asked;

// The facade comes first and its result is not looked at, so it also sees the player's notices and
// the timers. A player notice returns the controller's own answer. Timers and scenario requests
// end here with 0 and reach neither the controller's OnMessage nor DefWindowProcW.
LRESULT CALLBACK ScreenFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_DTDMBPlayCtl.OnMessage(msg, wParam, lParam);
  if (msg == QVX_TDMB_MSG) return g_DMBController.OnPlayerNotify(wParam, lParam);
  if (msg == WM_TIMER) {
    g_DMBController.OnTimer(wParam);
    return 0;
  }
  if (msg == WM_SCENARIO) {
    // The request is only written down and no scenario runs. A test can therefore see that one was
    // asked for while the layout stays as it was.
    g_asked.push_back({UINT(wParam), int(lParam)});
    return 0;
  }
  g_DMBController.OnMessage(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Turns the UTF-16 text of a CString into UTF-8, so that it can be compared with the plain string
// literals of the tests, Korean ones included.
std::string Utf8(const CString& s) { return platform::ToUtf8(std::u16string(s.View())); }

// The controller, view, configuration and storage status are globals that outlive a test. SetUp
// gives them known values in a fixed order, and TearDown takes away the timers, window, surface
// and list entries that a test may have left behind.
class DmbScreenTest : public tdmbtest::BackEndTest {
 protected:
  void SetUp() override {
    BackEndTest::SetUp();
    // m_frame already holds a window after the base set-up. It is replaced so that the messages go
    // through ScreenFrameProc.
    DestroyWindow(m_frame);
    WNDCLASSW wc{};
    wc.lpfnWndProc = ScreenFrameProc;
    wc.lpszClassName = u"DmbScreenFrame";
    RegisterClassW(&wc);
    m_frame = CreateWindowExW(0, u"DmbScreenFrame", u"TrkProcMgr", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr,
                              nullptr, nullptr, nullptr);
    UL2DSetMainWindow(m_frame);
    // The drawing layer and the shell manager must know the new frame before the view is built on
    // it below. TearDown sets both back to null, so neither keeps the handle of a destroyed
    // window.
    g_ShellManager.m_hwndFrame = m_frame;
    g_asked.clear();
    g_DMBController = DMBController();
    // State 4 is the active screen; with 0 the controller leaves storage messages alone. It has to
    // be set after the assignment above, which replaces the whole controller together with its
    // counters and pending flags.
    g_DMBController.m_nState = 4;
    g_DMBScreenState.m_nCurrentChannel = 0;
    g_DMBScreenState.m_bStopToTpegOnly = 0;
    g_DMBScreenState.m_nStatus = 0;
    g_DMBScreenState.m_nSavedStatus = 0;
    g_DMBModule = DMBModuleState();
    g_DMBConfig = DMBConfig();
    g_GeneralConfigData.SetCurrentMode(4);
    g_GeneralConfigData.SetDmbVolume(5);
    g_GeneralConfigData.SetDmbMute(0);
    g_StorageStatus = StorageStatus();
    // Mode 1 is the one whose key colour the layout test expects as RGB(16, 0, 16). Mode 0 is
    // tried in the remote key test.
    g_ShellManager.SetKeyColorMode(1);
    g_TDMBState.SetTpegOnlyMode(0);
    // Play mode 2 goes with television (DMB) and 1 with radio (DAB) throughout these tests.
    g_TDMBState.SetPlayMode(2);
    g_DMBWnd.SetInputDisabled(0);
    g_DMBWnd.SetWholeWindowMode(0);
    // The view is built last, because it shows the stored list kind and so has to find the
    // configuration and modes already reset.
    g_DMBView.Init(m_frame);
    Pump();
  }
  void TearDown() override {
    // The timers belong to m_frame, so they are stopped while that window still exists, before the
    // base tear-down. An id that the test never started does no harm: KillTimer just reports
    // failure.
    for (UINT_PTR id : {117u, 5122u, 5123u, 5124u, 5125u, 5126u, 5128u, 5131u, 5178u, 5183u, 5184u, 5185u, 5197u, 5198u})
      KillTimer(m_frame, id);
    if (g_DMBWnd.m_hWnd) g_DMBWnd.DestroyWindow();
    g_DMBScreenState.m_slideSurface.Release();
    g_DMBController.m_dmbList.Clear();
    g_DMBController.m_dabList.Clear();
    UL2DSetMainWindow(nullptr);
    g_ShellManager.m_hwndFrame = nullptr;
    BackEndTest::TearDown();
  }

  // Moves virtual time in steps of 10 ms and delivers the messages after each one, so a timer
  // started by a handler can still fire within the same call. The time is rounded up to whole
  // steps: 1500 gives 150 steps, 5 would give one full step of 10 ms, and 0 does nothing.
  static void AdvanceScreen(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += 10) {
      platform::clock::Advance(10);
      Pump();
    }
  }
  // Calls the controller directly and not through the frame, so the facade does not see this
  // notice. The pump then delivers whatever the handler posted, such as a scenario request.
  void Notify(WPARAM code, LPARAM value) {
    g_DMBController.OnPlayerNotify(code, value);
    Pump();
  }
  // The label must be queued under the same code before the notice goes out, because the handler
  // takes the text from the queue. The notice itself carries 0.
  void Added(WPARAM code, const char* label) {
    g_TDMBAddedLabels.Push(code, platform::FromUtf8(label));
    Notify(code, 0);
  }
  // Channels in the store and its files, as a finished scan leaves them.
  static void Stored(const std::vector<TDMB_ENSEMBLE>& services) {
    // Open, fill, save, in this order. A later call in the same test replaces the earlier
    // channels: the saved index test goes from three television channels to none this way.
    g_FilterData.OpenChannelFiles(0);
    Store(services);
    g_FilterData.SaveChList();
  }
  // Builds television services (type 2) first and radio services (type 1) after them, on separate
  // ensembles. Within its own list "TV 3" or "Radio 3" is entry 3, so a list index can be read off
  // the name. Band(3, 2) gives five services.
  static std::vector<TDMB_ENSEMBLE> Band(int dmb, int dab) {
    std::vector<TDMB_ENSEMBLE> out;
    for (int i = 0; i < dmb; ++i)
      out.push_back(Service(0xE1, 181280, DWORD(0x100 + i), ("TV " + std::to_string(i)).c_str(), i, 2));
    for (int i = 0; i < dab; ++i)
      out.push_back(Service(0xE2, 183008, DWORD(0x200 + i), ("Radio " + std::to_string(i)).c_str(), i, 1));
    return out;
  }
  // Reads the first text of each entry, which holds the channel name. The list stays locked during
  // the walk, and the strings are copied, so the result can be used after the lock has ended.
  static std::vector<std::string> Names(const CMediaList& list) {
    std::vector<std::string> out;
    CMediaListLock hold(list);
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(platform::ToUtf8(list.GetAt(i)->m_texts[0].text));
    return out;
  }
  // Gives the index of the one marked entry, -1 if none is marked and -2 if several are. An entry
  // counts only if it is selected and its first image part is shown. If a channel change left the
  // old mark on, n would be 2, and the -2 would fail any comparison with an index.
  static int Marked(const CMediaList& list) {
    CMediaListLock hold(list);
    int marked = -1, n = 0;
    for (int i = 0; i < list.GetCount(); ++i)
      if (list.GetAt(i)->m_selected && list.GetAt(i)->m_imageParts[0].shown) marked = i, ++n;
    return n == 1 ? marked : n == 0 ? -1 : -2;
  }
  // Returns the text that the status label holds, whether or not the label is visible. Visibility
  // needs its own check.
  static std::string StatusLabel() {
    CString t;
    g_DMBWnd.m_labels[6].GetText(t);
    return Utf8(t);
  }
  // The frame of image 0 is the signal level on display, from 0 for no signal to 6 for the best.
  static int SignalFrame() { return g_DMBWnd.m_images[0].m_frameIndex; }
};

// The three favourite slots are HEART, STAR and MUSIC, with -1 for not found. HEART wins over
// STAR: in the first case the slots are 5 and 3, and 5 plays. One label can fill two slots, as
// "KBS heart STAR" does with 1 and 1. With all slots at -1 channel 0 plays.
TEST_F(DmbScreenTest, ScanFinishedChoosesTheChannelByFavourites) {
  struct Case {
    const char* what;
    std::vector<const char*> labels;
    int heart, star, music, played;
  };
  const Case cases[] = {
      {"STAR at 3, HEART at 5: 5 plays", {"SBS", "MBC", "YTN", "KBS STAR", "EBS", "KBS HEART"}, 5, 3, -1, 5},
      {"kbs heart in lower case is found", {"MBC", " kbs heart "}, 1, -1, -1, 1},
      {"STAR without KBS sets nothing: 0 plays", {"MBC", "STAR TV"}, -1, -1, -1, 0},
      {"KBS, heart in lower case and STAR: HEART wins", {"MBC", "KBS heart STAR"}, 1, 1, -1, 1},
      {"only MUSIC", {"MBC", "SBS", "KBS MUSIC"}, -1, -1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins with a new scan, so the reset is tested too: the second case expects -1 for
    // STAR although the first one had set it to 3.
    Notify(TDMB_STATUS_NOTIFY, TDMB_SCAN_START);
    g_DMBController.m_dmbList.Clear();
    std::vector<TDMB_ENSEMBLE> band;
    for (size_t i = 0; i < c.labels.size(); ++i) {
      Added(TDMB_SCAN_DMB_ADDING_CHANNEL, c.labels[i]);
      // The stored band is built in step with the notices, so an index into the list and one into
      // the store mean the same channel.
      band.push_back(Service(0xE1, 181280, DWORD(0x100 + i), c.labels[i], int(i), 2));
    }
    EXPECT_EQ(g_DMBController.m_nFavourite[0], c.heart);
    EXPECT_EQ(g_DMBController.m_nFavourite[1], c.star);
    EXPECT_EQ(g_DMBController.m_nFavourite[2], c.music);
    EXPECT_EQ(g_DMBController.m_nDmbChannelCount, int(c.labels.size()));
    // The store has to hold the band before the finished notice arrives, since that notice chooses
    // a channel and requests it at once.
    Stored(band);
    Notify(TDMB_STATUS_NOTIFY, TDMB_SCAN_FINISHED);
    EXPECT_EQ(g_DMBConfig.m_nDmbIndex, c.played);
    EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, c.played);
    EXPECT_EQ(g_DMBController.m_nRequestedIndex, c.played);
    EXPECT_EQ(Marked(g_DMBController.m_dmbList), c.played);
    // Whole-number division gives the first row of a page of six: 5 / 6 * 6 is 0, while entry 7
    // would give 6. The channels chosen here all lie on the first page.
    EXPECT_EQ(g_DMBWnd.m_list.GetTopIndex(), c.played / 6 * 6);
  }
  // The labels are trimmed.
  EXPECT_EQ(Names(g_DMBController.m_dmbList).back(), "KBS MUSIC");
}

TEST_F(DmbScreenTest, StatusTextsByStatus) {
  const struct {
    UINT status;
    const char* text;  // null: the label keeps what it had
  } cases[] = {{DMBSCREEN_SEARCHING, "채널 탐색 중입니다."},  {DMBSCREEN_SEARCH_COMPLETE, "채널 탐색이 완료 되었습니다."},
               {DMBSCREEN_NO_CHANNEL, "방송 채널이 없습니다."}, {DMBSCREEN_CHANGING_CHANNEL, nullptr},
               {DMBSCREEN_FOUND_COUNT, nullptr},             {DMBSCREEN_WEAK_SIGNAL, nullptr},
               {DMBSCREEN_PLAYING, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // A known text goes in before each case. Without it a status that leaves the label alone could
    // not be told from one that wrote the previous case's text again.
    g_DMBView.ShowStatusLabel(CString(u"before"));
    g_DMBView.SetStatusText(c.status);
    EXPECT_EQ(StatusLabel(), c.text ? c.text : "before");
  }
}

TEST_F(DmbScreenTest, AddedChannelNoticesTakeTheirLabelFromTheQueueOnly) {
  // A notice with no queued label changes nothing, whatever lParam says.
  Notify(TDMB_SCAN_DMB_ADDING_CHANNEL, LPARAM(0x12345678));
  // Both kinds are tried with an empty queue, one with a nonzero lParam and one with 0. The lists
  // must stay empty and the status must stay at the 0 from SetUp.
  Notify(TDMB_SCAN_DAB_ADDING_CHANNEL, 0);
  EXPECT_EQ(g_DMBController.m_dmbList.GetCount(), 0);
  EXPECT_EQ(g_DMBController.m_dabList.GetCount(), 0);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, 0u);
  Added(TDMB_SCAN_DAB_ADDING_CHANNEL, "KBS 1Radio");
  Added(TDMB_SCAN_DMB_ADDING_CHANNEL, "KBS1 TV");
  EXPECT_EQ(Names(g_DMBController.m_dabList), std::vector<std::string>{"KBS 1Radio"});
  EXPECT_EQ(Names(g_DMBController.m_dmbList), std::vector<std::string>{"KBS1 TV"});
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_FOUND_COUNT);
  EXPECT_EQ(g_DMBController.m_nDabChannelCount, 1);
}

TEST_F(DmbScreenTest, OnlyDabChannelsFoundShowsNoChannelAtLevelZero) {
  Stored(Band(0, 3));
  // Stored sends no adding notices and so does not touch this count. The zero stands for a scan
  // that announced no television channel, although three radio channels are in the store.
  g_DMBController.m_nDmbChannelCount = 0;
  Notify(TDMB_STATUS_NOTIFY, TDMB_SCAN_FINISHED);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_NO_CHANNEL);
  EXPECT_EQ(StatusLabel(), "방송 채널이 없습니다.");
  EXPECT_EQ(SignalFrame(), 0);
  EXPECT_EQ(g_GeneralConfigData.m_nDmbSignalLevel, 0u);
  // The forced level silenced the player and armed the rescan (store not empty: also the weak text).
  EXPECT_EQ(g_DMBController.m_bVolumeHeld, 1);
  EXPECT_EQ(g_DMBController.m_bRescanPending, 1);
  EXPECT_EQ(g_DMBController.m_bWeakSignalPending, 1);
}

TEST_F(DmbScreenTest, AForcedLevelZeroWithAnEmptyStoreArmsNoWeakText) {
  // The weak text depends on the store having channels. This is the counterpart to the test above:
  // the same silence and rescan, but no weak text.
  g_FilterData.ClearChannels();
  Notify(TDMB_STATUS_NOTIFY, TDMB_SCAN_FAIL);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_NO_CHANNEL);
  EXPECT_EQ(g_DMBController.m_bVolumeHeld, 1);
  EXPECT_EQ(g_DMBController.m_bRescanPending, 1);
  EXPECT_EQ(g_DMBController.m_bWeakSignalPending, 0);
  // In the weak text test the text is up after 5.1 s, so 6 s is long enough for a wrongly started
  // one to show.
  AdvanceScreen(6000);
  EXPECT_NE(g_DMBScreenState.m_nStatus, DMBSCREEN_WEAK_SIGNAL);
  // The rescan after 180 s: searching again.
  AdvanceScreen(175000);
  // The 6 s and the 175 s make 181 s since the failed scan, one second past the rescan time.
  EXPECT_EQ(g_DMBController.m_bRescanPending, 0);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_SEARCHING);
}

TEST_F(DmbScreenTest, SixthTuneFailureWhileChangingForcesLevelZeroOnce) {
  Stored(Band(3, 0));
  g_DMBController.m_dmbList.Clear();
  g_DMBController.LoadChannelList();
  // Tune failures count only in this status, so it is set before the notices are sent.
  g_DMBScreenState.m_nStatus = DMBSCREEN_CHANGING_CHANNEL;
  // Frame 6 is put in by hand so that the drop to 0 can be seen. A picture already at 0 would
  // prove nothing.
  g_DMBWnd.m_images[0].SetFrame(6);
  for (int i = 0; i < 5; ++i) Notify(TDMB_STATUS_NOTIFY, TDMB_TUNE_FAIL);
  EXPECT_EQ(SignalFrame(), 6);
  EXPECT_EQ(g_DMBController.m_nTuneFailCount, 5);
  Notify(TDMB_STATUS_NOTIFY, TDMB_TUNE_FAIL);
  EXPECT_EQ(SignalFrame(), 0);
  // The sixth failure forces level 0 and also sets the counter back, so the failure after it
  // starts again from 1 and does not force the level a second time.
  EXPECT_EQ(g_DMBController.m_nTuneFailCount, 0);
  EXPECT_EQ(g_DMBController.m_bVolumeHeld, 1);
  // Failures under another status are not counted.
  g_DMBScreenState.m_nStatus = DMBSCREEN_PLAYING;
  Notify(TDMB_STATUS_NOTIFY, TDMB_TUNE_FAIL);
  EXPECT_EQ(g_DMBController.m_nTuneFailCount, 0);
}

TEST_F(DmbScreenTest, ChoosingAListEntry) {
  Stored(Band(8, 0));
  g_DMBController.LoadChannelList();
  g_DMBScreenState.m_nCurrentChannel = 2;
  g_DMBScreenState.m_nStatus = DMBSCREEN_PLAYING;
  // The current entry: nothing at all.
  g_DMBController.OnMessage(WM_DMB_LIST_ITEM, 2, 0);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_PLAYING);
  // Longer than the one-second tuning delay, so a request made by mistake would have come through
  // by now.
  AdvanceScreen(1500);
  // 0 is what the fresh controller holds. A request for the entry just chosen would have left 2
  // here.
  EXPECT_EQ(g_DMBController.m_nRequestedIndex, 0);
  // Another: changing at once, tuned one second later.
  g_DMBController.OnMessage(WM_DMB_LIST_ITEM, 7, 0);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_CHANGING_CHANNEL);
  EXPECT_EQ(g_DMBConfig.m_nDmbIndex, 7);
  EXPECT_EQ(Marked(g_DMBController.m_dmbList), 7);
  EXPECT_EQ(g_DMBWnd.m_animation.GetMode(), ANIM_MODE_IMAGE);
  // Status, configuration and mark follow the choice at once, but the request itself waits for the
  // timer. 1100 ms later it is 7.
  EXPECT_EQ(g_DMBController.m_nRequestedIndex, 0);
  AdvanceScreen(1100);
  EXPECT_EQ(g_DMBController.m_nRequestedIndex, 7);
}

// LoadChannelList checks each index against its own list and then takes the current channel from
// the list kind in use. In the first row 7 is past three channels and 5 past two, so both become
// 0. In the second row 2 is the last valid television index and stays, but equals the radio count
// and becomes 0. In the last row the current channel is 4 although there is no such entry.
TEST_F(DmbScreenTest, ASavedIndexPastItsListIsTheListsFirstChannel) {
  // DMB.cfg from a larger band than the one stored now; an empty list keeps its index.
  const struct {
    int dmb, dab;
    UINT kind;
    int dmbIndex, dabIndex, wantDmb, wantDab, current;
  } cases[] = {
      {3, 2, DMB_LIST_DMB, 7, 5, 0, 0, 0},
      {3, 2, DMB_LIST_DAB, 2, 2, 2, 0, 0},
      {3, 2, DMB_LIST_DAB, 3, 1, 0, 1, 1},
      {0, 2, DMB_LIST_DMB, 4, 9, 4, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dmb) + " " + std::to_string(c.kind) + " " + std::to_string(c.dmbIndex));
    Stored(Band(c.dmb, c.dab));
    g_DMBConfig.m_nListKind = c.kind;
    // Both indexes are written before the load, because it is the load that corrects them.
    g_DMBConfig.m_nDmbIndex = c.dmbIndex;
    g_DMBConfig.m_nDabIndex = c.dabIndex;
    g_DMBController.LoadChannelList();
    EXPECT_EQ(g_DMBConfig.m_nDmbIndex, c.wantDmb);
    EXPECT_EQ(g_DMBConfig.m_nDabIndex, c.wantDab);
    EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, c.current);
    const CMediaList& list = c.kind == DMB_LIST_DAB ? g_DMBController.m_dabList : g_DMBController.m_dmbList;
    // An empty list has no entry that could carry the mark, so Marked would give -1 there and not
    // the index that was kept.
    if (list.GetCount() > 0) EXPECT_EQ(Marked(list), c.current);
  }
}

TEST_F(DmbScreenTest, ChannelKeysWrapAndOnlyTheLastPressWithinASecondTunes) {
  Stored(Band(4, 0));
  g_DMBController.LoadChannelList();
  struct Case {
    const char* what;
    int from;
    bool up;
    int to;
  } cases[] = {{"up on the last wraps to 0", 3, true, 0},
               {"down on 0 wraps to the last", 0, false, 3},
               {"up from none is 0", -1, true, 0},
               {"down from none stays none", -1, false, -1},
               {"up in the middle", 1, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The starting entry is set directly, without tuning to it. -1 means no current channel: up
    // leads to entry 0 from there, while down stays at -1.
    g_DMBScreenState.m_nCurrentChannel = c.from;
    c.up ? g_DMBController.ChannelUp() : g_DMBController.ChannelDown();
    EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, c.to);
    EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_CHANGING_CHANNEL);
    // Lets the delayed tune of this case run out, so that it cannot fall into the next case. The
    // last one tunes entry 2, which the two-press part below starts from.
    AdvanceScreen(1100);
  }
  // Two presses 300 ms apart from the tuned entry 2: one tune, of the second index (0, wrapped).
  ASSERT_EQ(g_FilterData.mDMBChannelIndex, 2);
  g_DMBController.ChannelUp();
  AdvanceScreen(300);
  g_DMBController.ChannelUp();
  // With the 300 ms before it, this is 1000 ms after the first press, when that press would have
  // tuned entry 3. The second press started the delay again, so the configuration already says 0
  // while the tuned index is still 2.
  AdvanceScreen(700);
  EXPECT_EQ(g_DMBConfig.m_nDmbIndex, 0);
  EXPECT_EQ(g_FilterData.mDMBChannelIndex, 2);  // entry 3 was never tuned
  // Now 1100 ms have passed since the second press, and its tune has taken place.
  AdvanceScreen(400);
  EXPECT_EQ(g_FilterData.mDMBChannelIndex, 0);
}

// Buttons 9 and 18 raise the volume, 10 and 17 lower it, within 0 to 10. From 4 they give 5 and 3;
// at 10 or 0 the value stays. A press at a limit still has an effect, since it ends the mute.
TEST_F(DmbScreenTest, VolumeKeysAtTheirLimitsKeepTheValueAndUnmute) {
  struct Case {
    UINT button, from;
    BYTE mute;
    UINT to;
    const char* label;
  } cases[] = {{9, 10, 1, 10, "10"}, {10, 0, 1, 0, "0"}, {18, 4, 0, 5, "5"}, {17, 4, 1, 3, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    g_GeneralConfigData.SetDmbVolume(c.from);
    g_GeneralConfigData.SetDmbMute(c.mute);
    g_DMBController.OnCommand(c.button);
    EXPECT_EQ(g_GeneralConfigData.GetDmbVolume(), c.to);
    EXPECT_FALSE(g_GeneralConfigData.IsDmbMute());
    CString t;
    g_DMBWnd.m_labels[3].GetText(t);
    EXPECT_EQ(Utf8(t), c.label);
    // The button that could go no further is disabled: 9 at volume 10 and 10 at volume 0.
    EXPECT_EQ(g_DMBWnd.m_buttons[9].m_disabled, c.to == 10);
    EXPECT_EQ(g_DMBWnd.m_buttons[10].m_disabled, c.to == 0);
    EXPECT_EQ(g_TDMBVolume.GetLevel(), int(c.to));
  }
  // Muting shows set 1 on buttons 2 and 16 and leaves the system volume alone; volume 0 disables 2, 10 and 16.
  g_DMBView.SetVolumeText(0, 7);
  g_GeneralConfigData.SetDmbVolume(6);
  g_DMBController.OnCommand(2);
  EXPECT_TRUE(g_GeneralConfigData.IsDmbMute());
  CString system;
  g_DMBWnd.m_labels[2].GetText(system);
  EXPECT_EQ(Utf8(system), "7");
  EXPECT_EQ(g_DMBWnd.m_images[4].m_frameIndex, 1);
  EXPECT_EQ(g_DMBWnd.m_buttons[2].m_imageSetIndex, 1);
  EXPECT_EQ(g_DMBWnd.m_buttons[16].m_imageSetIndex, 1);
  // Muting takes the player's own level to 0 although the DMB volume was set to 6 just before.
  EXPECT_EQ(g_TDMBVolume.GetLevel(), 0);
  g_DMBView.SetMuteButtons(0, 0);
  for (int b : {2, 10, 16}) EXPECT_EQ(g_DMBWnd.m_buttons[b].m_disabled, 1) << b;
}

// A count on a boundary belongs to the worse level: 13000 is level 0 and 12999 is level 1. The
// boundaries lie 2000 apart down to 3000, and anything below that is level 6. The largest DWORD
// must give 0; compared as a signed number it would be -1 and look like a perfect signal.
TEST_F(DmbScreenTest, BitErrorCountsToLevels) {
  const struct {
    DWORD ber;
    int level;
  } cases[] = {{13000, 0}, {12999, 1}, {11000, 1}, {10999, 2}, {9000, 2}, {7000, 3},
               {5000, 4},  {4999, 5},  {3000, 5},  {2999, 6},  {0, 6},    {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) EXPECT_EQ(DMBController::BerToLevel(c.ber), c.level) << c.ber;
}

// The picture shows level 0 from the first bad readings on, but silence, weak text and rescan wait
// for the seventh in a row. A short gap in reception therefore does not cut the sound.
TEST_F(DmbScreenTest, SevenReadingsWithoutSignalSilenceAndArmTheWeakTextAndRescan) {
  TDMB_BAND_SCRIPT band;
  // The 7 comes back as the i-SNR value of the readout at the end of the test, and the 0.13 below
  // as its pc-BER: 0.13 times 100000 is 13000, just enough for level 0.
  band.signal88[0] = 7;
  band.signal88[8] = 0.13;  // 13000 bit errors
  Start(band);
  g_DMBController.m_nState = 4;
  Stored(Band(2, 0));
  g_DMBController.LoadChannelList();
  // A channel has to be playing first, otherwise there would be no sound whose silencing could be
  // measured.
  ASSERT_TRUE(g_DTDMBPlayCtl.ChangeChannel(0, TRUE));
  AdvanceAndPump(1500);
  g_DTDMBPlayCtl.SetVolume(5);
  EXPECT_GT(HeardDb(1000), -100);  // sounding at level 5
  g_DMBModule.noSignalCount = g_DMBModule.goodSignalCount = 0;  // not the readings the monitor's timer took meanwhile
  // Six readings are one short of the limit, so the flags are still 0 and the player still has
  // level 5.
  for (int i = 0; i < 6; ++i) g_DMBController.UpdateSignalLevel(0);
  EXPECT_EQ(SignalFrame(), 0);
  EXPECT_EQ(g_DMBController.m_bVolumeHeld, 0);
  EXPECT_EQ(g_DMBController.m_bWeakSignalPending, 0);
  EXPECT_EQ(g_TDMBVolume.GetLevel(), 5);
  g_DMBController.UpdateSignalLevel(0);
  EXPECT_EQ(g_DMBController.m_bVolumeHeld, 1);
  EXPECT_EQ(g_DMBController.m_bWeakSignalPending, 1);
  EXPECT_EQ(g_DMBController.m_bRescanPending, 1);
  AdvanceAndPump(300);  // the sound written before plays out
  EXPECT_EQ(HeardDb(1000), -200);  // silenced
  // Held: nobody restores the volume meanwhile.
  g_DMBController.ApplyVolume(7);
  AdvanceAndPump(300);
  EXPECT_EQ(HeardDb(1000), -200);
  CString readout;
  g_DMBWnd.m_labels[8].GetText(readout);
  EXPECT_EQ(Utf8(readout), "i-SNR [7], pc-BER [13000],v-BER [0.000000]");
}

// The weak text covers a playing channel without forgetting it: the old status is saved and comes
// back once the signal is good again. The channels stored first are needed, since with an empty
// store no weak text is prepared.
TEST_F(DmbScreenTest, WeakTextOverAPlayingChannelThenSixGoodReadingsReturnToTheVideo) {
  Stored(Band(2, 0));
  g_DMBModule.playing = 1;
  g_DMBScreenState.m_nStatus = DMBSCREEN_PLAYING;
  g_DMBView.UpdateGUIForPlayingMode();
  // The argument 1 forces level 0 whatever the reading is, and so starts the five-second wait for
  // the weak text. The calls with 0 further down take the real reading.
  g_DMBController.UpdateSignalLevel(1);  // no back end: every other reading is level 6
  AdvanceScreen(5100);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_WEAK_SIGNAL);
  EXPECT_EQ(g_DMBScreenState.m_nSavedStatus, DMBSCREEN_PLAYING);
  EXPECT_EQ(StatusLabel(), "신호가 약합니다.");
  EXPECT_EQ(g_DMBWnd.m_animation.GetMode(), ANIM_MODE_IMAGE);
  // Five good readings are not enough. The sixth brings back status and video, ends the hold on
  // the volume and cancels the rescan.
  for (int i = 0; i < 5; ++i) g_DMBController.UpdateSignalLevel(0);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_WEAK_SIGNAL);
  g_DMBController.UpdateSignalLevel(0);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_PLAYING);
  EXPECT_EQ(g_DMBWnd.m_animation.GetMode(), ANIM_MODE_VIDEO);
  EXPECT_EQ(g_DMBWnd.m_labels[6].IsVisible(), 0);
  EXPECT_EQ(g_DMBController.m_bVolumeHeld, 0);
  EXPECT_EQ(g_DMBController.m_bRescanPending, 0);
}

TEST_F(DmbScreenTest, FiveTapsOnTheTitleTurnTheReadoutOn) {
  // Kinds: left half 0, right half 1; the sequence is 0, 0, 1, 1, 0.
  auto tap = [](int x) { g_DMBController.OnMessage(WM_DMB_TOUCH_DOWN, WPARAM(x), 20); };
  // These four give the kinds 0, 0, 1, 1, so only a last tap on the left half is missing.
  for (int x : {10, 10, 300, 300}) tap(x);
  EXPECT_EQ(g_DMBModule.readoutOn, 0);
  tap(600);  // outside the title region: not a tap of the sequence
  EXPECT_EQ(g_DMBModule.readoutOn, 0);
  // The fifth tap completes the sequence. That also shows that the tap at 600 was passed over and
  // did not break it.
  tap(10);
  EXPECT_EQ(g_DMBModule.readoutOn, 1);
  EXPECT_EQ(g_DMBWnd.m_labels[8].IsVisible(), 1);
  // A wrong kind breaks a sequence; the readout stays on.
  g_DMBModule = DMBModuleState();
  // After a first tap of kind 0 the sequence wants another 0, but 300 gives 1, so it ends at the
  // second tap.
  for (int x : {10, 300}) tap(x);
  EXPECT_EQ(g_DMBModule.tapSequenceActive, 0);
  EXPECT_EQ(g_DMBModule.readoutOn, 0);
}

TEST_F(DmbScreenTest, CloseButtonsLeaveWithTheStopFilterPending) {
  for (UINT button : {11u, 13u}) {
    SCOPED_TRACE(button);
    g_asked.clear();
    g_DMBController.m_nState = 4;
    g_DMBScreenState.m_bStopToTpegOnly = 0;
    // Button 13 is tried with the navigation controller in state 4 and leads to the navigation
    // scenario. Button 11 is tried with that controller in state 0 and leads to the main menu.
    g_NavoController.m_nState = button == 13 ? 4 : 0;
    g_DMBController.OnCommand(button);
    Pump();
    EXPECT_EQ(g_DMBScreenState.m_bStopToTpegOnly, 1);
    EXPECT_EQ(g_DMBController.m_nState, 0u);
    // A fatal check, because the next line reads the first element.
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].id, button == 13 ? SCENARIO_NAVO : SCENARIO_MAINMENU);
    EXPECT_TRUE(HostExists("DataStorage/DMB.cfg"));
  }
  // SetUp does not reset this global, so it is put back here for the tests that follow.
  g_NavoController.m_nState = 0;
}

// Button 5 depends on three things. Without a card, or with a card that lacks the navigation
// program, popup 0 comes up. With the program on a write-protected card it is popup 12. Only a
// writable card with the program leads to the DMB_PIP scenario. Button 7 opens popup 9 when the
// warning flag is set and the movie scenario otherwise.
TEST_F(DmbScreenTest, ButtonsAskForTheirScenarios) {
  struct Case {
    UINT button;
    BYTE sd, locked, navi, warning;
    Asked asked;
  } cases[] = {{4, 0, 0, 0, 0, {SCENARIO_MAINMENU, 0}}, {5, 1, 1, 1, 0, {SCENARIO_POPUP, 12}},
               {5, 0, 0, 0, 0, {SCENARIO_POPUP, 0}},    {5, 1, 0, 0, 0, {SCENARIO_POPUP, 0}},
               {5, 1, 0, 1, 0, {SCENARIO_DMB_PIP, 0}},  {6, 0, 0, 0, 0, {SCENARIO_MUSIC, 0}},
               {7, 0, 0, 0, 1, {SCENARIO_POPUP, 9}},    {7, 0, 0, 0, 0, {SCENARIO_MOVIE, 0}},
               {8, 0, 0, 0, 0, {SCENARIO_SETTING, 0}},  {12, 0, 0, 0, 0, {SCENARIO_DMB, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " sd " << int(c.sd) << " navi " << int(c.navi));
    g_asked.clear();
    g_StorageStatus.SetSDCardPresent(c.sd);
    g_StorageStatus.SetSDWriteProtected(c.locked);
    // The program counts as present if its file exists, so each case creates or removes that file.
    // The removal is needed because an earlier case may have written it.
    if (c.navi)
      WriteHostFile("SDMMC DISK/KPL/Bin/KPLNaviApp_KR.exe", "x");
    else
      std::remove(HostPath("SDMMC DISK/KPL/Bin/KPLNaviApp_KR.exe").c_str());
    g_GeneralConfigData.m_bWarning = c.warning;
    g_DMBController.OnCommand(c.button);
    Pump();
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0], c.asked);
  }
}

TEST_F(DmbScreenTest, LayoutsPlaceFrameRendererAndPicture) {
  // The three rectangles are not in the same form. Frame and picture hold edges, while the
  // renderer holds left, top, width and height in the RECT fields. In the main layout 94 + 367 =
  // 461 and 79 + 290 = 369 lead from one to the other. In the half layout the renderer is in
  // screen coordinates, 400 + 4 = 404, and its lower end, 107 + 288 = 395, lies one row below the
  // picture's 394.
  struct Case {
    UINT layout;
    RECT frame, renderer, picture;
  } cases[] = {{DMB_MAIN_VIEW, {0, 0, 800, 480}, {94, 79, 367, 290}, {94, 79, 461, 369}},
               {DMB_FULL_VIEW, {0, 0, 800, 480}, {0, 0, 800, 480}, {0, 0, 800, 480}},
               {DMB_HALF_VIEW, {400, 0, 800, 480}, {404, 107, 392, 288}, {4, 107, 396, 394}},
               {DMB_MAIN_VIEW, {0, 0, 800, 480}, {94, 79, 367, 290}, {94, 79, 461, 369}}};
  // The second round has the video already shown. The last row of the table goes back from the
  // half to the main layout, so the frame must also regain its full width.
  for (bool shown : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "layout " << c.layout << (shown ? " shown" : " before the first frame"));
      g_DMBController.m_bVideoShown = shown;
      // Set to 3000 before each case, so the 1000 seen in the half layout must come from this call
      // and the other layouts are seen to leave the value alone.
      g_NavoController.m_nChromakeyHideDelay = 3000;
      g_DMBController.SetVideoScreen(c.layout);
      EXPECT_EQ(g_DMBController.m_nLayout, c.layout);
      // Beside the navigation program, its next refresh comes after a second.
      EXPECT_EQ(g_NavoController.m_nChromakeyHideDelay, c.layout == DMB_HALF_VIEW ? 1000u : 3000u);
      RECT f;
      GetWindowRect(m_frame, &f);
      EXPECT_EQ(f.left, c.frame.left);
      EXPECT_EQ(f.right, c.frame.right);
      RECT r = g_DMBController.m_renderRect;
      // Before the first frame the renderer waits as a 16 by 9 rectangle in the lower right
      // corner: 784 + 16 = 800 and 471 + 9 = 480. It takes its real place only once video is
      // shown.
      RECT want = shown ? c.renderer : RECT{784, 471, 16, 9};
      EXPECT_EQ(r.left, want.left);
      EXPECT_EQ(r.top, want.top);
      EXPECT_EQ(r.right, want.right);
      EXPECT_EQ(r.bottom, want.bottom);
      RECT p;
      g_DMBWnd.m_animation.GetOuterRect(&p);
      EXPECT_EQ(p.left, c.picture.left);
      EXPECT_EQ(p.bottom, c.picture.bottom);
      // Key-colour mode 1: both the renderer and the picture element.
      EXPECT_EQ(g_DMBController.m_keyColor, RGB(16, 0, 16));
      EXPECT_EQ(g_DMBWnd.m_animation.m_keyColour, RGB(16, 0, 16));
      EXPECT_EQ(g_DMBWnd.IsWholeWindowMode(), c.layout == DMB_FULL_VIEW);
      bool half = c.layout == DMB_HALF_VIEW, main = c.layout == DMB_MAIN_VIEW;
      // Button 3 belongs to the main layout and button 15 to the half layout. In the full layout
      // both must be hidden.
      EXPECT_EQ(g_DMBWnd.m_buttons[3].IsVisible(), main);
      EXPECT_EQ(g_DMBWnd.m_buttons[15].IsVisible(), half);
    }
  }
}

TEST_F(DmbScreenTest, TapsOnTheVideoStepThroughTheLayouts) {
  g_DMBController.m_bVideoShown = 1;
  g_DMBScreenState.m_nStatus = DMBSCREEN_PLAYING;
  g_DMBController.ShowMainLayout();
  g_DMBController.OnMessage(WM_DMB_PICTURE_TAP, 0, 0);
  EXPECT_EQ(g_DMBController.m_nLayout, DMB_FULL_VIEW);
  // Locked for a second: a second tap does nothing.
  g_DMBController.OnMessage(WM_DMB_PICTURE_TAP, 0, 0);
  EXPECT_EQ(g_DMBController.m_nLayout, DMB_FULL_VIEW);
  // Lets the one-second lock end, so that the next tap counts.
  AdvanceScreen(1100);
  // The navigation program in front: scenario 7 instead of the main layout.
  g_NavoController.m_nState = 4;
  g_DMBController.OnMessage(WM_DMB_PICTURE_TAP, 0, 0);
  Pump();
  EXPECT_EQ(g_asked, (std::vector<Asked>{{SCENARIO_DMB_PIP, 0}}));
  // Only the request was made. The layout stays full, because the scenario would have to change it
  // and none runs here.
  EXPECT_EQ(g_DMBController.m_nLayout, DMB_FULL_VIEW);
  g_NavoController.m_nState = 0;
  AdvanceScreen(1100);
  g_DMBController.OnMessage(WM_DMB_PICTURE_TAP, 0, 0);
  EXPECT_EQ(g_DMBController.m_nLayout, DMB_MAIN_VIEW);
  // The renderer has to move back along with the layout. 94 is its left edge in the main view.
  EXPECT_EQ(g_DMBController.m_renderRect.left, 94);
  // While a scenario runs the tap does nothing.
  AdvanceScreen(1100);
  g_ScenarioController.m_nState = SCSTATE_RUNNING;
  g_DMBController.OnMessage(WM_DMB_PICTURE_TAP, 0, 0);
  EXPECT_EQ(g_DMBController.m_nLayout, DMB_MAIN_VIEW);
  // Another global that SetUp leaves alone. If it stayed at running, taps in later tests would do
  // nothing.
  g_ScenarioController.m_nState = SCSTATE_IDLE;
}

TEST_F(DmbScreenTest, DmbConfigIsWrittenOnlyWhenAChannelPlaysOrTheScreenIsLeft) {
  // The start-up build shows the stored kind and writes nothing.
  EXPECT_FALSE(HostExists("DataStorage/DMB.cfg"));
  EXPECT_EQ(g_DMBConfig.m_nListKind, 0u);
  EXPECT_EQ(g_DMBConfig.m_nDmbIndex, 0);
  EXPECT_EQ(g_DMBConfig.m_nDabIndex, 0);
  // A stop notice must not write the file either. The play notice further down is the first thing
  // that does.
  Notify(TDMB_STATUS_NOTIFY, TDMB_STOP);
  EXPECT_FALSE(HostExists("DataStorage/DMB.cfg"));
  g_DMBConfig.m_nListKind = 1;
  g_DMBConfig.m_nDmbIndex = 5;
  g_DMBConfig.m_nDabIndex = -1;
  Notify(TDMB_STATUS_NOTIFY, TDMB_PLAY);
  // Three 32-bit values, lowest byte first: list kind 1, DMB index 5, and DAB index -1 as four ff
  // bytes. The length 12 is given because the data contains zero bytes, at which the string would
  // otherwise end.
  const std::string golden("\x01\x00\x00\x00\x05\x00\x00\x00\xff\xff\xff\xff", 12);
  EXPECT_EQ(ReadHostFile("DataStorage/DMB.cfg"), golden);
  // Two different nonzero bytes make the byte order visible: 0x0102 must be stored as 02 01 00 00.
  g_DMBConfig.m_nDmbIndex = 0x0102;
  g_DMBController.StopAndSave();
  EXPECT_EQ(ReadHostFile("DataStorage/DMB.cfg"), std::string("\x01\x00\x00\x00\x02\x01\x00\x00\xff\xff\xff\xff", 12));
}

TEST_F(DmbScreenTest, TheFullLayoutPaintsTheStatusTextAtHeight36) {
  g_DMBScreenState.m_nStatus = DMBSCREEN_NO_CHANNEL;
  g_DMBController.SetVideoScreen(DMB_FULL_VIEW);
  g_DMBView.Redraw();
  Pump();
  // Puts the window layers together into one picture, so the test looks at what would be on the
  // screen and not at a single window.
  auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  // Black around a red text in the middle; nothing near the corners.
  auto at = [&](int x, int y) { return screen->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF; };
  EXPECT_EQ(at(5, 5), 0u);
  int red = 0, rows = 0;
  for (int y = 0; y < 480; ++y) {
    bool any = false;
    for (int x = 0; x < 800; ++x)
      if (platform::gdi::ColorFromPixel(at(x, y)) == RGB(255, 0, 0)) ++red, any = true;
    // Adds one for each row that has at least one red pixel, which measures how tall the text is.
    // The range checked below leaves room for glyphs that do not fill the whole font height.
    rows += any;
  }
  EXPECT_GT(red, 100);
  EXPECT_GT(rows, 20);  // a 36-pixel face
  EXPECT_LT(rows, 60);
}

}  // namespace

namespace {

// The screen in the default skin, driven through the facade over the scripted
// tuner and composed in this process (the shots kept in docs/screens are the
// running shell's over a recorded broadcast: dmb_world_test.cpp).
class DmbShotsTest : public DmbScreenTest {
 protected:
  // The skin follows the base set-up, which builds the frame and the view. If the installation
  // fails, the ASSERT leaves this function before any image is loaded.
  void SetUp() override {
    DmbScreenTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    g_Skin.LoadImages(1);
  }
  void TearDown() override {
    // Still set only if a test ended early, between creating the window and destroying it.
    if (m_navo) DestroyWindow(m_navo);
    g_Skin.FreeImages();
    DmbScreenTest::TearDown();
  }
  // Redraws and delivers the paint messages before composing, so the picture shows the present
  // state. No file is written.
  platform::gdi::SurfacePtr Shot(const char* name) {
    g_DMBView.Redraw();
    Pump();
    (void)name;
    return platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  }
  // Converts a stored pixel to a COLORREF, so that it can be compared with RGB values and with the
  // controller's key colour.
  static COLORREF At(const platform::gdi::Surface& s, int x, int y) {
    return platform::gdi::ColorFromPixel(s.pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF);
  }
  // The lowest row of the area whose pixels are not all the fill colour.
  static int LowestTextRow(const platform::gdi::Surface& s, RECT area, COLORREF fill) {
    // Searches upward from the bottom, so the first row that differs is the lowest one. Right and
    // bottom are outside the area, as usual for a RECT. If everything has the fill colour, the
    // result is -1.
    for (int y = area.bottom - 1; y >= area.top; --y)
      for (int x = area.left; x < area.right; ++x)
        if (At(s, x, y) != fill) return y;
    return -1;
  }
  // A service whose label is in the unit's code page, as the tuner gives it.
  static TDMB_ENSEMBLE Korean(DWORD ensemble, int freq, DWORD service, const char* utf8, int id, int type) {
    std::u16string wide = platform::FromUtf8(utf8);
    // The buffer starts as zeros and the conversion may use one byte less than its size, so the
    // label ends in a zero even if it does not fit.
    char label[64] = {};
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, label, sizeof label - 1, nullptr, nullptr);
    return Service(ensemble, freq, service, label, id, type);
  }
  // Puts the screen into the state of a playing channel without tuning, by setting the flags
  // directly. The order matters: the load sets the current channel from the saved index, so the
  // wanted one is written after it, and the name can be read only once that is done.
  void Playing(UINT kind, int current) {
    g_DMBConfig.m_nListKind = kind;
    g_DMBController.LoadChannelList();
    g_DMBScreenState.m_nCurrentChannel = current;
    // The load has marked the saved entry, so the marks are cleared first. Otherwise two entries
    // could be marked.
    g_DMBController.ClearItemMarks();
    g_DMBController.SetItemMark(current, 1);
    g_DMBView.SetListKind(kind);
    CString name;
    g_DMBController.GetCurrentChannelName(name);
    g_DMBView.SetChannelName(name);
    g_DMBModule.playing = 1;
    g_DMBScreenState.m_nStatus = DMBSCREEN_PLAYING;
    g_DMBController.m_bVideoShown = 1;
    g_DMBView.RefreshStatus();
    g_DMBView.SetVolumeLevel(int(g_GeneralConfigData.GetDmbVolume()));
    g_DMBView.SetClockText(CString(u"12월 15일 (화)"), CString(u"20:15"));
    g_DMBView.UpdateGUIForPlayingMode();
  }
  // The window beside the half layout. The test destroys it and sets it to null, so that TearDown
  // does not do so a second time.
  HWND m_navo = nullptr;
};

TEST_F(DmbShotsTest, TheLayoutsAScanAndADabChannel) {
  // The lists keep this order, each with its own count. Of the type 2 services the third is entry
  // 2, "MBC 뉴스", and the first type 1 service is entry 0 of the radio list. The Playing calls
  // below use these indexes.
  Stored({Service(0xE1, 181280, 0x101, "KBS1 TV", 0, 2), Service(0xE1, 181280, 0x102, "KBS2 TV", 1, 2),
          Korean(0xE2, 183008, 0x201, "MBC 뉴스", 0, 2), Service(0xE2, 183008, 0x202, "SBS U", 1, 2),
          Service(0xE3, 205280, 0x301, "YTN DMB", 0, 2), Korean(0xE3, 205280, 0x302, "QBS 교통방송", 1, 2),
          Korean(0xE3, 205280, 0x303, "U1 미디어", 2, 2), Korean(0xE4, 207008, 0x401, "KBS 음악 FM", 0, 1),
          Service(0xE4, 207008, 0x402, "MBC FM4U", 1, 1)});
  g_StorageStatus.SetSDCardPresent(1);
  g_GeneralConfigData.SetVolume(7);
  g_GeneralConfigData.SetDmbVolume(6);

  // The main layout: the channel plays through the key colour in the 367x290 area.
  Playing(DMB_LIST_DMB, 2);
  g_DMBController.SetVideoScreen(DMB_MAIN_VIEW);
  auto main = Shot("dmb-main.png");
  EXPECT_EQ(Names(g_DMBController.m_dmbList)[2], "MBC 뉴스");
  EXPECT_EQ(Marked(g_DMBController.m_dmbList), 2);
  EXPECT_NE(At(*main, 94 + 180, 79 + 140), At(*main, 60, 440));  // the picture area is not the background
  EXPECT_EQ(g_DMBController.m_renderRect.left, 94);
  // The right field holds the renderer's width, so 367 is expected here and not 461.
  EXPECT_EQ(g_DMBController.m_renderRect.right, 367);

  // The full layout: the whole screen is the picture.
  g_DMBController.SetVideoScreen(DMB_FULL_VIEW);
  auto full = Shot("dmb-full.png");
  EXPECT_EQ(At(*full, 10, 10), At(*full, 790, 470));

  // The half layout beside a stand-in navigation window; the frame at x 400.
  m_navo = CreateWindowExW(0, u"static", u"Navo", WS_POPUP | WS_VISIBLE, 0, 0, 400, 480, nullptr, nullptr, nullptr,
                           nullptr);
  g_DMBController.SetVideoScreen(DMB_HALF_VIEW);
  RECT f;
  GetWindowRect(m_frame, &f);
  EXPECT_EQ(f.left, 400);
  EXPECT_EQ(f.right - f.left, 400);
  Shot("dmb-half.png");
  DestroyWindow(m_navo);
  m_navo = nullptr;

  // A scan in progress.
  g_DMBController.SetVideoScreen(DMB_MAIN_VIEW);
  g_DMBController.HideVideo();
  g_DMBScreenState.m_nStatus = DMBSCREEN_FOUND_COUNT;
  g_DMBView.ShowScanProgress(5, 2);
  Shot("dmb-scanning.png");
  EXPECT_EQ(StatusLabel(), "채널 탐색 중... DMB (5) DAB (2)");

  // The no-channel text of the full layout, painted at height 36.
  g_DMBScreenState.m_nStatus = DMBSCREEN_NO_CHANNEL;
  g_DMBController.SetVideoScreen(DMB_FULL_VIEW);
  g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  Shot("dmb-full-no-channel.png");

  // A DAB channel in the half layout: its slide through the key colour, its text on y 394 (painted).
  g_TDMBState.SetPlayMode(1);
  Playing(DMB_LIST_DAB, 0);
  g_DMBController.m_bSlideShown = 1;
  // The text is set before the layout is chosen, so it is there when Shot paints.
  g_DTDMBPlayCtl.SetDLSText(u"지금 나오는 곡: 봄날 - 방탄소년단");
  g_DMBController.SetVideoScreen(DMB_HALF_VIEW);
  auto dab = Shot("dmb-half-dab.png");
  // The painted area ends above y 394, the drawn one above 395 (window and screen rows are the same).
  int painted = LowestTextRow(*dab, RECT{404, 107, 796, 394}, g_DMBController.GetKeyColor());
  // Row 393 is the last one inside the area. Above 380 means that the text stands at the lower
  // edge of the slide.
  EXPECT_GT(painted, 380);
  EXPECT_LT(painted, 394);
  // Drawn at once by DrawDLS: the area one pixel taller, so the text stands one lower.
  g_DMBController.DrawDLS();
  // Composed directly and not through Shot, whose redraw would paint the area again and replace
  // the text that DrawDLS has just put there.
  auto drawn = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
  EXPECT_EQ(LowestTextRow(*drawn, RECT{404, 107, 796, 395}, g_DMBController.GetKeyColor()), painted + 1);
}

}  // namespace

namespace {

TEST_F(DmbScreenTest, AScanOverTheScriptedBandFillsTheListsAndPlaysTheFavourite) {
  TDMB_BAND_SCRIPT band;
  // Each inner list is what one step of the band offers, and the middle step has nothing. The
  // television services are counted across the steps: "SBS U" is 0, "KBS STAR" 1 and "KBS HEART"
  // 2. HEART therefore plays as 2, found despite the blanks around its label.
  band.steps = {{Service(0x1001, 181280, 0xa1, "SBS U", 1, 2), Service(0x1001, 181280, 0xa2, "KBS STAR", 2, 2)},
                {},
                {Service(0x1002, 183008, 0xb1, "  KBS HEART  ", 1, 2), Service(0x1002, 183008, 0xb2, "Radio 1", 2, 1)}};
  Start(band);
  g_DMBController.m_nState = 4;
  g_DMBController.StartScan();
  // Starting a scan leaves no current channel. The first one is chosen when the scan has ended.
  EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, -1);
  // The scan posts its start and then sends each service it adds; the start is taken
  // before the first service (which it would clear) because the scan's pause ends only
  // while this thread waits. Until the scan has ended and a channel plays.
  ASSERT_TRUE(PumpInStepUntil([] { return !g_DTDMBPlayCtl.IsScanning() && g_DMBModule.playing == 1; }, 30000))
      << "scanning " << g_DTDMBPlayCtl.IsScanning() << " playing " << int(g_DMBModule.playing);
  EXPECT_EQ(g_DMBController.m_nRequestedIndex, 2);
  EXPECT_EQ(Names(g_DMBController.m_dmbList), (std::vector<std::string>{"SBS U", "KBS STAR", "KBS HEART"}));
  EXPECT_EQ(Names(g_DMBController.m_dabList), std::vector<std::string>{"Radio 1"});
  EXPECT_EQ(g_DMBController.m_nFavourite[0], 2);
  EXPECT_EQ(g_DMBController.m_nFavourite[1], 1);
  EXPECT_EQ(g_DMBConfig.m_nDmbIndex, 2);
  EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, 2);
  EXPECT_EQ(Marked(g_DMBController.m_dmbList), 2);
  EXPECT_EQ(g_FilterData.mDMBChannelIndex, 2);
}

TEST_F(DmbScreenTest, FirstFramesAndSlidesRestoreThePicture) {
  struct Case {
    const char* what;
    int playMode;
    WPARAM code;
    LPARAM value;
    bool restore;
    BYTE slideBefore = 0;  // a slide announced before the frame
  } cases[] = {{"first video frame of a DMB channel", 2, TDMB_GRAPH_NOTIFY, 0x8100, true},
               {"first video frame of a DAB service: its text instead", 1, TDMB_GRAPH_NOTIFY, 0x8100, false},
               {"first video frame of a DAB slide announced before it", 1, TDMB_GRAPH_NOTIFY, 0x8100, true, 1},
               {"a DAB slide", 1, TDMB_STATUS_NOTIFY, TDMB_SLS_CALLBACK, true},
               {"a slide while playing television", 2, TDMB_STATUS_NOTIFY, TDMB_SLS_CALLBACK, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_asked.clear();
    // Whether a radio service shows a picture depends on this flag. With a slide announced, the
    // first frame asks for the restore scenario; without one the text takes its place.
    g_DMBController.m_bSlideShown = c.slideBefore;
    g_TDMBState.SetPlayMode(c.playMode);
    // Each case starts as if a channel were being changed, so the playing status checked below
    // must come from the notice itself.
    g_DMBScreenState.m_nStatus = DMBSCREEN_CHANGING_CHANNEL;
    g_DMBController.m_bFirstFrameWait = 1;
    Notify(c.code, c.value);
    EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_PLAYING);
    EXPECT_TRUE(g_DMBController.IsVideoShown());
    // True only if the restore scenario is the one and only request. The status and the shown flag
    // must be right in every case, also where no restore is asked for.
    EXPECT_EQ(g_asked == (std::vector<Asked>{{SCENARIO_DMB_RESTORE, 0}}), c.restore);
    if (c.code == TDMB_GRAPH_NOTIFY) EXPECT_EQ(g_DMBController.m_bFirstFrameWait, 0);
  }
}

}  // namespace

namespace {

// The steps the scenario controller queued for a request, as step numbers.
std::vector<UINT> Queued(UINT id) {
  // Lets the controller plan a request and reads the steps still waiting, from the read index up
  // to the count, without running them. The abort afterwards clears the way for the next call.
  ScenarioController& c = g_ScenarioController;
  c.OnScenarioMessage(id, 0);
  std::vector<UINT> out;
  for (UINT i = c.m_nReadIndex; i < c.m_nCount; ++i) out.push_back(c.m_Queue[i].nStep);
  c.Abort();
  return out;
}

TEST_F(DmbScreenTest, AfterTheCloseButtonTheNextScenarioStopsTheFilterOnce) {
  for (UINT target : {UINT(SCENARIO_MAINMENU), UINT(SCENARIO_NAVO)}) {
    SCOPED_TRACE(target);
    g_DMBController.m_nState = 4;
    g_GeneralConfigData.SetCurrentMode(4);
    g_DMBController.OnCommand(11);
    ASSERT_EQ(g_DMBScreenState.m_bStopToTpegOnly, 1);
    // Planning the scenario uses up the pending flag: the stop step is queued once and the flag is
    // 0 afterwards.
    auto steps = Queued(target);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), UINT(SCSTEP_DMB_STOP_FILTER)), 1);
    EXPECT_EQ(g_DMBScreenState.m_bStopToTpegOnly, 0);
    g_GeneralConfigData.SetCurrentMode(4);
    // The same request again, now without the close button before it. With the flag used up the
    // stop step must not appear a second time.
    steps = Queued(target);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), UINT(SCSTEP_DMB_STOP_FILTER)), 0);
  }
}

}  // namespace

namespace {

TEST_F(DmbScreenTest, TheRemoteKeysLayoutTimersAndTheOtherKeyColour) {
  g_DMBController.m_bVideoShown = 1;
  g_DMBScreenState.m_nStatus = DMBSCREEN_PLAYING;
  g_DMBController.ShowMainLayout();
  // The timer is started by hand in place of a key press. The frame passes its WM_TIMER on to the
  // controller's OnTimer, where the layout changes.
  SetTimer(m_frame, TID_DMB_NEXT_LAYOUT, 100, nullptr);
  AdvanceScreen(150);
  EXPECT_EQ(g_DMBController.m_nLayout, DMB_FULL_VIEW);
  // Waits for the one-second lock after a layout change, as in the tap test.
  AdvanceScreen(1100);
  SetTimer(m_frame, TID_DMB_PREV_LAYOUT, 50, nullptr);
  AdvanceScreen(100);
  EXPECT_EQ(g_DMBController.m_nLayout, DMB_MAIN_VIEW);
  // From the main layout the previous key asks for the layout scenario.
  g_asked.clear();
  SetTimer(m_frame, TID_DMB_PREV_LAYOUT, 50, nullptr);
  AdvanceScreen(100);
  EXPECT_EQ(g_asked, (std::vector<Asked>{{SCENARIO_DMB_LAYOUT, 0}}));
  // Key-colour mode 0: RGB(248,0,248) to the renderer and the picture element.
  g_ShellManager.SetKeyColorMode(0);
  // The layout is set again after the mode change, because this call hands the key colour to the
  // renderer and to the picture element.
  g_DMBController.SetVideoScreen(DMB_MAIN_VIEW);
  EXPECT_EQ(g_DMBController.m_keyColor, RGB(248, 0, 248));
  EXPECT_EQ(g_DMBWnd.m_animation.m_keyColour, RGB(248, 0, 248));
}

}  // namespace

namespace {

// Switching to a list without channels must still complete: the kind and the play mode change, and
// the screen reports that there is no channel. The saved index 3 remains the current one although
// no such entry exists.
TEST_F(DmbScreenTest, FromTheRadioListToAnEmptyTelevisionList) {
  Stored(Band(0, 2));
  g_DMBConfig.m_nListKind = DMB_LIST_DAB;
  g_DMBConfig.m_nDmbIndex = 3;
  g_DMBConfig.m_nDabIndex = 1;
  g_TDMBState.SetPlayMode(1);
  g_DMBController.LoadChannelList();
  EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, 1);
  g_DMBController.OnCommand(0);
  EXPECT_EQ(g_DMBWnd.m_buttons[0].m_disabled, 1);  // until the toggle lock ends
  // The toggle restarts the player, which waits: a clock runs meanwhile.
  auto pumpUntil = [](auto done) {
    // At most 3000 steps of 10 ms, that is 30 s of timer time. The condition is evaluated once
    // more at the end, so running out of time shows up as a failed check and not as an endless
    // wait.
    RunWhileClockRuns([&] {
      for (int i = 0; i < 3000 && !done(); ++i) {
        platform::clock::Advance(10);  // the frame's timers
        Pump();
      }
    });
    return done();
  };
  ASSERT_TRUE(pumpUntil([] { return g_DMBScreenState.m_nStatus == DMBSCREEN_NO_CHANNEL; }))
      << g_DMBScreenState.m_nStatus << " kind " << g_DMBConfig.m_nListKind << " current " << g_DMBScreenState.m_nCurrentChannel;
  EXPECT_EQ(g_DMBConfig.m_nListKind, DMB_LIST_DMB);
  EXPECT_EQ(g_DMBScreenState.m_nCurrentChannel, 3);
  EXPECT_EQ(g_DMBScreenState.m_nStatus, DMBSCREEN_NO_CHANNEL);
  EXPECT_EQ(StatusLabel(), "방송 채널이 없습니다.");
  EXPECT_EQ(g_DMBWnd.m_buttons[0].GetImageSetIndex(), 0);
  EXPECT_EQ(g_DTDMBPlayCtl.GetPlayMode(), 2);
  EXPECT_TRUE(pumpUntil([] { return g_DMBWnd.m_buttons[0].m_disabled == 0; }));
  // A list kind outside both lists counts no channel.
  g_DMBConfig.m_nListKind = 7;
  EXPECT_EQ(g_DMBController.GetChannelCount(), 0);
}

}  // namespace

namespace {

// Image 1 is the SD card and image 2 the USB device, with frame 0 for present and 1 for absent.
// The row order matters: the third row sends an insertion in state 0 and expects the 1 left by the
// removal before it.
TEST_F(DmbScreenTest, StorageMessagesSetTheIconsWhileActive) {
  struct Case {
    UINT state, message;
    WPARAM wParam;
    BYTE usb2;
    int image, frame;
  } cases[] = {{4, WM_SD_INSERTED, 1, 0, 1, 0}, {4, WM_SD_REMOVED, 0, 0, 1, 1}, {0, WM_SD_INSERTED, 1, 0, 1, 1},
               {4, WM_USB_CHANGED, 2, 1, 2, 0}, {4, WM_USB_CHANGED, 2, 0, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << " state " << c.state);
    g_DMBController.m_nState = c.state;
    // Both USB rows send the same wParam and differ only in this status, so the icon must follow
    // the stored status and not the message.
    g_StorageStatus.SetUSBStatus(2, c.usb2);
    g_DMBController.OnMessage(c.message, c.wParam, 0);
    EXPECT_EQ(g_DMBWnd.m_images[c.image].m_frameIndex, c.frame);
  }
}

// "KBS STAR" must find entry 1, which differs only in case, and not entry 2, which merely begins
// with it. A part of a label such as "STAR" finds nothing and gives -1, as does an empty list.
TEST_F(DmbScreenTest, FindChannelByNameWantsTheWholeLabelInAnyCase) {
  for (const char* label : {"KBS1 TV", "kbs star", "KBS STAR 2"}) g_DMBController.AddChannelItem(g_DMBController.m_dmbList, CString(label));
  EXPECT_EQ(g_DMBController.FindChannelByName(CString("KBS STAR")), 1);
  EXPECT_EQ(g_DMBController.FindChannelByName(CString("kbs1 tv")), 0);
  EXPECT_EQ(g_DMBController.FindChannelByName(CString("STAR")), -1);
  g_DMBController.m_dmbList.Clear();
  EXPECT_EQ(g_DMBController.FindChannelByName(CString("KBS1 TV")), -1);
}

}  // namespace
