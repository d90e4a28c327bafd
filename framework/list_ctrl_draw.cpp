// The list control's paint: background, entries with their group headers, icons, texts
// and image fields, the extra part, the scroll bar and the scroll buttons.
#include "framework/list_ctrl.h"

namespace {

// Row images and text colours: normal, selected, pressed; pressed wins over selected.
int RowState(const CMediaItem& item) { return item.m_pressed ? 2 : item.m_selected ? 1 : 0; }
// Image fields: normal, pressed, selected.
int FieldState(BOOL selected, BOOL pressed) { return pressed ? 1 : selected ? 2 : 0; }

CString TextOf(const CMediaItem& item, int i) { return CString(reinterpret_cast<LPCWSTR>(item.m_texts[i].text.c_str())); }

}  // namespace

// Id 0 stands for no picture and draws nothing, so what was painted earlier stays visible; the
// same happens while the control has no drawer.
void CDListCtrl::DrawImageIn(CDC* dc, int id, const CRect& r) {
  if (id != 0 && m_pDrawer) m_pDrawer->DrawImagePart(dc, id, r.left, r.top, r.Width(), r.Height(), 0, 0, SRCCOPY);
}

// A picture bracketed by the drawer's key mode when the record asks for it.
void CDListCtrl::DrawKeyedImage(CDC* dc, int id, const CRect& r, BYTE transparent, COLORREF key) {
  if (transparent && m_pDrawer) m_pDrawer->SetTransparent(1, key);
  DrawImageIn(dc, id, r);
  // The key mode belongs to the shared drawer, not to this one picture. Left on, it would also
  // apply to the images drawn next.
  if (transparent && m_pDrawer) m_pDrawer->SetTransparent(0, 0);
}

// The entry's image fields: a from-entry field shows the entry's slot, any other its image for the state.
void CDListCtrl::DrawImageFields(CDC* dc, const CMediaItem& item, int index, BOOL local, BOOL withRowShift,
                                 BOOL selected, BOOL pressed) {
  // The lowest of three limits wins: the layout's fields, the entry's parts and the array size.
  // With 4 fields and 2 parts, j stops at 1.
  int images = std::min<int>(m_layout.m_nImageFieldCount, int(std::min<UINT>(item.m_imagePartCount, kMediaItemParts)));
  for (int j = 0; j < images; ++j) {
    const CDListImageField& f = m_layout.m_imageFields[j];
    if (!item.m_imageParts[j].shown || !f.m_visible) continue;
    CRect r = PlaceForEntry(f.m_rect, index, local);
    // PlaceForEntry has already added the row shift in every scroll mode but 0, so leaving it out
    // means taking it off again.
    if (!withRowShift && m_layout.m_nScrollMode != 0) r.OffsetRect(0, -m_nRowShift);
    if (f.m_fromEntry)
      DrawKeyedImage(dc, int(item.m_imageParts[j].imageId), r, f.m_transparent, f.m_key);
    else
      DrawImageIn(dc, f.m_images[FieldState(selected, pressed)], r);
  }
}

// A rectangle given relative to the first cell, moved to the entry's slot, then by the content offset.
CRect CDListCtrl::PlaceForEntry(CRect r, int index, BOOL local) const {
  int cols = m_layout.Columns();
  // On the first page the lead cells push the entries along. With 3 columns, 1 lead cell and top
  // index 0, entry 4 gets slot 5: column 2, row 1. With top index 3 the lead cells no longer count
  // and the same entry gets slot 1. LIST_HIT_PART stands for no entry and sits at slot 0.
  int slot = index == LIST_HIT_PART ? 0 : index - m_nTopIndex + (m_nTopIndex == 0 ? m_layout.m_nLeadCells : 0);
  r.OffsetRect((slot % cols) * GetCellWidth(), (slot / cols) * GetCellHeight());
  if (m_layout.m_nScrollMode != 0) r.OffsetRect(0, m_nRowShift);
  // m_nGroupsHeight is the height of the group headers drawn so far in this pass, so the result
  // depends on when it is asked for: the same index lands lower once another header has been
  // drawn.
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
  Guard guard(*this);
  if (!dc || !m_visible || m_w <= 0 || m_h <= 0 || !m_pDrawer) return;
  // Everything is composed off screen with the control's corner at (0, 0), which is why DrawInto
  // gets local as TRUE, and then reaches the target in one blit. The blit goes through the drawer,
  // so unlike DrawInto this needs m_pDrawer even for a plain background.
  CUL2DMemDC surface;
  surface.Create(*dc, m_w, m_h);
  DrawInto(&surface, TRUE, TRUE);
  m_pDrawer->BlitDC(dc, m_x, m_y, m_w, m_h, &surface, 0, 0, SRCCOPY, 0);
  surface.Release();
}

void CDListCtrl::DrawFromTop(CDC* dc, int) { Draw(dc); }

void CDListCtrl::DrawToMemDC() {
  Guard guard(*this);
  // The surface is kept between calls and made only when it does not exist yet. Making it needs
  // the owner's window for a compatible DC and a size above zero; without them nothing is drawn.
  if (!m_memDC.IsCreated()) {
    if (!m_pOwner || !m_pOwner->GetSafeHwnd() || m_w <= 0 || m_h <= 0) return;
    CClientDC client(m_pOwner);
    m_memDC.Create(client, m_w, m_h);
  }
  DrawInto(&m_memDC, TRUE, TRUE);
}

void CDListCtrl::DrawInto(CDC* dc, BOOL local, BOOL withScrollParts) {
  Guard guard(*this);
  if (!dc || !m_visible || m_w <= 0 || m_h <= 0) return;
  int x = local ? 0 : m_x, y = local ? 0 : m_y;
  if (m_nBackImage == -1 || !m_pDrawer)
    dc->FillSolidRect(x, y, m_w, m_h, m_crBack);
  else
    m_pDrawer->DrawImagePart(dc, m_nBackImage, x, y, m_w, m_h, 0, 0, SRCCOPY);
  // The order is the stacking: entries cover the background, and the scroll bar and buttons cover
  // any entry or header that reaches under them.
  DrawItems(dc, local);
  if (withScrollParts) {
    DrawScrollBar(dc, local, -1);
    DrawScrollUpButton(dc, local, m_btnScrollUp.m_flag);
    DrawScrollDownButton(dc, local, m_btnScrollDown.m_flag);
  }
}

// Starts a fresh pass: the list of header rectangles and their total height are emptied here and
// filled again by DrawPart as the entries are drawn. Entries must go in ascending order, since
// each header moves down only what is placed after it.
void CDListCtrl::DrawItems(CDC* dc, BOOL local, int) {
  if (!m_visible || GetItemCount() == 0) return;
  if (m_nTopIndex < 0) m_nTopIndex = 0;
  m_vecGroups.clear();
  m_nGroupsHeight = 0;
  int n = m_layout.m_nPerPage;
  if (m_bExtraRow)
    n += m_layout.Columns();
  else if (m_layout.m_nScrollMode != 0 && m_nRowShift != 0)
    n += 1;
  // Lead cells use up slots near the top of the list. With 12 per page, 3 columns, an extra row
  // and 2 lead cells, n is 12 + 3 - 2 = 13.
  if (m_nScrollPos <= GetCellHeight()) n -= m_layout.m_nLeadCells;
  // Held for the whole walk, because DrawItem keeps using the pointer from GetItem and an add to
  // the list may move the entries.
  CMediaListLock lock(*m_pMediaList);
  for (int i = 0; i < n; ++i)
    if (CMediaItem* item = GetItem(m_nTopIndex + i))
      DrawItem(dc, local, m_nTopIndex + i, item->m_selected, item->m_pressed);
  // A part that scrolls with the content is drawn only while the list stands at its first entry;
  // one that stays put is drawn on every pass.
  if (m_bShowExtra && (!m_layout.m_extraPart.m_followsContent || m_nTopIndex == 0))
    DrawPart(dc, local, m_layout.m_extraPart, LIST_HIT_PART, CString(), FALSE, FALSE);
}

void CDListCtrl::DrawIcons(CDC* dc, const CMediaItem& item, int index, BOOL local, BOOL withRowShift, int firstOnly) {
  int n = std::min<int>(m_layout.m_nIconFieldCount, int(std::min<UINT>(item.m_pictureCount, kMediaItemParts)));
  if (firstOnly) n = std::min(n, 1);
  for (int i = 0; i < n && m_layout.m_iconFields; ++i) {
    const CMediaItem::Picture& icon = item.m_pictures[i];
    const CDListIconField& field = m_layout.m_iconFields[i];
    if (!icon.shown || !field.m_visible) continue;
    CRect r = PlaceForEntry(field.m_rect, index, local);
    if (!withRowShift && m_layout.m_nScrollMode != 0) r.OffsetRect(0, -m_nRowShift);
    // A picture supplied by the callback is preferred. When the entry does not ask for a bitmap,
    // no callback is set or it returns null, the drawer's image with the entry's imageId takes its
    // place.
    CDC* picture = icon.useBitmap && m_iconPictures ? m_iconPictures(icon.bitmap) : nullptr;
    if (!m_pDrawer) continue;
    if (picture)
      m_pDrawer->BlitDC(dc, r.left, r.top, r.Width(), r.Height(), picture, 0, 0, SRCCOPY, 0);
    else
      m_pDrawer->DrawImageRect(dc, int(icon.imageId), r.left, r.top, r.Width(), r.Height());
  }
}

BOOL CDListCtrl::DrawItem(CDC* dc, BOOL local, int index, BOOL selected, BOOL pressed) {
  if (!m_visible || GetItemCount() == 0 || index == -1 || index < m_nTopIndex) return FALSE;
  int end = m_nTopIndex + m_layout.m_nPerPage;
  // Mode 2 lets entries beyond the page through, as they may be partly in view. With top index 6,
  // 12 per page and 3 columns, end is 18: mode 2 accepts up to 18, or up to 20 with the extra row,
  // and the other modes stop at 17.
  if (m_layout.m_nScrollMode == 2 ? (m_bExtraRow ? index >= end + m_layout.Columns() : index > end) : index >= end)
    return FALSE;
  CMediaItem* item = GetItem(index);
  if (!item) return FALSE;
  if (m_layout.m_groupPart.m_shown) {
    CString groupText;
    if (StartsGroup(index, &groupText)) {
      // The header has to come before the entry's own cell: DrawPart adds its height to
      // m_nGroupsHeight, and the PlaceForEntry calls below then put this entry beneath it.
      DrawPart(dc, local, m_layout.m_groupPart, index, groupText, selected, pressed);
      if (index == m_nTopIndex) m_bGroupShiftPending = 1;
    }
  }
  // The row image and text colours follow the entry's own flags. The selected and pressed
  // arguments decide only the header's and the image fields' pictures.
  int state = RowState(*item);
  DrawImageIn(dc, int(item->m_backgrounds[state]), PlaceForEntry(m_layout.m_rcCell, index, local));
  DrawIcons(dc, *item, index, local, TRUE, 0);
  int images = std::min<int>(m_layout.m_nImageFieldCount, int(std::min<UINT>(item->m_imagePartCount, kMediaItemParts)));
  auto imageShown = [&](int j) { return item->m_imageParts[j].shown && m_layout.m_imageFields[j].m_visible; };
  int texts = std::min<int>(m_layout.m_nTextFieldCount, int(std::min<UINT>(item->m_textColumnCount, kMediaItemParts)));
  for (int i = 0; i < texts; ++i) {
    CDListTextField& field = m_layout.m_textFields[i];
    if (!item->m_texts[i].shown || !field.m_visible) continue;
    CRect r = PlaceForEntry(field.m_rect, index, local);
    // A text stops 10 pixels before an image field of its row that starts inside it.
    for (int j = 0; j < images; ++j) {
      if (!imageShown(j)) continue;
      CRect f = PlaceForEntry(m_layout.m_imageFields[j].m_rect, index, local);
      // Each image is tested against the text as already shortened. For a text from 20 to 220, an
      // image at 180 moves the right edge to 170 and one at 150 then moves it to 140. An image at
      // 25 would move it to 15, left of the start, and DrawTextField then draws nothing.
      if (r.top <= f.bottom && f.left > r.left && f.left < r.right) r.right = f.left - 10;
    }
    // field is a reference, so this overwrites the colour in the layout itself. It has to be set
    // for every entry, or the text would keep the colour of the entry drawn before.
    field.m_font.m_colour = field.m_colors[state];
    CString text = TextOf(*item, i);
    if (m_layout.m_bNumberFiles && i == 0 && item->m_kind != MEDIA_ITEM_FOLDER) {
      CString numbered;
      // The number leaves out the folders and so counts on them standing before the files: with 3
      // folders, the file at index 5 becomes 5 + 1 - 3 and shows as "03. name".
      numbered.Format(u"%02d. %s", index + 1 - m_pMediaList->GetFolderCount(), text.GetString());
      text = numbered;
    }
    DrawTextField(dc, index, text, r, field.m_font);
  }
  DrawImageFields(dc, *item, index, local, TRUE, selected, pressed);
  return TRUE;
}

BOOL CDListCtrl::DrawItemAt(CDC* dc, BOOL local, int index) {
  CMediaItem* item = GetItem(index);
  if (!m_visible || !item) return FALSE;
  return DrawItem(dc, local, index, item->m_selected, FALSE);
}

// Paints only the background over the entry's cell; drawing the entry again is up to the caller.
// Returns FALSE when the cell has no rectangle on the current page.
BOOL CDListCtrl::EraseItem(CDC* dc, BOOL local, int index) {
  CRect r;
  if (!m_visible || !dc || !GetCellRectOnPage(index, &r)) return FALSE;
  r.OffsetRect(m_nContentX, m_nContentY);
  if (local) r.OffsetRect(-m_x, -m_y);
  if (m_nBackImage == -1 || !m_pDrawer)
    dc->FillSolidRect(&r, m_crBack);
  else
    m_pDrawer->DrawImagePart(dc, m_nBackImage, r.left, r.top, r.Width(), r.Height(), 0, 0, SRCCOPY);
  return TRUE;
}

// Serves both the group headers, which belong to an entry, and the extra part, which comes with
// LIST_HIT_PART and has no entry; item stays null for the latter.
BOOL CDListCtrl::DrawPart(CDC* dc, BOOL local, CDListPart part, int index, const CString& text, BOOL selected,
                          BOOL pressed) {
  if (!m_visible || GetItemCount() == 0) return FALSE;
  CMediaItem* item = nullptr;
  if (index != LIST_HIT_PART && !(item = GetItem(index))) return FALSE;
  int cols = m_layout.Columns();
  int slot = index == LIST_HIT_PART ? 0 : index - m_nTopIndex + (m_nTopIndex == 0 ? m_layout.m_nLeadCells : 0);
  CPoint slotShift((slot % cols) * GetCellWidth(), (slot / cols) * GetCellHeight());
  CPoint content(m_nContentX, m_nGroupsHeight + m_nContentY + (m_layout.m_nScrollMode != 0 ? m_nRowShift : 0));
  CPoint localShift = local ? CPoint(-m_x, -m_y) : CPoint(0, 0);
  auto place = [&](CRect r, bool withContent) {
    r.OffsetRect(slotShift.x, slotShift.y);
    if (withContent) r.OffsetRect(content.x, content.y);
    r.OffsetRect(localShift.x, localShift.y);
    return r;
  };
  CRect rect = part.m_rect;
  rect.OffsetRect(slotShift.x, slotShift.y);
  if (part.m_followsContent) {
    rect.OffsetRect(content.x, content.y);
    // Recorded before the local shift, so the stored rectangle is in the control's own coordinates
    // whether the pass paints a surface or the window.
    m_vecGroups.push_back({rect, index});
  }
  rect.OffsetRect(localShift.x, localShift.y);
  if (part.m_backImage != 0)
    DrawImageIn(dc, part.m_backImage, rect);
  else
    dc->FillSolidRect(&rect, part.m_backColor);
  bool follows = part.m_followsContent != 0;
  CRect textRect = place(part.m_text.m_rect, follows);
  for (int k = 0; k < part.m_imageFieldCount && part.m_imageFields; ++k) {
    const CDListImageField& f = part.m_imageFields[k];
    if (!f.m_visible) continue;
    int left = place(f.m_rect, false).left;
    if (left > textRect.left && left < textRect.right) textRect.right = left - 10;
  }
  CUL2DFontSpec font = part.m_text.m_font;
  font.m_colour = part.m_text.m_colors[0];
  DrawTextField(dc, index, text, textRect, font);
  for (int k = 0; k < part.m_imageFieldCount && part.m_imageFields; ++k) {
    const CDListImageField& f = part.m_imageFields[k];
    // Parts read the entry's second set of image parts, not the set its row uses. Without an entry
    // only fields with a fixed image can appear, and a null item is therefore never read below.
    bool slotOn = item && k < kMediaItemParts && item->m_secondImageParts[k].shown;
    if (!f.m_visible || !(f.m_useFixed || slotOn)) continue;
    CRect r = place(f.m_rect, follows);
    if (f.m_fromEntry) {
      int id = f.m_useFixed ? f.m_fixedImage : int(item->m_secondImageParts[k].imageId);
      DrawKeyedImage(dc, id, r, f.m_transparent, f.m_key);
    } else {
      DrawImageIn(dc, f.m_images[FieldState(selected, pressed)], r);
    }
  }
  // Moves down everything placed from here on: after two headers of 30 pixels the following cells
  // lie 60 lower. The extra part takes no room from the entries.
  if (index != LIST_HIT_PART) m_nGroupsHeight += part.m_rect.Height();
  return TRUE;
}

void CDListCtrl::DrawTextField(CDC* dc, int, const CString& text, CRect r, CUL2DFontSpec font) {
  if (!m_visible || !dc || r.Width() <= 0 || r.Height() <= 0) return;  // cut away by an image field
  CUL2DLabel label;
  label.SetRect(r.left, r.top, r.Width(), r.Height());
  label.SetText(text);
  label.SetEllipsis(1);
  label.SetTransparent(1);
  label.SetFont(font.m_face, font.m_colour, font.m_weight, font.m_height, font.m_alignment);
  label.Draw(*dc, 0);
}

void CDListCtrl::DrawButton(CDC* dc, BOOL local, const CDListScrollButton& b, BOOL pressed, BOOL atEnd) {
  if (!m_visible) return;
  CRect r = b.m_rect;
  if (local) r.OffsetRect(-m_x, -m_y);
  // Pressed wins over atEnd. The image set's selected slot holds the picture for a button that can
  // scroll no further: the first page for up, the last for down.
  int id = pressed ? b.m_images.m_pressed : atEnd ? b.m_images.m_selected : b.m_images.m_normal;
  if (id == 0 || !m_pDrawer) return;
  DrawKeyedImage(dc, id, r, b.m_transparent, b.m_key);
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
  if (pages >= 2) {
    int top = track.top, height = track.Height();
    double step = double(height) / pages;
    // The middle of the page's share of the track. A track of 200 with 4 pages gives a step of 50,
    // so page 2 is centred at 100 + 25 = 125.
    int centre = int(double(int(step * page)) + step / 2);
    const CUL2DImageSet& images = m_scrollBar.m_thumbImages;
    if (images.m_normal != 0 && images.m_pressed != 0 && m_pDrawer) {
      int th = thumb.Height();
      int y = top + centre - th / 2;
      if (y < top || page == 0) y = top;
      // The first and last pages are pinned to the ends of the track. In that example a thumb 40
      // high would start at 155 on page 3; it is moved to 160 so that it touches the bottom.
      if (y + th > top + height || page == pages - 1) y = top + height - th;
      m_pDrawer->SetTransparent(1, RGB(255, 0, 255));
      m_pDrawer->DrawImageRect(dc, images.m_normal, thumb.left, y, thumb.Width(), th);
      m_pDrawer->SetTransparent(0, 0);
    } else {
      int whole = int(step);
      // With more pages than pixels the step falls below 1 and would leave nothing to see: 200
      // pages on 100 pixels give whole = 0, so the bar is drawn 1 pixel high.
      int h = whole < 1 ? whole + 1 : whole;
      int y = top + centre - h / 2;
      if (y + whole > top + height) y = top + height - whole;
      dc->FillSolidRect(track.left, y, track.Width(), h, m_scrollBar.m_thumbColor);
    }
  }
  for (int k = 0; k < m_scrollBar.m_nDecorationCount && m_scrollBar.m_decorations; ++k) {
    const CDListImageField& f = m_scrollBar.m_decorations[k];
    if (!f.m_visible || !f.m_fromEntry) continue;
    CRect r = f.m_rect;
    if (local) r.OffsetRect(-m_x, -m_y);
    // There is no entry behind the scroll bar, so a from-entry decoration takes its fixed image.
    // Decorations come last and lie over the thumb.
    DrawKeyedImage(dc, f.m_fixedImage, r, f.m_transparent, f.m_key);
  }
}

void CDListCtrl::DrawEntryIcon(CDC* dc, int index, BOOL shift) {
  Guard guard(*this);
  CMediaItem* item = GetItem(index);
  if (!dc || !item || !m_visible) return;
  if (item->m_pictureCount < 1 || !item->m_pictures[0].shown || m_layout.m_nIconFieldCount < 1 ||
      !m_layout.m_iconFields || !m_layout.m_iconFields[0].m_visible)
    return;
  // Placed without the row shift; shift moves everything by (-175, -100).
  int saveX = m_x, saveY = m_y;
  // PlaceForEntry subtracts m_x and m_y when local is set, so the shift is made by swapping the
  // control's origin for a moment. Any return added before the restore below would leave the
  // control displaced.
  if (shift) m_x = 175, m_y = 100;
  DrawIcons(dc, *item, index, shift, FALSE, 1);
  DrawImageFields(dc, *item, index, shift, FALSE, item->m_selected, item->m_pressed);
  m_x = saveX, m_y = saveY;
}

void CDListCtrl::RedrawEntryIcon(int index) {
  Guard guard(*this);
  if (!m_pOwner || !m_pOwner->GetSafeHwnd()) return;
  CClientDC client(m_pOwner);
  // Paints straight onto the owner's window without clearing first, so the new icon must cover the
  // old one.
  DrawEntryIcon(&client, index, FALSE);
}
