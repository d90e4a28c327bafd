// The list control's paging, selection, sorting, file kinds and exclusions.
#include <cmath>

#include "framework/list_ctrl.h"

namespace {

bool SameNoCase(const CString& a, LPCWSTR b) { return a.CompareNoCase(b) == 0; }

}  // namespace

int CDListCtrl::GetRowCount() const {
  int cols = m_layout.Columns();
  return (GetItemCount() + m_layout.m_nLeadCells + cols - 1) / cols;
}

int CDListCtrl::GetPageCount() const {
  int per = m_layout.m_nPerPage;
  if (per <= 0) return 0;
  int count = GetItemCount();
  int pages = (count + m_layout.m_nLeadCells + per - 1) / per;
  if (count == per && (!m_vecGroups.empty() || m_nContentY > 0)) ++pages;
  return pages;
}

int CDListCtrl::GetPageOfItem(int i) const {
  int per = m_layout.m_nPerPage;
  if (per <= 0) return 0;
  if (i < 0) {
    i = m_nTopIndex;
    if (per == 6 && m_layout.m_nLeadCells != 0) i += 1;
  }
  if (m_layout.m_nScrollMode == 2) return (i + per - 1) / per;
  return i / per;
}

BOOL CDListCtrl::IsLastPage(int i) const {
  int pages = GetPageCount();
  return pages < 1 || GetPageOfItem(i) == pages - 1;
}

int CDListCtrl::TopOfPage(int page) const {
  int top = page * m_layout.m_nPerPage;
  if (m_layout.m_nPerPage == 6 && m_layout.m_nLeadCells != 0 && top > 0) --top;
  return top;
}

int CDListCtrl::PageAtPoint(int x, int y) const {
  POINT pt{x, y};
  const CRect& touch = m_scrollBar.m_touchRect;
  if (!touch.PtInRect(pt)) return -1;
  int pages = GetPageCount();
  if (pages <= 0) return 0;
  double step = double(touch.Height()) / pages;
  if (step < 0.0001) return 0;
  int offset = y - touch.top;
  int page = step > 5.0 ? int(offset / step) : int((offset / 5) * (5.0 / step));
  if (page < 0) page = 0;
  if (page > pages - 1) page = pages - 1;
  return page;
}

BOOL CDListCtrl::SelectItem(int i, BOOL redraw) {
  int count = GetItemCount();
  if (count == 0 || i < 0 || i >= count) return FALSE;
  ClearSelection(redraw);
  GetItem(i)->m_selected = 1;
  if (GetPageOfItem(i) != GetPageOfItem(-1)) m_nTopIndex = GetPageOfItem(i) * m_layout.m_nPerPage;
  if (redraw) RedrawNow();
  return TRUE;
}

int CDListCtrl::GetSingleSelection() const {
  if (!m_pMediaList) return -1;
  CMediaListLock lock(*m_pMediaList);
  int found = -1;
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItem(i)->m_selected) {
      if (found >= 0) return -1;
      found = i;
    }
  return found;
}

int CDListCtrl::CountSelected() const {
  if (!m_pMediaList) return 0;
  CMediaListLock lock(*m_pMediaList);
  int n = 0;
  for (int i = 0; i < GetItemCount(); ++i) n += GetItem(i)->m_selected ? 1 : 0;
  return n;
}

void CDListCtrl::ClearSelection(BOOL redraw) {
  if (m_pMediaList) {
    CMediaListLock lock(*m_pMediaList);
    for (int i = 0; i < GetItemCount(); ++i)
      if (CMediaItem* item = GetItem(i); item->m_selected) item->m_selected = item->m_pressed = 0;
  }
  if (redraw) RedrawNow();
}

void CDListCtrl::SelectAllFiles(BOOL redraw) {
  if (m_pMediaList) {
    CMediaListLock lock(*m_pMediaList);
    for (int i = 0; i < GetItemCount(); ++i)
      if (CMediaItem* item = GetItem(i); item->m_kind == MEDIA_ITEM_FILE) item->m_selected = 1;
  }
  if (redraw) RedrawNow();
}

BOOL CDListCtrl::AreAllFilesSelected() const {
  if (!m_pMediaList) return TRUE;
  CMediaListLock lock(*m_pMediaList);
  for (int i = 0; i < GetItemCount(); ++i)
    if (const CMediaItem* item = GetItem(i); item->m_kind == MEDIA_ITEM_FILE && !item->m_selected) return FALSE;
  return TRUE;
}

int CDListCtrl::CompareEntries(const CMediaItem* a, const CMediaItem* b) {
  if (a->m_kind == MEDIA_ITEM_FOLDER && b->m_kind == MEDIA_ITEM_FILE) return -1;
  if (a->m_kind == MEDIA_ITEM_FILE && b->m_kind == MEDIA_ITEM_FOLDER) return 1;
  return lstrcmpiW(reinterpret_cast<LPCWSTR>(a->m_texts[0].text.c_str()),
                   reinterpret_cast<LPCWSTR>(b->m_texts[0].text.c_str()));
}

// The entries are sorted with their own moves: raw byte swaps of records that own
// strings would corrupt them.
BOOL CDListCtrl::SortWith(const std::function<int(const CMediaItem*, const CMediaItem*)>& compare) {
  if (!m_pMediaList || GetItemCount() < 1) return TRUE;
  if (m_layout.m_nScrollMode == 2) StopAutoScroll();
  m_pMediaList->SortItems([&](const CMediaItem& a, const CMediaItem& b) { return compare(&a, &b) < 0; });
  return TRUE;
}

BOOL CDListCtrl::Sort() { return SortWith(&CDListCtrl::CompareEntries); }

BOOL CDListCtrl::HasExtension(const CString& name, const CString& ext) {
  int n = name.GetLength(), e = ext.GetLength();
  if (n < e + 2) return FALSE;
  CString dotted(u".");
  dotted += ext;
  return name.Right(e + 1).CompareNoCase(dotted) == 0;
}

BOOL CDListCtrl::IsFileOfKind(const CString& name, int kind) const {
  static const std::vector<const WCHAR*> kinds[4] = {
      {u"mp3", u"wma", u"ogg", u"wav", u"aac", u"m4a"},
      {u"avi", u"mpg", u"mpeg", u"mkv", u"m4v", u"mov", u"mp4", u"wmv", u"asf", u"flv", u"rm", u"rmvb"},
      {u"bmp", u"jpg", u"jpeg", u"gif", u"png"},
      {u"txt"},
  };
  if (kind < 0) kind = m_nKind;
  if (kind < 1 || kind > 4) return FALSE;
  for (const WCHAR* ext : kinds[kind - 1])
    if (HasExtension(name, CString(ext))) return TRUE;
  return FALSE;
}

BOOL CDListCtrl::IsExcludedFolderName(const CString&, const CString& name) {
  return SameNoCase(name, u"KPL") || SameNoCase(name, u"RECYCLER");
}

BOOL CDListCtrl::IsExcludedScanPath(const CString& path) {
  return SameNoCase(path, u"\\SDMMC DISK\\KPL") || SameNoCase(path, u"\\RESIDENTFLASH");
}

BOOL CDListCtrl::AddItem(const CMediaItem* item, BOOL redraw) {
  if (!m_pMediaList || !item || GetItemCount() >= 30000) return FALSE;
  m_pMediaList->Add(*item);
  if (redraw && GetPageOfItem(GetItemCount() - 1) == GetPageOfItem(-1)) RedrawNow();
  return TRUE;
}

BOOL CDListCtrl::RemoveItem(int i, BOOL redraw) {
  if (i < 0 || i >= GetItemCount()) return FALSE;
  m_pMediaList->RemoveAt(i);
  if (redraw) RedrawNow();
  return TRUE;
}

void CDListCtrl::Clear(BOOL redraw) {
  if (!m_pMediaList) return;
  m_pMediaList->Clear();
  m_nTopIndex = 0;
  m_nScrollPos = 0;
  if (redraw) RedrawNow();
}
