// The movie lists and storage workers: entering movie mode with the rescan
// flag, the card and USB devices coming and going (devicectl, as the hardware
// would), and folders opened and left in the list.
#include "movie_mode_fixture.h"

namespace {

using movietest::MovieTest;

// Runs the real workers against devices that appear and vanish. Two things are kept apart here:
// what devicectl does to the disk, and what the frame tells the controller by status flag and
// message. CardEvent and the stick test do both, in that order.
class MovieWorkersTest : public MovieTest {
 protected:
  int Devicectl(const std::string& args) {
    return hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() + " " + args +
                              " >/dev/null 2>&1");
  }
  bool WaitWorker(int kind) {
    return PumpUntil([kind] { return !g_MovieController.IsWorkerRunning(kind); });
  }
  std::string LastName() {
    std::u16string last = g_GeneralMovieConfig.GetLastFile();
    return WideToUtf8(last.substr(last.rfind(u'\\') + 1).c_str());
  }
  // What the frame does when the card goes or comes.
  void CardEvent(bool present) {
    // The device changes first, then the flag, then the message, so that the controller's reaction
    // meets the disk in its new state. A failed ASSERT leaves just this helper; the calling test
    // goes on.
    ASSERT_EQ(Devicectl(present ? "card insert" : "card remove"), 0);
    g_StorageStatus.SetSDCardPresent(present ? 1 : 0);
    g_MovieController.OnMessage(present ? WM_SD_INSERTED : WM_SD_REMOVED, 0, 0);
  }
  // Plays the last file from a scan on entry, the way the unit comes back to a movie.
  void PlayFromEntry() {
    // The caller must have set the last file, or the scan has nothing to play. The waits follow
    // the scan: the list fills first, the worker then sits out its 3 s, and the start comes after
    // that, for which the last 200 ms are left.
    g_MovieData.SetNeedsRescan(1);
    EnterMovieMode();
    ASSERT_TRUE(PumpUntil([] { return g_MovieData.m_folderList.GetCount() > 0; }));
    Advance(3000);
    ASSERT_TRUE(WaitWorker(MOVIE_WORKER_SCAN));
    Advance(200);
  }
};

TEST_F(MovieWorkersTest, EnteringWithTheRescanFlagResumesTheLastFile) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  InsertCard();
  PutMovie("SDMMC DISK/Movies/a.avi", 6);
  CString b = PutMovie("SDMMC DISK/Movies/b.avi", 6);
  g_GeneralMovieConfig.SetLastFile(b.GetString());
  g_MovieTime.SetPosition(3);
  g_MovieData.SetNeedsRescan(1);
  EnterMovieMode();
  // Entering takes the flag back to 0 at once, before the list has been waited for.
  EXPECT_EQ(g_MovieData.NeedsRescan(), 0);
  ASSERT_TRUE(PumpUntil([] { return g_MovieData.m_folderList.GetCount() == 2; }));
  EXPECT_EQ(Marked(g_MovieData.m_folderList), std::vector<int>{1});
  EXPECT_EQ(Texts(g_MovieData.m_playList), (std::vector<std::string>{"a.avi", "b.avi"}));
  EXPECT_FALSE(g_MovieWnd.m_images[8].IsVisible());
  // The loading picture's 3 s, then 100 ms: nothing plays before.
  Advance(2900);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  Advance(100);
  ASSERT_TRUE(WaitWorker(MOVIE_WORKER_SCAN));
  Advance(200);
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  EXPECT_EQ(LastName(), "b.avi");
  EXPECT_EQ(g_MovieTime.GetPosition(), 3u);
  EXPECT_GE(g_MoviePlayCtl.GetPosition(), 3);
}

// No last file is set, so the scan has nothing to resume and ends at the roots, one entry per
// device. An empty current folder stands for the roots.
TEST_F(MovieWorkersTest, EnteringWithoutALastFileListsTheRoots) {
  InsertCard();
  PutMovie("SDMMC DISK/Movies/a.avi");
  ASSERT_EQ(Devicectl("usb 1 insert"), 0);
  PutMovie("USB DISK/x.avi");
  g_MovieData.SetNeedsRescan(1);
  EnterMovieMode();
  Advance(3000);
  ASSERT_TRUE(WaitWorker(MOVIE_WORKER_SCAN));
  // Handles what the worker may have posted before it ended, so that the list is complete when it
  // is read.
  Pump();
  EXPECT_EQ(Texts(g_MovieData.m_folderList), (std::vector<std::string>{"SDMMC DISK", "USB DISK"}));
  Advance(500);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  EXPECT_TRUE(g_MovieData.m_currentFolder.IsEmpty());
}

TEST_F(MovieWorkersTest, TheCardGoesUnderAPlayingFileAndComesBack) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  InsertCard();
  CString a = PutMovie("SDMMC DISK/Movies/a.avi", 8);
  g_GeneralMovieConfig.SetLastFile(a.GetString());
  PlayFromEntry();
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  // Set by hand, so that the 4 found in the record below shows the resume point being written when
  // the card goes, not at some earlier report.
  g_MovieTime.SetPosition(4);
  CardEvent(false);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  EXPECT_EQ(U32(ReadRecord("MovieTime.cfg"), 0), 4u);
  EXPECT_TRUE(Texts(g_MovieData.m_folderList).empty());  // the roots, none left
  EXPECT_EQ(g_MovieData.NeedsRescan(), 1);
  // Frame 1 is the icon for a missing card, frame 0 the one for a present card.
  EXPECT_EQ(g_MovieWnd.m_images[1].m_frameIndex, 1);
  EXPECT_EQ(g_MovieWnd.m_animation.GetMode(), ANIM_MODE_IMAGE);

  CardEvent(true);
  EXPECT_EQ(g_MovieWnd.m_images[1].m_frameIndex, 0);
  // Play is awaited first and the worker's end afterwards, the reverse of PlayFromEntry: here the
  // start is not tied to the end of the 3 s.
  ASSERT_TRUE(PumpUntil([] { return g_MoviePlayCtl.GetPlayState() == 1; }));
  EXPECT_EQ(Texts(g_MovieData.m_folderList), std::vector<std::string>{"a.avi"});
  EXPECT_EQ(Marked(g_MovieData.m_folderList), std::vector<int>{0});
  EXPECT_GE(g_MoviePlayCtl.GetPosition(), 4);
  Advance(3000);
  ASSERT_TRUE(WaitWorker(MOVIE_WORKER_SD));
  Pump();
  EXPECT_FALSE(g_MovieWnd.m_images[8].IsVisible());
}

// The played folder stays listed and the movie goes on through both events. Image 2 follows the
// stick, with frame 0 for present and 1 for absent.
TEST_F(MovieWorkersTest, AStickAttachedDuringPlayOnlyTurnsItsIconOn) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  InsertCard();
  CString a = PutMovie("SDMMC DISK/Movies/a.avi", 8);
  g_GeneralMovieConfig.SetLastFile(a.GetString());
  PlayFromEntry();
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  EXPECT_EQ(g_MovieWnd.m_images[2].m_frameIndex, 1);
  ASSERT_EQ(Devicectl("usb 1 insert"), 0);
  PutMovie("USB DISK/Films/u.avi");
  g_StorageStatus.SetUSBStatus(1, 1);
  g_MovieController.OnMessage(WM_USB_CHANGED, 1, 0);
  ASSERT_TRUE(WaitWorker(MOVIE_WORKER_USB));
  Pump();
  EXPECT_EQ(g_MovieWnd.m_images[2].m_frameIndex, 0);
  EXPECT_EQ(Texts(g_MovieData.m_folderList), std::vector<std::string>{"a.avi"});
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  EXPECT_EQ(LastName(), "a.avi");
  // Taking it away again: the played folder stays, nothing stops.
  ASSERT_EQ(Devicectl("usb 1 remove"), 0);
  g_StorageStatus.SetUSBStatus(1, 0);
  g_MovieController.OnMessage(WM_USB_CHANGED, 1, 0);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  EXPECT_EQ(g_MovieWnd.m_images[2].m_frameIndex, 1);
  // A port the frame never names is ignored.
  g_MovieController.OnMessage(WM_USB_CHANGED, 7, 0);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
}

TEST_F(MovieWorkersTest, OpeningThePlayedFolderShowsThePlayList) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  InsertCard();
  PutMovie("SDMMC DISK/Movies/a.avi", 8);
  CString b = PutMovie("SDMMC DISK/Movies/b.avi", 8);
  g_GeneralMovieConfig.SetLastFile(b.GetString());
  PlayFromEntry();
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  // Up to the card, then up to the roots.
  Press(25);
  EXPECT_EQ(Texts(g_MovieData.m_folderList), std::vector<std::string>{"Movies"});
  EXPECT_EQ(WideToUtf8(g_MovieData.m_currentFolder.GetString()), "\\SDMMC DISK");
  // Opens entry 0, the folder Movies that is being played from. Its list comes back with b.avi
  // marked at 1, and the movie has gone on through the browsing.
  g_MovieController.OnMessage(WM_MOVIE_FOLDER_ENTRY, 0, 0);
  EXPECT_EQ(Texts(g_MovieData.m_folderList), (std::vector<std::string>{"a.avi", "b.avi"}));
  EXPECT_EQ(Marked(g_MovieData.m_folderList), std::vector<int>{1});
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  Press(25);
  Press(25);
  EXPECT_EQ(Texts(g_MovieData.m_folderList), std::vector<std::string>{"SDMMC DISK"});
  EXPECT_TRUE(g_MovieData.m_currentFolder.IsEmpty());
}

TEST_F(MovieWorkersTest, ANewStartOfAWorkerEndsTheRunningOne) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  InsertCard();
  CString a = PutMovie("SDMMC DISK/Movies/a.avi");
  g_GeneralMovieConfig.SetLastFile(a.GetString());
  // StartScanThread is called directly, without EnterMovieMode, so the mode has to be set here.
  g_MovieController.m_nState = 4;
  g_MovieController.StartScanThread();
  g_MovieController.StartScanThread();  // the first stops in its 3 s and is joined
  EXPECT_TRUE(PumpUntil([] { return g_MovieData.m_folderList.GetCount() == 1; }));
  Advance(3000);
  ASSERT_TRUE(WaitWorker(MOVIE_WORKER_SCAN));
  Advance(200);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  // The scan worker has already ended, so this covers a stop with no scan under way.
  g_MovieController.StopWorkers();
  EXPECT_FALSE(g_MovieController.IsWorkerRunning(MOVIE_WORKER_SCAN));
}

}  // namespace
