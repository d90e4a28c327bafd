// The shell manager's folder scans into list controls and its media-list wrappers.
#include "framework/list_ctrl.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"

namespace {
constexpr int kMaxPathLength = 511;
constexpr UINT kFolderIcon = 46;
constexpr UINT kFileIcon = 151;

// Only the exact names "." and ".." match, since the terminating zero is compared too.
bool IsDots(const WCHAR* name) {
  return (name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0);
}

std::u16string Text(const CString& s) { return std::u16string(s.View()); }
}  // namespace

// TRUE means that one folder row was added. A missing list, a folder without media, an excluded
// name and a refused Add all give FALSE, and no folder is counted then.
BOOL CShellManager::AddFolderItem(CDListCtrl* list, CString folder, CString name, int device) {
  if (!list || !list->GetMediaList()) return FALSE;
  CString path = JoinPath(folder, name);
  BYTE found = 0;
  list->FolderHasMediaFiles(path, &found);
  if (!found) return FALSE;
  if (CDListCtrl::IsExcludedFolderName(path, name)) return FALSE;
  CMediaItem item;
  item.m_kind = MEDIA_ITEM_FOLDER;
  item.m_path = Text(path);
  // ScanFolder passes 4 for the card and 1 to 3 for the USB ports at the top level, and 0 for what
  // lies inside a folder.
  item.m_storageId = WORD(device);
  item.m_textColumnCount = 2;
  // The first text stays the entry's sort key; only the second is shown.
  item.m_texts[0].text = Text(name);
  item.m_texts[0].shown = 0;
  item.m_texts[1].text = Text(name);
  item.m_imagePartCount = 2;
  item.m_imageParts[0].shown = 0;
  item.m_imageParts[1].imageId = kFolderIcon;
  NKDbgPrintfW(u"\nAdd Folder: %s", path.GetString());
  CMediaList* media = list->GetMediaList();
  // The folder count goes up only once Add has accepted the item, so a refused one does not throw
  // it off.
  if (!media->Add(item)) return FALSE;
  media->AddFolderCount();
  return TRUE;
}

BOOL CShellManager::AddFileItem(CDListCtrl* list, CString folder, CString name, int device) {
  if (!list || !list->GetMediaList() || !list->IsFileOfKind(name, -1)) return FALSE;
  CMediaItem item;
  item.m_path = Text(JoinPath(folder, name));
  item.m_storageId = WORD(device);
  item.m_textColumnCount = 2;
  item.m_texts[0].text = Text(name);
  item.m_texts[1].shown = 0;
  item.m_imagePartCount = 1;
  // The icon is set but hidden; SetMediaItemMark later shows or hides this same part as the file's
  // mark.
  item.m_imageParts[0].shown = 0;
  item.m_imageParts[0].imageId = kFileIcon;
  item.m_imageParts[1].shown = 0;
  return list->GetMediaList()->Add(item) ? TRUE : FALSE;
}

// An empty folder name stands for the top level and lists the storage devices; anything else is
// read from the file system. Rows are only appended here, so callers clear the list first and sort
// it afterwards. TRUE comes back even when nothing was found.
BOOL CShellManager::ScanFolder(CDListCtrl* list, CString folder) {
  if (folder.GetLength() == 0) {
    if (PathExists(g_szSDRoot)) AddFolderItem(list, CString(u"\\"), CString(u"SDMMC DISK"), 4);
    for (int port = 1; port <= 3; ++port) {
      if (PathExists(g_szUsbRoot[port - 1])) AddFolderItem(list, CString(u"\\"), CString(g_szUsbName[port - 1]), port);
    }
    return TRUE;
  }
  CString pattern = folder + u"\\*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  // A folder that cannot be searched is treated as an empty one, and there is no search handle to
  // close.
  if (find == INVALID_HANDLE_VALUE) return TRUE;
  do {
    // Inside do-while, continue jumps to the FindNextFileW condition, so skipping an entry still
    // moves the search on.
    if (IsDots(data.cFileName)) continue;
    CString name(data.cFileName);
    // A folder of 500 characters with a name of 9 makes 511 and is skipped; a name of 8 makes 510
    // and stays.
    if (folder.GetLength() + 2 + name.GetLength() >= kMaxPathLength) continue;
    DWORD attributes = data.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (!(attributes & FILE_ATTRIBUTE_HIDDEN)) AddFileItem(list, folder, name, 0);
    } else if (!(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
      AddFolderItem(list, folder, name, 0);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return TRUE;
}

void CShellManager::ResetList(CDListCtrl* list) {
  if (list) list->Clear(FALSE);
}

void CShellManager::OpenFolderItem(CDListCtrl* list, int index, CString& path) {
  path = CString();
  if (!list) return;
  // The path is fetched before ResetList clears the list it comes from. An index without an item
  // leaves it empty, and ScanFolder then shows the storage devices.
  GetMediaItemPath(path, list->GetMediaList(), index);
  ResetList(list);
  ScanFolder(list, path);
  list->Sort();
}

void CShellManager::OpenParentFolder(CDListCtrl* list, CString& path) {
  path = GetParentFolder(path);
  NKDbgPrintfW(u"\nFoldername3:%s   %d", path.GetString(), path.GetLength());
  if (!list) return;
  ResetList(list);
  ScanFolder(list, path);
  list->Sort();
}

void CShellManager::SetListPageTop(CDListCtrl* list, int index, int pageSize) {
  if (!list) return;
  // Integer division rounds down to a page start: index 17 with 8 rows per page gives 16. A page
  // size of 0 or less goes to the top and avoids dividing by zero.
  list->SetTopIndex(pageSize > 0 ? index / pageSize * pageSize : 0);
}

int CShellManager::GetMediaItemCount(CMediaList* list) { return list ? list->GetCount() : 0; }

void CShellManager::GetMediaItemPath(CString& out, CMediaList* list, int index) {
  out = CString();
  if (!list) return;
  CMediaListLock lock(*list);
  if (const CMediaItem* item = list->GetAt(index)) out = CString(std::u16string_view(item->m_path));
}

int CShellManager::GetMediaItemType(CMediaList* list, int index) {
  if (!list) return MEDIA_ITEM_FOLDER;
  CMediaListLock lock(*list);
  const CMediaItem* item = list->GetAt(index);
  // A missing item is reported as a folder, so the result alone does not prove that the index is
  // valid.
  return item ? int(item->m_kind) : MEDIA_ITEM_FOLDER;
}

int CShellManager::FindFirstFileItem(CMediaList* list) {
  if (!list) return -1;
  // Holding the lock across the loop keeps the count and the items in step, so GetAt is used
  // without a null test.
  CMediaListLock lock(*list);
  for (int i = 0; i < list->GetCount(); ++i)
    if (list->GetAt(i)->m_kind == MEDIA_ITEM_FILE) return i;
  return -1;
}

void CShellManager::GetFirstItemFolder(CString& out, CMediaList* list) {
  CString path;
  GetMediaItemPath(path, list, 0);
  out = path.GetLength() ? GetParentFolder(path) : CString();
}

int CShellManager::FindMediaItem(CMediaList* list, CString path) { return list ? list->FindByPath(path) : -1; }

int CShellManager::RemoveMediaItem(CMediaList* list, int index) { return list ? list->RemoveAt(index) : 0; }

void CShellManager::ClearCurrentMediaItem(CMediaList* list) {
  if (list) list->SetCurrent(-1);
}

void CShellManager::SetCurrentMediaItem(CMediaList* list, int index) {
  if (!list) return;
  CMediaListLock lock(*list);
  int count = list->GetCount();
  // Stepping past either end wraps: with 5 items, -1 becomes 4 and 5 becomes 0.
  if (index < 0) index = count - 1;
  else if (index >= count) index = 0;
  list->SetCurrent(index);
}

int CShellManager::GetCurrentMediaIndex(CMediaList* list) { return list ? list->GetCurrent() : -1; }

BOOL CShellManager::HasNoCurrentMediaItem(CMediaList* list) { return GetCurrentMediaIndex(list) == -1; }

int CShellManager::GetCurrentOrderIndex(CMediaList* list) { return list ? list->GetCurrentItemIndex() : -1; }

int CShellManager::NextMediaItem(CMediaList* list) { return list ? list->Next() : -1; }

int CShellManager::PrevMediaItem(CMediaList* list) { return list ? list->Prev() : -1; }

void CShellManager::BuildPlayOrder(CMediaList* list, int shuffle) {
  if (list) list->BuildOrder(BYTE(shuffle) ? TRUE : FALSE);
}

void CShellManager::CopyMediaList(CMediaList* target, CMediaList* source) {
  if (target && source && target != source) source->CopyTo(*target);
}

void CShellManager::SetMediaItemMark(CMediaList* list, int index, int value) {
  if (!list) return;
  CMediaListLock lock(*list);
  CMediaItem* item = list->GetAt(index);
  if (!item || item->m_kind == MEDIA_ITEM_FOLDER) return;
  item->m_selected = BYTE(value);
  item->m_imageParts[0].shown = BYTE(value);
}

void CShellManager::ClearMediaItemMarks(CMediaList* list) {
  if (!list) return;
  CMediaListLock lock(*list);
  // SetMediaItemMark takes the same lock again, so CMediaListLock must let one thread hold it
  // twice.
  for (int i = 0; i < list->GetCount(); ++i) SetMediaItemMark(list, i, 0);
}

void CShellManager::ResetMediaItemState(CMediaList* list, int index) {
  if (!list) return;
  CMediaListLock lock(*list);
  if (CMediaItem* item = list->GetAt(index)) item->m_playState = -1;
}

// The value -1 is what ResetMediaItemState writes. A null or empty list counts as fully reset.
BOOL CShellManager::AreAllMediaItemStatesReset(CMediaList* list) {
  if (!list) return TRUE;
  CMediaListLock lock(*list);
  for (int i = 0; i < list->GetCount(); ++i)
    if (list->GetAt(i)->m_playState != -1) return FALSE;
  return TRUE;
}
