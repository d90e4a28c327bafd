// The list control's paging, selection, sorting, file kinds and exclusions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/list_ctrl.h"
#include "kernel/strings.h"
#include "kernel/word_sort_key.h"

namespace {

// Turns the item count and the layout's page size, columns and lead cells into rows, pages, cell
// rectangles and scroll positions, and changes the entries' selection and order. The view's place
// is held in two forms, m_nTopIndex with m_nRowShift and m_nScrollPos: paging sets the top
// directly, while ClampScroll limits the position and has SyncTopFromScroll work out the top and
// shift from it. Entries live in m_pMediaList, and the loops over them hold its lock because
// another thread may be adding to it. Sorting by name builds compact keys first and then hands the
// list one new order.
bool SameNoCase(const CString& a, LPCWSTR b) { return a.CompareNoCase(b) == 0; }

}  // namespace

// Rounds up, counting the lead cells as if they held items: 10 items, 1 lead cell and 4 columns
// give (10 + 1 + 3) / 4 = 3 rows.
int CDListCtrl::GetRowCount() const {
  int cols = m_layout.Columns();
  return (GetItemCount() + m_layout.m_nLeadCells + cols - 1) / cols;
}

// Rounds up with the lead cells included: 12 items, 1 lead cell and 6 a page give 18 / 6 = 3
// pages. An empty list without lead cells has 0 pages.
int CDListCtrl::GetPageCount() const {
  int per = m_layout.m_nPerPage;
  if (per <= 0) return 0;
  int count = GetItemCount();
  int pages = (count + m_layout.m_nLeadCells + per - 1) / per;
  // Items that fill one page exactly no longer fit on it once group headers or an offset above the
  // rows take up height, so a page is added for what is pushed off.
  if (count == per && (!m_vecGroups.empty() || m_nContentY > 0)) ++pages;
  return pages;
}

// A negative index asks for the page now shown, taken from m_nTopIndex.
int CDListCtrl::GetPageOfItem(int i) const {
  int per = m_layout.m_nPerPage;
  if (per <= 0) return 0;
  if (i < 0) {
    i = m_nTopIndex;
    // Undoes the step back that TopOfPage makes for this layout: page 1 starts at item 5, and (5 +
    // 1) / 6 gives page 1 again.
    if (per == 6 && m_layout.m_nLeadCells != 0) i += 1;
  }
  // Rounds up in this mode, so a top part way through a page counts as the next page: top 7 with 6
  // a page gives 12 / 6 = 2.
  if (m_layout.m_nScrollMode == 2) return (i + per - 1) / per;
  return i / per;
}

// A list without pages counts as being on its last page. A negative index asks about the page now
// shown.
BOOL CDListCtrl::IsLastPage(int i) const {
  int pages = GetPageCount();
  return pages < 1 || GetPageOfItem(i) == pages - 1;
}

// With 6 a page and lead cells, the later pages start one item early because a lead cell used up a
// place on page 0: page 1 starts at item 5 and page 2 at item 11.
int CDListCtrl::TopOfPage(int page) const {
  int top = page * m_layout.m_nPerPage;
  if (m_layout.m_nPerPage == 6 && m_layout.m_nLeadCells != 0 && top > 0) --top;
  return top;
}

// Gives -1 outside the touch area, and otherwise a page within 0 to pages - 1, or 0 when there are
// no pages.
int CDListCtrl::PageAtPoint(int x, int y) const {
  POINT pt{x, y};
  const CRect& touch = m_scrollBar.m_touchRect;
  if (!touch.PtInRect(pt)) return -1;
  int pages = GetPageCount();
  if (pages <= 0) return 0;
  double step = double(touch.Height()) / pages;
  if (step < 0.0001) return 0;
  int offset = y - touch.top;
  // When a page has 5 pixels or fewer, the offset is first cut to whole 5-pixel notches, so small
  // finger movements don't change the page. With 200 pixels for 100 pages the step is 2, and
  // offset 53 gives notch 10, times 2.5, page 25.
  int page = step > 5.0 ? int(offset / step) : int((offset / 5) * (5.0 / step));
  if (page < 0) page = 0;
  if (page > pages - 1) page = pages - 1;
  return page;
}

// Widened before the multiplication, so a long list of tall rows can't overflow an int.
long long CDListCtrl::ContentHeight(BOOL full) const {
  long long content = (long long)GetRowCount() * GetCellHeight();
  if (full) content += m_nGroupsHeight + m_nContentY;
  return content;
}

// Counts whole rows: 6 a page in 2 columns of 40-pixel cells is 3 rows, 120 pixels.
int CDListCtrl::VisibleHeight() const { return m_layout.m_nPerPage / m_layout.Columns() * GetCellHeight(); }

// A null dc moves the top without drawing; SelectItem relies on this when no redraw is wanted.
BOOL CDListCtrl::ShowPage(CDC* dc, BOOL local, int page) {
  m_nTopIndex = page * m_layout.m_nPerPage;
  if (dc) DrawInto(dc, local, TRUE);
  return TRUE;
}

// Gives -1 outside the touch area. The ratio is track pixels per content pixel, so with a
// 200-pixel track and 1000 pixels of content, 50 pixels down the track is position 250.
long long CDListCtrl::ScrollPosAtPoint(int x, int y) const {
  POINT pt{x, y};
  if (!m_scrollBar.m_touchRect.PtInRect(pt)) return -1;
  long long content = (long long)GetRowCount() * GetCellHeight() + m_nGroupsHeight;
  if (content <= 0) return 0;
  double ratio = double(m_scrollBar.m_trackRect.Height()) / double(content);
  if (ratio <= 0.0) return 0;  // no track: nothing to map
  long long pos = (long long)((y - m_scrollBar.m_trackRect.top) / ratio);
  int visible = VisibleHeight();
  if (pos + visible >= content) pos = content - visible;
  // Snaps to the start within the first row. This also catches the negative values left by a touch
  // above the track or by content shorter than the page.
  if (pos < GetCellHeight()) pos = 0;
  return pos;
}

void CDListCtrl::ClampScroll(BOOL full) {
  long long content = ContentHeight(full);
  int visible = VisibleHeight();
  // The bottom limit comes before the zero limit: content shorter than the view makes this
  // negative, and the next line brings it back to 0.
  if (m_nScrollPos + visible >= content) m_nScrollPos = content - visible;
  if (m_nScrollPos < 0) m_nScrollPos = 0;
  SyncTopFromScroll(full);
}

// An item starts a group when its text in the group column differs, ignoring case, from that of
// the item before it. With no item before it, it is compared with empty text, so a blank first
// text starts no group. The text is handed out whatever the answer, except on the early return,
// which leaves it untouched.
BOOL CDListCtrl::StartsGroup(int index, CString* text) const {
  int column = m_layout.m_groupPart.m_groupColumn;
  const CMediaItem* item = GetItem(index);
  // A column outside the five texts groups nothing.
  if (!item || column < 0 || column >= kMediaItemParts) return FALSE;
  CString mine(reinterpret_cast<LPCWSTR>(item->m_texts[column].text.c_str()));
  const CMediaItem* before = GetItem(index - 1);
  CString previous(before ? reinterpret_cast<LPCWSTR>(before->m_texts[column].text.c_str()) : u"");
  if (text) *text = mine;
  return mine.CompareNoCase(previous) != 0;
}

// Works out m_nTopIndex and m_nRowShift from m_nScrollPos. With groups in one column it walks from
// the present top, as header heights make the position more than a multiple of the row height, and
// it may adjust m_nScrollPos too. Otherwise one division is enough.
void CDListCtrl::SyncTopFromScroll(BOOL groups) {
  int cellHeight = GetCellHeight();
  int lead = m_layout.m_nLeadCells;
  if (cellHeight <= 0) {  // an unset layout has no rows to scroll through
    m_nTopIndex = 0, m_nRowShift = 0;
    return;
  }
  if (groups && m_layout.m_nColumns < 2) {
    long long rowHeight = cellHeight;
    int top = m_nTopIndex < 0 ? 0 : m_nTopIndex;
    long long header = 0;
    long long rowBottom = (top + 1) * rowHeight;
    // The header height counts for one call after the flag is set; in other calls header stays 0
    // and the loops below leave the scroll position alone.
    if (m_bGroupShiftPending) {
      header = m_layout.m_groupPart.m_rect.Height();
      rowBottom += header;
      m_bGroupShiftPending = 0;
    }
    int count = GetItemCount();
    if (m_nScrollPos >= rowBottom) {
      // Steps the top until the position falls inside its row: with 40-pixel rows, top 2 and
      // position 130, row 2 ends at 120, so the top becomes 3, which ends at 160.
      while (m_nScrollPos >= (top + 1) * rowHeight && top < count) {
        ++top;
        m_nScrollPos -= header;
      }
    } else if (m_nScrollPos < top * rowHeight) {
      while (top > 0 && m_nScrollPos < top * rowHeight) {
        --top;
        m_nScrollPos += header;
      }
    }
    if (count > 0 && GetItem(top) && m_layout.m_groupPart.m_shown) {
      long long groupHeight = m_layout.m_groupPart.m_rect.Height();
      long long bottom = (top + 1) * rowHeight;
      // A top row that opens a group has its header's height added while the position is within
      // the row; a row inside a group gives that height back once the position has passed its end.
      if (StartsGroup(top, nullptr)) {
        if (m_nScrollPos < bottom) m_nScrollPos += groupHeight;
      } else if (m_nScrollPos >= bottom) {
        m_nScrollPos -= groupHeight;
      }
    }
    long long shift = top * rowHeight - m_nScrollPos;
    // The shift is kept between minus one row and 0, so the top row is drawn at its place or
    // partly above it: top 3 and position 130 with 40-pixel rows give 120 - 130 = -10.
    m_nRowShift = shift > 0 ? 0 : int(shift < -rowHeight ? -rowHeight : shift);
    m_nTopIndex = top != 0 ? top - lead : 0;
    return;
  }
  // Position 130 with 40-pixel cells and 2 columns is row 3, cell 6, shifted by -10. With 1 lead
  // cell that is item 5, since lead cells come before item 0. Top 0 stays 0 so that the lead cells
  // remain in view.
  int top = int(m_nScrollPos / cellHeight) * m_layout.Columns();
  m_nRowShift = -int(m_nScrollPos % cellHeight);
  m_nTopIndex = top != 0 ? top - lead : 0;
}

// Moves base, the rectangle of the first cell, to the cell of the given index. With onPage the
// index counts cells from the top of the page, otherwise it is an item index. A null out makes
// this a plain check of the index.
BOOL CDListCtrl::GetCellRectOf(CRect base, int index, BOOL onPage, CRect* out) const {
  int per = m_layout.m_nPerPage, cols = m_layout.Columns();
  if (index != LIST_HIT_PART) {
    if (index < 0) return FALSE;
    if (!onPage) {
      if (index >= GetItemCount()) return FALSE;
    } else if (m_layout.m_nScrollMode == 2) {
      if (index > per + (m_bExtraRow ? cols : 0)) return FALSE;
    } else if (index >= per) {
      return FALSE;
    }
  }
  int p;
  if (index == LIST_HIT_PART)
    p = onPage ? m_nTopIndex : 0;
  else if (m_nTopIndex == 0)
    p = index + m_layout.m_nLeadCells;
  else
    p = onPage ? index : index - m_nTopIndex;
  base.OffsetRect((p % cols) * GetCellWidth(), (p / cols) * GetCellHeight());
  if (out) *out = base;
  return TRUE;
}

// Draws into a fresh surface of the list's size and blits it to the owner's client DC.
template <typename F>
static void BlitFresh(CWnd* owner, CUL2DDrawer* drawer, int x, int y, int w, int h, F&& draw) {
  // The callback runs even when nothing can be drawn, with a null dc, because callers also move
  // the top index in it.
  if (!owner || !owner->GetSafeHwnd() || !drawer || w <= 0 || h <= 0) {
    draw(nullptr);
    return;
  }
  CClientDC client(owner);
  CUL2DMemDC surface;
  surface.Create(client, w, h);
  draw(&surface);
  // The surface holds the list from its own corner 0,0, which is why callers draw with local set;
  // x and y place it in the owner's window.
  drawer->BlitDC(&client, x, y, w, h, &surface, 0, 0, SRCCOPY, 0);
  surface.Release();
}

// Leaves this entry as the one selected and turns to its page if another is shown.
BOOL CDListCtrl::SelectItem(int i, BOOL redraw) {
  if (!m_pMediaList) return FALSE;
  // Held while the entry is used: a scan worker's add may move the entries.
  CMediaListLock lock(*m_pMediaList);
  int count = GetItemCount();
  if (count == 0 || i < 0 || i >= count) return FALSE;
  // ClearSelection takes the same lock again, so the lock has to allow nesting on one thread.
  ClearSelection(redraw);
  GetItem(i)->m_selected = 1;
  int page = GetPageOfItem(i);
  if (page != GetPageOfItem(-1)) {
    if (redraw)
      BlitFresh(m_pOwner, m_pDrawer, m_x, m_y, m_w, m_h, [&](CDC* dc) { ShowPage(dc, TRUE, page); });
    else
      ShowPage(nullptr, TRUE, page);
  }
  if (redraw) RedrawNow();
  return TRUE;
}

// Compares the first text ignoring case, among files alone. An item that is itself an entry of
// this list matches itself.
BOOL CDListCtrl::ContainsFileNamed(const CMediaItem* item) const {
  if (!item || item->m_kind != MEDIA_ITEM_FILE || !m_pMediaList) return FALSE;
  CMediaListLock lock(*m_pMediaList);
  CString name(reinterpret_cast<LPCWSTR>(item->m_texts[0].text.c_str()));
  for (int i = 0; i < GetItemCount(); ++i) {
    const CMediaItem* other = GetItem(i);
    if (other->m_kind == MEDIA_ITEM_FILE &&
        name.CompareNoCase(reinterpret_cast<LPCWSTR>(other->m_texts[0].text.c_str())) == 0)
      return TRUE;
  }
  return FALSE;
}

// A negative index stands for the single selected entry.
BOOL CDListCtrl::MoveSelectedUp(int i) {
  if (i < 0) i = GetSingleSelection();
  if (!m_pMediaList || !m_pMediaList->MoveEntryUp(i)) return FALSE;
  // The entry is now at i - 1. If that lies above the top, the page before is shown so the entry
  // stays in view: with top 6, moving item 6 up puts it at 5.
  if (i - 1 < m_nTopIndex) {
    int page = GetPageOfItem(-1) - 1;
    BlitFresh(m_pOwner, m_pDrawer, m_x, m_y, m_w, m_h, [&](CDC* dc) { ShowPage(dc, TRUE, page < 0 ? 0 : page); });
  } else {
    RedrawNow();
  }
  return TRUE;
}

BOOL CDListCtrl::MoveSelectedDown(int i) {
  if (i < 0) i = GetSingleSelection();
  if (!m_pMediaList || !m_pMediaList->MoveEntryDown(i)) return FALSE;
  // The entry is now at i + 1; with top 0 and 6 a page, moving item 5 down puts it at 6, on the
  // next page.
  if (i + 1 >= m_nTopIndex + m_layout.m_nPerPage) {
    int page = GetPageOfItem(-1) + 1;
    BlitFresh(m_pOwner, m_pDrawer, m_x, m_y, m_w, m_h, [&](CDC* dc) { ShowPage(dc, TRUE, page); });
  } else {
    RedrawNow();
  }
  return TRUE;
}

// Places the current item n items below the top. A start before the first item gives a negative
// position, which ClampScroll raises to 0 before working out the top and shift anew.
void CDListCtrl::ScrollCurrentIntoView(int n, BOOL redraw) {
  if (GetItemCount() == 0) return;
  m_nTopIndex = GetCurrentPosition() - n;
  m_nScrollPos = (long long)m_nTopIndex * GetCellHeight() / m_layout.Columns();
  m_nRowShift = 0;
  ClampScroll(FALSE);
  if (redraw) RedrawNow();
}

BOOL CDListCtrl::IsCurrentItemShown() const {
  int p = GetCurrentPosition();
  return p >= 0 && m_nTopIndex <= p && p < m_nTopIndex + m_layout.m_nPerPage;
}

// A missing list answers TRUE but an empty one FALSE, so callers must not treat the two alike.
BOOL CDListCtrl::AllEntriesUnassigned(const CMediaList* list) {
  if (!list) return TRUE;
  CMediaListLock lock(*list);
  if (list->GetCount() == 0) return FALSE;
  for (int i = 0; i < list->GetCount(); ++i)
    if (list->GetAt(i)->m_playState != -1) return FALSE;
  return TRUE;
}

// Gives -1 both when nothing is selected and when more than one entry is, stopping at the second.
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

// Clears the pressed mark along with the selection, but an entry pressed without being selected
// keeps its mark.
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

// Folders don't count, so a list without files answers TRUE.
BOOL CDListCtrl::AreAllFilesSelected() const {
  if (!m_pMediaList) return TRUE;
  CMediaListLock lock(*m_pMediaList);
  for (int i = 0; i < GetItemCount(); ++i)
    if (const CMediaItem* item = GetItem(i); item->m_kind == MEDIA_ITEM_FILE && !item->m_selected) return FALSE;
  return TRUE;
}

// Folders come before files, and names within a kind are compared ignoring case. An entry of
// another kind is compared by name with both.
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
  // Sorting changes which entry each index means, so automatic scrolling is stopped before the
  // order changes.
  if (m_layout.m_nScrollMode == 2) StopAutoScroll();
  m_pMediaList->SortItems([&](const CMediaItem& a, const CMediaItem& b) { return compare(&a, &b) < 0; });
  return TRUE;
}

BOOL CDListCtrl::Sort() {
  if (!m_pMediaList || GetItemCount() < 1) return TRUE;
  if (m_layout.m_nScrollMode == 2) StopAutoScroll();
  SortEntries(*m_pMediaList);
  return TRUE;
}

// CompareEntries' order, on the kind and the places of the name's characters in
// the word sort's first level, made once from each entry: two bytes a character,
// so the keys of a large folder stay few pages. Names whose places agree (they
// differ in case, accents or hyphens at most) are compared by the word sort itself.
void CDListCtrl::SortEntries(CMediaList& list) {
  // Held until Reorder, since the keys refer to entries by index and an entry added meanwhile
  // would not be in the new order.
  CMediaListLock lock(list);
  const int n = list.GetCount();
  if (n < 2) return;
  // Folders before files, then the places; the head holds the kind and the first
  // seven places (0 past the name's end), which decide most comparisons, and
  // `tail` the places after them.
  struct Key {
    uint64_t high, low;
    uint32_t at, size;  // the places past the head in `tail`, and the name's count of them
    uint32_t index;
  };
  constexpr uint32_t kHead = 7;
  size_t units = 0;
  for (int i = 0; i < n; ++i) {
    const CMediaItem* item = list.GetAt(i);
    // An entry of neither kind is ordered by name alone against both: the comparison sorts.
    if (item->m_kind != MEDIA_ITEM_FILE && item->m_kind != MEDIA_ITEM_FOLDER) {
      list.SortItems([](const CMediaItem& a, const CMediaItem& b) { return CompareEntries(&a, &b) < 0; });
      return;
    }
    // An upper bound, as characters without a place are counted too; it lets tail be reserved
    // once.
    const size_t size = item->m_texts[0].text.size();
    units += size > kHead ? size - kHead : 0;
  }
  // Key::at is 32 bits wide, so a larger tail couldn't be addressed by it.
  if (units > UINT32_MAX) {
    list.SortItems([](const CMediaItem& a, const CMediaItem& b) { return CompareEntries(&a, &b) < 0; });
    return;
  }
  const uint16_t* const ranks = platform::PrimarySortRanks();
  std::vector<Key> keys(static_cast<size_t>(n));
  std::vector<uint16_t> tail;
  tail.reserve(units);
  for (int i = 0; i < n; ++i) {
    const CMediaItem* item = list.GetAt(i);
    // Characters whose rank is 0 are left out of the key, which frees 0 to mean past the end of
    // the name, so a shorter name sorts before a longer one that begins with it.
    uint64_t head[kHead] = {};
    uint32_t count = 0;
    const size_t at = tail.size();
    // Up to its first NUL, as the comparison reads it.
    for (const char16_t* c = item->m_texts[0].text.c_str(); *c; ++c)
      if (const uint16_t r = ranks[*c]) {
        if (count < kHead)
          head[count] = r;
        else
          tail.push_back(r);
        ++count;
      }
    const uint64_t rank = item->m_kind == MEDIA_ITEM_FOLDER ? 0 : 1;
    // The kind takes the top bit of high and three places fill its low 48 bits; the other four
    // fill low. A file whose places are 5 and 9 gives 1 << 63 | 5 << 32 | 9 << 16 and a low of 0.
    keys[size_t(i)] = {rank << 63 | head[0] << 32 | head[1] << 16 | head[2],
                       head[3] << 48 | head[4] << 32 | head[5] << 16 | head[6], uint32_t(at), count, uint32_t(i)};
  }
  // Taken once tail has stopped growing, since a growing vector may move its storage.
  const uint16_t* t = tail.data();
  const auto less = [t, &list](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // Written as k + kHead < common because common - kHead would wrap round for names shorter than
    // the head.
    const uint32_t common = std::min(a.size, b.size);
    for (uint32_t k = 0; k + kHead < common; ++k)
      if (t[a.at + k] != t[b.at + k]) return t[a.at + k] < t[b.at + k];
    if (a.size != b.size) return a.size < b.size;
    // The same first level: the later levels decide, then the order the entries came in.
    const int r = platform::CompareWordSort(list.GetAt(int(a.index))->m_texts[0].text.c_str(),
                                            list.GetAt(int(b.index))->m_texts[0].text.c_str(), true);
    return r != 0 ? r < 0 : a.index < b.index;
  };
  // A folder listed in name order is often in this order already.
  if (std::is_sorted(keys.begin(), keys.end(), less)) return;
  // No two keys are equal (the index decides last), so the sort in place keeps equal names in turn.
  std::sort(keys.begin(), keys.end(), less);
  // Slot k holds the old index of the entry that comes k-th: C, A, B gives 1, 2, 0.
  std::vector<size_t> places(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) places[k] = keys[k].index;
  list.Reorder(places);
}

BOOL CDListCtrl::HasExtension(const CString& name, const CString& ext) {
  int n = name.GetLength(), e = ext.GetLength();
  // Asks for at least one character before the dot: "a.mp3" has 5 and passes, ".mp3" has 4 and
  // doesn't.
  if (n < e + 2) return FALSE;
  CString dotted(u".");
  dotted += ext;
  return name.Right(e + 1).CompareNoCase(dotted) == 0;
}

// A negative kind means the list's own m_nKind. Kinds run from 1 to 4, for audio, video, pictures
// and text, and others match nothing.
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

// The whole path has to match, ignoring case, so a folder below one of these is not matched here.
BOOL CDListCtrl::IsExcludedScanPath(const CString& path) {
  return SameNoCase(path, u"\\SDMMC DISK\\KPL") || SameNoCase(path, u"\\RESIDENTFLASH");
}

BOOL CDListCtrl::AddItem(const CMediaItem* item, BOOL redraw) {
  if (!m_pMediaList || !item || GetItemCount() >= 30000) return FALSE;
  m_pMediaList->Add(*item);
  // Redraws if the last item falls on the page shown: with 6 a page and top 6, item 11 does and
  // item 12 doesn't.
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
  // Both forms of the view's place go back to the start, as they pointed into entries that are
  // gone.
  m_nTopIndex = 0;
  m_nScrollPos = 0;
  if (redraw) RedrawNow();
}
