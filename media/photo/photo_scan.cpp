// The folder scan of the photo viewer: which folders become entries and which
// files of a folder are pictures.
#include <functional>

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

}  // namespace

BOOL PhotoController::FolderHasPicture(const CString& path) {
  BOOL found = FALSE;
  ForEachFound(path + u"\\*.*", [&](const WIN32_FIND_DATAW& d) {
    if (!FitsPathLimit(path, d.cFileName)) return true;
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) return true;
    if (!IsPictureName(d.cFileName)) return true;
    platform::DebugPrintf("Folder has media file: %s\n", WideToUtf8(path).c_str());
    found = TRUE;
    return false;
  });
  return found;
}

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

int PhotoController::ScanFolder(CMediaList& list, const CString& path, int storage, BOOL recursive,
                                const PhotoWorker* stop) {
  // The navigation program's folder.
  if (path.CompareNoCase(u"\\SDMMC DISK\\KPL") == 0) return 0;
  if (recursive && IsRootPath(path)) {
    int cut = path.ReverseFind(u'\\');
    AddFolderEntry(list, CString(u"\\"), path.Mid(cut + 1), storage);
  }
  ForEachFound(path + u"\\*", [&](const WIN32_FIND_DATAW& d) {
    if (stop && stop->StopRequested()) return false;
    if (IsDots(d.cFileName) || !FitsPathLimit(path, d.cFileName)) return true;
    DWORD a = d.dwFileAttributes;
    if (recursive) {
      if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN))) {
        AddFolderEntry(list, path, d.cFileName, storage);
        ScanFolder(list, path + u"\\" + d.cFileName, storage, TRUE, stop);
      }
    } else if (!(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN))) {
      AddPictureEntry(list, path, d.cFileName, storage);
    }
    return true;
  });
  return 1;
}

int PhotoController::ScanRoot(CMediaList& list, const CString& root, int storage, BOOL recursive,
                              const PhotoWorker* stop) {
  ScanFolder(list, root, storage, recursive, stop);
  list.SortItems([](const CMediaItem& a, const CMediaItem& b) { return CDListCtrl::CompareEntries(&a, &b) < 0; });
  return 1;
}
