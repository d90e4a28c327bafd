// The list control's model, hit test and touch and timer handlers.
#include "framework/list_ctrl.h"

#include "framework/progress.h"

int CDListCtrl::s_lastDownY = 0;
int CDListCtrl::s_lastPhotoTop = 0;

void CDListLayout::CreateImageFields(int n) {
  m_nImageFieldCount = n < 0 ? 0 : n;
  m_imageFields = new CDListImageField[size_t(m_nImageFieldCount)];
}

void CDListLayout::CreateTextFields(int n) {
  m_nTextFieldCount = n < 0 ? 0 : n;
  m_textFields = new CDListTextField[size_t(m_nTextFieldCount)];
}

// Hidden until a screen configures it.
CDListCtrl::CDListCtrl() : m_dwDownTick(GetTickCount()) { m_visible = 0; }
CDListCtrl::~CDListCtrl() = default;

void CDListCtrl::SetScrollPadding(int x, int y) { m_nContentX = x, m_nContentY = y; }

int CDListCtrl::GetItemCount() const { return m_pMediaList ? m_pMediaList->GetCount() : 0; }

CMediaItem* CDListCtrl::GetItem(int i) const {
  if (!m_pMediaList || i < 0 || i >= m_pMediaList->GetCount()) return nullptr;
  return m_pMediaList->GetAt(i);
}

int CDListCtrl::GetCurrentPosition() const {
  if (!m_pMediaList) return -1;
  int p = m_pMediaList->GetCurrent();
  return p >= 0 && p < m_pMediaList->GetCount() ? p : -1;
}

void CDListCtrl::Post(UINT msg, WPARAM w, LPARAM l) const {
  if (msg != 0) PostMessageW(UL2DGetMainWindow(), msg, w, l);
}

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

bool CDListCtrl::InList(POINT pt) const {
  return pt.x >= m_x && pt.x < m_x + m_w && pt.y >= m_y && pt.y < m_y + m_h;
}

bool CDListCtrl::InListLessBar(POINT pt) const {
  return InList(pt) && pt.x < m_x + m_w - m_scrollBar.m_rect.Width();
}

CRect CDListCtrl::CellRect(int i) const {
  int cols = m_layout.Columns();
  CRect r = m_layout.m_rcCell;
  r.OffsetRect((i % cols) * GetCellWidth(), (i / cols) * GetCellHeight());
  if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
  r.OffsetRect(m_nContentX, m_nContentY);
  return r;
}

CRect CDListCtrl::FieldRect(const CDListImageField& f, int row) const {
  CRect r = f.m_rect;
  r.OffsetRect(0, row * m_layout.m_rcCell.Height());
  if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
  r.OffsetRect(m_nContentX, m_nContentY);
  return r;
}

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
  const CDListPart& extra = m_layout.m_extraPart;
  bool scrolled = m_nScrollPos > GetCellHeight() || m_nTopIndex > 0;
  auto placeExtra = [&](CRect r, CRect* out) {
    if (extra.m_followsContent) {
      CRect overlap;
      if (scrolled && IntersectRect(&overlap, &r, &m_layout.m_rcCell)) return false;
      if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
      r.OffsetRect(m_nContentX, m_nContentY);
    }
    *out = r;
    return true;
  };
  if (m_bShowExtra) {
    for (int j = 0; j < extra.m_imageFieldCount && extra.m_imageFields; ++j) {
      CRect r;
      if (!placeExtra(extra.m_imageFields[j].m_rect, &r)) break;
      if (r.PtInRect(pt)) {
        index = LIST_HIT_PART, field = j;
        return LIST_ZONE_EXTRA_FIELD;
      }
    }
  }
  int rows = m_layout.m_nPerPage + (m_layout.m_nScrollMode != 0 ? 1 : 0);
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j < m_layout.m_nImageFieldCount && m_layout.m_imageFields; ++j) {
      const CDListImageField& f = m_layout.m_imageFields[j];
      if (!f.m_visible || !FieldRect(f, r).PtInRect(pt)) continue;
      int entry = m_nTopIndex + r;
      CMediaItem* item = GetItem(entry);
      if (j < kMediaItemParts && item && item->m_imageParts[j].shown) {
        index = entry, field = j;
        return LIST_ZONE_ITEM_FIELD;
      }
    }
  if (m_bShowExtra) {
    CRect r;
    if (placeExtra(extra.m_rect, &r) && r.PtInRect(pt)) {
      index = LIST_HIT_PART;
      return LIST_ZONE_EXTRA;
    }
  }
  int n = m_layout.m_nPerPage;
  if (m_bExtraRow)
    n += m_layout.Columns();
  else if (m_layout.m_nScrollMode != 0 && m_nRowShift != 0)
    n += 1;
  for (int i = 0; i < n; ++i)
    if (CellRect(i).PtInRect(pt)) {
      index = m_nTopIndex != 0 ? m_nTopIndex + i : i - m_layout.m_nLeadCells;
      return LIST_ZONE_ITEM;
    }
  return -1;
}

void CDListCtrl::StopAutoScroll() {
  m_nScrollStep = 10;
  StopTimer(LIST_TIMER_PAGE_UP);
  StopTimer(LIST_TIMER_PAGE_DOWN);
  m_bAutoScroll = m_bScrollingDown = m_bScrollingUp = 0;
}

void CDListCtrl::StartDeceleration() {
  if (m_bAutoScroll && m_layout.m_nScrollMode == 2) {
    ArmTimer(LIST_TIMER_DECELERATE, 1000);
    m_bDecelerate = 1;
  }
}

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
  m_dwDownTick = GetTickCount();
  if (!m_visible || m_bInputDisabled || !InList(pt)) return FALSE;
  s_lastDownY = pt.y;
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
        StopAutoScroll();
      } else if (up ? IsFirstPage(-1) : IsLastPage(-1)) {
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
      break;
    default:
      break;
  }
  if (zone > 0) {
    if (m_pOwner) m_pOwner->SetCapture();
    m_nPressZone = zone, m_nPressIndex = index, m_nPressField = field;
  }
  return FALSE;
}

BOOL CDListCtrl::OnLButtonUp(UINT, POINT pt) {
  ReleasePressFeedback();
  if (!m_visible || m_bInputDisabled) return FALSE;
  StopTimer(LIST_TIMER_LONG_PRESS);
  if (!InList(pt) || m_nPressZone < 0) return FALSE;
  ReleaseCapture();
  int index = -1, field = 0;
  int zone = HitTest(pt, &index, &field);
  if (index != LIST_HIT_PART && index >= GetItemCount()) return FALSE;
  if (!m_bAutoScroll) {
    if (zone == LIST_ZONE_ITEM_FIELD) Post(m_nItemFieldUpMsg, WPARAM(index), LPARAM(field));
    if (zone == LIST_ZONE_GROUP_FIELD) Post(m_nGroupFieldUpMsg, WPARAM(index), LPARAM(field));
    if (zone == LIST_ZONE_EXTRA_FIELD) Post(m_nExtraFieldUpMsg, WPARAM(index), LPARAM(field));
  }
  bool paged = m_layout.m_nScrollMode == 0;
  if (zone == m_nPressZone) {
    m_nPageCount = GetPageCount();
    m_nCurPage = GetPageOfItem(-1);
    switch (zone) {
      case LIST_ZONE_ITEM:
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
          StopAutoScroll();
          ArmTimer(up ? LIST_TIMER_PAGE_UP : LIST_TIMER_PAGE_DOWN, 100);
        }
        break;
      }
      case LIST_ZONE_SCROLLBAR:
        if (paged && index >= 0) {
          m_nCurPage = index;
          int top = TopOfPage(index);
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
  if (m_bAutoScroll) {
    m_bAutoScroll = m_bScrollingDown = m_bScrollingUp = 0;
    Post(m_nScrollEndMsg, 0, 0);
  }
  m_nPressZone = m_nPressIndex = -1;
  return FALSE;
}

BOOL CDListCtrl::OnMouseMove(UINT, POINT pt) {
  if (!m_visible || m_bInputDisabled) return FALSE;
  if (!InList(pt)) {
    StartDeceleration();
    ReleasePressFeedback();
    return FALSE;
  }
  int dy = pt.y - s_lastDownY;
  if (dy >= 5 || dy <= -5) StopTimer(LIST_TIMER_LONG_PRESS);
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
    } else if (m_nPressZone == LIST_ZONE_GROUP_FIELD && f && item && m_nPressField < kMediaItemParts) {
      item->m_secondImageParts[m_nPressField].imageId = UINT(f->m_images[0]);
      RedrawNow();
    }
  }
  if (index == m_nPressIndex) {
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
  if (!m_visible || m_bInputDisabled || !InListLessBar(pt)) return FALSE;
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
  // Only the timers the list armed are its own: a label's marquee may share the window and an id.
  if (id < LIST_TIMER_PAGE_DOWN || id > LIST_TIMER_LONG_PRESS || !(m_armedTimers & (1u << id))) return FALSE;
  bool paged = m_layout.m_nScrollMode == 0;
  switch (id) {
    case LIST_TIMER_PAGE_DOWN:
      if (!paged) break;
      StopTimer(id);
      if (m_nPageCount > 1 && m_nCurPage + 1 < m_nPageCount) TurnPage(m_nCurPage + 1, 1);
      break;
    case LIST_TIMER_PAGE_UP:
      if (!paged) break;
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
  if (s_lastPhotoTop == 0 || top != s_lastPhotoTop) {
    if (HWND photo = FindWindowW(nullptr, u"PHOTO_WINDOW"))
      PostMessageW(photo, m_nPhotoWindowMsg, WPARAM(top), LPARAM(direction));
  }
  s_lastPhotoTop = top;
}

