// Sessions on the real photo window: injected touches and button releases,
// the workers in real time, the frame's timers in virtual time.
#include <cstring>

#include "board/board.h"
#include "kernel/files.h"
#include "photo_fixture.h"
#include "shell/storage.h"

namespace {

using phototest::PhotoTest;

constexpr POINT kFolderEntry0{350, 160};
// A point inside thumbnail i, counted from the top left of the page on screen: four columns 142
// pixels apart, rows 154 apart, and (60, 50) into the cell. Thumb(5) is column 1, row 1: 155 + 142
// + 60 = 357 and 79 + 154 + 50 = 283.
POINT Thumb(int i) { return {155 + (i % 4) * 142 + 60, 79 + (i / 4) * 154 + 50}; }

class PhotoSessionTest : public PhotoTest {
 protected:
  // A card with the folder "Pics" of n pictures p00.bmp, p01.bmp, ...
  void CardWithPictures(int n, const std::string& folder = "Pics") {
    InsertCard();
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%02d.bmp", i);
      Picture("SDMMC DISK/" + folder + "/" + name, RGB(10 * i, 100, 200));
    }
  }
  void TapAfterLock(POINT p) {
    Advance(2000);
    Tap(int(p.x), int(p.y));
  }
  // Into the mode and into its first folder, the page's thumbnails decoded.
  void OpenFirstFolder() {
    EnterPhotoMode();
    // Two listings run on worker threads: the folders after entry, then the pictures of the tapped
    // folder. Each has to finish before a touch can find an entry under it.
    ASSERT_TRUE(WaitListed());
    TapAfterLock(kFolderEntry0);
    ASSERT_TRUE(WaitListed());
    ASSERT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_THUMBNAILS);
    ASSERT_TRUE(WaitThumbnails());
  }
  void OpenPicture(int i) {
    // One release selects and a second opens. Picture 0 is already current in a newly opened
    // folder, so OpenPicture(0) taps once and OpenPicture(2) twice; a tap too many would land on
    // the viewer.
    if (g_PhotoData.m_iCurrentItem != i) TapAfterLock(Thumb(i));
    TapAfterLock(Thumb(i));
    ASSERT_TRUE(WaitDecoded());
    Pump();
  }
  std::string Shown() {
    // The workers share this list, so the lock is held until the text has been copied out and the
    // entry pointer is no longer needed. An index outside the list gives null and so an empty
    // string.
    CMediaListLock hold(g_PhotoBrowseList);
    const CMediaItem* e = g_PhotoBrowseList.GetAt(g_PhotoData.m_iCurrentItem);
    return e ? WideToUtf8(reinterpret_cast<const WCHAR*>(e->m_texts[0].text.c_str())) : std::string();
  }
  static std::string LabelText(int i) {
    CString t;
    g_PhotoWnd.m_labels[i].GetText(t);
    return WideToUtf8(t);
  }
  std::string ConfigBytes() { return ReadHostFile("DataStorage/GeneralConfigData.cfg"); }
  static uint32_t U32(const std::string& b, size_t at) {
    uint32_t v = 0;
    // Copies byte by byte, as the offset need not be aligned. A short record reads as 0, which is
    // also a valid option value, so the caller checks the size first.
    if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
    return v;
  }
};

TEST_F(PhotoSessionTest, FirstEntryScansAndReEntryShowsTheListsWithoutRescan) {
  CardWithPictures(2);
  EnterPhotoMode();
  EXPECT_EQ(g_PhotoData.m_bLoading, 1);
  ASSERT_TRUE(WaitListed());
  EXPECT_EQ(Texts(g_PhotoBrowseList), (std::vector<std::string>{"Pics"}));
  TapAfterLock(kFolderEntry0);
  ASSERT_TRUE(WaitListed());
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_THUMBNAILS);
  ASSERT_TRUE(WaitThumbnails());
  LeavePhotoMode();
  EXPECT_EQ(g_PhotoController.m_nState, 5u);
  Picture("SDMMC DISK/New/n.bmp");  // not seen: no rescan
  EnterPhotoMode();
  // Checked without a wait, because a scan started by the entry would show here at once. The old
  // lists come back at folder level although the mode was left in the thumbnails.
  EXPECT_EQ(g_PhotoData.m_bListing, 0);
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_FOLDERS);
  EXPECT_EQ(Texts(g_PhotoBrowseList), (std::vector<std::string>{"Pics"}));
}

TEST_F(PhotoSessionTest, AStorageChangeWhileAwayRescansAtTheNextShow) {
  CardWithPictures(2);
  OpenFirstFolder();
  LeavePhotoMode();
  Picture("USB DISK/Stick/s.bmp");
  g_StorageStatus.SetUSBStatus(1, 1);
  g_PhotoController.OnMessage(WM_USB_CHANGED, 1, 0);
  EnterPhotoMode();
  ASSERT_TRUE(WaitListed());
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_FOLDERS);
  EXPECT_EQ(Texts(g_PhotoBrowseList), (std::vector<std::string>{"Pics", "Stick"}));
}

TEST_F(PhotoSessionTest, FirstReleaseSelectsAndASecondOpens) {
  CardWithPictures(3);
  OpenFirstFolder();
  EXPECT_EQ(g_PhotoController.ThumbnailCount(), 3u);
  TapAfterLock(Thumb(1));
  EXPECT_EQ(g_PhotoData.m_iCurrentItem, 1);
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_THUMBNAILS);
  TapAfterLock(Thumb(1));
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_VIEWER);
  ASSERT_TRUE(WaitDecoded());
  Pump();
  EXPECT_TRUE(g_PhotoWnd.IsWholeWindowMode());
  EXPECT_TRUE(g_PhotoWnd.m_buttons[0].IsVisible());
  // Elsewhere than the arrows: back to the thumbnails.
  Advance(2000);
  Tap(400, 240);
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_THUMBNAILS);
  EXPECT_FALSE(g_PhotoWnd.IsWholeWindowMode());
}

TEST_F(PhotoSessionTest, ArrowsWrapAroundTheFolder) {
  struct Case {
    int pictures, open;
    POINT arrow;
    const char* shown;
  };
  const Case cases[] = {
      {3, 2, {760, 220}, "p00.bmp"},
      {3, 0, {40, 220}, "p02.bmp"},
      {1, 0, {760, 220}, "p00.bmp"},
      {1, 0, {40, 220}, "p00.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pictures) + " pictures, arrow x " + std::to_string(c.arrow.x));
    // The card of the case before is deleted first: without that p01 and p02 would still be there
    // in the one-picture cases. Reset drops the lists already scanned, so that the entry scans
    // anew.
    hutest::RunCommand("rm -rf '" + Root() + "/device/SDMMC DISK'");
    g_PhotoController.Reset();
    CardWithPictures(c.pictures);
    OpenFirstFolder();
    OpenPicture(c.open);
    ASSERT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_VIEWER);
    Tap(int(c.arrow.x), int(c.arrow.y));
    ASSERT_TRUE(WaitDecoded());
    Pump();
    EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_VIEWER);
    EXPECT_EQ(Shown(), c.shown);
    LeavePhotoMode();
  }
}

TEST_F(PhotoSessionTest, SlideShowAdvancesEachIntervalAndWrapsUntilATouch) {
  CardWithPictures(3);
  g_GeneralConfigData.m_nSlideInterval = 15000;
  OpenFirstFolder();
  Press(2);
  ASSERT_TRUE(WaitDecoded());
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_SLIDESHOW);
  std::vector<std::string> seen{Shown()};
  for (int tick = 0; tick < 3; ++tick) {
    // 14,990 ms must leave the picture alone and the next 10 ms must change it, which pins the
    // step to the 15,000 ms interval. The third step goes from p02 back to p00.
    Advance(14990);
    EXPECT_EQ(Shown(), seen.back());
    Advance(10);
    ASSERT_TRUE(WaitDecoded());
    seen.push_back(Shown());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"p00.bmp", "p01.bmp", "p02.bmp", "p00.bmp"}));
  EXPECT_FALSE(g_PhotoWnd.m_buttons[0].IsVisible());
  Tap(400, 240);
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_THUMBNAILS);
  // Two more intervals go by; a timer left running would change the picture or start a decode.
  Advance(30000);
  EXPECT_EQ(Shown(), "p00.bmp");
  EXPECT_EQ(g_PhotoData.m_bDecoding, 0);
}

TEST_F(PhotoSessionTest, OptionCyclesLandInTheGeneralRecord) {
  CardWithPictures(1);
  EnterPhotoMode();
  ASSERT_TRUE(WaitListed());
  Press(4);
  ASSERT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_OPTIONS);
  struct Cycle {
    int button;
    size_t offset;
    std::vector<uint32_t> values;
  };
  // The rows depend on their order where they share an offset. Button 16 steps the value at 84
  // down from 0 through 3, 2 and 1 to 0, and button 17 then steps it up from that 0. Button 15
  // ends on 5000, from where button 14 wraps to 25000.
  const Cycle cycles[] = {
      {16, 84, {3, 2, 1, 0}},
      {17, 84, {1, 2, 3, 0}},
      {15, 80, {15000, 25000, 5000}},
      {14, 80, {25000, 15000, 5000}},
      {18, 88, {0, 1}},
  };
  for (const Cycle& c : cycles) {
    for (uint32_t want : c.values) {
      SCOPED_TRACE("button " + std::to_string(c.button) + " to " + std::to_string(want));
      Press(c.button);
      std::string bytes = ConfigBytes();
      ASSERT_EQ(bytes.size(), 136u);
      // Offset 88 is read as a single byte, since four would mix in its neighbours. The cast
      // through uint8_t keeps a value above 127 from being sign-extended.
      uint32_t got = c.offset == 88 ? uint32_t(uint8_t(bytes[88])) : U32(bytes, c.offset);
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(PhotoSessionTest, ClosingTheOptionsAfterARotationChangeRebuildsFromTheFirstPage) {
  CardWithPictures(12);
  OpenFirstFolder();
  Press(23);
  Advance(300);
  ASSERT_TRUE(WaitThumbnails());
  // A page holds eight thumbnails, so the second page of twelve pictures starts at item 8 and
  // shows four. After the rebuild the count of 8 below is that of a full first page.
  ASSERT_EQ(g_PhotoWnd.m_list.GetTopIndex(), 8);
  Press(4);
  Press(17);
  Press(12);
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_THUMBNAILS);
  EXPECT_EQ(g_PhotoWnd.m_list.GetTopIndex(), 0);
  EXPECT_EQ(g_PhotoData.m_iCurrentItem, 0);
  ASSERT_TRUE(WaitThumbnails());
  EXPECT_EQ(g_PhotoController.ThumbnailCount(), 8u);
}

TEST_F(PhotoSessionTest, DeletingAFoldersOnlyPictureDropsTheFolder) {
  CardWithPictures(1, "Lone");
  CardWithPictures(2, "Pair");
  OpenFirstFolder();  // "Lone" sorts first
  Press(3);
  Advance(200);
  ASSERT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_DELETE);
  Press(20);
  EXPECT_FALSE(HostExists("SDMMC DISK/Lone/p00.bmp"));
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_FOLDERS);
  EXPECT_EQ(Texts(g_PhotoBrowseList), (std::vector<std::string>{"Pair"}));
}

TEST_F(PhotoSessionTest, AFailedDeleteKeepsFileAndEntry) {
  CardWithPictures(2);
  OpenFirstFolder();
  platform::board::RegisterBoard();
  // Sets the write protection from outside through the board's tool, on this test's own root. Its
  // exit code is asserted, as without the protection the delete would succeed and the test would
  // say nothing about failure.
  ASSERT_EQ(hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() +
                                   " board set sd-write-protect 1 >/dev/null 2>&1"),
            0);
  Press(3);
  Advance(200);
  ASSERT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_DELETE);
  Press(20);
  EXPECT_TRUE(HostExists("SDMMC DISK/Pics/p00.bmp"));
  EXPECT_EQ(Texts(g_PhotoBrowseList), (std::vector<std::string>{"p00.bmp", "p01.bmp"}));
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_THUMBNAILS);
}

TEST_F(PhotoSessionTest, RemovingTheCardUnderAShownPictureReturnsToTheFolders) {
  for (bool usb : {false, true}) {
    SCOPED_TRACE(usb ? "with a USB device" : "without");
    g_PhotoController.Reset();
    g_StorageStatus = StorageStatus();
    hutest::RunCommand("rm -rf '" + Root() + "/device/SDMMC DISK' '" + Root() + "/device/USB DISK'");
    CardWithPictures(2);
    if (usb) {
      Picture("USB DISK/Stick/s.bmp");
      g_StorageStatus.SetUSBStatus(1, 1);
    }
    OpenFirstFolder();
    OpenPicture(0);
    ASSERT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_VIEWER);
    // The files go before the message, so that the rescan it starts finds the card gone. "Pics"
    // sorts before "Stick", so the shown picture is from the card in both passes.
    hutest::RunCommand("rm -rf '" + Root() + "/device/SDMMC DISK'");
    g_PhotoController.OnMessage(WM_SD_REMOVED, 0, 0);
    EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_FOLDERS);
    // Reads as: the whole window may be covered just while the loading picture shows.
    EXPECT_FALSE(g_PhotoWnd.IsWholeWindowMode() && !g_PhotoData.m_bLoading);
    Advance(1000);
    ASSERT_TRUE(WaitListed());
    EXPECT_EQ(Texts(g_PhotoBrowseList), usb ? std::vector<std::string>{"Stick"} : std::vector<std::string>{});
    EXPECT_EQ(g_PhotoData.m_bLoading, 0);
  }
}

TEST_F(PhotoSessionTest, TheLastStorageGoingLeavesAnEmptyUsableFolderList) {
  Picture("USB DISK/Stick/s.bmp");
  g_StorageStatus.SetUSBStatus(1, 1);
  OpenFirstFolder();
  g_StorageStatus.SetUSBStatus(1, 0);
  g_PhotoController.OnMessage(WM_USB_CHANGED, 1, 0);
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_FOLDERS);
  EXPECT_EQ(g_PhotoData.m_bLoading, 1);
  Advance(1000);
  EXPECT_EQ(g_PhotoData.m_bLoading, 0);
  EXPECT_FALSE(g_PhotoWnd.IsWholeWindowMode());
  EXPECT_EQ(g_PhotoBrowseList.GetCount(), 0);
  EXPECT_FALSE(g_PhotoWnd.m_list.IsVisible());
}

TEST_F(PhotoSessionTest, PageLabelsOfTwentyPictures) {
  CardWithPictures(20);
  OpenFirstFolder();
  std::vector<std::string> labels;
  for (int page = 0; page < 3; ++page) {
    // The label is read before the turn, so pass 0 reads "1/3". Twenty pictures at eight a page
    // make three pages, and the third press falls on the last one, where button 23 is disabled.
    labels.push_back(LabelText(3));
    Press(23);
    Advance(300);
    ASSERT_TRUE(WaitThumbnails());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
  EXPECT_TRUE(g_PhotoWnd.m_buttons[23].m_disabled);
}

TEST_F(PhotoSessionTest, APageTurnWhileDecodingStopsTheWorkerAndLeavesTheNewPageEmpty) {
  CardWithPictures(12);
  EnterPhotoMode();
  ASSERT_TRUE(WaitListed());
  // The worker waits for the photo lock at its first entry while the page turns.
  EnterCriticalSection(&PhotoDataLock());
  TapAfterLock(kFolderEntry0);
  Advance(kPhotoLoadingMinimumMs);
  ASSERT_TRUE(PumpUntil([] { return g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_THUMBNAILS; }));
  Press(23);
  Advance(300);
  LeaveCriticalSection(&PhotoDataLock());
  ASSERT_TRUE(WaitThumbnails());
  EXPECT_EQ(g_PhotoWnd.m_list.GetTopIndex(), 8);
  EXPECT_EQ(g_PhotoController.ThumbnailCount(), 0u);
}

TEST_F(PhotoSessionTest, TheLoadingPictureStaysHalfASecondEvenForAnEmptyScan) {
  InsertCard();
  WriteHostFile("SDMMC DISK/.keep", "");
  EnterPhotoMode();
  Advance(490);
  EXPECT_EQ(g_PhotoData.m_bLoading, 1);
  EXPECT_TRUE(g_PhotoWnd.IsWholeWindowMode());
  Advance(10);
  ASSERT_TRUE(PumpUntil([] { return g_PhotoData.m_bLoading == 0; }));
  EXPECT_EQ(g_PhotoBrowseList.GetCount(), 0);
  EXPECT_FALSE(g_PhotoWnd.IsWholeWindowMode());
}

TEST_F(PhotoSessionTest, ArbitraryBytesInTheRecordsLockAreaDisturbNothing) {
  std::string bytes(64, '\0');
  for (int i = 40; i < 60; ++i) bytes[size_t(i)] = char(0xA5 ^ i);
  WriteHostFile("DataStorage/PhotoData.cfg", bytes);
  ASSERT_TRUE(g_ShellManager.LoadPhotoData());
  CardWithPictures(3);
  // Decoding makes the worker take the photo lock, so a lock spoilt by the loaded bytes would show
  // as a folder that does not open.
  OpenFirstFolder();
  EXPECT_EQ(g_PhotoController.ThumbnailCount(), 3u);
}

TEST_F(PhotoSessionTest, LeavingTheModeInASlideShowStopsItsTimer) {
  CardWithPictures(3);
  OpenFirstFolder();
  Press(2);
  ASSERT_TRUE(WaitDecoded());
  LeavePhotoMode();
  EXPECT_FALSE(g_PhotoWnd.IsWholeWindowMode());
  EXPECT_EQ(g_PhotoData.m_iCurrentScreen, PHOTO_SCREEN_THUMBNAILS);
  std::string before = Shown();
  Advance(20000);
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(g_PhotoData.m_bDecoding, 0);
}

TEST_F(PhotoSessionTest, TheSpeedVolumeShowsOnThePhotoScreen) {
  EnterPhotoMode();
  g_GeneralConfigData.SetMute(0);
  g_GeneralConfigData.SetVolume(6);
  g_GeneralConfigData.SetSpeedVolumeOn(1);
  // The speed volume steps once a 300 ms on its caller's thread.
  std::atomic<bool> done{false};
  std::thread speed([&] {
    g_ShellManager.ApplySpeedVolume(65.0);
    done = true;
  });
  // ApplySpeedVolume waits on the virtual clock, which this loop has to move. Joining before done
  // is set would hang, as nothing would advance the time; Pump lets the window take the new
  // volume.
  while (!done) {
    platform::clock::Advance(10);
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  speed.join();
  EXPECT_EQ(LabelText(2), "7");
  EXPECT_EQ(g_PhotoWnd.m_images[4].m_frameIndex, 1);
}

}  // namespace
