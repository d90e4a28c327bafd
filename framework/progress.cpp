// The position bar's drawing and its seek requests.
#include "framework/progress.h"

#include <algorithm>

namespace {
// Draws a position bar with optional elapsed and total times, and turns a press on it into a seek
// message posted to the main window. The setters store rectangles, colours and image ids; Draw
// then passes through DrawOffset, which paints the times, and DrawBarOffset, which places the bar,
// to DrawBarAt, which paints it. Elapsed and total time give the ratio for the fill, and the same
// total scales a press back to seconds.
HWND g_mainWindow = nullptr;
}

// Passing null goes back to the application's main window.
void UL2DSetMainWindow(HWND wnd) { g_mainWindow = wnd; }

// A window set here wins (tests, programs without an application object); else the
// application's main window.
HWND UL2DGetMainWindow() {
  if (g_mainWindow) return g_mainWindow;
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

void CUL2DProgressBar::SetTimeLabels(BYTE show, int format, RECT elapsedRect, RECT totalRect,
                                     COLORREF elapsedColour, COLORREF totalColour, int elapsedAlign, int totalAlign,
                                     LPCWSTR face, int height, int weight) {
  m_bShowTimes = show;
  m_nTimeFormat = format;
  m_rcElapsedText = elapsedRect;
  m_rcTotalText = totalRect;
  m_crElapsedText = elapsedColour;
  m_crTotalText = totalColour;
  m_nElapsedAlign = elapsedAlign;
  m_nTotalAlign = totalAlign;
  m_pszFace = face ? face : u"";
  m_nFontHeight = height;
  m_nFontWeight = weight;
}

// An image id other than 0 still takes the place of its colour, as DrawBarAt looks at the ids
// first.
void CUL2DProgressBar::SetBarColors(RECT bar, RECT touch, COLORREF back, COLORREF fill) {
  m_rcBar = bar;
  m_rcTouch = touch;
  m_crBack = back;
  m_crFill = fill;
}

void CUL2DProgressBar::SetBarImages(RECT bar, RECT touch, int back, int fill, int knob) {
  SetBarImages2(bar, touch, back, fill);
  m_nKnobImage = knob;
}

// Leaves the knob image as it was; SetBarImages sets that as well.
void CUL2DProgressBar::SetBarImages2(RECT bar, RECT touch, int back, int fill) {
  m_rcBar = bar;
  m_rcTouch = touch;
  m_nBackImage = back;
  m_nFillImage = fill;
}

void CUL2DProgressBar::SetRect(int x, int y, int w, int h) {
  SetPos(x, y);
  SetSize(w, h);
}

// Asks for a seek without moving the bar itself; the new position shows once m_tsElapsed changes.
void CUL2DProgressBar::OnLButtonDown(UINT, POINT pt) {
  if (!m_visible || m_bInputDisabled || !PtInRect(&m_rcTouch, pt)) return;
  LONGLONG total = m_tsTotal.GetTotalSeconds();
  int width = m_rcBar.right - m_rcBar.left;
  // The touch area may reach past the bar, so a press beyond either end counts as that end. The
  // inner max keeps the upper limit from falling below 0, which std::clamp doesn't allow.
  int x = std::clamp(int(pt.x - m_rcBar.left), 0, std::max(width, 0));
  int position = 0;
  // A press 50 pixels into a 200-pixel bar with a total of 300 seconds asks for second 75. Without
  // a total the position stays 0.
  if (total > 0 && width > 0 && x > 0) position = int(double(total) * (double(x) / double(width)));
  PostMessage(UL2DGetMainWindow(), m_nSeekMsg, WPARAM(position), LPARAM(total));
}

// 3725 seconds split into 1 hour, 62 - 60 = 2 minutes and 5 seconds. Format 0 gives 02:05, leaving
// the hour out, format 1 gives 1:02:05, and others give 01:02:05.
CString CUL2DProgressBar::FormatTime(LONGLONG totalSeconds, int format) {
  LONGLONG hours = totalSeconds / 3600;
  LONGLONG minutes = totalSeconds / 60 - hours * 60;
  LONGLONG seconds = totalSeconds - (totalSeconds / 60) * 60;
  CString text;
  if (format == 0)
    text.Format(u"%02d:%02d", int(minutes), int(seconds));
  else if (format == 1)
    text.Format(u"%01d:%02d:%02d", int(hours), int(minutes), int(seconds));
  else
    text.Format(u"%02d:%02d:%02d", int(hours), int(minutes), int(seconds));
  return text;
}

void CUL2DProgressBar::DrawTimeLabel(CDC* dc, const CTimeSpan* span, RECT rect, int align, COLORREF colour) {
  if (!dc || !span) return;
  CUL2DLabel label;
  label.SetRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  label.SetText(FormatTime(span->GetTotalSeconds(), m_nTimeFormat));
  label.SetFont(m_pszFace, colour, m_nFontWeight, m_nFontHeight, UINT(align));
  label.Draw(*dc, 0);  // the label selects its font and puts the previous one back
}

// A total of zero gives 0 instead of a division by zero. The result may pass 1 if elapsed exceeds
// the total; DrawBarAt limits it.
double CUL2DProgressBar::Ratio() const {
  double total = double(m_tsTotal.GetTotalSeconds());
  return total < 0.001 ? 0.0 : double(m_tsElapsed.GetTotalSeconds()) / total;
}

void CUL2DProgressBar::Draw(CDC* dc, BOOL local) { DrawOffset(dc, 0, 0, local); }

void CUL2DProgressBar::DrawOffset(CDC* dc, int ox, int oy, BOOL local) {
  if (!m_visible || !dc) return;
  if (m_bShowTimes) {
    RECT elapsed = m_rcElapsedText, total = m_rcTotalText;
    // A local dc has its origin at the control's corner, so the control's position is taken off:
    // with m_x at 100, a label at 110 is drawn at 10.
    if (local) {
      OffsetRect(&elapsed, -m_x - ox, -m_y - oy);
      OffsetRect(&total, -m_x - ox, -m_y - oy);
    }
    DrawTimeLabel(dc, &m_tsElapsed, elapsed, m_nElapsedAlign, m_crElapsedText);
    DrawTimeLabel(dc, &m_tsTotal, total, m_nTotalAlign, m_crTotalText);
  }
  DrawBarOffset(dc, ox, oy, local, Ratio());
}

void CUL2DProgressBar::DrawBar(CDC* dc, BOOL local, double ratio) { DrawBarOffset(dc, 0, 0, local, ratio); }

void CUL2DProgressBar::DrawBarOffset(CDC* dc, int ox, int oy, BOOL local, double ratio) {
  if (!dc) return;
  // Works on a copy, so repeated draws don't shift the stored rectangle.
  RECT rect = m_rcBar;
  OffsetRect(&rect, -ox, -oy);
  if (local) OffsetRect(&rect, -m_x, -m_y);
  DrawBarAt(dc, rect, ratio);
}

void CUL2DProgressBar::DrawBarAt(CDC* dc, RECT rect, double ratio) {
  ratio = std::clamp(ratio, 0.0, 1.0);
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // A nonzero id without a drawer paints nothing; the colour is for id 0 alone.
  if (m_nBackImage != 0 && m_pDrawer)
    m_pDrawer->DrawImagePart(dc, m_nBackImage, rect.left, rect.top, w, h, 0, 0, SRCCOPY);
  else if (m_nBackImage == 0)
    dc->FillSolidRect(&rect, m_crBack);
  RECT fill = rect;
  // A 200-pixel bar at ratio 0.25 is filled for 50 pixels. The fill picture is asked for at this
  // width from its own left edge.
  fill.right = fill.left + int(w * ratio);
  if (m_nFillImage != 0 && m_pDrawer)
    m_pDrawer->DrawImagePart(dc, m_nFillImage, fill.left, fill.top, fill.right - fill.left, h, 0, 0, SRCCOPY);
  else if (m_nFillImage == 0 && fill.right > fill.left)
    dc->FillSolidRect(&fill, m_crFill);
  if (m_nKnobImage != 0 && m_pDrawer) {
    // The key colour is on for the knob alone and turned off after it, so that later pictures from
    // the shared drawer are drawn whole.
    if (m_bKnobTransparent) m_pDrawer->SetTransparent(1, m_crKnobKey);
    BITMAP knob = m_pDrawer->GetImageInfo(m_nKnobImage);
    // Centres the knob on the end of the fill: in a bar 10 high, a knob 20 high starts 5 pixels
    // above the bar.
    m_pDrawer->DrawImageAt(dc, m_nKnobImage, fill.right - knob.bmWidth / 2, rect.top - knob.bmHeight / 2 + h / 2);
    if (m_bKnobTransparent) m_pDrawer->SetTransparent(0, 0);
  }
}
