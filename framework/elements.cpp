// Labels, frame images and the small helpers the screens share.
#include "framework/elements.h"

#include <string>

namespace {

int TextWidth(CDC& dc, const CString& text) { return dc.GetTextExtent(text, text.GetLength()).cx; }

}  // namespace

// Right and bottom are exclusive edges: x 10, y 20, w 30, h 40 give right 40 and bottom 60.
RECT MakeRect(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// The new rectangle is built in full before it is stored, so both pointers may name the same RECT.
// Negative amounts shrink it.
void InflateRectCopy(RECT* destination, const RECT* source, int dx, int dy) {
  *destination = RECT{source->left - dx, source->top - dy, source->right + dx, source->bottom + dy};
}

RECT MakeEmptyRect() { return RECT{0, 0, 0, 0}; }

// Empty text gives no pieces. A blank line in the middle gives an empty piece, but a final feed
// adds none: "a\n\nb" gives three pieces, "a\n" gives one.
CStringArray SplitLines(const CString& text) {
  CStringArray out;
  std::u16string_view rest(text.GetString(), size_t(text.GetLength()));
  while (!rest.empty()) {
    size_t feed = rest.find(u'\n');
    if (feed == std::u16string_view::npos) {
      out.Add(CString(rest));
      break;
    }
    out.Add(CString(rest.substr(0, feed)));
    rest.remove_prefix(feed + 1);
  }
  return out;
}

// Chosen once, from the height held at construction. SetFont keeps this quality whatever height it
// gets; SetFontWithQuality replaces it.
CUL2DLabel::CUL2DLabel() { m_fontQuality = m_fontSpec.m_height < 28 ? 5 : 4; }

CUL2DLabel::~CUL2DLabel() {
  // UINT(-1) marks a label that has no timer id.
  if (m_scrollTimerId != UINT(-1) && m_owner) KillTimer(m_owner, m_scrollTimerId);
}

void CUL2DLabel::SetText(const CString& text) {
  m_text = text;
  m_marqueeText = text;
}

void CUL2DLabel::SetFont(LPCWSTR face, COLORREF colour, int weight, int height, UINT alignment) {
  m_fontSpec.Set(face, colour, weight, height, alignment);
  // The old font must go before CreateFont attaches a new one to the same object.
  m_font.DeleteObject();
  m_font.CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 1, 0, 2, m_fontQuality, 0, m_fontSpec.m_face);
}

void CUL2DLabel::SetFontWithQuality(LPCWSTR face, COLORREF colour, int weight, int height, UINT alignment,
                                    BYTE quality) {
  m_fontQuality = quality;
  SetFont(face, colour, weight, height, alignment);
}

void CUL2DLabel::SetScrolling(BYTE armed, UINT timerId, UINT intervalMs) {
  // The old timer is stopped while its id is still known; after the next lines it could no longer
  // be reached.
  if (m_scrollTimerId != UINT(-1) && m_owner) KillTimer(m_owner, m_scrollTimerId);
  m_scrollingArmed = armed;
  m_scrollTimerId = timerId;
  m_scrollInterval = intervalMs;
  if (armed && m_owner) SetTimer(m_owner, timerId, intervalMs, nullptr);
}

// Returns 0 for a timer of some other element. Otherwise drops one more leading character per
// tick: "ABC" shows as "ABC", "BC", "C", then whole again.
BYTE CUL2DLabel::OnScrollTimer(UINT timerId) {
  if (timerId != m_scrollTimerId) return 0;
  int length = m_text.GetLength();
  // Without this reset the length below would go negative and turn into a huge size_t.
  if (m_scrollPosition > length) m_scrollPosition = 0;  // the text became shorter
  m_marqueeText = CString(std::u16string_view(m_text.GetString() + m_scrollPosition, size_t(length - m_scrollPosition)));
  ++m_scrollPosition;
  if (m_scrollPosition >= length) m_scrollPosition = 0;
  return 1;
}

// Measures with the font selected in dc, so DrawIn selects the label's font first. Characters are
// cut from the end until text plus dots is narrower than m_w. At 10 pixels per character and m_w
// 100, twelve characters shrink to six plus "...", 90 pixels.
CString CUL2DLabel::Ellipsize(CDC& dc, const CString& text) const {
  if (TextWidth(dc, text) <= m_w) return text;
  for (int n = text.GetLength(); n >= 0; --n) {
    std::u16string candidate(text.GetString(), size_t(n));
    candidate += u"...";
    CString c(candidate);
    if (TextWidth(dc, c) < m_w) return c;
  }
  return CString(u"...");
}

void CUL2DLabel::DrawFormatted(CDC& dc, RECT rect, const CString& text) {
  dc.DrawText(text, text.GetLength(), &rect, m_fontSpec.m_alignment);
}

void CUL2DLabel::DrawAligned(CDC& dc, const RECT& rect, const CString& text) {
  // The change is stored in the label, so it lasts beyond this call. With 6, x is the middle of
  // the rectangle: edges 10 and 110 give 60.
  if (m_fontSpec.m_alignment == 1 || m_fontSpec.m_alignment == 5) m_fontSpec.m_alignment = 6;
  dc.SetTextAlign(m_fontSpec.m_alignment);
  int x = m_fontSpec.m_alignment == 6 ? rect.left + (rect.right - rect.left) / 2 : rect.left;
  dc.ExtTextOut(x, rect.top, ETO_CLIPPED, &rect, text, UINT(text.GetLength()), nullptr);
}

void CUL2DLabel::DrawIn(CDC& dc, RECT rect, bool offsetForm) {
  HGDIOBJ oldFont = m_font.m_hObject ? ::SelectObject(dc.m_hDC, m_font.m_hObject) : nullptr;
  dc.SetTextColor(m_fontSpec.m_colour);
  if (m_transparent) {
    dc.SetBkMode(TRANSPARENT);
  } else if (m_backgroundImage == -1) {
    dc.FillSolidRect(&rect, m_backgroundColour);
  } else if (m_drawer) {
    // DrawOffset takes the first branch, Draw the second, where the image offsets choose the part
    // of the picture to copy.
    if (offsetForm)
      m_drawer->DrawImageAt(&dc, m_backgroundImage, rect.left, rect.top);
    else
      m_drawer->DrawImagePart(&dc, m_backgroundImage, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, m_imageOffsetX, m_imageOffsetY, SRCCOPY);
  }

  // The order sets priority: scrolling beats ellipsis, ellipsis beats plain aligned output, and
  // line stacking comes after all three.
  if (m_scrollingArmed) {
    DrawFormatted(dc, rect, m_ellipsis ? Ellipsize(dc, m_marqueeText) : m_marqueeText);
  } else if (m_ellipsis) {
    CString cut = Ellipsize(dc, m_text);
    if (m_alignedOutput)
      DrawAligned(dc, rect, cut);
    else
      DrawFormatted(dc, rect, cut);
  } else if (m_alignedOutput) {
    DrawAligned(dc, rect, m_text);
  } else if (m_multiLine && !offsetForm) {
    // Lines stack upwards: the label's own rectangle holds the last line.
    int feeds = 0;
    for (int i = 0; i < m_text.GetLength(); ++i) feeds += m_text[i] == u'\n';
    CStringArray pieces = SplitLines(m_text);
    // For "ONE\nTWO" with top 100 and m_h 20, step starts at 1, so ONE is drawn at 80 and TWO at
    // 100.
    int step = feeds;
    for (INT_PTR i = 0; i < pieces.GetSize(); ++i) {
      if (pieces[i].GetLength() == 0) continue;
      RECT line = MakeRect(rect.left, rect.top - step * m_h, m_w, m_h);
      DrawFormatted(dc, line, pieces[i]);
      --step;
    }
  } else {
    DrawFormatted(dc, rect, m_text);
  }
  // The font must not stay selected in dc, because SetFont deletes it later.
  if (oldFont) ::SelectObject(dc.m_hDC, oldFont);
}

void CUL2DLabel::Draw(CDC& dc, BYTE shift) {
  if (!m_visible) return;
  RECT rect = MakeRect(m_x, m_y, m_w, m_h);
  if (shift) OffsetRect(&rect, m_imageOffsetX, m_imageOffsetY);
  DrawIn(dc, rect, false);
}

void CUL2DLabel::DrawOffset(CDC& dc, int originX, int originY, BYTE shift) {
  if (!m_visible) return;
  // The origin is subtracted to get local coordinates: m_x 120 with originX 100 draws at 20.
  RECT rect = MakeRect(m_x - originX, m_y - originY, m_w, m_h);
  if (shift) OffsetRect(&rect, m_imageOffsetX, m_imageOffsetY);
  DrawIn(dc, rect, true);
}

void CUL2DImage::DrawAt(CDC& dc, int x, int y, CUL2DDrawer* drawer) {
  if (!m_visible || !drawer) return;
  if (m_transparent) drawer->SetTransparent(1, m_keyColour);
  drawer->DrawImageFrame(&dc, m_useAlternate ? m_altImageId : m_imageId, m_frameCount, m_frameIndex, x, y, SRCCOPY);
  // The drawer is shared by its callers, so the colour key is switched off again before another
  // image goes through it.
  if (m_transparent) drawer->SetTransparent(0, 0);
}
