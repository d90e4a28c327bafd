// The list control's folder browser, tree listing and media-folder test.
#include "framework/list_ctrl.h"
#include "kernel/folder_names.h"

#include <string_view>
#include <utility>
#include <vector>

namespace {

// Removes every trailing backslash, not just one, so a path made only of backslashes becomes
// empty. Forward slashes are left alone.
CString WithoutTrailingSlash(CString s) {
  while (s.GetLength() > 0 && s[s.GetLength() - 1] == u'\\') s = s.Left(s.GetLength() - 1);
  return s;
}

// A found name is listed only while the folder, a separator, the name and its end fit below this.
constexpr size_t kPathLimit = 511;

bool IsDots(LPCWSTR name) { return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0)); }

// Calls visit for every found name that fits the path limit, in file-system order;
// visit returns false to stop the search.
template <typename F>
void ForEachName(const CString& folder, LPCWSTR pattern, F&& visit) {
  CString query(folder);
  query += pattern;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(query, &data);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    // The 2 stands for the separator and the terminating zero. A folder of 500 characters with a
    // name of 8 gives 510 and is visited; a name of 9 gives 511 and is skipped. The continue still
    // runs FindNextFileW, so the search moves on.
    if (size_t(folder.GetLength()) + std::u16string_view(data.cFileName).size() + 2 >= kPathLimit) continue;
    if (!visit(data)) break;
  } while (FindNextFileW(h, &data));
  FindClose(h);
}

}  // namespace

// Also resolves the two dot names: "." gives the folder itself, tidied, and ".." its parent. From
// "\USB DISK\Music\" the parent is "\USB DISK"; from "\USB DISK" the only slash is at 0 and the
// result is empty, which BrowseFolder takes as the list of disks.
CString CDListCtrl::BuildChildPath(const CString& base, const CString& name) {
  CString p(base);
  p.Replace(u'/', u'\\');
  p = WithoutTrailingSlash(p);
  if (name == CString(u".")) return p;
  if (name == CString(u"..")) {
    int slash = p.ReverseFind(u'\\');
    return slash <= 0 ? CString() : p.Left(slash);
  }
  p += u"\\";
  p += name;
  return p;
}

BOOL CDListCtrl::IsOnRootPath(const CString& path) const {
  CString p = WithoutTrailingSlash(path);
  for (const CString& root : m_vecRootPaths)
    if (WithoutTrailingSlash(root).Find(p) == 0) return TRUE;
  return FALSE;
}

void CDListCtrl::AddRootPath(const CString& path) { m_vecRootPaths.push_back(path); }

void CDListCtrl::RemoveRootPath(const CString& path) {
  CString p = WithoutTrailingSlash(path);
  // i moves on only when nothing was erased, because an erase brings the next root into the same
  // position.
  for (size_t i = 0; i < m_vecRootPaths.size();) {
    if (WithoutTrailingSlash(m_vecRootPaths[i]).Find(p) == 0)
      m_vecRootPaths.erase(m_vecRootPaths.begin() + long(i));
    else
      ++i;
  }
}

BOOL CDListCtrl::IsTopFolder(const CString& path) const { return path.CompareNoCase(m_strTopFolder) == 0; }

BOOL CDListCtrl::PathExists(const CString& path) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(path, &data);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(h);
  return TRUE;
}

BOOL CDListCtrl::AddFolderEntry(const CString& name) { return AddFolderEntryAt(name, BuildChildPath(m_strFolder, name)); }

BOOL CDListCtrl::AddFolderEntryAt(const CString& name, CString path) {
  if (IsExcludedFolderName(path, name) || !IsOnRootPath(path) || !m_pMediaList) return FALSE;
  CMediaItem item;
  item.m_kind = MEDIA_ITEM_FOLDER;
  item.m_userWord = 1;
  item.SetIconMode(1);
  item.m_texts[0].text = reinterpret_cast<const char16_t*>(name.GetString());
  item.m_path = reinterpret_cast<const char16_t*>(path.GetString());
  // Both sets go to the entry as normal, selected, pressed (CMediaItem::SetColors).
  item.SetColors(UINT(m_folderRowImages[0]), UINT(m_folderRowImages[1]), UINT(m_folderRowImages[2]));
  return m_pMediaList->Add(std::move(item));
}

BOOL CDListCtrl::AddFileEntry(const CString& name) {
  // Tested before the path is built, to spare that work for other files. AddFileEntryAt tests
  // again because BrowseFolder calls it directly.
  if (!IsFileOfKind(name, -1) || !m_pMediaList) return FALSE;
  return AddFileEntryAt(name, BuildChildPath(m_strFolder, name));
}

BOOL CDListCtrl::AddFileEntryAt(const CString& name, CString path) {
  if (!IsFileOfKind(name, -1) || !m_pMediaList) return FALSE;
  CMediaItem item;
  item.m_kind = MEDIA_ITEM_FILE;
  item.m_userWord = 0;
  item.SetIconMode(1);
  item.SetType(2);
  item.m_imageParts[1].shown = 0;
  item.m_texts[0].text = reinterpret_cast<const char16_t*>(name.GetString());
  item.m_path = reinterpret_cast<const char16_t*>(path.GetString());
  // The file images are kept as normal, pressed, selected, unlike the folder images, so the last
  // two are swapped to suit SetColors.
  item.SetColors(UINT(m_fileRowImages[0]), UINT(m_fileRowImages[2]), UINT(m_fileRowImages[1]));
  return m_pMediaList->Add(std::move(item));
}

BOOL CDListCtrl::AddSdDiskEntry() {
  if (!PathExists(CString(u"\\SDMMC DISK"))) return FALSE;
  // The result tells whether the disk is there, not whether an entry was added. With m_strFolder
  // empty, as BrowseFolder leaves it for the disk list, the entry's path becomes "\SDMMC DISK".
  AddFolderEntry(CString(u"SDMMC DISK"));
  return TRUE;
}

BOOL CDListCtrl::AddUsbDiskEntry() {
  if (!PathExists(CString(u"\\USB DISK"))) return FALSE;
  AddFolderEntry(CString(u"USB DISK"));
  return TRUE;
}

// Replaces the list with one folder's contents, or with the disks that are present when folder is
// empty. An empty folder also becomes the top folder, whatever setTop says.
BOOL CDListCtrl::BrowseFolder(const CString& folder, BOOL setTop, BOOL redraw) {
  Guard guard(*this);
  if (m_pMediaList) m_pMediaList->Clear();
  // Must come before the disk entries are added, since AddFolderEntry builds their paths from
  // m_strFolder.
  m_strFolder = folder;
  if (setTop || folder.GetLength() == 0) m_strTopFolder = folder;
  if (folder.GetLength() == 0) {
    if (m_bRootSD) AddSdDiskEntry();
    if (m_bRootUSB) AddUsbDiskEntry();
  } else {
    // The names and kinds the search would hand out, in its order, without its
    // stat a name (the browse shows no sizes or times); all of them first, so the
    // entries are made once in room for all of them.
    platform::FolderNames found;
    platform::ListFolderNames(std::u16string_view(folder.GetString()), found);
    if (m_pMediaList) m_pMediaList->Reserve(found.entries.size());
    // Every entry's path is the folder's with its name: the folder's part is made once.
    CString prefix = BuildChildPath(folder, CString(u"."));
    prefix += u"\\";
    for (const platform::FolderNames::Entry& e : found.entries) {
      // The same limit as in ForEachName, repeated because this listing does not go through it.
      if (size_t(folder.GetLength()) + e.length + 2 >= kPathLimit) continue;
      const CString name(found.NameZ(e));
      if (e.attributes & FILE_ATTRIBUTE_DIRECTORY)
        AddFolderEntryAt(name, prefix + name);
      else
        AddFileEntryAt(name, prefix + name);
    }
  }
  m_nTopIndex = 0;
  Sort();
  if (redraw) RedrawNow();
  return TRUE;
}

// Adds the files of the folder and of all folders below it as one flat list; the folders
// themselves get no entry.
BOOL CDListCtrl::AddTreeFiles(const CString& folder) {
  m_strFolder = folder;
  ForEachName(folder, u"\\*", [&](const WIN32_FIND_DATAW& d) {
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!IsDots(d.cFileName)) {
        CString sub(folder);
        sub += u"\\";
        sub += d.cFileName;
        AddTreeFiles(sub);
        // AddFileEntry builds paths from m_strFolder, and the recursive call has changed it.
        // Without this, files found after a subfolder would get that subfolder's path.
        m_strFolder = folder;
      }
    } else {
      AddFileEntry(CString(d.cFileName));
    }
    return true;
  });
  m_strFolder = folder;
  return TRUE;
}

// Unlike BrowseFolder this leaves m_strTopFolder as it was; m_strFolder ends up as root.
BOOL CDListCtrl::ListAllFiles(const CString& root, BOOL redraw) {
  Guard guard(*this);
  if (m_pMediaList) m_pMediaList->Clear();
  AddTreeFiles(root);
  m_nTopIndex = 0;
  Sort();
  if (redraw) RedrawNow();
  return TRUE;
}

int CDListCtrl::FindEntryByText(const CString& text, BOOL ignoreCase) const {
  if (!m_pMediaList) return -1;
  CMediaListLock lock(*m_pMediaList);  // a scan worker's add may move the entries
  for (int i = 0; i < GetItemCount(); ++i) {
    CString first(reinterpret_cast<LPCWSTR>(GetItem(i)->m_texts[0].text.c_str()));
    if (ignoreCase ? first.CompareNoCase(text) == 0 : first == text) return i;
  }
  return -1;
}

// found is only ever set to 1 and never cleared, so the caller has to zero it first. Hidden files
// do not count, and hidden, system or excluded folders are not entered.
void CDListCtrl::FolderHasMediaFiles(const CString& folder, BYTE* found) const {
  if (!found) return;
  ForEachName(folder, u"\\*.*", [&](const WIN32_FIND_DATAW& d) {
    DWORD a = d.dwFileAttributes;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
      if (!(a & FILE_ATTRIBUTE_HIDDEN) && IsFileOfKind(CString(d.cFileName), -1)) {
        NKDbgPrintfW(u"\n\nFolder has media file: %s\n", folder.GetString());
        *found = 1;
        // Ends the search of this folder only; the calls further up carry on with their remaining
        // names, and found stays 1.
        return false;
      }
    } else if (!(a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) && !IsDots(d.cFileName)) {
      CString sub(folder);
      sub += u"\\";
      sub += d.cFileName;
      if (!IsExcludedScanPath(sub)) FolderHasMediaFiles(sub, found);
    }
    return true;
  });
}
