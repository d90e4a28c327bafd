// Entries of a browsable media list and the list itself, with its play order,
// current position and shuffling. The list control draws one list while the
// scan workers fill it, so every change takes the list's lock and a reader
// that walks the entries holds it too (CMediaListLock).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/sync.h"
#include "kernel/types.h"

enum : UINT {
  MEDIA_ITEM_FILE = 1,
  MEDIA_ITEM_FOLDER = 2,
};

constexpr int kMediaItemParts = 5;

class CMediaItem {
 public:
  struct TextColumn {
    std::u16string text;
    BYTE shown = 1;
  };
  struct ImagePart {
    BYTE shown = 1;
    UINT imageId = 0;
  };
  struct Picture {
    UINT bitmap = 0;
    UINT imageId = 0;
    BYTE useBitmap = 0;
    BYTE shown = 1;
  };

  CMediaItem() = default;

  void SetColors(UINT normal, UINT selected, UINT pressed) {
    m_backgrounds[0] = normal;
    m_backgrounds[1] = selected;
    m_backgrounds[2] = pressed;
  }
  void SetType(UINT imagePartCount) { m_imagePartCount = imagePartCount; }
  void SetIconMode(UINT textColumnCount) { m_textColumnCount = textColumnCount; }

  UINT m_kind = MEDIA_ITEM_FILE;
  UINT m_userWord = 1;  // lParam of the list control's folder click
  INT m_playState = 0;  // -1: failed to play
  UINT m_textColumnCount = 0;
  TextColumn m_texts[kMediaItemParts];
  std::u16string m_path;
  UINT m_imagePartCount = 0;
  ImagePart m_imageParts[kMediaItemParts];
  UINT m_secondImagePartCount = 0;
  ImagePart m_secondImageParts[kMediaItemParts];
  UINT m_pictureCount = 0;
  Picture m_pictures[kMediaItemParts];
  UINT m_words1[2] = {0, 0};
  UINT m_words2[2] = {0, 0};
  BYTE m_pressed = 0;
  BYTE m_selected = 0;
  UINT m_backgrounds[3] = {0, 0, 0};  // normal, selected, pressed; 0 = none
  WORD m_storageId = 0;  // 4 SD card root, 1..3 USB port roots, 0 ordinary
};

class CMediaList {
 public:
  CMediaList();
  ~CMediaList();
  CMediaList(const CMediaList&) = delete;
  CMediaList& operator=(const CMediaList&) = delete;

  // The lock every change takes; recursive, so a holder may call any operation.
  void Lock() const;
  void Unlock() const;

  int Add(const CMediaItem& item);
  int Add(CMediaItem&& item);
  // Room for `count` entries in all, so a large listing is not moved as it grows.
  void Reserve(size_t count);
  int GetCount() const;
  void AddFolderCount();
  int GetFolderCount() const;
  void SetFolderCount(UINT n);
  // Refuses i < 0 and i >= count (0); removes item i and play-order entry i.
  int RemoveAt(int i);
  // Valid until the item array changes; hold the lock while using it.
  CMediaItem* GetAt(int i);
  const CMediaItem* GetAt(int i) const;
  int FindByPath(const WCHAR* path) const;
  void SetCurrent(int position);
  int GetCurrent() const;
  int GetCurrentItemIndex() const;
  int Next();
  int Prev();
  void BuildOrder(BOOL shuffle);
  void CopyTo(CMediaList& target) const;
  int Clear();
  void SetShuffleFlag(BYTE flag);
  BYTE GetShuffleFlag() const;

  // Exchange entry i with the one before (Up) or after it (Down); 0 when there is none.
  // The play order is left as it is.
  int MoveEntryUp(int i);
  int MoveEntryDown(int i);
  // Sorts the entries in place with their own moves (the list control's sort);
  // equal entries keep their order and the play order is left as it is.
  void SortItems(const std::function<bool(const CMediaItem&, const CMediaItem&)>& less);
  // Puts entry places[k] at k for every k (a permutation of the entries), each
  // moved once; the play order is left as it is.
  void Reorder(const std::vector<size_t>& places);

  // The play order, for readers and tests.
  std::vector<int> GetOrder() const;

 private:
  mutable CRITICAL_SECTION m_lock;
  std::vector<CMediaItem> m_items;
  std::vector<int> m_order;
  int m_current = -1;
  BYTE m_shuffle = 0;
  UINT m_folderCount = 0;
};

// Holds a list's lock for a scope: drawing and walking the entries.
class CMediaListLock {
 public:
  explicit CMediaListLock(const CMediaList& list) : m_list(list) { m_list.Lock(); }
  ~CMediaListLock() { m_list.Unlock(); }
  CMediaListLock(const CMediaListLock&) = delete;
  CMediaListLock& operator=(const CMediaListLock&) = delete;

 private:
  const CMediaList& m_list;
};
