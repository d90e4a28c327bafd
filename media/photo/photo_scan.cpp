// The folder scan of the photo viewer: which folders become entries and which
// files of a folder are pictures.
#include <functional>
#include <vector>

#include "framework/list_ctrl.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "photo/photo.h"
#include "shell/storage.h"

namespace {

constexpr UINT kFolderIcon = 260;
constexpr UINT kPictureFieldMode = 33;

bool IsDots(const WCHAR* name) {
  return (name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0);
}

// Calls visit for every entry of pattern until it returns false.
void ForEachFound(const CString& pattern, const std::function<bool(const WIN32_FIND_DATAW&)>& visit) {
  WIN32_FIND_DATAW d{};
  HANDLE h = FindFirstFileW(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!visit(d)) break;
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

bool FitsPathLimit(const CString& folder, const WCHAR* name) {
  return folder.GetLength() + 2 + CString(name).GetLength() < kPhotoPathLimit;
}

BOOL IsPictureName(const CString& name) {
  static const WCHAR* const kExt[] = {u"bmp", u"jpg", u"jpeg", u"gif", u"png"};
  for (const WCHAR* ext : kExt)
    if (CDListCtrl::HasExtension(name, ext)) return TRUE;
  return FALSE;
}

CMediaItem MakeEntry(UINT kind, const CString& path, const CString& text, int storage) {
  CMediaItem item;
  item.m_kind = kind;
  item.m_userWord = kind == MEDIA_ITEM_FOLDER ? 1 : 0;
  item.m_path = std::u16string(path.View());
  item.m_storageId = WORD(storage);
  item.SetIconMode(1);
  item.m_texts[0].text = std::u16string(text.View());
  item.SetType(1);
  item.m_imageParts[0].shown = kind == MEDIA_ITEM_FOLDER ? 1 : 0;
  item.m_imageParts[0].imageId = kFolderIcon;
  item.m_pictureCount = 1;
  item.m_pictures[0].bitmap = 0;
  item.m_pictures[0].imageId = kPictureFieldMode;
  item.m_pictures[0].useBitmap = 0;
  item.m_pictures[0].shown = 0;  // shown once the thumbnail worker fills it
  return item;
}

bool IsRootPath(const CString& path) {
  if (path == CString(g_szSDRoot)) return true;
  for (const WCHAR* root : g_szUsbRoot)
    if (path == CString(root)) return true;
  return false;
}

// A folder's entries as one listing gives them: the recursive scan reads each
// folder once, both for its own pictures and for the folders below it.
struct Found {
  CString name;
  DWORD attributes;
};
using Listing = std::vector<Found>;

Listing ListFolder(const CString& path) {
  Listing out;
  ForEachFound(path + u"\\*", [&](const WIN32_FIND_DATAW& d) {
    out.push_back({CString(d.cFileName), d.dwFileAttributes});
    return true;
  });
  return out;
}

bool HasPicture(const CString& path, const Listing& listing) {
  for (const Found& f : listing) {
    if (!FitsPathLimit(path, f.name.GetString())) continue;
    if (f.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
    if (!IsPictureName(f.name)) continue;
    platform::DebugPrintf("Folder has media file: %s\n", WideToUtf8(path).c_str());
    return true;
  }
  return false;
}

}  // namespace

BOOL PhotoController::FolderHasPicture(const CString& path) { return HasPicture(path, ListFolder(path)) ? TRUE : FALSE; }

BOOL PhotoController::AddFolderEntry(CMediaList& list, const CString& parent, const CString& name, int storage) {
  CString path = JoinPath(parent, name);
  if (CDListCtrl::IsExcludedFolderName(path, name) || !FolderHasPicture(path)) return FALSE;
  list.Add(MakeEntry(MEDIA_ITEM_FOLDER, path, name, storage));
  list.AddFolderCount();
  return TRUE;
}

BOOL PhotoController::AddPictureEntry(CMediaList& list, const CString& folder, const CString& name, int storage) {
  if (!IsPictureName(name)) return FALSE;
  list.Add(MakeEntry(MEDIA_ITEM_FILE, JoinPath(folder, name), name, storage));
  return TRUE;
}

namespace {

bool IsNavigationFolder(const CString& path) { return path.CompareNoCase(u"\\SDMMC DISK\\KPL") == 0; }

// The recursive scan of `path`, whose listing is given: the root's own entry
// when it holds a picture, then each folder below it before those below that.
void ScanTree(CMediaList& list, const CString& path, const Listing& listing, int storage, const PhotoWorker* stop) {
  if (IsRootPath(path)) {
    const int cut = path.ReverseFind(u'\\');
    const CString name = path.Mid(cut + 1);
    const CString entryPath = JoinPath(CString(u"\\"), name);
    if (!CDListCtrl::IsExcludedFolderName(entryPath, name) && HasPicture(entryPath, listing)) {
      list.Add(MakeEntry(MEDIA_ITEM_FOLDER, entryPath, name, storage));
      list.AddFolderCount();
    }
  }
  for (const Found& f : listing) {
    if (stop && stop->StopRequested()) return;
    if (IsDots(f.name.GetString()) || !FitsPathLimit(path, f.name.GetString())) continue;
    const DWORD a = f.attributes;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN))) continue;
    const CString child = path + u"\\" + f.name;  // walked
    const CString entryPath = JoinPath(path, f.name);  // named by its entry
    const bool excluded = CDListCtrl::IsExcludedFolderName(entryPath, f.name);
    if (excluded && IsNavigationFolder(child)) continue;  // neither an entry nor walked
    const Listing below = ListFolder(child);
    if (!excluded && HasPicture(entryPath, below)) {
      list.Add(MakeEntry(MEDIA_ITEM_FOLDER, entryPath, f.name, storage));
      list.AddFolderCount();
    }
    if (!IsNavigationFolder(child)) ScanTree(list, child, below, storage, stop);
  }
}

}  // namespace

int PhotoController::ScanFolder(CMediaList& list, const CString& path, int storage, BOOL recursive,
                                const PhotoWorker* stop) {
  // The navigation program's folder.
  if (IsNavigationFolder(path)) return 0;
  if (recursive) {
    ScanTree(list, path, ListFolder(path), storage, stop);
    return 1;
  }
  ForEachFound(path + u"\\*", [&](const WIN32_FIND_DATAW& d) {
    if (stop && stop->StopRequested()) return false;
    if (IsDots(d.cFileName) || !FitsPathLimit(path, d.cFileName)) return true;
    if (!(d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)))
      AddPictureEntry(list, path, d.cFileName, storage);
    return true;
  });
  return 1;
}

int PhotoController::ScanRoot(CMediaList& list, const CString& root, int storage, BOOL recursive,
                              const PhotoWorker* stop) {
  ScanFolder(list, root, storage, recursive, stop);
  CDListCtrl::SortEntries(list);
  return 1;
}
