// The screen window: paint through one surface, partial redraws on a client DC, touches.
#include "framework/window.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CUL2DWindow, CWnd)

BEGIN_MESSAGE_MAP(CUL2DWindow, CWnd)
  ON_WM_PAINT()
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CUL2DWindow::CUL2DWindow() {
  InitializeCriticalSection(&m_lock);
  m_list.SetOwner(this);  // the list's timers 4-7 and its client DC are this window's
}

// Everything that can draw or call back is stopped first, the window goes next, and the lock last,
// when no worker is left to take it.
CUL2DWindow::~CUL2DWindow() {
  JoinPushWorker();  // the worker draws into this window
  m_list.JoinWorker();
  for (CUL2DButton& b : m_buttons) b.StopAnimation(0);
  // The window goes before its elements do.
  if (m_hWnd) DestroyWindow();
  DeleteCriticalSection(&m_lock);
}

BYTE CUL2DWindow::Create(CWnd* parent, int x, int y, int w, int h, UINT id) {
  return Create(parent ? parent->GetSafeHwnd() : nullptr, x, y, w, h, id);
}

BYTE CUL2DWindow::Create(HWND parent, int x, int y, int w, int h, UINT id) {
  // OnPaint sizes its surface from this rectangle, not from the client area, so the two must
  // agree.
  m_windowRect = RECT{x, y, x + w, y + h};
  // No class name: the class library's default class, which delivers double clicks.
  BOOL made = CreateEx(0, nullptr, u"ViewWindow", WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                       reinterpret_cast<HMENU>(UINT_PTR(id)));
  return made ? 1 : 0;
}

int CUL2DWindow::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_wholeWindowMode = 0;
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);  // the UI thread draws ahead of workers
  return 0;
}

void CUL2DWindow::BringToTop() {
  if (m_hWnd) ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Sends to the program's main window, not to the parent. UINT(-1) stands for no message;
// OnLButtonUp passes it on to release a button silently.
void CUL2DWindow::Post(UINT id, WPARAM wParam, LPARAM lParam) {
  if (id != UINT(-1)) ::PostMessageW(UL2DGetMainWindow(), id, wParam, lParam);
}

// Lends draw a DC for the client area and gives it back afterwards. Without a window or a DC the
// call does nothing, so callers need not test for one. draw runs before this returns, so its
// captures by reference stay valid.
template <typename F>
void CUL2DWindow::OnClientDC(F&& draw) {
  if (!m_hWnd) return;
  HDC hdc = ::GetDC(m_hWnd);
  if (!hdc) return;
  {
    CDC dc;
    dc.Attach(hdc);
    draw(dc);
    // draw must leave the handle attached; it is taken out here because the CDC would delete it,
    // and ReleaseDC needs it.
    dc.Detach();
  }
  ::ReleaseDC(m_hWnd, hdc);
}

void CUL2DWindow::DrawBackground(CDC& dc) {
  if (m_backgroundImage == -1)
    dc.FillSolidRect(0, 0, 800, 480, m_backgroundColour);  // the whole screen, whatever the window's size
  else if (m_drawer)
    m_drawer->DrawImage(&dc, m_backgroundImage);
}

// Composes the window on an off-screen surface and copies it in one blit, so the half-drawn stages
// do not show. Elements drawn later cover earlier ones: here images and overlays lie over labels,
// whereas DrawAll puts labels on top.
void CUL2DWindow::OnPaint() {
  PAINTSTRUCT ps{};
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  int width = m_windowRect.right - m_windowRect.left, height = m_windowRect.bottom - m_windowRect.top;
  CDC paint;
  paint.Attach(hdc);
  {
    CUL2DMemDC surface;
    surface.Create(paint, width, height);
    // Whole-window mode hides the elements only when it has a colour; COLORREF(-1) means none, and
    // the normal content is painted.
    if (m_wholeWindowMode && m_wholeWindowColour != COLORREF(-1)) {
      surface.FillSolidRect(0, 0, width, height, m_wholeWindowColour);
    } else {
      DrawBackground(surface);
      m_progress.Draw(&surface, FALSE);
      if (m_list.IsVisible()) m_list.Draw(&surface);
      m_animation.Draw(surface, 0);
      DrawButtons(surface);
      DrawLabels(surface);
      DrawImages(surface);
      DrawOverlays(surface);
    }
    if (m_paintCallbackEnabled && m_paintCallback) m_paintCallback(surface);
    if (m_drawer)
      m_drawer->BlitDC(&paint, 0, 0, width, height, &surface, 0, 0, SRCCOPY, 0);
    else
      paint.BitBlt(0, 0, width, height, &surface, 0, 0, SRCCOPY);
  }
  paint.Detach();
  ::EndPaint(m_hWnd, &ps);
}

int CUL2DWindow::DrawAll(CDC& target) {
  DrawBackground(target);
  m_animation.Draw(target, 0);
  DrawButtons(target);
  m_progress.Draw(&target, FALSE);
  if (m_list.IsVisible()) m_list.Draw(&target);
  DrawImages(target);
  DrawOverlays(target);
  DrawLabels(target);
  if (m_paintCallbackEnabled && m_paintCallback) return m_paintCallback(target);
  return 0;
}

void CUL2DWindow::DrawLabel(CDC& dc, UINT i) {
  if (i < m_labelCount) m_labels[i].Draw(dc, 0);
}

void CUL2DWindow::DrawLabels(CDC& dc) {
  for (UINT i = 0; i < m_labelCount; ++i) m_labels[i].Draw(dc, 0);
}

// Builds the label off-screen and copies it in one step, to avoid flicker. The surface's corner
// stands for the label's corner: for a label at 100, 50 the background is read from 100, 50 into
// 0, 0, and the result is copied back to 100, 50.
void CUL2DWindow::RedrawLabel(UINT i) {
  if (!PartialShown() || i >= m_labelCount) return;
  CUL2DLabel& label = m_labels[i];
  OnClientDC([&](CDC& client) {
    CUL2DMemDC surface;
    surface.Create(client, label.GetWidth(), label.GetHeight());
    if (label.IsTransparent()) {
      if (m_backgroundImage != -1 && m_drawer)
        m_drawer->DrawImagePart(&surface, m_backgroundImage, 0, 0, label.GetWidth(), label.GetHeight(), label.GetX(),
                                label.GetY(), SRCCOPY);
      else
        surface.FillSolidRect(0, 0, label.GetWidth(), label.GetHeight(), m_backgroundColour);
    }
    label.DrawOffset(surface, label.GetX(), label.GetY(), 0);
    client.BitBlt(label.GetX(), label.GetY(), label.GetWidth(), label.GetHeight(), &surface, 0, 0, SRCCOPY);
  });
}

void CUL2DWindow::RedrawAllLabels() {
  for (UINT i = 0; i < m_labelCount; ++i) RedrawLabel(i);
}

void CUL2DWindow::DrawButton(CDC& dc, UINT i) {
  if (i >= m_buttonCount) return;
  CUL2DButton& b = m_buttons[i];
  b.Draw(dc, m_drawer);
  if (b.IsCaptionEnabled()) b.DrawCaption(dc, 2, 5, 0, u"VNR");
}

void CUL2DWindow::DrawSurfaceButton(CDC& dc, UINT i) {
  if (i >= m_buttonCount) return;
  CUL2DButton& b = m_buttons[i];
  if (b.IsAnimating()) {
    b.StopAnimation(0);
    DrawButton(dc, i);
  } else {
    b.DrawToSurface(dc, m_drawer);
  }
}

// Stops each button's animation before drawing it, so a full paint through OnPaint, DrawAll or
// RedrawAllButtons also ends the animations.
void CUL2DWindow::DrawButtons(CDC& dc) {
  for (UINT i = 0; i < m_buttonCount; ++i) {
    m_buttons[i].StopAnimation(0);
    DrawButton(dc, i);
  }
}

// A hidden window's drawing is clipped away whole (and its pictures need not be
// waited for): showing the window paints it all.
bool CUL2DWindow::PartialShown() const { return PartialAllowed() && ::IsWindowVisible(m_hWnd); }

void CUL2DWindow::RedrawButton(UINT i) {
  if (!PartialShown()) return;
  OnClientDC([&](CDC& dc) { DrawButton(dc, i); });
}

void CUL2DWindow::RedrawAllButtons() {
  if (!PartialShown()) return;
  OnClientDC([&](CDC& dc) { DrawButtons(dc); });
}

// Does not check i: both callers pass an index they have already tested against m_buttonCount. It
// also skips PartialShown, unlike RedrawButton.
void CUL2DWindow::ShowButtonState(UINT i) {
  OnClientDC([&](CDC& dc) {
    if (m_buttons[i].HasSurface())
      DrawSurfaceButton(dc, i);
    else
      DrawButton(dc, i);
  });
}

void CUL2DWindow::DrawImage(CDC& dc, UINT i) {
  if (i < m_imageCount) m_images[i].Draw(dc, m_drawer);
}

void CUL2DWindow::DrawImages(CDC& dc) {
  for (UINT i = 0; i < m_imageCount; ++i) m_images[i].Draw(dc, m_drawer);
}

void CUL2DWindow::RedrawImage(UINT i) {
  if (!PartialShown() || i >= m_imageCount) return;
  OnClientDC([&](CDC& dc) { DrawImage(dc, i); });
}

void CUL2DWindow::RedrawAllImages() {
  if (!PartialShown()) return;
  OnClientDC([&](CDC& dc) { DrawImages(dc); });
}

void CUL2DWindow::RedrawProgressBar() {
  if (!m_progress.IsVisible()) return;
  OnClientDC([&](CDC& dc) { m_progress.Draw(&dc, FALSE); });
}

void CUL2DWindow::RedrawList() {
  if (!m_list.IsVisible() || m_wholeWindowMode) return;
  OnClientDC([&](CDC& dc) { m_list.Draw(&dc); });
}

void CUL2DWindow::RedrawAnimation() {
  if (!m_animation.IsVisible() || m_wholeWindowMode) return;
  OnClientDC([&](CDC& dc) { m_animation.Draw(dc, 0); });
}

// Reads the image at the same x, y where it draws, so the patch joins up with the background
// around it.
void CUL2DWindow::RestoreBackground(int x, int y, int w, int h) {
  OnClientDC([&](CDC& dc) {
    if (m_backgroundImage != -1 && m_drawer)
      m_drawer->DrawImagePart(&dc, m_backgroundImage, x, y, w, h, x, y, SRCCOPY);
    else
      dc.FillSolidRect(x, y, w, h, m_backgroundColour);
  });
}

void CUL2DWindow::RedrawLabelWithBackground(UINT i, int imageId, int srcX, int srcY) {
  if (!PartialAllowed() || i >= m_labelCount) return;
  CUL2DLabel& label = m_labels[i];
  OnClientDC([&](CDC& dc) {
    if (label.IsTransparent() && m_drawer)
      m_drawer->DrawImagePart(&dc, imageId, label.GetX(), label.GetY(), label.GetWidth(), label.GetHeight(), srcX, srcY,
                              SRCCOPY);
    label.Draw(dc, 0);
  });
}

// The overlay row: no operation sets its count, so these draw and change nothing until one does.
void CUL2DWindow::DrawOverlays(CDC& dc) {
  for (UINT i = 0; i < m_overlayCount && i < kOverlays; ++i) m_overlays[i].Draw(dc, m_drawer);
}

void CUL2DWindow::DrawOverlay(CDC& dc, UINT i) {
  if (i < m_overlayCount && i < kOverlays) m_overlays[i].Draw(dc, m_drawer);
}

void CUL2DWindow::RedrawOverlay(UINT i) {
  if (!PartialAllowed() || i >= m_overlayCount || i >= kOverlays) return;
  OnClientDC([&](CDC& dc) { DrawOverlay(dc, i); });
}

void CUL2DWindow::RedrawOverlayArea() {
  if (!PartialAllowed()) return;
  // m_overlayArea holds x, y, width and height. The background goes first, to wipe overlays that
  // were hidden or moved since the last draw.
  RestoreBackground(m_overlayArea[0], m_overlayArea[1], m_overlayArea[2], m_overlayArea[3]);
  OnClientDC([&](CDC& dc) { DrawOverlays(dc); });
}

void CUL2DWindow::FillOverlayArea(COLORREF c) {
  if (!PartialAllowed()) return;
  OnClientDC([&](CDC& dc) {
    dc.FillSolidRect(m_overlayArea[0], m_overlayArea[1], m_overlayArea[2], m_overlayArea[3], c);
    DrawOverlays(dc);
  });
}

// Packs the visible overlays side by side; hidden ones take no room. With an area at x = 600, 200
// wide, and widths 30 and 50, left alignment gives 600 and 630. Right alignment starts from the
// last: 800 - 50 = 750, then 750 - 30 = 720, so the order from left to right is the same.
void CUL2DWindow::LayoutOverlays() {
  UINT n = std::min(m_overlayCount, kOverlays);
  if (m_overlayLeftAligned) {
    int x = m_overlayArea[0];
    for (UINT i = 0; i < n; ++i) {
      if (!m_overlays[i].IsVisible()) continue;
      m_overlays[i].SetPos(x, m_overlayArea[1]);
      x += m_overlays[i].GetWidth();
    }
  } else {
    int right = m_overlayArea[0] + m_overlayArea[2];
    for (UINT i = n; i-- > 0;) {
      if (!m_overlays[i].IsVisible()) continue;
      right -= m_overlays[i].GetWidth();
      m_overlays[i].SetPos(right, m_overlayArea[1]);
    }
  }
}

void CUL2DWindow::SetOverlayFrame(UINT i, int k) {
  if (i >= m_overlayCount || i >= kOverlays || k < 0 || k >= m_overlays[i].m_frameCount) return;
  m_overlays[i].SetFrame(k);
  RedrawOverlay(i);
}

void CUL2DWindow::ShowOverlay(UINT i, BYTE show, BYTE redraw, BYTE relayout) {
  if (i >= m_overlayCount || i >= kOverlays || bool(m_overlays[i].IsVisible()) == bool(show)) return;
  m_overlays[i].SetVisible(show);
  // The layout comes before the redraw, which then draws the overlays at their new places.
  if (relayout) LayoutOverlays();
  if (redraw) RedrawOverlayArea();
}

// Changes state only; the buttons keep their old picture until something redraws them.
void CUL2DWindow::ReleaseAllButtons() {
  for (UINT i = 0; i < m_buttonCount; ++i) m_buttons[i].SetPressed(0), m_buttons[i].SetSelected(0);
  m_pressedButton = m_selectedButton = -1;
}

void CUL2DWindow::ReleaseButton(UINT i) {
  if (i >= m_buttonCount) return;
  m_buttons[i].SetPressed(0);
  m_buttons[i].SetSelected(0);
  m_pressedButton = m_selectedButton = -1;
}

void CUL2DWindow::SetButtonImageSetIndex(UINT i, int k) {
  if (i >= m_buttonCount) return;
  CUL2DButton& b = m_buttons[i];
  if (!b.IsVisible() || b.m_disabled || k < 0 || k >= b.GetImageSetCount() || k == b.GetImageSetIndex()) return;
  b.SetImageSetIndex(k);
  RedrawButton(i);
}

void CUL2DWindow::SetButtonDisabled(UINT i, BYTE disabled, BYTE redraw) {
  if (i >= m_buttonCount) return;
  CUL2DButton& b = m_buttons[i];
  if (!b.IsVisible() || b.m_disabled == disabled) return;
  b.SetDisabled(disabled);
  if (redraw) RedrawButton(i);
}

void CUL2DWindow::ShowButton(UINT i, BYTE show) {
  if (i >= m_buttonCount) return;
  CUL2DButton& b = m_buttons[i];
  if (bool(b.IsVisible()) == bool(show)) return;
  if (show) {
    b.Show();
    RedrawButton(i);
  } else {
    b.Hide();
    // Puts back the background alone; other elements in this rectangle return with their own
    // redraw.
    RestoreBackground(b.GetX(), b.GetY(), b.GetWidth(), b.GetHeight());
  }
}

void CUL2DWindow::SelectButton(UINT i) {
  if (i >= m_buttonCount) return;
  CUL2DButton& b = m_buttons[i];
  if (!b.IsVisible() || b.m_disabled || m_selectedButton == int(i)) return;
  // Remembered so that OnButtonsDown can clear this button, unless it is sticky, when another is
  // touched.
  m_selectedButton = int(i);
  b.SetSelected(1);
  OnClientDC([&](CDC& dc) { DrawButton(dc, i); });
}

// Sets the button's flag but not m_selectedButton, which is the index OnButtonsDown goes by when
// it clears the earlier selection.
void CUL2DWindow::SetButtonSelected(UINT i, BYTE selected, BYTE redraw) {
  if (i >= m_buttonCount) return;
  m_buttons[i].SetSelected(selected);
  if (redraw) RedrawButton(i);
}

void CUL2DWindow::SetImageFrame(UINT i, int k) {
  if (i >= m_imageCount || k < 0 || k >= m_images[i].m_frameCount) return;
  m_images[i].SetFrame(k);
  RedrawImage(i);
}

void CUL2DWindow::ShowImage(UINT i, BYTE show, BYTE redraw) {
  if (i >= m_imageCount) return;
  bool changed = bool(m_images[i].IsVisible()) != bool(show);
  m_images[i].SetVisible(show);
  if (redraw && changed) RedrawImage(i);
}

void CUL2DWindow::OnLButtonDown(UINT flags, CPoint pt) {
  // Tested before m_inputDisabled, so touches in this mode are reported even with input disabled,
  // and no element sees them.
  if (m_wholeWindowMode) {
    Post(m_wholeDownId, WPARAM(pt.x), LPARAM(pt.y));
    return;
  }
  if (m_inputDisabled || m_transitionRunning) return;
  m_list.OnLButtonDown(flags, pt);
  m_progress.OnLButtonDown(flags, pt);
  OnButtonsDown(pt.x, pt.y, m_buttonDownId);
  Post(m_rawDownId, WPARAM(pt.x), LPARAM(pt.y));
}

// Selects the touched button and drops the earlier one. The lowest index wins where buttons
// overlap. A touch beside the buttons clears m_pressedButton but leaves m_selectedButton, so the
// selection survives it.
void CUL2DWindow::OnButtonsDown(int x, int y, UINT id) {
  int previous = m_selectedButton;
  int hit = -1;
  for (UINT i = 0; i < m_buttonCount; ++i) {
    const CUL2DButton& b = m_buttons[i];
    if (b.IsVisible() && !b.m_disabled && b.HitTest(x, y)) {
      hit = int(i);
      break;
    }
  }
  if (hit >= 0) {
    m_buttons[hit].SetPressed(1);
    m_buttons[hit].SetSelected(1);
    m_selectedButton = m_pressedButton = hit;
    ShowButtonState(UINT(hit));
    Post(id, WPARAM(hit), 0);
  } else {
    m_pressedButton = -1;
  }
  // A second touch on the same button changes nothing here, a sticky button keeps its state, and
  // the index is checked again because the number of buttons may have dropped since.
  if (m_selectedButton != previous && previous != -1 && UINT(previous) < m_buttonCount &&
      !m_buttons[previous].m_sticky) {
    m_buttons[previous].SetPressed(0);
    m_buttons[previous].SetSelected(0);
    OnClientDC([&](CDC& dc) { DrawButton(dc, UINT(previous)); });
  }
}

// Leaving the pressed button cancels the press: the index becomes -1, so the later OnLButtonUp
// posts no button message.
void CUL2DWindow::OnMouseMove(UINT flags, CPoint pt) {
  if (m_wholeWindowMode || m_transitionRunning) return;
  if (m_pressedButton != -1 && !m_buttons[m_pressedButton].HitTest(pt.x, pt.y)) {
    int pressed = m_pressedButton;
    CUL2DButton& b = m_buttons[pressed];
    if (!b.m_sticky) {
      b.SetPressed(0);
      b.SetSelected(0);
      m_pressedButton = m_selectedButton = -1;  // before the redraw, so no stale index outlives it
      OnClientDC([&](CDC& dc) { DrawButton(dc, UINT(pressed)); });
    }
    Post(m_leaveId, WPARAM(pressed), 0);
    // For a sticky button this is the first reset: it keeps its pressed look but is no longer
    // tracked.
    m_pressedButton = m_selectedButton = -1;
    return;
  }
  m_list.OnMouseMove(flags, pt);
}

void CUL2DWindow::OnLButtonUp(UINT flags, CPoint pt) {
  if (m_transitionRunning) return;
  if (m_wholeWindowMode) {
    Post(m_wholeUpId, WPARAM(pt.x), LPARAM(pt.y));
    // A button may have been pressed before this mode began; it is released and redrawn here, with
    // no message.
    OnButtonsUp(pt.x, pt.y, UINT(-1));
    m_pressedButton = -1;
    return;
  }
  if (m_inputDisabled) {
    OnButtonsUp(pt.x, pt.y, UINT(-1));
    m_pressedButton = -1;
    return;
  }
  // Asked before OnButtonsUp, which clears the index: the animation and the list get this event
  // only when no button was held.
  if (m_pressedButton == -1) {
    m_animation.OnLButtonUp(flags, pt.x, pt.y);
    m_list.OnLButtonUp(flags, pt);
  }
  OnButtonsUp(pt.x, pt.y, m_buttonUpId);
  Post(m_rawUpId, WPARAM(pt.x), LPARAM(pt.y));
}

// Releases the pressed button and reports it. A toggle button moves to its next image set and
// wraps: with two sets, 0 becomes 1 and 1 becomes 0. The selected flag stays, so the button
// remains the selected one.
void CUL2DWindow::OnButtonsUp(int x, int y, UINT id) {
  if (m_pressedButton < 0 || UINT(m_pressedButton) >= m_buttonCount) return;
  int pressed = m_pressedButton;
  CUL2DButton& b = m_buttons[pressed];
  b.SetPressed(0);
  if (b.IsToggle()) {
    int next = b.GetImageSetIndex() + 1;
    b.SetImageSetIndex(next >= b.GetImageSetCount() ? 0 : next);
  }
  ShowButtonState(UINT(pressed));
  Post(id, WPARAM(pressed), 0);
  m_pressedButton = -1;
}

// Windows sends this message in place of the second button-down, so the press is handled here
// first; without it a quick second tap would be lost to the buttons.
void CUL2DWindow::OnLButtonDblClk(UINT flags, CPoint pt) {
  if (m_inputDisabled || m_transitionRunning) return;
  OnLButtonDown(flags, pt);
  m_list.OnLButtonDblClk(flags, pt);
}

// OnScrollTimer's answer decides whether a label is redrawn, and RedrawLabel still declines while
// the window is hidden. The list is handed each timer id as well.
void CUL2DWindow::OnTimer(UINT_PTR id) {
  for (UINT i = 0; i < m_labelCount; ++i)
    if (m_labels[i].OnScrollTimer(UINT(id))) RedrawLabel(i);
  m_list.OnTimer(id);
}
