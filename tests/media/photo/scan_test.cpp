// The photo viewer's folder scan on card trees made in the test, against
// `find` on the same tree.
#include <algorithm>
#include <set>
#include <sstream>

#include "photo_fixture.h"

namespace {

using phototest::PhotoTest;

// Makes folder trees on a test card or stick, scans them and checks which folders or pictures come
// back, in what order and with which kind and storage id. Most tests call
// PhotoController::ScanRoot directly on the fixture's own list; the USB test enters the photo mode
// and waits for the listing worker to fill g_PhotoBrowseList. ScannedFolders and FindFolders bring
// both sides to one form, such as SDMMC DISK/DCIM/100ABC, so that their sets compare directly.
class PhotoScanTest : public PhotoTest {
 protected:
  // Host-relative folder paths of the scan's entries.
  std::set<std::string> ScannedFolders(const CMediaList& list) {
    // A set hides order and duplicates, so the tests check those through Texts.
    std::set<std::string> out;
    // Held for the whole loop, as the items are reached through pointers into the list.
    CMediaListLock hold(list);
    for (int i = 0; i < list.GetCount(); ++i) {
      std::string p = WideToUtf8(reinterpret_cast<const WCHAR*>(list.GetAt(i)->m_path.c_str()));
      std::replace(p.begin(), p.end(), '\\', '/');
      // Drops the leading separator, which find's relative paths do not have. An empty path would
      // throw here.
      out.insert(p.substr(1));
    }
    return out;
  }
  // The folders that directly hold a picture, as find sees them: nothing at or below
  // SDMMC DISK/KPL, no folder named KPL or RECYCLER itself, nothing below the pruned folders.
  std::set<std::string> FindFolders(const std::string& top, const std::vector<std::string>& pruned) {
    // Ignores case but matches only this one path: the card's own kpl is pruned with all below it,
    // while Other/KPL is still walked.
    std::string cmd = "cd '" + Root() + "/device' && find '" + top + "' \\( -ipath 'SDMMC DISK/KPL' ";
    for (const std::string& p : pruned) cmd += "-o -path '" + p + "' ";
    // Prints the folder of each picture, and sort -u leaves one line per folder.
    cmd += "\\) -prune -o -type f \\( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' -o -iname '*.bmp' "
           "-o -iname '*.gif' \\) -printf '%h\\n' | sort -u";
    std::string out;
    EXPECT_EQ(hutest::RunCommand(cmd, &out), 0);
    std::set<std::string> folders;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::string name = line.substr(line.rfind('/') + 1);
      std::string lower = name;
      // The cast matters: tolower is undefined for the negative values a plain char can have in
      // UTF-8 names.
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      // Only the folder itself is dropped, not those below it: Recycler goes, but Recycler/In
      // stays.
      if (lower != "kpl" && lower != "recycler") folders.insert(line);
    }
    return folders;
  }
  CMediaList m_list;
};

struct TreeCase {
  const char* name;
  std::vector<std::string> pictures;
  std::vector<std::string> others;
  std::vector<std::string> hidden;  // folders given the hidden or system attribute
  std::vector<std::string> entries;  // expected first texts, in order
};

TEST_F(PhotoScanTest, FolderEntriesMatchFindOnCardTrees) {
  const std::vector<TreeCase> cases = {
      {"dcim", {"DCIM/100ABC/p1.jpg", "DCIM/100ABC/p2.JPG"}, {"DCIM/readme.txt"}, {}, {"100ABC"}},
      {"root", {"r.png"}, {}, {}, {"SDMMC DISK"}},
      {"kpl",
       {"kpl/a.jpg", "kpl/Maps/b.jpg", "Other/KPL/c.jpg", "Other/KPL/Sub/d.jpg", "RECYCLER/e.jpg", "Recycler/In/f.bmp"},
       {},
       {},
       {"In", "Sub"}},
      {"hidden", {"Hid/a.jpg", "Hid/Deep/b.jpg", "Sys/c.gif", "Shown/d.jpeg"}, {}, {"Hid", "Sys"}, {"Shown"}},
      {"others only", {}, {"A/notes.txt", "B/x.jpe", "C/noext"}, {}, {}},
      // Names equal but for case keep the order the walk found them in, each folder before those below it.
      {"equal names", {"B/PICS/c.jpg", "A/pics/b.gif", "A/Pics/a.png", "A/x.bmp"}, {}, {}, {"A", "Pics", "pics", "PICS"}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string card = std::string("SDMMC DISK");
    // All cases use the same card folder, so without this the pictures of one case would show up
    // in the next.
    hutest::RunCommand("rm -rf '" + Root() + "/device/SDMMC DISK'");
    for (const std::string& p : c.pictures) Picture(card + "/" + p);
    for (const std::string& p : c.others) WriteHostFile(card + "/" + p, "x");
    std::vector<std::string> pruned;
    for (const std::string& h : c.hidden) {
      std::string dev = "\\SDMMC DISK\\" + h;
      // Widens byte by byte, which is right only for ASCII folder names.
      std::u16string w(dev.begin(), dev.end());
      ASSERT_TRUE(SetFileAttributesW(reinterpret_cast<const WCHAR*>(w.c_str()),
                                     h == "Sys" ? FILE_ATTRIBUTE_SYSTEM : FILE_ATTRIBUTE_HIDDEN));
      // The host's find does not know these attributes, so it has to be told which folders to pass
      // over.
      pruned.push_back(card + "/" + h);
    }
    m_list.Clear();
    // 4 is the storage id that each entry must carry. TRUE lists the folders that hold pictures;
    // FALSE, used further down, lists the pictures of one folder.
    PhotoController::ScanRoot(m_list, u"\\SDMMC DISK", 4, TRUE);
    EXPECT_EQ(ScannedFolders(m_list), FindFolders(card, pruned));
    // Adds what the set comparison cannot see: the order, and that no folder is listed twice.
    EXPECT_EQ(Texts(m_list), c.entries);
    CMediaListLock hold(m_list);
    for (int i = 0; i < m_list.GetCount(); ++i) {
      EXPECT_EQ(m_list.GetAt(i)->m_kind, UINT(MEDIA_ITEM_FOLDER));
      EXPECT_EQ(m_list.GetAt(i)->m_storageId, 4);
    }
  }
}

TEST_F(PhotoScanTest, LinkedFoldersAreWalkedOnlyWhenTheyLeadInsideTheRoot) {
  Picture("SDMMC DISK/Real/a.jpg");
  Picture("../outside/b.jpg");  // beside the device folder, not in it
  Picture("../outside/Deep/c.jpg");
  // In leads to a folder on the card, Out and Up leave the device folder by an absolute and a
  // relative path, and Dangling has no target.
  ASSERT_EQ(hutest::RunCommand("cd '" + HostPath("SDMMC DISK") + "' && ln -s Real In && ln -s '" +
                               HostPath("../outside") + "' Out && ln -s ../../outside/Deep Up && ln -s gone Dangling"),
            0);
  PhotoController::ScanRoot(m_list, u"\\SDMMC DISK", 4, TRUE);
  // The link is listed under its own name beside its target, although both show the same picture.
  EXPECT_EQ(Texts(m_list), (std::vector<std::string>{"In", "Real"}));
}

TEST_F(PhotoScanTest, FolderOpensAsItsPicturesSortedWithoutRegardToCase) {
  Picture("SDMMC DISK/F/B.png");
  Picture("SDMMC DISK/F/a.JPG");
  WriteHostFile("SDMMC DISK/F/notes.txt", "x");
  // Must not appear: opening a folder does not go down into its subfolders.
  Picture("SDMMC DISK/F/Sub/c.jpg");
  PhotoController::ScanRoot(m_list, u"\\SDMMC DISK\\F", 4, FALSE);
  // In byte order B.png would come first, as B is 0x42 and a is 0x61.
  EXPECT_EQ(Texts(m_list), (std::vector<std::string>{"a.JPG", "B.png"}));
  CMediaListLock hold(m_list);
  EXPECT_EQ(m_list.GetAt(0)->m_path, u"\\SDMMC DISK\\F\\a.JPG");
  EXPECT_EQ(m_list.GetAt(0)->m_kind, UINT(MEDIA_ITEM_FILE));
}

TEST_F(PhotoScanTest, PathsOf511CharactersArePassedOver) {
  // Folder length + 2 + name length: 511 is skipped, 510 listed.
  std::string host = "SDMMC DISK", dev = "\\SDMMC DISK";
  // Spread over four folders because file systems commonly limit a single name to 255 bytes.
  for (char c : {'a', 'b', 'c', 'd'}) {
    host += "/" + std::string(100, c);
    dev += "\\" + std::string(100, c);
  }
  // The folder has 11 + 4 × 101 = 415 characters, which leaves 94 for the name. The n picture has
  // 94 and reaches 511; the m picture has 93 and stays at 510.
  int nameLen = 511 - int(dev.size()) - 2;
  Picture(host + "/" + std::string(size_t(nameLen - 4), 'n') + ".jpg");
  Picture(host + "/" + std::string(size_t(nameLen - 5), 'm') + ".jpg");
  std::u16string w(dev.begin(), dev.end());
  PhotoController::ScanRoot(m_list, CString(reinterpret_cast<const WCHAR*>(w.c_str())), 4, FALSE);
  // Stops the test on an empty list, where the index below would be out of range.
  ASSERT_EQ(m_list.GetCount(), 1);
  EXPECT_EQ(Texts(m_list)[0][0], 'm');
}

TEST_F(PhotoScanTest, EachUsbRootIsScannedByItsOwnPort) {
  // Pictures lie on all three roots at once, so a scan of the wrong root would show a different
  // folder name. One must not turn up for either port.
  Picture("USB DISK/One/b.jpg");
  Picture("USB DISK2/Pics/a.jpg");
  Picture("USB DISK3/Trip/c.jpg");
  const struct {
    int port;
    const char* folder;
  } sticks[] = {{2, "Pics"}, {3, "Trip"}};
  for (const auto& stick : sticks) {
    SCOPED_TRACE(stick.port);
    g_StorageStatus = StorageStatus();
    g_StorageStatus.SetUSBStatus(stick.port, 1);  // a stick on this port alone, no card
    // EnterPhotoMode runs the load step only from state 0; otherwise the second stick would not be
    // scanned.
    g_PhotoController.m_nState = 0;
    g_PhotoBrowseList.Clear();
    EnterPhotoMode();
    EXPECT_EQ(g_PhotoData.m_bLoading, 1);  // the loading picture while it scans
    // Moves virtual time past the loading picture's least time, then pumps in real time for the
    // worker.
    ASSERT_TRUE(WaitListed());
    EXPECT_EQ(Texts(g_PhotoBrowseList), (std::vector<std::string>{stick.folder}));
    {
      // The block releases the list's lock before LeavePhotoMode runs.
      CMediaListLock hold(g_PhotoBrowseList);
      ASSERT_EQ(g_PhotoBrowseList.GetCount(), 1);
      EXPECT_EQ(g_PhotoBrowseList.GetAt(0)->m_storageId, stick.port);
    }
    EXPECT_TRUE(g_PhotoWnd.m_list.IsVisible());
    LeavePhotoMode();
  }
}

}  // namespace
