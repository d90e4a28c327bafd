// Music mode on the real window and graph, in virtual time, over files made
// by ffmpeg: the records, next and previous by repeat mode, failures, resume,
// seeks and the settings buttons.
#include <fstream>

#include "music_fixture.h"
#include "playback/music.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"

namespace {

class MusicMode : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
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
  void FramePump(int ms) {
    platform::clock::Advance(UINT(ms));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd != m_parent) DispatchMessageW(&msg);
      else if (msg.message == WM_TIMER) g_MusicController.OnTimer(msg.wParam);
      else g_MusicController.OnMessage(msg.message, msg.wParam, msg.lParam);
    }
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
  std::string time = ReadHostFile("DataStorage/MusicTime.cfg");
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[0], 2);
  // A file that cannot be opened is still the last file on record.
  EXPECT_EQ(g_MusicController.PlayFile(CString(u"\\SDMMC DISK\\gone.mp3")), 0);
  std::string config = ReadHostFile("DataStorage/GeneralMusicConfig.cfg");
  ASSERT_EQ(config.size(), 540u);
  std::u16string stored(reinterpret_cast<const char16_t*>(config.data() + 12));
  EXPECT_EQ(stored, u"\\SDMMC DISK\\gone.mp3");
}

TEST_F(MusicMode, RepeatOffStopsAtEitherEndClearingTextsMarkAndScroll) {
  Folder({"a.mp3", "b.mp3", "c.mp3"});
  ASSERT_EQ(g_MusicData.m_folderList.GetCount(), 3);
  struct Case {
    int start;
    bool next;
  } cases[] = {{2, true}, {0, false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.next ? "next" : "previous");
    g_MusicController.PlayIndex(c.start);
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
    EXPECT_TRUE(Last().empty());
  }
}

TEST_F(MusicMode, RepeatOneRestartsTheTrackAndRepeatAllWraps) {
  Folder({"a.mp3", "b.mp3", "c.mp3"});
  g_GeneralMusicConfig.SetRepeat(2);
  g_MusicController.PlayIndex(1);
  Seconds(2);
  std::u16string playing = Last();
  g_MusicController.Next();
  EXPECT_EQ(Last(), playing);
  EXPECT_LT(g_MusicPlayCtl.GetPosition(), 0.5);
  g_MusicController.Previous();
  EXPECT_EQ(Last(), playing);
  g_GeneralMusicConfig.SetRepeat(1);
  g_MusicController.PlayIndex(2);
  g_MusicController.Next();
  EXPECT_EQ(Last(), u"\\SDMMC DISK\\Music\\a.mp3");
  EXPECT_EQ(Marked(), 0);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
}

TEST_F(MusicMode, TheEndOfTheOnlyGoodFileWithACorruptOneAfterItPlaysItAgain) {
  Folder({"a.mp3", "!b.mp3"});
  g_GeneralMusicConfig.SetRepeat(1);
  g_MusicController.PlayIndex(0);
  ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  platform::audio::ClearNullDevice();
  Seconds(5);  // the track ends; b fails; a again
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  EXPECT_EQ(Last(), u"\\SDMMC DISK\\Music\\a.mp3");
  EXPECT_EQ(g_MusicData.m_playList.GetAt(1)->m_playState, -1);
}

TEST_F(MusicMode, OnlyFoldersAndUnplayableFilesEndSilentWithThePlayPicture) {
  Folder({"sub/", "!bad.mp3"});
  platform::audio::ClearNullDevice();
  int bad = g_MusicData.m_folderList.GetCount() - 1;
  g_MusicController.OnMessage(WM_MUSIC_FILE_ENTRY, WPARAM(bad), 0);
  Seconds(2);
  EXPECT_EQ(g_MusicPlayCtl.GetPlayState(), 0);
  EXPECT_EQ(g_MusicWnd.GetButtonImageSetIndex(6), 1);
  EXPECT_TRUE(platform::audio::NullDevicePlayed().empty());
}

TEST_F(MusicMode, ATouchedTrackStartsAtZeroAndAStartResumesBelowTheDuration) {
  Folder({"a.mp3"});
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
    ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
    EXPECT_NEAR(g_MusicPlayCtl.GetPosition(), c.expect, 0.05);
  }
}

TEST_F(MusicMode, SeeksStopAtTheEndsAndSettingsCycle) {
  hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK/Music") + "'");
  std::string tone = dshowtest::Made("tone240.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=240 -ac 1 -c:a pcm_s16le");
  hutest::RunCommand("cp '" + tone + "' '" + HostPath("SDMMC DISK/Music/long.wav") + "'");
  ASSERT_EQ(g_MusicController.PlayFile(CString(u"\\SDMMC DISK\\Music\\long.wav")), 1);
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
  g_MusicController.OnCommand(14);
  EXPECT_EQ(g_GeneralMusicConfig.GetVolume(), 10u);
  EXPECT_EQ(g_GeneralMusicConfig.IsMute(), 0);
  EXPECT_EQ(g_MusicPlayCtl.GetVolume(), 10);
  g_GeneralMusicConfig.SetVolume(0);
  g_MusicController.OnCommand(15);
  EXPECT_EQ(g_GeneralMusicConfig.GetVolume(), 0u);
  EXPECT_EQ(g_MusicWnd.m_buttons[21].m_disabled, 1);
  std::vector<UINT> eq, repeat;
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

class MusicStorage : public MusicMode {
 protected:
  int Devicectl(const std::string& args) {
    return hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " " + args +
                              " >/dev/null 2>&1");
  }
  // The worker's least busy time, then its hand-over on the UI thread.
  void UntilHandedOver() {
    for (int i = 0; i < 30 && g_MusicView.m_bBusy; ++i) FramePump(100);
    FramePump(100);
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
  ASSERT_EQ(g_MusicPlayCtl.GetPlayState(), 1);
  g_MusicController.OnCommand(16);
  EXPECT_EQ(std::u16string(g_MusicData.m_currentFolder.GetString()), u"\\SDMMC DISK");
  g_MusicController.OnCommand(16);
  EXPECT_TRUE(g_MusicData.m_currentFolder.IsEmpty());
  ASSERT_GE(g_MusicData.m_folderList.GetCount(), 1);
  g_MusicController.OnMessage(WM_MUSIC_FOLDER_ENTRY, 0, 0);  // the card
  int music = g_MusicData.m_folderList.FindByPath(u"\\SDMMC DISK\\Music");
  ASSERT_GE(music, 0);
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
