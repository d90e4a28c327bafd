// The list control's model, hit test and touch and timer handlers.
#include "framework/list_ctrl.h"

#include "framework/progress.h"

// Turns touches and timer ticks into scrolling, page changes and messages posted to the main
// window. A press is hit-tested into a zone and an index, which are remembered; the release is
// hit-tested again and acts as a click when it falls in the same zone. Timers on the owner window
// drive continued scrolling, deceleration and the long press, and a scroll step moves the pixel
// position, brings the top entry in line with it and repaints at once. Hit tests read the group
// headers left by the last paint. Touch, timer and worker entry points hold the list's lock.
int g_nListLastDownY = 0;
// Shared by all lists in the program. The value 0 also means that nothing was sent yet, so
// SendSelectionToPhotoWindow does not filter repeats after a top of 0.
int g_nListLastPhotoTop = 0;

namespace {

// Makes n default records (none for a count outside 0..max); *count and *view follow the owner.
template <typename T>
void MakeRecords(int n, int* count, std::unique_ptr<T[]>* owner, T** view) {
  *count = n < 0 || n > CDListLayout::kMaxFields ? 0 : n;
  *owner = *count > 0 ? std::make_unique<T[]>(size_t(*count)) : nullptr;
  *view = owner->get();
}

}  // namespace

// Calling this again frees the earlier records, so pointers into them become invalid. A count
// above the limit gives no records at all instead of being cut down to the limit.
void CDListLayout::CreateImageFields(int n) { MakeRecords(n, &m_nImageFieldCount, &m_ownImageFields, &m_imageFields); }

void CDListLayout::CreateTextFields(int n) { MakeRecords(n, &m_nTextFieldCount, &m_ownTextFields, &m_textFields); }

void CDListLayout::CreatePictureFields(int n) { MakeRecords(n, &m_nIconFieldCount, &m_ownIconFields, &m_iconFields); }

// Decorations share the limit CDListLayout::kMaxFields with the layout's fields.
void CDListScrollBar::CreateDecorations(int n) {
  MakeRecords(n, &m_nDecorationCount, &m_ownDecorations, &m_decorations);
}

// Hidden until a screen configures it.
CDListCtrl::CDListCtrl() : m_dwDownTick(GetTickCount()) {
  m_visible = 0;
  InitializeCriticalSection(&m_lock);
}

CDListCtrl::~CDListCtrl() {
  // The worker holds the lock while it scrolls, so it has to be finished before the lock is
  // deleted.
  JoinWorker();
  DeleteCriticalSection(&m_lock);
}

// Both offsets are added to the cell and field rectangles used for hit testing; positive values
// move the content right and down.
void CDListCtrl::SetScrollPadding(int x, int y) {
  m_nContentX = x, m_nContentY = y;
  ClampScroll(TRUE);
}

// Slot 1 holds the selected image and slot 2 the pressed one. SetFileRowImages takes and stores
// these two the other way round, so the arguments and slots of the two methods are not
// interchangeable.
void CDListCtrl::SetFolderRowImages(int normal, int selected, int pressed) {
  m_folderRowImages[0] = normal, m_folderRowImages[1] = selected, m_folderRowImages[2] = pressed;
}

void CDListCtrl::SetFileRowImages(int normal, int pressed, int selected) {
  m_fileRowImages[0] = normal, m_fileRowImages[1] = pressed, m_fileRowImages[2] = selected;
}

int CDListCtrl::GetItemCount() const { return m_pMediaList ? m_pMediaList->GetCount() : 0; }

// Callers rely on the null result for an index outside the list, such as the -1 that stands for no
// press.
CMediaItem* CDListCtrl::GetItem(int i) const {
  if (!m_pMediaList || i < 0 || i >= m_pMediaList->GetCount()) return nullptr;
  return m_pMediaList->GetAt(i);
}

// A stored position that no longer fits the list, for example after it became shorter, is reported
// as -1. GetCurrentItemIndex passes on the media list's answer without such a check.
int CDListCtrl::GetCurrentPosition() const {
  if (!m_pMediaList) return -1;
  int p = m_pMediaList->GetCurrent();
  return p >= 0 && p < m_pMediaList->GetCount() ? p : -1;
}

int CDListCtrl::GetCurrentItemIndex() const { return m_pMediaList ? m_pMediaList->GetCurrentItemIndex() : -1; }

void CDListCtrl::SetCurrentItem(int p) {
  if (m_pMediaList) m_pMediaList->SetCurrent(p);
}

int CDListCtrl::NextItem() { return m_pMediaList ? m_pMediaList->Next() : -1; }

int CDListCtrl::PrevItem() { return m_pMediaList ? m_pMediaList->Prev() : -1; }

void CDListCtrl::BuildPlayOrder(BOOL shuffle) {
  if (m_pMediaList) m_pMediaList->BuildOrder(shuffle);
}

// A message id of 0 switches that notification off. Posting returns at once, so the receiver does
// not run inside this call while the list's lock is held.
void CDListCtrl::Post(UINT msg, WPARAM w, LPARAM l) const {
  if (msg != 0) PostMessageW(UL2DGetMainWindow(), msg, w, l);
}

// The armed timers are kept as one bit per id, so ids must stay below 32: id 3 sets the bit with
// value 8. Arming an id that is already running restarts its interval.
void CDListCtrl::ArmTimer(UINT_PTR id, UINT ms) {
  if (!m_pOwner) return;
  m_pOwner->SetTimer(id, ms);
  m_armedTimers |= 1u << id;
}

void CDListCtrl::StopTimer(UINT_PTR id) {
  if (!(m_armedTimers & (1u << id))) return;  // another element of the window may use the same id
  m_armedTimers &= ~(1u << id);
  if (m_pOwner) m_pOwner->KillTimer(id);
}

// The left and top edges belong to the list and the right and bottom ones do not: with m_x 10 and
// m_w 100, x runs from 10 to 109.
bool CDListCtrl::InList(POINT pt) const {
  return pt.x >= m_x && pt.x < m_x + m_w && pt.y >= m_y && pt.y < m_y + m_h;
}

// The bar is taken to stand at the right edge, so its width is cut off there. A bar with an empty
// rectangle leaves the full width.
bool CDListCtrl::InListLessBar(POINT pt) const {
  return InList(pt) && pt.x < m_x + m_w - m_scrollBar.m_rect.Width();
}

// Here i is a place on the screen, not an entry. With 2 columns, place 5 is column 1 of row 2, so
// the first cell is moved one cell width right and two cell heights down. In the scroll modes
// m_nRowShift adds the part of a row by which the content is shifted.
CRect CDListCtrl::CellRect(int i) const {
  int cols = m_layout.Columns();
  CRect r = m_layout.m_rcCell;
  r.OffsetRect((i % cols) * GetCellWidth(), (i / cols) * GetCellHeight());
  if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
  r.OffsetRect(m_nContentX, m_nContentY);
  return r;
}

// Field rectangles describe the first row and are moved down one cell height per row; no column
// offset is applied.
CRect CDListCtrl::FieldRect(const CDListImageField& f, int row) const {
  CRect r = f.m_rect;
  r.OffsetRect(0, row * m_layout.m_rcCell.Height());
  if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
  r.OffsetRect(m_nContentX, m_nContentY);
  return r;
}

// The order decides which zone wins where areas overlap. Fields lie within the area of the cells,
// so they are tested first, or a touch on one would count as a touch on its entry. Either pointer
// may be null. For the bar the index is a page, for the scroll buttons it stays -1, and the field
// is written only for the field zones.
int CDListCtrl::HitTest(POINT pt, int* pIndex, int* pField) {
  int dummyIndex = -1, dummyField = 0;
  int& index = pIndex ? *pIndex : dummyIndex;
  int& field = pField ? *pField : dummyField;
  index = -1;
  if (m_btnScrollUp.m_touchRect.PtInRect(pt)) return LIST_ZONE_SCROLL_UP;
  if (m_btnScrollDown.m_touchRect.PtInRect(pt)) return LIST_ZONE_SCROLL_DOWN;
  if (m_scrollBar.m_touchRect.PtInRect(pt)) {
    index = PageAtPoint(pt.x, pt.y);
    return LIST_ZONE_SCROLLBAR;
  }
  int zone = HitTestFields(pt, &index, &field);
  if (zone != -1) return zone;
  return HitTestCells(pt, &index);
}

namespace {

// All four edges are excluded, whereas PtInRect includes the left and top ones. For a header from
// y 100 to 130, only 101 to 129 count.
bool Strictly(const CRect& r, POINT pt) { return pt.x > r.left && pt.x < r.right && pt.y > r.top && pt.y < r.bottom; }

}  // namespace

// Walks the group headers of the last paint for a rectangle of a cell: headers wholly above
// the point push it down; a header holding the point gives its entry in *headerIndex.
// Returns the position in m_vecGroups of that header, or -1.
int CDListCtrl::WalkGroupsFor(CRect* r, POINT pt, bool needX, int* headerIndex) const {
  if (!m_layout.m_groupPart.m_shown) return -1;
  for (size_t g = 0; g < m_vecGroups.size(); ++g) {
    const CDListGroupItemInfo& header = m_vecGroups[g];
    if (header.m_index == LIST_HIT_PART) continue;  // the extra part is no header
    const CRect& h = header.m_rect;
    // With needX set, a header that does not reach the point's column neither moves the rectangle
    // nor catches the point. Without it, a header acts across the full width.
    if (needX && !(pt.x > h.left && pt.x < h.right)) continue;
    if (needX ? Strictly(h, pt) : (pt.y > h.top && pt.y < h.bottom)) {
      *headerIndex = header.m_index;
      return int(g);
    }
    // A cell rectangle is computed as if there were no headers, so each header above the point
    // moves it down. With a header from 40 to 70 and the point at y 90, a cell at 40 to 100
    // becomes 70 to 130. The walk stops at the first header below the point, so m_vecGroups has to
    // run from top to bottom.
    if (h.bottom <= pt.y)
      r->OffsetRect(0, h.Height());
    else if (h.top >= pt.y)
      break;
  }
  return -1;
}

int CDListCtrl::HitTestFields(POINT pt, int* pIndex, int* pField) {
  const CDListPart& extra = m_layout.m_extraPart;
  // Once the list has moved by more than one cell height or its top entry has changed, an extra
  // part that follows the content has given its place to ordinary entries. Its fields overlapping
  // the cell area are then no longer hit.
  bool scrolled = m_nScrollPos > GetCellHeight() || m_nTopIndex > 0;
  if (m_bShowExtra) {
    for (int j = 0; j < extra.m_imageFieldCount && extra.m_imageFields; ++j) {
      CRect r = extra.m_imageFields[j].m_rect;
      if (extra.m_followsContent) {
        CRect overlap;
        if (scrolled && IntersectRect(&overlap, &r, &m_layout.m_rcCell)) break;
        if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
        r.OffsetRect(m_nContentX, m_nContentY);
      }
      if (r.PtInRect(pt)) {
        *pIndex = LIST_HIT_PART, *pField = j;
        return LIST_ZONE_EXTRA_FIELD;
      }
    }
  }
  const CDListPart& group = m_layout.m_groupPart;
  // The scroll modes can show a partial row at the bottom, so with 5 per page they test rows 0 to
  // 5 and the paged mode tests 0 to 4.
  int rows = m_layout.m_nPerPage + (m_layout.m_nScrollMode != 0 ? 1 : 0);
  for (int row = 0; row < rows; ++row)
    for (int j = 0; j < m_layout.m_nImageFieldCount && m_layout.m_imageFields; ++j) {
      const CDListImageField& f = m_layout.m_imageFields[j];
      if (!f.m_visible) continue;
      CRect r = FieldRect(f, row);
      int headerEntry = -1;
      int g = WalkGroupsFor(&r, pt, false, &headerEntry);
      if (g >= 0) {
        // The point lies on a header: its own fields are placed at the header.
        const CRect& h = m_vecGroups[size_t(g)].m_rect;
        CMediaItem* item = GetItem(headerEntry);
        for (int k = 0; k < group.m_imageFieldCount && group.m_imageFields; ++k) {
          const CDListImageField& gf = group.m_imageFields[k];
          if (!gf.m_visible) continue;
          // The field's top is stored relative to the layout's group part and is moved to where
          // the header was painted. With a group part at 10, a field at 14 and a header at 200, it
          // lands at 204. The left edge is used as it stands.
          CRect at(gf.m_rect.left, h.top + gf.m_rect.top - group.m_rect.top, 0, 0);
          at.right = at.left + gf.m_rect.Width(), at.bottom = at.top + gf.m_rect.Height();
          // A field is hit only if the entry shows that part; the bound keeps k inside the entry's
          // part array. Otherwise the search goes on, and the touch can still reach the cell or
          // header below.
          if (at.PtInRect(pt) && item && k < kMediaItemParts && item->m_secondImageParts[k].shown) {
            *pIndex = headerEntry, *pField = k;
            return LIST_ZONE_GROUP_FIELD;
          }
        }
      }
      if (!r.PtInRect(pt)) continue;
      int entry = m_nTopIndex + row;
      CMediaItem* item = GetItem(entry);
      if (j < kMediaItemParts && item && item->m_imageParts[j].shown) {
        *pIndex = entry, *pField = j;
        return LIST_ZONE_ITEM_FIELD;
      }
    }
  return -1;
}

int CDListCtrl::HitTestCells(POINT pt, int* pIndex) {
  const CDListPart& extra = m_layout.m_extraPart;
  if (m_bShowExtra) {
    CRect r = extra.m_rect;
    bool skip = false;
    if (extra.m_followsContent) {
      CRect overlap;
      bool scrolled = m_nScrollPos > GetCellHeight() || m_nTopIndex > 0;
      skip = scrolled && IntersectRect(&overlap, &r, &m_layout.m_rcCell);
      if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
      r.OffsetRect(m_nContentX, m_nContentY);
    }
    if (!skip && r.PtInRect(pt)) {
      *pIndex = LIST_HIT_PART;
      return LIST_ZONE_EXTRA;
    }
  }
  // The scroll modes test cells beyond the page because the content may be shifted. With 8 per
  // page and 2 columns, an extra row makes it 10.
  int n = m_layout.m_nPerPage;
  if (m_bExtraRow)
    n += m_layout.Columns();
  else if (m_layout.m_nScrollMode != 0 && m_nRowShift != 0)
    n += 1;
  for (int i = 0; i < n; ++i) {
    CRect r = CellRect(i);
    int headerEntry = -1;
    if (WalkGroupsFor(&r, pt, true, &headerEntry) >= 0) {
      *pIndex = headerEntry;
      return LIST_ZONE_GROUP;
    }
    // At the top of the list the first m_nLeadCells cells hold no entry. With 2 of them, cell 0
    // gives -2 and cell 2 gives entry 0. The zone is still that of an entry, so callers have to
    // check for a negative index before using it.
    if (r.PtInRect(pt)) {
      *pIndex = m_nTopIndex != 0 ? m_nTopIndex + i : i - m_layout.m_nLeadCells;
      return LIST_ZONE_ITEM;
    }
  }
  return -1;
}

// The step goes back to 10, so the next mode 2 scroll begins gently with 14. Both direction timers
// are stopped, but the deceleration timer and its flag are left alone.
void CDListCtrl::StopAutoScroll() {
  m_nScrollStep = 10;
  StopTimer(LIST_TIMER_PAGE_UP);
  StopTimer(LIST_TIMER_PAGE_DOWN);
  m_bAutoScroll = m_bScrollingDown = m_bScrollingUp = 0;
}

// The flag makes the following steps shrink, and the timer ends the scroll after a second. The
// timer is needed because a step that has shrunk to 0 still re-arms the step timer.
void CDListCtrl::StartDeceleration() {
  if (m_bAutoScroll && m_layout.m_nScrollMode == 2) {
    ArmTimer(LIST_TIMER_DECELERATE, 1000);
    m_bDecelerate = 1;
  }
}

void CDListCtrl::ArmScrollDownTimer() { ArmTimer(LIST_TIMER_PAGE_DOWN, 100); }

void CDListCtrl::ArmScrollUpTimer() { ArmTimer(LIST_TIMER_PAGE_UP, 100); }

namespace {

// Mode 2 speeds up by 4 pixels a step and, decelerating, loses four tenths of the step until
// it is 10 or less; mode 1 moves a whole cell.
int NextStep(int step, int mode, bool decelerate, int cellHeight) {
  if (mode != 2) return cellHeight;
  if (!decelerate) return step + 4;
  // The division drops the remainder, so a step of 50 goes to 30, 18 and 14, then reaches 10 and
  // becomes 0.
  step -= (step / 10) * 4;
  return step <= 10 ? 0 : step;
}

}  // namespace

void CDListCtrl::ScrollStepDown() {
  // The flags are set before the page check, so a press on the button of a one-page list counts as
  // scrolling until the release clears them.
  m_bAutoScroll = 1, m_bScrollingUp = 0, m_bScrollingDown = 1;
  int pages = GetPageCount();
  if (pages < 2 || m_nCurPage > pages) return;
  m_nScrollStep = NextStep(m_nScrollStep, m_layout.m_nScrollMode, m_bDecelerate, GetCellHeight());
  m_nScrollPos += m_nScrollStep;
  long long content = ContentHeight(TRUE);
  int visible = VisibleHeight();
  // The end is reached when the view touches the bottom of the content. With content 1000, view
  // 300 and a new position of 704, the position is set back to 700. Content shorter than the view
  // gives 0.
  if (m_nScrollPos + visible >= content) {
    m_nScrollPos = content - visible < 0 ? 0 : content - visible;
    StopAutoScroll();
  } else {
    ArmScrollDownTimer();
  }
  SyncTopFromScroll(m_layout.m_groupPart.m_shown);
  // The button looks pressed for this one paint, and not while decelerating. When the end was
  // reached, StopAutoScroll has already cleared m_bScrollingDown, so the last step draws it
  // released.
  m_btnScrollDown.m_flag = m_bScrollingDown && !m_bDecelerate;
  RedrawNow();
  m_btnScrollDown.m_flag = 0;
}

// No page check is needed on the way up, because the position is simply held at 0.
void CDListCtrl::ScrollStepUp() {
  m_bAutoScroll = 1, m_bScrollingUp = 1, m_bScrollingDown = 0;
  m_nScrollStep = NextStep(m_nScrollStep, m_layout.m_nScrollMode, m_bDecelerate, GetCellHeight());
  m_nScrollPos -= m_nScrollStep;
  if (m_nScrollPos <= 0) {
    m_nScrollPos = 0;
    StopAutoScroll();
  } else {
    ArmScrollUpTimer();
  }
  SyncTopFromScroll(m_layout.m_groupPart.m_shown);
  m_btnScrollUp.m_flag = m_bScrollingUp && !m_bDecelerate;
  RedrawNow();
  m_btnScrollUp.m_flag = 0;
}

void CDListCtrl::DragTowardsEnd(int distance) {
  // A scroll still running the other way has to stop first, or its timer would pull against the
  // drag.
  if (m_bScrollingUp) StopAutoScroll();
  int pages = GetPageCount();
  if (pages < 1 || m_nCurPage > pages) return;
  m_nScrollPos += distance;
  // A drag uses the same flags as an automatic scroll, and this is what keeps the release from
  // being taken as a click.
  m_bAutoScroll = 1, m_bScrollingDown = 1, m_bScrollingUp = 0;
  ClampScroll(TRUE);
  RedrawNow();
}

void CDListCtrl::DragTowardsStart(int distance) {
  if (m_bScrollingDown) StopAutoScroll();
  m_nScrollPos -= distance;
  m_bAutoScroll = 1, m_bScrollingUp = 1, m_bScrollingDown = 0;
  if (m_nScrollPos < 0) m_nScrollPos = 0;
  SyncTopFromScroll(m_layout.m_groupPart.m_shown);
  RedrawNow();
}

// Worker entry points: one scroll operation on another thread, under the list's lock.
enum { kWorkDragEnd = 1, kWorkDragStart, kWorkStepDown, kWorkStepUp };

// Do not call this, or a Start...Worker method, while holding the list's lock: the worker needs
// that lock to finish, so both would wait forever.
void CDListCtrl::JoinWorker() {
  if (!m_worker) return;
  WaitForSingleObject(m_worker->m_hThread, INFINITE);
  delete m_worker;
  m_worker = nullptr;
}

UINT CDListCtrl::WorkerProc(LPVOID p) {
  CDListCtrl* list = static_cast<CDListCtrl*>(p);
  Guard guard(*list);
  switch (list->m_workerOp) {
    case kWorkDragEnd: list->DragTowardsEnd(list->m_workerDistance); break;
    case kWorkDragStart: list->DragTowardsStart(list->m_workerDistance); break;
    case kWorkStepDown: list->ScrollStepDown(); break;
    case kWorkStepUp: list->ScrollStepUp(); break;
    default: break;
  }
  return 0;
}

void CDListCtrl::StartWorker(int op, int distance) {
  // There is one slot for the operation and its distance, so the previous worker has to be done
  // before they are overwritten.
  JoinWorker();
  {
    Guard guard(*this);
    m_workerOp = op, m_workerDistance = distance;
  }
  // The thread starts suspended so that m_bAutoDelete is cleared before it can run. A quick worker
  // could otherwise delete its own object, and JoinWorker would then use freed memory.
  m_worker = AfxBeginThread(&CDListCtrl::WorkerProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!m_worker) return;
  m_worker->m_bAutoDelete = FALSE;  // kept to be joined
  m_worker->ResumeThread();
}

// TRUE means that the worker was started, not that the scroll is done.
BOOL CDListCtrl::StartDragEndWorker(int distance) {
  StartWorker(kWorkDragEnd, distance);
  return m_worker != nullptr;
}

BOOL CDListCtrl::StartDragStartWorker(int distance) {
  StartWorker(kWorkDragStart, distance);
  return m_worker != nullptr;
}

BOOL CDListCtrl::StartStepDownWorker() {
  StartWorker(kWorkStepDown, 0);
  return m_worker != nullptr;
}

BOOL CDListCtrl::StartStepUpWorker() {
  StartWorker(kWorkStepUp, 0);
  return m_worker != nullptr;
}

// This paints straight away on the client area instead of waiting for a paint message. Without an
// owner window it does nothing.
void CDListCtrl::RedrawNow() {
  if (!m_pOwner || !m_pOwner->GetSafeHwnd()) return;
  CClientDC client(m_pOwner);
  Draw(&client);
}

void CDListCtrl::ReleasePressFeedback() {
  CMediaItem* item = GetItem(m_nPressIndex);
  if (item && item->m_kind == MEDIA_ITEM_FOLDER) {
    item->m_pressed = 0;
    RedrawNow();
  }
}

BOOL CDListCtrl::OnLButtonDown(UINT, POINT pt) {
  Guard guard(*this);
  m_dwDownTick = GetTickCount();
  if (!m_visible || m_bInputDisabled || !InList(pt)) return FALSE;
  // The anchor later follows the finger, while m_ptDragStart keeps the place of the press. A touch
  // on the bar does not start a drag.
  if (m_layout.m_nScrollMode == 2 && InListLessBar(pt)) {
    m_ptDragAnchor = m_ptDragStart = CPoint(pt.x, pt.y);
    m_dwDragTick = GetTickCount();
  }
  g_nListLastDownY = pt.y;
  // Clearing these first means that a press which returns early, such as one on an empty cell,
  // leaves nothing for the release to act on.
  m_nPressZone = m_nPressIndex = -1;
  m_bLeavePosted = 0;
  m_bDecelerate = 0;
  StopTimer(LIST_TIMER_DECELERATE);
  int index = -1, field = 0;
  int zone = HitTest(pt, &index, &field);
  if (index != LIST_HIT_PART && index >= GetItemCount()) return FALSE;
  bool paged = m_layout.m_nScrollMode == 0;
  switch (zone) {
    case LIST_ZONE_ITEM_FIELD:
      if (!m_bAutoScroll) Post(m_nItemFieldDownMsg, WPARAM(index), LPARAM(field));
      break;
    case LIST_ZONE_GROUP_FIELD:
      if (!m_bAutoScroll) Post(m_nGroupFieldDownMsg, WPARAM(index), LPARAM(field));
      break;
    case LIST_ZONE_EXTRA_FIELD:
      if (!m_bAutoScroll) Post(m_nExtraFieldDownMsg, WPARAM(index), LPARAM(field));
      break;
    case LIST_ZONE_ITEM: {
      if (index >= 0 && !m_bAutoScroll) {
        CMediaItem* item = GetItem(index);
        if (!item) return FALSE;
        if (item->m_kind == MEDIA_ITEM_FOLDER) {
          item->m_pressed = 1;
          if (!m_bNoPressRedraw) RedrawNow();
        }
      }
      if (m_bPressMsgs) Post(m_nItemPressMsg, WPARAM(index), 0);
      // The flag set by OnLButtonDblClk is used up here, and the message comes in addition to the
      // press message.
      if (m_bDoubleClick && m_nDoubleClickMsg != 0) {
        Post(m_nDoubleClickMsg, WPARAM(index), 0);
        m_bDoubleClick = 0;
      }
      ArmTimer(LIST_TIMER_LONG_PRESS, 2000);
      m_nLongPressIndex = index;
      break;
    }
    case LIST_ZONE_GROUP:
      if (m_bPressMsgs) Post(m_nGroupPressMsg, WPARAM(index), 0);
      break;
    case LIST_ZONE_EXTRA:
      if (m_bPressMsgs) Post(m_nExtraPressMsg, 0, 0);
      break;
    case LIST_ZONE_SCROLL_UP:
    case LIST_ZONE_SCROLL_DOWN: {
      bool up = zone == LIST_ZONE_SCROLL_UP;
      Post(up ? m_nScrollUpPressMsg : m_nScrollDownPressMsg, 0, 0);
      if (!paged) {
        // Stopping first resets the step size; the step that follows is taken at once and arms the
        // timer for the next.
        StopAutoScroll();
        up ? ScrollStepUp() : ScrollStepDown();
      } else if (up ? IsFirstPage(-1) : IsLastPage(-1)) {
        // On the first or last page the button has nothing to do, so the press is dropped and
        // neither capture nor release action follows.
        zone = -1;
      } else {
        (up ? m_btnScrollUp : m_btnScrollDown).m_flag = 1;
        RedrawNow();
        Post(m_nPageChangeMsg, 0, 0);
      }
      break;
    }
    case LIST_ZONE_SCROLLBAR:
      Post(m_nScrollBarPressMsg, 0, 0);
      if (!paged) {
        long long pos = ScrollPosAtPoint(pt.x, pt.y);
        if (pos >= 0) m_nScrollPos = pos;
        ClampScroll(TRUE);
        RedrawNow();
        Post(m_nScrollEndMsg, 0, 0);
      }
      break;
    default:
      break;
  }
  // With the mouse captured, the release still arrives when the finger leaves the window. The
  // press is recorded for OnLButtonUp to compare with.
  if (zone > 0) {
    if (m_pOwner) m_pOwner->SetCapture();
    m_nPressZone = zone, m_nPressIndex = index, m_nPressField = field;
  }
  return FALSE;
}

BOOL CDListCtrl::OnLButtonUp(UINT, POINT pt) {
  Guard guard(*this);
  // This comes before the visibility check, so a folder does not keep its pressed look when the
  // list was hidden or disabled during the touch.
  ReleasePressFeedback();
  if (!m_visible || m_bInputDisabled) return FALSE;
  StopTimer(LIST_TIMER_LONG_PRESS);
  // The capture is given back, and a drag or scroll that began off the entries, left the list or
  // ends over an empty cell still ends here: left running, the next tap would count as scrolling.
  auto endDrag = [&] {
    if (!m_bAutoScroll) return;
    StopAutoScroll();
    Post(m_nScrollEndMsg, 0, 0);
  };
  if (!InList(pt) || m_nPressZone < 0) {
    if (m_nPressZone >= 0) ReleaseCapture();
    endDrag();
    return FALSE;
  }
  ReleaseCapture();
  int index = -1, field = 0;
  int zone = HitTest(pt, &index, &field);
  if (index != LIST_HIT_PART && index >= GetItemCount()) {
    endDrag();
    return FALSE;
  }
  // These messages depend only on where the finger is lifted, not on where it was pressed.
  if (!m_bAutoScroll) {
    if (zone == LIST_ZONE_ITEM_FIELD) Post(m_nItemFieldUpMsg, WPARAM(index), LPARAM(field));
    if (zone == LIST_ZONE_GROUP_FIELD) Post(m_nGroupFieldUpMsg, WPARAM(index), LPARAM(field));
    if (zone == LIST_ZONE_EXTRA_FIELD) Post(m_nExtraFieldUpMsg, WPARAM(index), LPARAM(field));
  }
  bool paged = m_layout.m_nScrollMode == 0;
  if (zone == m_nPressZone) {
    // The page timers work with these two stored values, so they are brought up to date before a
    // page turn can be armed below.
    m_nPageCount = GetPageCount();
    m_nCurPage = GetPageOfItem(-1);
    switch (zone) {
      case LIST_ZONE_ITEM:
        // The release index only has to be a real entry; the messages below carry the index that
        // was pressed.
        if (index >= 0 && !m_bAutoScroll) {
          LPARAM position = LPARAM(m_pMediaList ? m_pMediaList->GetCurrent() : -1);
          if (m_bPressMsgs) {
            Post(m_nItemClickMsg, WPARAM(m_nPressIndex), position);
          } else if (CMediaItem* item = GetItem(m_nPressIndex)) {
            if (item->m_kind == MEDIA_ITEM_FOLDER) {
              item->m_pressed = 0;
              Post(m_nFolderClickMsg, WPARAM(m_nPressIndex), LPARAM(item->m_userWord));
            } else {
              Post(m_nItemClickMsg, WPARAM(m_nPressIndex), position);
              StopTimer(LIST_TIMER_LONG_PRESS);
            }
          }
        }
        break;
      case LIST_ZONE_GROUP:
        if (index == m_nPressIndex && !m_bAutoScroll && m_bPressMsgs)
          Post(m_nGroupClickMsg, WPARAM(index), LPARAM(m_pMediaList ? m_pMediaList->GetCurrent() : -1));
        break;
      case LIST_ZONE_EXTRA:
        if (index == m_nPressIndex) Post(m_nExtraClickMsg, 0, 0);
        break;
      case LIST_ZONE_SCROLL_UP:
      case LIST_ZONE_SCROLL_DOWN: {
        bool up = zone == LIST_ZONE_SCROLL_UP;
        (up ? m_btnScrollUp : m_btnScrollDown).m_flag = 0;
        RedrawNow();
        if (!paged) {
          StopAutoScroll();
          Post(m_nScrollEndMsg, 0, 0);
        } else if (!(up ? IsFirstPage(-1) : IsLastPage(-1))) {
          // Stopping both direction timers first leaves at most one page turn waiting. The page
          // itself is turned by OnTimer after 100 ms, once the released button has been painted.
          StopAutoScroll();
          ArmTimer(up ? LIST_TIMER_PAGE_UP : LIST_TIMER_PAGE_DOWN, 100);
        }
        break;
      }
      case LIST_ZONE_SCROLLBAR:
        if (paged && index >= 0) {
          m_nCurPage = index;
          int top = TopOfPage(index);
          // Direction 0 marks a jump to a page, while turning pages by button passes 1 or -1.
          SendSelectionToPhotoWindow(top, 0);
          if (top != m_nTopIndex) {
            m_nTopIndex = top;
            Post(m_nPageChangeMsg, 0, 0);
            RedrawNow();
            NKDbgPrintfW(u"\n Current page : %d/%d \n", m_nCurPage, m_nPageCount);
          }
        }
        break;
      default:
        break;
    }
  }
  // The scroll button case has already cleared the flag through StopAutoScroll, so the end message
  // is not posted twice.
  if (m_bAutoScroll) {
    m_bAutoScroll = m_bScrollingDown = m_bScrollingUp = 0;
    Post(m_nScrollEndMsg, 0, 0);
  }
  m_nPressZone = m_nPressIndex = -1;
  return FALSE;
}

BOOL CDListCtrl::OnMouseMove(UINT, POINT pt) {
  Guard guard(*this);
  if (!m_visible || m_bInputDisabled) return FALSE;
  if (!InList(pt)) {
    StartDeceleration();
    ReleasePressFeedback();
    return FALSE;
  }
  int dy = pt.y - g_nListLastDownY;
  // Vertical movement of 5 pixels or more from the press cancels the long press; sideways movement
  // does not.
  if (dy >= 5 || dy <= -5) StopTimer(LIST_TIMER_LONG_PRESS);
  if (m_layout.m_nScrollMode == 2 && InListLessBar(pt)) {
    m_bDecelerate = 0;
    m_ptDragNow = CPoint(pt.x, pt.y);
    m_nDragDelta = pt.y - m_ptDragAnchor.y;
    // The drag begins after more than 20 pixels and then follows each move. From an anchor at 200,
    // y 215 does nothing, 225 scrolls 25 pixels towards the start, and 228 after that scrolls 3.
    if (m_nDragDelta > 20 || m_nDragDelta < -20 || m_bAutoScroll) {
      if (m_nDragDelta > 0)
        DragTowardsStart(m_nDragDelta);
      else if (m_nDragDelta < 0)
        DragTowardsEnd(-m_nDragDelta);
      // Without moving the anchor, the distance already scrolled would be added again at the next
      // move.
      m_ptDragAnchor = m_ptDragNow;
    }
  }
  int index = -1, field = 0;
  int zone = HitTest(pt, &index, &field);
  if (index != LIST_HIT_PART && index >= GetItemCount()) {
    ReleasePressFeedback();
    return FALSE;
  }
  auto postLeave = [&] {
    if (m_bLeavePosted) return;
    UINT msg = m_nPressZone == LIST_ZONE_ITEM    ? m_nItemLeaveMsg
               : m_nPressZone == LIST_ZONE_GROUP ? m_nGroupLeaveMsg
               : m_nPressZone == LIST_ZONE_EXTRA ? m_nExtraLeaveMsg
                                                 : 0;
    // The range check relies on the item, group and extra zones having consecutive values. The
    // flag set below limits a press to one leave message.
    if (m_nPressZone < LIST_ZONE_ITEM || m_nPressZone > LIST_ZONE_EXTRA) return;
    if (m_bPressMsgs) Post(msg, WPARAM(m_nPressIndex), 0);
    m_bLeavePosted = 1;
  };
  if (m_bAutoScroll) {
    if (zone != m_nPressZone) StartDeceleration();
    postLeave();
    return FALSE;
  }
  if (zone != m_nPressZone && m_nPressIndex >= 0 && m_nPressField >= 0) {
    const CDListImageField* f = m_nPressField < m_layout.m_nImageFieldCount && m_layout.m_imageFields
                                    ? &m_layout.m_imageFields[m_nPressField]
                                    : nullptr;
    CMediaItem* item = GetItem(m_nPressIndex);
    if (m_nPressZone == LIST_ZONE_ITEM_FIELD && f && item && m_nPressField < kMediaItemParts) {
      item->m_imageParts[m_nPressField].imageId = UINT(f->m_images[0]);
      RedrawNow();
    } else if (m_nPressZone == LIST_ZONE_GROUP_FIELD && item && m_nPressField < kMediaItemParts &&
               m_nPressField < m_layout.m_groupPart.m_imageFieldCount && m_layout.m_groupPart.m_imageFields) {
      item->m_secondImageParts[m_nPressField].imageId =
          UINT(m_layout.m_groupPart.m_imageFields[m_nPressField].m_images[0]);
      RedrawNow();
    } else if (m_nPressZone == LIST_ZONE_EXTRA_FIELD && m_nPressField < m_layout.m_extraPart.m_imageFieldCount &&
               m_layout.m_extraPart.m_imageFields) {
      // The extra part has no list entry to carry its image, so the field record itself is put
      // back to its first image.
      CDListImageField& ef = m_layout.m_extraPart.m_imageFields[m_nPressField];
      ef.m_fixedImage = ef.m_images[0];
      RedrawNow();
    }
  }
  if (index == m_nPressIndex) {
    // A header carries the index of an entry, so moving from that entry onto its header keeps the
    // index and changes only the zone. The leave message therefore needs this separate case.
    if (m_nPressZone == LIST_ZONE_ITEM && zone == LIST_ZONE_GROUP && !m_bLeavePosted) {
      if (m_bPressMsgs) Post(m_nItemLeaveMsg, WPARAM(m_nPressIndex), 0);
      m_bLeavePosted = 1;
    }
  } else {
    postLeave();
  }
  return FALSE;
}

BOOL CDListCtrl::OnLButtonDblClk(UINT flags, POINT pt) {
  Guard guard(*this);
  if (!m_visible || m_bInputDisabled || !InListLessBar(pt)) return FALSE;
  // The second press of a double click arrives in place of a normal press, so it is passed on to
  // OnLButtonDown. That method takes the lock again, which works because the same thread already
  // owns it.
  m_bDoubleClick = 1;
  return OnLButtonDown(flags, pt);
}

void CDListCtrl::TurnPage(int page, int direction) {
  m_nCurPage = page;
  m_nTopIndex = TopOfPage(page);
  RedrawNow();
  SendSelectionToPhotoWindow(m_nTopIndex, direction);
}

BOOL CDListCtrl::OnTimer(UINT_PTR id) {
  // Rejecting foreign ids first also keeps the shift below within the width of the mask.
  if (id < LIST_TIMER_PAGE_DOWN || id > LIST_TIMER_LONG_PRESS) return FALSE;
  Guard guard(*this);
  // Only the timers the list armed are its own: a label's marquee may share the window and an id.
  if (!(m_armedTimers & (1u << id))) return FALSE;
  bool paged = m_layout.m_nScrollMode == 0;
  switch (id) {
    case LIST_TIMER_PAGE_DOWN:
      if (!paged) {
        ScrollStepDown();
        break;
      }
      // A window timer repeats until it is stopped, so it is stopped here to turn just one page.
      StopTimer(id);
      // Pages count from 0: with 3 pages, page 2 is the last and is not turned further.
      if (m_nPageCount > 1 && m_nCurPage + 1 < m_nPageCount) TurnPage(m_nCurPage + 1, 1);
      break;
    case LIST_TIMER_PAGE_UP:
      if (!paged) {
        ScrollStepUp();
        break;
      }
      StopTimer(id);
      if (m_nPageCount > 1 && m_nCurPage > 0) TurnPage(m_nCurPage - 1, -1);
      break;
    case LIST_TIMER_DECELERATE:
      StopTimer(id);
      StopAutoScroll();
      m_bDecelerate = 0;
      break;
    case LIST_TIMER_LONG_PRESS:
      StopTimer(id);
      Post(m_nLongPressMsg, WPARAM(m_nLongPressIndex), 0);
      m_nLongPressIndex = -1;
      break;
    default:
      break;
  }
  return FALSE;
}

void CDListCtrl::SendSelectionToPhotoWindow(int top, int direction) {
  if (m_nPhotoWindowMsg == 0) return;
  // A top that was just sent is not sent again, except 0, which goes out each time.
  if (g_nListLastPhotoTop == 0 || top != g_nListLastPhotoTop) {
    if (HWND photo = FindWindowW(nullptr, u"PHOTO_WINDOW"))
      PostMessageW(photo, m_nPhotoWindowMsg, WPARAM(top), LPARAM(direction));
  }
  // The value is recorded even if no window with that title was found.
  g_nListLastPhotoTop = top;
}

