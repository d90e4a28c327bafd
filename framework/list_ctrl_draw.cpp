// The list control's paint: background, entries, scroll bar and scroll buttons.
#include "framework/list_ctrl.h"

namespace {

int StateOf(const CMediaItem& item) { return item.m_pressed ? 1 : item.m_selected ? 2 : 0; }

}  // namespace

void CDListCtrl::DrawImageIn(CDC* dc, int id, const CRect& r) {
  if (id != 0 && m_pDrawer) m_pDrawer->DrawImagePart(dc, id, r.left, r.top, r.Width(), r.Height(), 0, 0, SRCCOPY);
}

CRect CDListCtrl::PlaceForEntry(CRect r, int index, BOOL local) const {
  int cols = m_layout.Columns();
  int slot = index == LIST_HIT_PART ? 0 : index - m_nTopIndex + (m_nTopIndex == 0 ? m_layout.m_nLeadCells : 0);
  r.OffsetRect((slot % cols) * GetCellWidth(), (slot / cols) * GetCellHeight());
  if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
  r.OffsetRect(m_nContentX, m_nGroupsHeight + m_nContentY);
  if (local) r.OffsetRect(-m_x, -m_y);
  return r;
}

void CDListCtrl::DrawBackground(CDC* dc) {
  if (!dc) return;
  int w = m_w - m_scrollBar.m_rect.Width();
  if (m_nBackImage == -1 || !m_pDrawer)
    dc->FillSolidRect(m_x, m_y, w, m_h, m_crBack);
  else
    m_pDrawer->DrawImageRect(dc, m_nBackImage, m_x, m_y, w, m_h);
}

void CDListCtrl::Draw(CDC* dc) {
  if (!dc || !m_visible || m_w <= 0 || m_h <= 0 || !m_pDrawer) return;
  CUL2DMemDC surface;
  surface.Create(*dc, m_w, m_h);
  DrawInto(&surface, TRUE, TRUE);
  m_pDrawer->BlitDC(dc, m_x, m_y, m_w, m_h, &surface, 0, 0, SRCCOPY, 0);
  surface.Release();
}

void CDListCtrl::DrawInto(CDC* dc, BOOL local, BOOL withScrollParts) {
  if (!dc || !m_visible || m_w <= 0 || m_h <= 0) return;
  int x = local ? 0 : m_x, y = local ? 0 : m_y;
  if (m_nBackImage == -1 || !m_pDrawer)
    dc->FillSolidRect(x, y, m_w, m_h, m_crBack);
  else
    m_pDrawer->DrawImagePart(dc, m_nBackImage, x, y, m_w, m_h, 0, 0, SRCCOPY);
  DrawItems(dc, local);
  if (withScrollParts) {
    DrawScrollBar(dc, local, -1);
    DrawScrollUpButton(dc, local, m_btnScrollUp.m_flag);
    DrawScrollDownButton(dc, local, m_btnScrollDown.m_flag);
  }
}

void CDListCtrl::DrawItems(CDC* dc, BOOL local) {
  if (!m_visible || GetItemCount() == 0) return;
  if (m_nTopIndex < 0) m_nTopIndex = 0;
  m_vecGroups.clear();
  m_nGroupsHeight = 0;
  int n = m_layout.m_nPerPage;
  if (m_bExtraRow)
    n += m_layout.Columns();
  else if (m_layout.m_nScrollMode != 0 && m_nRowShift != 0)
    n += 1;
  if (m_nScrollPos <= GetCellHeight()) n -= m_layout.m_nLeadCells;
  CMediaListLock lock(*m_pMediaList);
  for (int i = 0; i < n; ++i)
    if (CMediaItem* item = GetItem(m_nTopIndex + i))
      DrawItem(dc, local, m_nTopIndex + i, item->m_selected, item->m_pressed);
}

BOOL CDListCtrl::DrawItem(CDC* dc, BOOL local, int index, BOOL, BOOL) {
  if (!m_visible || GetItemCount() == 0 || index < m_nTopIndex) return FALSE;
  int end = m_nTopIndex + m_layout.m_nPerPage + (m_bExtraRow ? m_layout.Columns() : 0);
  if (m_layout.m_nScrollMode == 2 ? index > end : index >= end) return FALSE;
  CMediaItem* item = GetItem(index);
  if (!item) return FALSE;
  int state = StateOf(*item);
  static const int kRowSlot[3] = {0, 2, 1};  // the entry's backgrounds are normal, selected, pressed
  DrawImageIn(dc, int(item->m_backgrounds[kRowSlot[state]]), PlaceForEntry(m_layout.m_rcCell, index, local));
  int images = std::min<int>(m_layout.m_nImageFieldCount, int(std::min<UINT>(item->m_imagePartCount, kMediaItemParts)));
  auto imageShown = [&](int j) { return item->m_imageParts[j].shown && m_layout.m_imageFields[j].m_visible; };
  int texts = std::min<int>(m_layout.m_nTextFieldCount, int(std::min<UINT>(item->m_textColumnCount, kMediaItemParts)));
  for (int i = 0; i < texts; ++i) {
    CDListTextField& field = m_layout.m_textFields[i];
    if (!item->m_texts[i].shown || !field.m_visible) continue;
    CRect r = PlaceForEntry(field.m_rect, index, local);
    // Texts stop 10 pixels before an image field that starts inside them.
    for (int j = 0; j < images; ++j) {
      if (!imageShown(j)) continue;
      CRect f = PlaceForEntry(m_layout.m_imageFields[j].m_rect, index, local);
      if (r.top >= f.bottom && f.left > r.left && f.left < r.right) r.right = f.left - 10;
    }
    field.m_font.m_colour = field.m_colors[state];
    CString text(reinterpret_cast<LPCWSTR>(item->m_texts[i].text.c_str()));
    if (m_layout.m_bNumberFiles && i == 0 && item->m_kind != MEDIA_ITEM_FOLDER) {
      CString numbered;
      numbered.Format(u"%02d. %s", index + 1 - m_pMediaList->GetFolderCount(), text.GetString());
      text = numbered;
    }
    CUL2DLabel label;
    label.SetRect(r.left, r.top, r.Width(), r.Height());
    label.SetText(text);
    label.SetEllipsis(1);
    label.SetTransparent(1);
    label.SetFont(field.m_font.m_face, field.m_font.m_colour, field.m_font.m_weight, field.m_font.m_height,
                  field.m_font.m_alignment);
    label.Draw(*dc, 0);
  }
  for (int j = 0; j < images; ++j) {
    if (!imageShown(j)) continue;
    const CDListImageField& f = m_layout.m_imageFields[j];
    CRect r = PlaceForEntry(f.m_rect, index, local);
    if (f.m_fromEntry) {
      if (f.m_transparent && m_pDrawer) m_pDrawer->SetTransparent(1, f.m_key);
      DrawImageIn(dc, int(item->m_imageParts[j].imageId), r);
      if (f.m_transparent && m_pDrawer) m_pDrawer->SetTransparent(0, 0);
    } else {
      DrawImageIn(dc, f.m_images[state], r);
    }
  }
  return TRUE;
}

void CDListCtrl::DrawButton(CDC* dc, BOOL local, const CDListScrollButton& b, BOOL pressed, BOOL atEnd) {
  if (!m_visible) return;
  CRect r = b.m_rect;
  if (local) r.OffsetRect(-m_x, -m_y);
  int id = pressed ? b.m_images[1] : atEnd ? b.m_images[2] : b.m_images[0];
  if (id == 0 || !m_pDrawer) return;
  if (b.m_transparent) m_pDrawer->SetTransparent(1, b.m_key);
  DrawImageIn(dc, id, r);
  if (b.m_transparent) m_pDrawer->SetTransparent(0, 0);
}

void CDListCtrl::DrawScrollUpButton(CDC* dc, BOOL local, BOOL pressed) {
  DrawButton(dc, local, m_btnScrollUp, pressed, IsFirstPage(-1));
}

void CDListCtrl::DrawScrollDownButton(CDC* dc, BOOL local, BOOL pressed) {
  DrawButton(dc, local, m_btnScrollDown, pressed, IsLastPage(-1));
}

void CDListCtrl::DrawScrollBar(CDC* dc, BOOL local, int page) {
  if (!m_visible) return;
  if (page < 0) page = GetPageOfItem(-1);
  int pages = GetPageCount();
  CRect bar = m_scrollBar.m_rect, thumb = m_scrollBar.m_thumbRect, track = m_scrollBar.m_trackRect;
  if (local) bar.OffsetRect(-m_x, -m_y), thumb.OffsetRect(-m_x, -m_y), track.OffsetRect(-m_x, -m_y);
  if (m_scrollBar.m_barImage == -1 || !m_pDrawer)
    dc->FillSolidRect(&bar, m_scrollBar.m_barColor);
  else
    m_pDrawer->DrawImageRect(dc, m_scrollBar.m_barImage, bar.left, bar.top, bar.Width(), bar.Height());
  if (pages < 2) return;
  int top = track.top, height = track.Height();
  double step = double(height) / pages;
  int centre = int(double(int(step * page)) + step / 2);
  if (m_scrollBar.m_thumbImages[0] != 0 && m_scrollBar.m_thumbImages[1] != 0 && m_pDrawer) {
    int th = thumb.Height();
    int y = top + centre - th / 2;
    if (y < top || page == 0) y = top;
    if (y + th > top + height || page == pages - 1) y = top + height - th;
    m_pDrawer->SetTransparent(1, RGB(255, 0, 255));
    m_pDrawer->DrawImageRect(dc, m_scrollBar.m_thumbImages[0], thumb.left, y, thumb.Width(), th);
    m_pDrawer->SetTransparent(0, 0);
  } else {
    int whole = int(step);
    int h = whole < 1 ? whole + 1 : whole;
    int y = top + centre - h / 2;
    if (y + whole > top + height) y = top + height - whole;
    dc->FillSolidRect(track.left, y, track.Width(), h, m_scrollBar.m_thumbColor);
  }
}
