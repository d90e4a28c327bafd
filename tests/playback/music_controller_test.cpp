// Music mode on the real window and graph, in virtual time, over files made
// by ffmpeg: the records, next and previous by repeat mode, failures, resume,
// seeks and the settings buttons.
#include <fstream>
#include <functional>

#include "music_fixture.h"
#include "playback/music.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"

namespace {

// Puts the global controller, view, lists and records into a known state and plays the main frame
// itself: Route hands the messages of m_parent to the controller, and FramePump moves the virtual
// clock first so that timers come due. Tests call the controller directly or through these
// messages, then read the globals.
class MusicMode : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    // An empty file brings the DataStorage folder into being, where the tests look for the
    // records.
    WriteHostFile("DataStorage/.keep", "");
    g_GeneralMusicConfig.SetDefaults();
    g_MusicTime.SetPosition(0);
    g_MusicTime.SetDuration(0);
    g_MusicController = MusicController();
    g_MusicData.m_folderList.Clear();
    g_MusicData.m_playList.Clear();
    g_MusicData.m_currentFolder = CString();
    g_MusicData.m_nLayout = 0;
    UL2DSetMainWindow(m_parent);
    g_ShellManager.m_hwndFrame = m_parent;
    g_MusicView.Init(m_parent);
    g_MusicController.m_nState = 4;
    g_ScenarioController.m_nState = 0;
  }
  void TearDown() override {
    // Taken down in reverse: the mode is left and the player stopped while the window still
    // exists, and the globals that point to windows are cleared before the base fixture does its
    // part.
    g_MusicController.m_nState = 0;
    g_MusicPlayCtl.Stop();
    g_MusicWnd.DestroyWindow();
    g_MusicView.m_hWnd = nullptr;
    UL2DSetMainWindow(nullptr);
    g_ShellManager.m_hwndFrame = nullptr;
    MusicTest::TearDown();
  }
  // Files into one folder on the card, listed and shown; "!" makes a corrupt one, "/" a folder.
  void Folder(const std::vector<std::string>& names) {
    std::string tone = dshowtest::Medium("tone.mp3");
    for (const auto& n : names) {
      // A name must not be empty, since back() needs a character. The good files are copies of one
      // tone; a file marked with ! gets 4000 equal bytes under the name without the mark, so
      // !b.mp3 is listed as b.mp3 and fails when its turn comes.
      if (n.back() == '/') {
        hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK/Music/" + n) + "'");
      } else if (n[0] == '!') {
        WriteHostFile("SDMMC DISK/Music/" + n.substr(1), std::string(4000, '\x55'));
      } else {
        hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK/Music") + "' && cp '" + tone + "' '" +
                           HostPath("SDMMC DISK/Music/" + n) + "'");
      }
    }
    g_MusicData.m_currentFolder = CString(u"\\SDMMC DISK\\Music");
    g_MusicController.ResetFolderList();
    g_MusicController.BrowseFolder(g_MusicData.m_currentFolder);
  }
  // As the main frame's fan-out: its timers and messages go to the controller.
  void Route() override {
    MSG msg;
    // A null window takes the messages of all windows of this thread. Those for the parent bypass
    // its window procedure and go to the controller, a timer with its id in wParam; the rest are
    // dispatched as usual. The loop runs until the queue is empty, so messages posted during
    // handling are taken too.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd != m_parent) DispatchMessageW(&msg);
      else if (msg.message == WM_TIMER) g_MusicController.OnTimer(msg.wParam);
      else g_MusicController.OnMessage(msg.message, msg.wParam, msg.lParam);
    }
  }
  void FramePump(int ms) {
    // The whole time passes in one step and is handled afterwards, so what falls due within it is
    // seen late. Longer waits are better cut into small steps, as Pass does.
    platform::clock::Advance(UINT(ms));
    Route();
  }
  static std::u16string Last() { return g_GeneralMusicConfig.GetLastFile(); }
  static std::u16string Title() {
    CString t;
    g_MusicWnd.m_labels[2].GetText(t);
    return std::u16string(t.GetString());
  }
  static int Marked() {
    for (int i = 0; i < g_MusicData.m_folderList.GetCount(); ++i)
      if (g_MusicData.m_folderList.GetAt(i)->m_selected) return i;
    return -1;
  }
  static int ElapsedShown() { return int(g_MusicWnd.m_progress.m_tsElapsed.GetTotalSeconds()); }
};

TEST_F(MusicMode, APositionOfOneIsNotStoredAndTheLastFileIsWrittenBeforeThePlayerOpensIt) {
  g_MusicTime.SetDuration(240);
  MusicController::OnPlayPosition(1);
  EXPECT_EQ(g_MusicTime.GetPosition(), 0u);
  MusicController::OnPlayPosition(2);
  EXPECT_EQ(g_MusicTime.GetPosition(), 2u);
  // The position comes first in the record with its low byte leading, so the stored 2 can be read
  // from byte 0.
  std::string time = ReadHostFile("DataStorage/MusicTime.cfg");
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[0], 2);
  // A file that cannot be opened is still the last file on record.
  EXPECT_EQ(g_MusicController.PlayFile(CString(u"\\SDMMC DISK\\gone.mp3")), 0);
  std::string config = ReadHostFile("DataStorage/GeneralMusicConfig.cfg");
  ASSERT_EQ(config.size(), 540u);
  // The path starts at byte 12 of the 540 and is read as UTF-16 up to its terminating zero.
  std::u16string stored(reinterpret_cast<const char16_t*>(config.data() + 12));
  EXPECT_EQ(stored, u"\\SDMMC DISK\\gone.mp3");
}

TEST_F(MusicMode, RepeatOffStopsAtEitherEndClearingTextsMarkAndScroll) {
  Folder({"a.mp3", "b.mp3", "c.mp3"});
  ASSERT_EQ(g_MusicData.m_folderList.GetCount(), 3);
  // The two ends of the list: next from the last entry 2 and previous from the first entry 0.
  // Title and mark are checked before the stop as well, otherwise finding them cleared afterwards
  // would prove nothing.
  struct Case {
    int start;
    bool next;
  } cases[] = {{2, true}, {0, false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.next ? "next" : "previous");
    g_MusicController.PlayIndex(c.start);
    Opened();
    ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
    EXPECT_EQ(Marked(), c.start);
    EXPECT_FALSE(Title().empty());
    if (c.next) g_MusicController.Next();
    else g_MusicController.Previous();
    EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
    EXPECT_TRUE(Title().empty());
    EXPECT_EQ(Marked(), -1);
    EXPECT_EQ(g_MusicWnd.m_list.GetTopIndex(), 0);
    EXPECT_EQ(g_MusicWnd.GetButtonImageSetIndex(6), 1);  // the play picture
    // The last file is forgotten too, so a later start finds nothing to resume.
    EXPECT_TRUE(Last().empty());
  }
}

TEST_F(MusicMode, RepeatOneRestartsTheTrackAndRepeatAllWraps) {
  Folder({"a.mp3", "b.mp3", "c.mp3"});
  g_GeneralMusicConfig.SetRepeat(2);
  g_MusicController.PlayIndex(1);
  Opened();
  // Two seconds are played first, so that a position under 0.5 afterwards shows a restart and not
  // a command that did nothing.
  Seconds(2);
  std::u16string playing = Last();
  g_MusicController.Next();
  Opened();
  EXPECT_EQ(Last(), playing);
  EXPECT_LT(g_MusicPlayCtl.GetPosition(), 0.5);
  g_MusicController.Previous();
  Opened();
  EXPECT_EQ(Last(), playing);
  g_GeneralMusicConfig.SetRepeat(1);
  g_MusicController.PlayIndex(2);
  Opened();
  g_MusicController.Next();
  Opened();
  EXPECT_EQ(Last(), u"\\SDMMC DISK\\Music\\a.mp3");
  EXPECT_EQ(Marked(), 0);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
}

// With repeat all the end of entry 0 leads to 1, which fails and is marked -1, and then round to 0
// again. A failed entry on the way does not end the playing while another one can start.
TEST_F(MusicMode, TheEndOfTheOnlyGoodFileWithACorruptOneAfterItPlaysItAgain) {
  Folder({"a.mp3", "!b.mp3"});
  g_GeneralMusicConfig.SetRepeat(1);
  g_MusicController.PlayIndex(0);
  Opened();
  ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  platform::audio::ClearNullDevice();
  Seconds(5);  // the track ends; b fails; a again
  Opened();
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  EXPECT_EQ(Last(), u"\\SDMMC DISK\\Music\\a.mp3");
  EXPECT_EQ(g_MusicData.m_playList.GetAt(1)->m_playState, -1);
}

TEST_F(MusicMode, OnlyFoldersAndUnplayableFilesEndSilentWithThePlayPicture) {
  Folder({"sub/", "!bad.mp3"});
  platform::audio::ClearNullDevice();
  // The folder stands before the file in the list, so the last index is the corrupt file.
  int bad = g_MusicData.m_folderList.GetCount() - 1;
  g_MusicController.OnMessage(WM_MUSIC_FILE_ENTRY, WPARAM(bad), 0);
  Seconds(2);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
  EXPECT_EQ(g_MusicWnd.GetButtonImageSetIndex(6), 1);
  EXPECT_TRUE(platform::audio::NullDevicePlayed().empty());
}

TEST_F(MusicMode, ATouchedTrackStartsAtZeroAndAStartResumesBelowTheDuration) {
  Folder({"a.mp3"});
  // A touch ignores the stored 2 and starts at 0, while PlayFile resumes there. A stored 3 is no
  // longer below the tone's duration and starts at 0, as does 7, which lies far past it.
  const struct {
    UINT stored;
    bool touch;
    int expect;
  } cases[] = {{2, true, 0}, {2, false, 2}, {3, false, 0}, {7, false, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.stored);
    g_MusicPlayCtl.Stop();
    g_MusicTime.SetPosition(c.stored);
    if (c.touch) {
      g_MusicController.OnMessage(WM_MUSIC_FILE_ENTRY, 0, 0);
      FramePump(20);
    } else {
      g_MusicController.PlayFile(CString(u"\\SDMMC DISK\\Music\\a.mp3"));
    }
    Opened();
    ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
    EXPECT_NEAR(g_MusicPlayCtl.GetPosition(), c.expect, 0.05);
  }
}

TEST_F(MusicMode, SeeksStopAtTheEndsAndSettingsCycle) {
  hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK/Music") + "'");
  // 240 s of mono 16-bit sound at 8000 samples a second make 240 * 8000 * 2 = 3,840,000 bytes:
  // long enough for seeks in the middle and still a small file.
  std::string tone = dshowtest::Made("tone240.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=240 -ac 1 -c:a pcm_s16le");
  hutest::RunCommand("cp '" + tone + "' '" + HostPath("SDMMC DISK/Music/long.wav") + "'");
  ASSERT_EQ(g_MusicController.PlayFile(CString(u"\\SDMMC DISK\\Music\\long.wav")), 1);
  Opened();
  // A seek moves 10 s and is held between 0 and the duration: 235 gives 240 instead of 245, 4
  // gives 0 instead of -6, and 100 gives 110 or 90.
  const struct {
    UINT at;
    bool forward;
    int expect;
  } seeks[] = {{235, true, 240}, {4, false, 0}, {100, true, 110}, {100, false, 90}};
  for (auto s : seeks) {
    g_MusicTime.SetPosition(s.at);
    g_MusicTime.SetDuration(240);
    if (s.forward) g_MusicController.SeekForward();
    else g_MusicController.SeekBackward();
    EXPECT_EQ(ElapsedShown(), s.expect) << s.at;
    EXPECT_NEAR(g_MusicPlayCtl.GetPosition(), s.expect, 0.05);
  }
  // Volume up at 10 stays 10 and clears the mute; down at 0 stays 0.
  g_GeneralMusicConfig.SetVolume(10);
  g_GeneralMusicConfig.SetMute(1);
  // Command 14 is volume up and 15 volume down. Even where the volume cannot rise above 10 the
  // first has work to do: the mute is cleared and the player gets the value.
  g_MusicController.OnCommand(14);
  EXPECT_EQ(g_GeneralMusicConfig.GetVolume(), 10u);
  EXPECT_EQ(g_GeneralMusicConfig.IsMute(), 0);
  EXPECT_EQ(g_MusicPlayCtl.GetVolume(), 10);
  g_GeneralMusicConfig.SetVolume(0);
  g_MusicController.OnCommand(15);
  EXPECT_EQ(g_GeneralMusicConfig.GetVolume(), 0u);
  EXPECT_EQ(g_MusicWnd.m_buttons[21].m_disabled, 1);
  std::vector<UINT> eq, repeat;
  // Command 11 steps through five settings and 9 through three. One press more than it takes to
  // return to 0 shows the wrap: 4 is followed by 0 and then 1, and in the second list 2 by 0 and
  // 1.
  for (int i = 0; i < 6; ++i) {
    g_MusicController.OnCommand(11);
    eq.push_back(g_GeneralMusicConfig.GetEQ());
  }
  for (int i = 0; i < 4; ++i) {
    g_MusicController.OnCommand(9);
    repeat.push_back(g_GeneralMusicConfig.GetRepeat());
  }
  EXPECT_EQ(eq, (std::vector<UINT>{1, 2, 3, 4, 0, 1}));
  EXPECT_EQ(repeat, (std::vector<UINT>{1, 2, 0, 1}));
  EXPECT_EQ(g_MusicPlayCtl.GetEQ(), 1);
  EXPECT_EQ(g_MusicWnd.GetButtonImageSetIndex(11), 1);
  // Close does nothing while a scenario runs.
  g_ScenarioController.m_nState = 1;
  g_MusicController.OnCommand(13);
  g_MusicController.OnCommand(18);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  EXPECT_EQ(g_MusicController.m_nState, 4u);
}

}  // namespace

namespace {

// Adds devices that come and go and the waits their workers need. A storage test changes the
// device, then the status flag, then sends the message, and lets UntilHandedOver take the worker
// through its busy time.
class MusicStorage : public MusicMode {
 protected:
  int Devicectl(const std::string& args) {
    return hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " " + args +
                              " >/dev/null 2>&1");
  }
  // Lets ms pass in 100 ms steps, the frame's messages and timers handled after each.
  void Pass(int ms) {
    // Time is rounded up to whole steps: 250 ms would take three steps and pass 300.
    for (int t = 0; t < ms; t += 100) FramePump(100);
  }
  // The worker's least busy time, then its hand-over on the UI thread.
  void UntilHandedOver() {
    // Waits at most 30 steps, 3 s, and does not fail if the view is still busy, so a test has to
    // check m_bBusy itself. The extra step handles what was posted as the busy time ended, and
    // Opened then covers a track started by it.
    for (int i = 0; i < 30 && g_MusicView.m_bBusy; ++i) FramePump(100);
    FramePump(100);
    Opened();
  }
};

TEST_F(MusicStorage, ACardInWithTheRootsShownOpensTheLastFilesFolderAndPlaysIt_OutStopsAndListsTheRoots) {
  ASSERT_EQ(Devicectl("card insert"), 0);
  Folder({"a.mp3", "b.mp3"});
  g_GeneralMusicConfig.SetLastFile(u"\\SDMMC DISK\\Music\\b.mp3");
  g_MusicData.m_currentFolder = CString();
  g_MusicController.ResetFolderList();
  g_MusicController.BrowseFolder(CString());
  g_StorageStatus.SetSDCardPresent(1);
  g_MusicController.OnMessage(WM_SD_INSERTED, 1, 0);
  EXPECT_EQ(g_MusicView.m_bBusy, 1);
  UntilHandedOver();
  EXPECT_EQ(std::u16string(g_MusicData.m_currentFolder.GetString()), u"\\SDMMC DISK\\Music");
  EXPECT_EQ(Marked(), 1);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  EXPECT_EQ(g_MusicView.m_bBusy, 0);
  EXPECT_EQ(g_MusicWnd.m_images[1].m_frameIndex, 0);

  // Out from under the playing folder: silence, the roots.
  ASSERT_EQ(Devicectl("card remove"), 0);
  g_StorageStatus.SetSDCardPresent(0);
  g_MusicController.OnMessage(WM_SD_REMOVED, 0, 0);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
  EXPECT_TRUE(g_MusicData.m_currentFolder.IsEmpty());
  EXPECT_EQ(g_MusicData.NeedsRescan(), 1);
  EXPECT_EQ(g_MusicWnd.m_images[1].m_frameIndex, 1);
}

TEST_F(MusicStorage, FolderUpTwiceReachesTheRootsAndOpeningThePlayedFolderMarksItsEntry) {
  ASSERT_EQ(Devicectl("card insert"), 0);
  Folder({"a.mp3", "b.mp3"});
  g_MusicController.PlayIndex(1);
  Opened();
  ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  g_MusicController.OnCommand(16);
  EXPECT_EQ(std::u16string(g_MusicData.m_currentFolder.GetString()), u"\\SDMMC DISK");
  g_MusicController.OnCommand(16);
  EXPECT_TRUE(g_MusicData.m_currentFolder.IsEmpty());
  ASSERT_GE(g_MusicData.m_folderList.GetCount(), 1);
  g_MusicController.OnMessage(WM_MUSIC_FOLDER_ENTRY, 0, 0);  // the card
  int music = g_MusicData.m_folderList.FindByPath(u"\\SDMMC DISK\\Music");
  ASSERT_GE(music, 0);
  // The mark follows the player and not the folder alone: with b.mp3 playing entry 1 is marked,
  // after a stop none is.
  const struct {
    bool playing;
    int mark;
  } cases[] = {{true, 1}, {false, -1}};
  for (auto c : cases) {
    SCOPED_TRACE(c.playing);
    g_MusicData.m_currentFolder = CString(u"\\SDMMC DISK");
    g_MusicController.ResetFolderList();
    g_MusicController.BrowseFolder(g_MusicData.m_currentFolder);
    music = g_MusicData.m_folderList.FindByPath(u"\\SDMMC DISK\\Music");
    if (!c.playing) g_MusicPlayCtl.Stop();
    g_MusicController.OpenListFolder(music);
    EXPECT_EQ(std::u16string(g_MusicData.m_currentFolder.GetString()), u"\\SDMMC DISK\\Music");
    EXPECT_EQ(g_MusicData.m_folderList.GetCount(), 2);
    EXPECT_EQ(Marked(), c.mark);
  }
}

}  // namespace

namespace {

// The storage cases on one root: a card folder and a stick folder of two songs each.
class MusicMedia : public MusicStorage {
 protected:
  void SetUp() override {
    MusicStorage::SetUp();
    ASSERT_EQ(Devicectl("card insert"), 0);
    ASSERT_EQ(Devicectl("usb 1 insert"), 0);
    // 20 s outlast the waits in these tests, so a track does not end by itself while a worker is
    // being watched.
    std::string tone = dshowtest::Made("tone20.mp3", "-f lavfi -i sine=frequency=440:duration=20 -c:a libmp3lame -b:a 64k");
    hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK/Music") + "' '" + HostPath("USB DISK/Songs") + "'");
    for (const char* f : {"SDMMC DISK/Music/a.mp3", "SDMMC DISK/Music/b.mp3", "USB DISK/Songs/u.mp3", "USB DISK/Songs/v.mp3"})
      hutest::RunCommand("cp '" + tone + "' '" + HostPath(f) + "'");
    g_StorageStatus.SetSDCardPresent(1);
    g_StorageStatus.SetUSBStatus(1, 1);
  }
  void TearDown() override {
    // The workers are ended while the window still exists, since the teardown that follows
    // destroys it.
    g_MusicController.StopWorkers();
    MusicStorage::TearDown();
  }
  void Show(const char16_t* folder) {
    g_MusicData.m_currentFolder = CString(folder);
    g_MusicController.ResetFolderList();
    g_MusicController.BrowseFolder(g_MusicData.m_currentFolder);
  }
  // Plays entry i of a folder, as a touch does.
  void PlayFrom(const char16_t* folder, int i) {
    Show(folder);
    g_MusicController.PlayIndex(i);
    Opened();
    ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  }
  static std::u16string Shown() { return std::u16string(g_MusicData.m_currentFolder.GetString()); }
};

// A card in while a stick's folder shows: the list stays; only a last file on the card plays.
TEST_F(MusicMedia, ACardInWhileAUsbFolderShowsLeavesTheListAndPlaysOnlyALastFileOnTheCard) {
  const struct {
    const char16_t* last;
    int playing;
  } cases[] = {{u"\\SDMMC DISK\\Music\\b.mp3", 1}, {u"\\USB DISK\\Songs\\v.mp3", 0}};
  for (auto c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.last));
    g_MusicPlayCtl.Stop();
    // Each row first takes the card out the full way, flag and message included, so the insertion
    // below is a real change. The stick's folder is shown after that, because a removal can put
    // the roots on show.
    ASSERT_EQ(Devicectl("card remove"), 0);
    g_StorageStatus.SetSDCardPresent(0);
    g_MusicController.OnMessage(WM_SD_REMOVED, 0, 0);
    Show(u"\\USB DISK\\Songs");
    g_GeneralMusicConfig.SetLastFile(c.last);
    ASSERT_EQ(Devicectl("card insert"), 0);
    g_StorageStatus.SetSDCardPresent(1);
    g_MusicController.OnMessage(WM_SD_INSERTED, 1, 0);
    EXPECT_EQ(g_MusicWnd.m_images[1].m_frameIndex, 0);  // the card's icon at once
    UntilHandedOver();
    EXPECT_EQ(Shown(), u"\\USB DISK\\Songs");
    EXPECT_EQ(g_MusicData.m_folderList.GetCount(), 2);
    EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), c.playing);
    EXPECT_EQ(Last(), c.last);
    EXPECT_EQ(g_MusicWnd.IsInputDisabled(), 0);
  }
}

// A stick in: a playing track goes on where it was (the roots view pauses it for the
// listing); a stopped player with its last file on the stick opens that folder and plays it.
TEST_F(MusicMedia, AStickInLeavesAPlayingTrackAloneAndPlaysAStoppedLastFileFromIt) {
  const struct {
    const char* what;
    bool playing;
    const char16_t* shown;
    const char16_t* last;
    const char16_t* shownAfter;
    int marked;
  } cases[] = {
      {"playing, its folder shown", true, nullptr, nullptr, u"\\SDMMC DISK\\Music", 1},
      {"playing, roots shown", true, u"", nullptr, u"", -1},
      {"stopped, last on the stick", false, u"", u"\\USB DISK\\Songs\\v.mp3", u"\\USB DISK\\Songs", 1},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Devicectl("usb 1 remove"), 0);
    g_StorageStatus.SetUSBStatus(1, 0);
    g_MusicController.OnMessage(WM_USB_CHANGED, 1, 0);
    g_MusicPlayCtl.Stop();
    double before = 0;
    if (c.playing) {
      PlayFrom(u"\\SDMMC DISK\\Music", 1);
      // Three seconds are played before the stick goes in. A track restarted from 0 would have had
      // just the busy time of a little over 2 s and would fall short of this position.
      FramePump(3000);
      before = g_MusicPlayCtl.GetPosition();
    } else {
      g_GeneralMusicConfig.SetLastFile(c.last);
    }
    std::u16string last = Last();
    if (c.shown) Show(c.shown);
    ASSERT_EQ(Devicectl("usb 1 insert"), 0);
    g_StorageStatus.SetUSBStatus(1, 1);
    g_MusicController.OnMessage(WM_USB_CHANGED, 1, 0);
    UntilHandedOver();
    EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
    EXPECT_EQ(Last(), last);
    EXPECT_EQ(Shown(), c.shownAfter);
    EXPECT_EQ(Marked(), c.marked);
    if (c.playing) EXPECT_GE(g_MusicPlayCtl.GetPosition(), before);
    EXPECT_EQ(g_MusicWnd.m_images[2].m_frameIndex, 0);
    CString half;
    g_MusicWnd.m_labels[6].GetText(half);
    EXPECT_EQ(std::u16string(half.GetString()), last.substr(last.rfind(u'\\') + 1));
  }
}

// The card out while the stick plays: the music goes on; the icons change, and the
// roots are listed only when the card's folder showed.
TEST_F(MusicMedia, ACardOutDuringUsbPlayOnlyRefreshesTheIconsAndListsTheRootsWhenTheCardShowed) {
  const struct {
    const char16_t* shown;
    const char16_t* shownAfter;
  } cases[] = {{u"\\USB DISK\\Songs", u"\\USB DISK\\Songs"}, {u"\\SDMMC DISK\\Music", u""}};
  for (auto c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.shown));
    // The first row takes the card out, so the second has to put it back; on the first it is still
    // there from SetUp.
    if (!HostExists("SDMMC DISK")) ASSERT_EQ(Devicectl("card insert"), 0);
    g_StorageStatus.SetSDCardPresent(1);
    PlayFrom(u"\\USB DISK\\Songs", 0);
    Show(c.shown);
    // Cleared, so that the 1 checked below must come from this removal.
    g_MusicData.SetNeedsRescan(0);
    ASSERT_EQ(Devicectl("card remove"), 0);
    g_StorageStatus.SetSDCardPresent(0);
    g_MusicController.OnMessage(WM_SD_REMOVED, 0, 0);
    EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
    EXPECT_EQ(Last(), u"\\USB DISK\\Songs\\u.mp3");
    EXPECT_EQ(Shown(), c.shownAfter);
    EXPECT_EQ(g_MusicData.NeedsRescan(), 1);
    EXPECT_EQ(g_MusicWnd.m_images[1].m_frameIndex, 1);
    EXPECT_EQ(g_MusicWnd.m_images[2].m_frameIndex, 0);
    EXPECT_FALSE(Title().empty());
  }
}

// Each worker keeps the busy picture up at least 2000 ms after it has listed,
// touches on the player buttons ignored; a new start drops the old run's wait.
TEST_F(MusicMedia, TheBusyPictureStaysTwoSecondsAndANewStartDropsTheOldWait) {
  g_GeneralMusicConfig.SetLastFile(u"\\SDMMC DISK\\Music\\a.mp3");
  const struct {
    const char* what;
    std::function<void()> start;
    // The rows differ in when the last file starts: the card's worker plays it under the busy
    // picture, the scan holds it back until the picture is gone, and the stick's worker leaves it
    // alone because it is not on the stick.
    int playsUnder, playsAfter;  // under the busy picture and after it; the last file lies on the card
  } workers[] = {
      {"scan", [] { g_MusicController.StartScanThread(); }, 0, 1},
      {"card", [] { g_MusicController.OnMessage(WM_SD_INSERTED, 1, 0); }, 1, 1},
      {"stick", [] { g_MusicController.OnMessage(WM_USB_CHANGED, 1, 0); }, 0, 0},
  };
  for (auto& w : workers) {
    SCOPED_TRACE(w.what);
    g_MusicPlayCtl.Stop();
    Show(u"");
    uint64_t shownAt = platform::clock::NowMs();
    w.start();
    ASSERT_EQ(g_MusicView.m_bBusy, 1);
    Pass(1900);
    EXPECT_EQ(g_MusicView.m_bBusy, 1);
    // A touch width of 0 takes the button out of reach while the picture is up.
    EXPECT_EQ(g_MusicWnd.m_buttons[6].m_touchW, 0);
    EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), w.playsUnder);
    UntilHandedOver();
    EXPECT_EQ(g_MusicView.m_bBusy, 0);
    EXPECT_LE(platform::clock::NowMs() - shownAt, 2300u);
    EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), w.playsAfter);

    // Started again while the first run waits: only the second run's wait ends it.
    g_MusicPlayCtl.Stop();
    Show(u"");
    w.start();
    Pass(500);
    // The second start comes 500 ms after the first. The old wait would be over at about 2000, yet
    // at 500 + 1900 = 2400 the view must still be busy; 300 more put the second run at 2200, past
    // its own 2000.
    w.start();
    Pass(1900);
    EXPECT_EQ(g_MusicView.m_bBusy, 1);
    Pass(300);
    EXPECT_EQ(g_MusicView.m_bBusy, 0);
  }
}

}  // namespace
