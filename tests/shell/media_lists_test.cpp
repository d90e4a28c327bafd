// Folder scans into a list control and the media-list wrappers.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/list_ctrl.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "shell/storage.h"
#include "shell_fixture.h"

namespace {

// Checks how g_ShellManager fills a list control from folders and how its media-list calls behave
// at their edges. Each test starts with an empty CMediaList attached to a CDListCtrl: scans go in
// through the control, and results are read back from the media list. Files are written under host
// paths with "/", while the shell sees the same places as "\" paths. Within a test the steps share
// that one list, so a later expectation often depends on what an earlier call left there.
class MediaListsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Links the two before any scan: ScanFolder gets only the control, yet the tests read its
    // results from m_media.
    m_list.SetMediaList(&m_media);
    m_list.m_nKind = 1;  // music
  }
  // Entry paths in list order, folders marked with a trailing "/".
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (int i = 0; i < m_media.GetCount(); ++i) {
      const CMediaItem* item = m_media.GetAt(i);
      // The slash tells kinds apart in one string: a folder gives "\SDMMC DISK/", a file just its
      // path, since shell paths use backslashes.
      out.push_back(platform::ToUtf8(item->m_path) + (item->m_kind == MEDIA_ITEM_FOLDER ? "/" : ""));
    }
    return out;
  }
  // Sets the path alone; the kind keeps its default, which GetMediaItemType reports as 1, a file.
  CMediaItem File(const char16_t* path) {
    CMediaItem item;
    item.m_path = path;
    return item;
  }
  // Declared before m_list so that it is destroyed after it: the control has been given this
  // object's address.
  CMediaList m_media;
  CDListCtrl m_list;
};

TEST_F(MediaListsTest, RootsAreListedWithTheirStorageIds) {
  // An empty path asks for the storage roots; the scan succeeds even when there are none.
  EXPECT_TRUE(g_ShellManager.ScanFolder(&m_list, CString()));
  EXPECT_EQ(m_media.GetCount(), 0);  // no storage at all

  WriteHostFile("SDMMC DISK/a.mp3", "x");
  // The only music lies one folder down, so a root is listed for what its subfolders hold too.
  WriteHostFile("USB DISK2/b/c.ogg", "x");
  WriteHostFile("USB DISK/notes.txt", "x");  // nothing of the list's kind
  EXPECT_TRUE(g_ShellManager.ScanFolder(&m_list, CString()));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"\\SDMMC DISK/", "\\USB DISK2/"}));
  EXPECT_EQ(m_media.GetAt(0)->m_storageId, 4);
  EXPECT_EQ(m_media.GetAt(1)->m_storageId, 2);
  EXPECT_EQ(m_media.GetFolderCount(), 2);
  const CMediaItem* root = m_media.GetAt(0);
  // A root shows its name in the second text column and its picture in the second image part, with
  // the first of each hidden. A file, in the next test, has its name in the first column instead.
  EXPECT_EQ(root->m_textColumnCount, 2u);
  EXPECT_EQ(root->m_texts[0].shown, 0);
  EXPECT_EQ(root->m_texts[1].text, u"SDMMC DISK");
  EXPECT_EQ(root->m_imageParts[0].shown, 0);
  EXPECT_EQ(root->m_imageParts[1].imageId, 46u);
}

TEST_F(MediaListsTest, FolderScanSkipsWhatIsNotListed) {
  WriteHostFile("SDMMC DISK/Music/a.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/cover.jpg", "x");
  WriteHostFile("SDMMC DISK/Music/hidden.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/Deep/er/b.wav", "x");
  // Every folder left out here except Empty holds an mp3, so its name or attributes must exclude
  // it, not a lack of music. The mixed case shows that this name is matched whatever its case.
  WriteHostFile("SDMMC DISK/Music/ReCyClEr/c.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/KPL/d.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/Empty/e.txt", "x");
  WriteHostFile("SDMMC DISK/Music/Secret/f.mp3", "x");
  WriteHostFile("SDMMC DISK/Music/Sys/g.mp3", "x");
  ASSERT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\Music\\hidden.mp3", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\Music\\Secret", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(u"\\SDMMC DISK\\Music\\Sys", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM));

  EXPECT_TRUE(g_ShellManager.ScanFolder(&m_list, CString(u"\\SDMMC DISK\\Music")));
  m_list.Sort();
  std::vector<std::string> entries = Entries();
  // Sorting the strings again frees the comparison from the control's own order: "D" comes before
  // "a" by character code.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"\\SDMMC DISK\\Music\\Deep/", "\\SDMMC DISK\\Music\\a.mp3"}));
  int file = g_ShellManager.FindFirstFileItem(&m_media);
  ASSERT_GE(file, 0);
  const CMediaItem* item = m_media.GetAt(file);
  EXPECT_EQ(item->m_texts[0].text, u"a.mp3");
  EXPECT_EQ(item->m_texts[1].shown, 0);
  EXPECT_EQ(item->m_imagePartCount, 1u);
  EXPECT_EQ(item->m_imageParts[0].imageId, 151u);
  EXPECT_EQ(m_media.GetFolderCount(), 1);

  EXPECT_TRUE(g_ShellManager.ScanFolder(&m_list, CString(u"\\SDMMC DISK\\Nowhere")));  // unreadable: nothing
  // These are the two entries of the scan before: a folder that cannot be read adds nothing and
  // does not empty the list either.
  EXPECT_EQ(m_media.GetCount(), 2);

  // Folder and name with their separator must stay under 511 characters.
  std::string deep = "SDMMC DISK/" + std::string(200, 'p') + "/" + std::string(200, 'q');
  WriteHostFile(deep + "/" + std::string(91, 'k') + ".mp3", "x");  // 95 characters: 510 in all
  WriteHostFile(deep + "/" + std::string(92, 's') + ".mp3", "x");  // 96 characters: 511
  std::string folder = "\\" + deep;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  // Without this the two earlier entries could still be counted, and the count of 1 below would
  // not speak for the long names alone.
  m_list.Clear(FALSE);
  g_ShellManager.ScanFolder(&m_list, CString(folder.c_str()));
  ASSERT_EQ(m_media.GetCount(), 1);
  EXPECT_EQ(m_media.GetAt(0)->m_texts[0].text.size(), 95u);
}

TEST_F(MediaListsTest, OpeningFoldersAndTheirParents) {
  WriteHostFile("SDMMC DISK/Music/Deep/b.mp3", "x");
  CString path(u"\\SDMMC DISK\\Music");
  g_ShellManager.ScanFolder(&m_list, path);
  ASSERT_EQ(m_media.GetCount(), 1);
  CString opened;
  // The third argument receives the path of the opened folder, and its contents replace the old
  // entries.
  g_ShellManager.OpenFolderItem(&m_list, 0, opened);
  EXPECT_EQ(opened, CString(u"\\SDMMC DISK\\Music\\Deep"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"\\SDMMC DISK\\Music\\Deep\\b.mp3"}));

  CString up(u"\\SDMMC DISK\\Music");
  // The path is read and written: its last part is cut off and the folder that remains is listed.
  // From "\SDMMC DISK" nothing remains, which means the roots.
  g_ShellManager.OpenParentFolder(&m_list, up);
  EXPECT_EQ(up, CString(u"\\SDMMC DISK"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"\\SDMMC DISK\\Music/"}));
  g_ShellManager.OpenParentFolder(&m_list, up);
  EXPECT_EQ(up, CString());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"\\SDMMC DISK/"}));  // the roots

  g_ShellManager.OpenFolderItem(&m_list, 7, opened);  // no such entry: the roots again
  EXPECT_EQ(opened, CString());
  EXPECT_EQ(m_media.GetCount(), 1);

  const struct {
    int index, page, top;
  } pages[] = {{13, 6, 12}, {-1, 6, 0}, {5, 6, 0}, {6, 6, 6}, {9, 0, 0}};
  for (const auto& p : pages) {
    g_ShellManager.SetListPageTop(&m_list, p.index, p.page);
    EXPECT_EQ(m_list.GetTopIndex(), p.top) << p.index;
  }
}

TEST_F(MediaListsTest, WrappersOverAMediaList) {
  CMediaItem folder = File(u"\\SDMMC DISK\\Music");
  folder.m_kind = MEDIA_ITEM_FOLDER;
  m_media.Add(folder);
  m_media.Add(File(u"\\SDMMC DISK\\Music\\a.mp3"));
  m_media.Add(File(u"\\SDMMC DISK\\Music\\b.mp3"));
  CMediaList* list = &m_media;

  EXPECT_EQ(g_ShellManager.GetMediaItemCount(list), 3);
  EXPECT_EQ(g_ShellManager.GetMediaItemType(list, 0), 2);
  EXPECT_EQ(g_ShellManager.GetMediaItemType(list, 1), 1);
  EXPECT_EQ(g_ShellManager.GetMediaItemType(list, 3), 2);  // missing: not playable
  EXPECT_EQ(g_ShellManager.FindFirstFileItem(list), 1);
  CString text;
  g_ShellManager.GetMediaItemPath(text, list, 2);
  EXPECT_EQ(text, CString(u"\\SDMMC DISK\\Music\\b.mp3"));
  // text still holds the path of b.mp3, so the empty result shows that a missing entry clears the
  // output.
  g_ShellManager.GetMediaItemPath(text, list, -1);
  EXPECT_EQ(text, CString());
  // Taken from entry 0, here the folder itself, so the result is its parent; the first file would
  // have given "\SDMMC DISK\Music".
  g_ShellManager.GetFirstItemFolder(text, list);
  EXPECT_EQ(text, CString(u"\\SDMMC DISK"));
  EXPECT_EQ(g_ShellManager.FindMediaItem(list, CString(u"\\sdmmc disk\\MUSIC\\B.MP3")), 2);
  EXPECT_EQ(g_ShellManager.FindMediaItem(list, CString(u"\\nowhere")), -1);

  const struct {
    int index, current;
  } currents[] = {{1, 1}, {-1, 2}, {3, 0}, {9, 0}};
  for (const auto& c : currents) {
    g_ShellManager.SetCurrentMediaItem(list, c.index);
    EXPECT_EQ(g_ShellManager.GetCurrentMediaIndex(list), c.current) << c.index;
  }
  g_ShellManager.BuildPlayOrder(list, 0x100);  // only the low byte counts: no shuffle
  EXPECT_EQ(m_media.GetOrder(), (std::vector<int>{0, 1, 2}));
  g_ShellManager.SetCurrentMediaItem(list, 2);
  EXPECT_EQ(g_ShellManager.NextMediaItem(list), 0);
  // Gives 2 only because NextMediaItem moved the current entry to 0; from the old position 2 it
  // would be 1.
  EXPECT_EQ(g_ShellManager.PrevMediaItem(list), 2);
  EXPECT_EQ(g_ShellManager.GetCurrentOrderIndex(list), 2);
  g_ShellManager.ClearCurrentMediaItem(list);
  EXPECT_TRUE(g_ShellManager.HasNoCurrentMediaItem(list));

  g_ShellManager.SetMediaItemMark(list, 0, 1);  // never a folder
  g_ShellManager.SetMediaItemMark(list, 1, 1);
  EXPECT_EQ(m_media.GetAt(0)->m_selected, 0);
  EXPECT_EQ(m_media.GetAt(1)->m_selected, 1);
  // The first image part follows the mark: shown while the entry is selected, hidden once marks
  // are cleared.
  EXPECT_EQ(m_media.GetAt(1)->m_imageParts[0].shown, 1);
  g_ShellManager.ClearMediaItemMarks(list);
  EXPECT_EQ(m_media.GetAt(1)->m_selected, 0);
  EXPECT_EQ(m_media.GetAt(1)->m_imageParts[0].shown, 0);

  EXPECT_FALSE(g_ShellManager.AreAllMediaItemStatesReset(list));
  // Index 3 is one past the last entry, so the reset must also accept a position without an entry.
  for (int i = 0; i < 4; ++i) g_ShellManager.ResetMediaItemState(list, i);
  EXPECT_TRUE(g_ShellManager.AreAllMediaItemStatesReset(list));

  CMediaList copy;
  copy.Add(File(u"\\old"));
  g_ShellManager.CopyMediaList(&copy, list);
  // Three and not four: the copy replaces the old entry instead of adding to it.
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(g_ShellManager.RemoveMediaItem(list, 5), 0);
  EXPECT_EQ(g_ShellManager.RemoveMediaItem(list, 0), 1);
  EXPECT_EQ(g_ShellManager.GetMediaItemCount(list), 2);

  // A missing list is an empty one.
  EXPECT_EQ(g_ShellManager.GetMediaItemCount(nullptr), 0);
  EXPECT_EQ(g_ShellManager.GetMediaItemType(nullptr, 0), 2);
  EXPECT_TRUE(g_ShellManager.AreAllMediaItemStatesReset(nullptr));
  CMediaList empty;
  g_ShellManager.SetCurrentMediaItem(&empty, 0);
  EXPECT_EQ(empty.GetCurrent(), -1);  // position 0 stored, but no entry there
  g_ShellManager.GetFirstItemFolder(text, &empty);
  EXPECT_EQ(text, CString());
}

}  // namespace
