// Image buttons: state images, hit testing, captions and the own-surface fade.
#include "framework/button.h"

#include <algorithm>

#include "framework/effects.h"

// Cuts the text to 39 characters, which leaves room for the closing zero in the array of 40. The
// length stored is that of the cut text.
void CUL2DButtonCaption::Copy(WCHAR (&to)[40], int& length, const CString& text) {
  int n = std::min(text.GetLength(), 39);
  for (int i = 0; i < n; ++i) to[i] = text[i];
  to[n] = 0;
  length = n;
}

CUL2DButton::~CUL2DButton() {
  // The worker uses this object and the stop event, so it has to end before either goes away.
  StopAnimation(0);
  if (m_fadeStop) CloseHandle(m_fadeStop);
}

void CUL2DButton::SetImageSetCount(int n) {
  m_imageSetCount = std::clamp(n, 0, kImageSets);
  m_imageSetIndex = 0;
}

void CUL2DButton::SetImageSet(int k, int normal, int pressed, int selected) {
  if (k < 0 || k >= kImageSets) return;
  m_imageSets[k].Set(normal, pressed, selected);
}

void CUL2DButton::SetImageSetIndex(int k) {
  if (k < 0 || k >= kImageSets) return;
  m_imageSetIndex = k;
}

BYTE CUL2DButton::HitTest(int x, int y) const {
  return x >= m_touchX && x < m_touchX + m_touchW && y >= m_touchY && y < m_touchY + m_touchH;
}

// Disabled wins over pressed, and pressed over selected. The clamp keeps the array access in range
// whatever index is stored.
int CUL2DButton::StateImage() const {
  if (m_disabled) return m_disabledImage;
  const CUL2DImageSet& set = m_imageSets[std::clamp(m_imageSetIndex, 0, kImageSets - 1)];
  if (m_pressed) return set.m_pressed;
  if (m_selected) return set.m_selected;
  return set.m_normal;
}

void CUL2DButton::DrawAt(CDC& dc, int x, int y, CUL2DDrawer* drawer) {
  if (!m_visible || !drawer) return;
  if (m_transparent) drawer->SetTransparent(1, m_keyColour);
  drawer->DrawImageRect(&dc, StateImage(), x, y, m_w, m_h);
  if (m_transparent) drawer->SetTransparent(0, 0);
}

void CUL2DButton::DrawCaption(CDC& dc, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCWSTR face) {
  DrawCaptionTo(dc, m_x, m_y, clipPrecision, quality, pitchAndFamily, face);
}

void CUL2DButton::DrawCaptionTo(CDC& dc, int x, int y, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                                LPCWSTR face) {
  const CUL2DButtonCaption::Styles& s = m_caption.m_textStyles;
  if (!m_visible || s.length == 0) return;
  // Picks the column of the height, weight and colour tables: 0 normal, 1 pressed, 2 selected, 3
  // disabled.
  int state = m_pressed ? 1 : m_selected ? 2 : m_disabled ? 3 : 0;
  RECT rect{x + s.boxX, y + s.boxY, x + s.boxX + s.boxWidth, y + s.boxY + s.boxHeight};
  int height = s.height[state];
  if (height >= 28) quality = 4;
  CFont font;
  font.CreateFont(height, 0, 0, 0, s.bold[state] ? 700 : 400, 0, 0, 0, 1, 0, clipPrecision, quality, pitchAndFamily,
                  face);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(s.colour[state]);
  // The old font is selected again before `font` leaves scope, because GDI must not delete a font
  // that a DC still holds.
  HGDIOBJ old = ::SelectObject(dc.m_hDC, font.m_hObject);
  dc.DrawText(m_caption.m_text, s.length, &rect, s.format);
  ::SelectObject(dc.m_hDC, old);
}

// Only the pointer is kept, so the surface has to outlive any fade that reads it.
void CUL2DButton::SetSurface(BYTE own, CDC* surface, HWND window) {
  m_ownSurface = own;
  m_surfaceWindow = window;
  if (own) m_surface = surface;
}

// Composes the button at (0, 0) of its surface, then starts the fade to its place in the window
// and returns without waiting. The address of `dc` stays in m_fade, where a later StopAnimation
// may draw to it.
void CUL2DButton::DrawToSurface(CDC& dc, CUL2DDrawer* drawer) {
  if (!m_visible || !m_surface) return;
  DrawAt(*m_surface, 0, 0, drawer);
  if (m_caption.IsEnabled()) DrawCaptionTo(*m_surface, 0, 0, 2, 5, 0, u"VNR");
  StartAnimation(&dc, drawer, m_x, m_y, m_w, m_h, m_fadeSteps, m_fadeDelay);
}

BYTE CUL2DButton::IsAnimating() const { return m_fading.load(); }

void CUL2DButton::StartAnimation(CDC* target, CUL2DDrawer* drawer, int x, int y, int w, int h, int steps,
                                 int delayMs) {
  // The worker reads m_fade without a lock, so the earlier one must have ended before the next
  // line overwrites it.
  StopAnimation(0);  // one worker per button at a time
  m_fade = Fade{target, drawer, x, y, w, h, steps, delayMs};
  if (!m_fadeStop) m_fadeStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // StopAnimation leaves this manual-reset event set. Without the reset the new worker would stop
  // before its first step.
  ResetEvent(m_fadeStop);
  // Set before the thread exists. Set afterwards, it could overwrite the 0 of a worker that had
  // already finished, and the button would seem to fade for ever.
  m_fading = 1;
  m_fadeThread = CreateThread(nullptr, 0, &CUL2DButton::FadeWorker, this, 0, nullptr);
  if (!m_fadeThread) m_fading = 0;
}

DWORD WINAPI CUL2DButton::FadeWorker(LPVOID self) {
  static_cast<CUL2DButton*>(self)->RunFade();
  return 0;
}

void CUL2DButton::RunFade() {
  // Cross-fades the surface in, step by step; a stop ends it at the next step.
  if (m_surfaceWindow && m_surface && WaitForSingleObject(m_fadeStop, 0) != WAIT_OBJECT_0) {
    if (HDC client = GetDC(m_surfaceWindow)) {
      const Fade& f = m_fade;
      // A nonzero result means only that the stop event ended the blend. A blend that could not
      // get its bitmaps returns 0, so the plain copy below still shows the picture.
      bool stopped = BlendDC2(client, f.x, f.y, f.w, f.h, m_surface->m_hDC, 0, 0, f.steps,
                              DWORD(f.delay > 0 ? f.delay : 0), m_fadeStop) != 0;
      // The blend's last level leaves bytes one short of the source: the last
      // step shows the new picture itself.
      if (!stopped) BitBlt(client, f.x, f.y, f.w, f.h, m_surface->m_hDC, 0, 0, SRCCOPY);
      ReleaseDC(m_surfaceWindow, client);
    }
  }
  m_fading = 0;
}

// Ends the worker and waits for it, so it must not be called on the worker's own thread. With
// `final` set, a fade cut short is completed by drawing the finished surface.
void CUL2DButton::StopAnimation(BYTE final) {
  if (m_fadeThread) {
    // Read before the event is set, because the worker clears the flag itself on its way out.
    bool wasFading = m_fading.load() != 0;
    SetEvent(m_fadeStop);
    WaitForSingleObject(m_fadeThread, INFINITE);
    CloseHandle(m_fadeThread);
    m_fadeThread = nullptr;
    m_fading = 0;
    if (wasFading && final && m_fade.target && m_fade.drawer && m_surface)
      m_fade.drawer->BlitDC(m_fade.target, m_fade.x, m_fade.y, m_fade.w, m_fade.h, m_surface, 0, 0, SRCCOPY, 0);
  }
}
