// The folder scan of the photo viewer: which folders become entries and which
// files of a folder are pictures.
#include <string>

#include "framework/list_ctrl.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/folder_names.h"
#include "kernel/strings.h"
#include "photo/photo.h"
#include "shell/storage.h"

namespace {

constexpr UINT kFolderIcon = 260;
constexpr UINT kPictureFieldMode = 33;

bool IsDots(const WCHAR* name) {
  return (name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0);
}

// A folder's entries as one listing gives them (names and attributes only):
// the recursive scan reads each folder once, both for its own pictures and for
// the folders below it.
using Listing = platform::FolderNames;
using Found = platform::FolderNames::Entry;

Listing ListFolder(const CString& path) {
  Listing out;
  platform::ListFolderNames(path.View(), out);
  return out;
}

bool FitsPathLimit(const CString& folder, size_t nameLength) {
  return size_t(folder.GetLength()) + 2 + nameLength < size_t(kPhotoPathLimit);
}

// A name ending in a picture's extension after at least one other character,
// compared without regard to case as the list control's extension test does.
bool IsPictureName(const WCHAR* name, size_t length) {
  static const std::u16string_view kExt[] = {u".bmp", u".jpg", u".jpeg", u".gif", u".png"};
  for (std::u16string_view ext : kExt)
    if (length > ext.size() && _wcsicmp(name + (length - ext.size()), ext.data()) == 0) return true;
  return false;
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

bool HasPicture(const CString& path, const Listing& listing) {
  for (const Found& f : listing.entries) {
    if (!FitsPathLimit(path, f.length)) continue;
    if (f.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
    if (!IsPictureName(listing.NameZ(f), f.length)) continue;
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
  if (!IsPictureName(name.GetString(), size_t(name.GetLength()))) return FALSE;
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
  for (const Found& f : listing.entries) {
    if (stop && stop->StopRequested()) return;
    if (IsDots(listing.NameZ(f)) || !FitsPathLimit(path, f.length)) continue;
    const DWORD a = f.attributes;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN))) continue;
    const CString name(listing.Name(f));
    const CString child = path + u"\\" + name;  // walked
    const CString entryPath = JoinPath(path, name);  // named by its entry
    const bool excluded = CDListCtrl::IsExcludedFolderName(entryPath, name);
    if (excluded && IsNavigationFolder(child)) continue;  // neither an entry nor walked
    Listing below;
    platform::ListFolderNames(listing, f, below);
    if (!excluded && HasPicture(entryPath, below)) {
      list.Add(MakeEntry(MEDIA_ITEM_FOLDER, entryPath, name, storage));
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
  const Listing listing = ListFolder(path);
  for (const Found& f : listing.entries) {
    if (stop && stop->StopRequested()) break;
    if (IsDots(listing.NameZ(f)) || !FitsPathLimit(path, f.length)) continue;
    if (!(f.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) && IsPictureName(listing.NameZ(f), f.length))
      list.Add(MakeEntry(MEDIA_ITEM_FILE, JoinPath(path, CString(listing.Name(f))), CString(listing.Name(f)), storage));
  }
  return 1;
}

int PhotoController::ScanRoot(CMediaList& list, const CString& root, int storage, BOOL recursive,
                              const PhotoWorker* stop) {
  ScanFolder(list, root, storage, recursive, stop);
  CDListCtrl::SortEntries(list);
  return 1;
}
