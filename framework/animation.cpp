// The picture area's modes, frame stepping and taps.
#include "framework/animation.h"

#include <algorithm>

#include "framework/progress.h"

// Creates the off-screen surface for the ANIM_MODE_MEMDC picture, using the owner window's DC as
// the pattern. Without an owner nothing is created, and Draw then skips that mode.
void CUL2DAnimation::MakeSurface(const RECT& rect) {
  if (m_surface.IsCreated() || !m_owner) return;  // a surface keeps its first size
  HDC client = GetDC(m_owner);
  if (!client) return;
  {
    CDC dc;
    dc.Attach(client);
    m_surface.Create(dc, rect.right - rect.left, rect.bottom - rect.top);
    // A CDC that still holds a handle deletes it in its destructor. This DC came from GetDC, so it
    // is detached first and given back by ReleaseDC.
    dc.Detach();
  }
  ReleaseDC(m_owner, client);
}

void CUL2DAnimation::SetupColorArea(COLORREF key, COLORREF fill, RECT rect) {
  m_keyColour = key;
  m_fillColour = fill;
  m_outer = m_inner = rect;
  MakeSurface(rect);
}

void CUL2DAnimation::SetupImageArea(int holeImage, int pictureImage, RECT rect) {
  m_holeImage = holeImage;
  m_pictureImage = pictureImage;
  m_outer = m_inner = rect;
  MakeSurface(rect);
}

void CUL2DAnimation::SetMode(int mode, BYTE redraw) {
  m_mode = mode;
  // The frame timer starts only while the index is 0. Choosing this mode again after frames have
  // advanced shows the frame reached and starts no timer.
  if (mode == ANIM_MODE_FRAMES && m_frameIndex == 0 && m_owner) SetTimer(m_owner, kFrameTimer, kFrameInterval, nullptr);
  if (m_visible && redraw && m_owner) {
    if (HDC client = GetDC(m_owner)) {
      {
        CDC dc;
        dc.Attach(client);
        Draw(dc, 0);
        dc.Detach();
      }
      ReleaseDC(m_owner, client);
    }
  }
}

// Sets all ids back to 0, so it has to come before the SetFrame calls, which ignore an index
// outside the new count. A negative count gives an empty list.
void CUL2DAnimation::SetFrameCount(int n) {
  m_frames.assign(size_t(std::max(n, 0)), 0);
}

void CUL2DAnimation::SetFrame(int i, int id) {
  if (i >= 0 && size_t(i) < m_frames.size()) m_frames[size_t(i)] = id;
}

// Returns 1 only when the frame changed, which tells the caller to redraw. With three frames, two
// ticks return 1, and the third returns 0 and stops the timer.
BYTE CUL2DAnimation::OnTimer(UINT id) {
  if (!m_visible) return 0;
  if (id == kDoneTimer) {
    if (m_owner) KillTimer(m_owner, kDoneTimer);
    m_framesDone = 1;
    return 0;
  }
  if (id != kFrameTimer) return 0;
  if (size_t(m_frameIndex + 1) < m_frames.size()) {
    ++m_frameIndex;
    return 1;
  }
  if (m_owner) KillTimer(m_owner, kFrameTimer);  // the last frame stays
  return 0;
}

void CUL2DAnimation::Draw(CDC& dc, BYTE relative) {
  if (!m_visible) return;
  RECT outer = m_outer, inner = m_inner;
  // Relative drawing moves the control's corner to (0, 0), for a target that holds only this area.
  if (relative) {
    OffsetRect(&outer, -m_x, -m_y);
    OffsetRect(&inner, -m_x, -m_y);
  }
  int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
  switch (m_mode) {
    case ANIM_MODE_IMAGE:
      if (m_pictureImage == 0)
        dc.FillSolidRect(&outer, m_fillColour);
      else if (m_drawer)
        m_drawer->DrawImageRect(&dc, m_pictureImage, outer.left, outer.top, ow, oh);
      break;
    case ANIM_MODE_FRAMES:
      if (m_frameIndex >= 0 && size_t(m_frameIndex) < m_frames.size() && m_drawer)
        m_drawer->DrawImageRect(&dc, m_frames[size_t(m_frameIndex)], outer.left, outer.top, ow, oh);
      break;
    case ANIM_MODE_VIDEO:
      if (m_holeImage != 0) {
        if (m_drawer) m_drawer->DrawImageRect(&dc, m_holeImage, outer.left, outer.top, ow, oh);
        break;
      }
      // The side strips take the full height and the top and bottom ones only the width between
      // them, so none overlap. With outer 0..100 and inner 10..90 across, the top strip runs from
      // 10 to 90.
      if (inner.left > outer.left) dc.FillSolidRect(outer.left, outer.top, inner.left - outer.left, oh, 0);
      if (outer.right > inner.right) dc.FillSolidRect(inner.right, outer.top, outer.right - inner.right, oh, 0);
      if (inner.top > outer.top)
        dc.FillSolidRect(inner.left, outer.top, inner.right - inner.left, inner.top - outer.top, 0);
      if (outer.bottom > inner.bottom)
        dc.FillSolidRect(inner.left, inner.bottom, inner.right - inner.left, outer.bottom - inner.bottom, 0);
      dc.FillSolidRect(&inner, m_keyColour);
      break;
    case ANIM_MODE_MEMDC:
      if (m_drawer && m_surface.IsCreated())
        m_drawer->BlitDC(&dc, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top, &m_surface, 0,
                         0, SRCCOPY, 0);
      break;
    default:
      break;
  }
}

void CUL2DAnimation::OnLButtonUp(UINT, int x, int y) {
  if (!m_visible) return;
  if (x >= m_x && x < m_x + m_w && y >= m_y && y < m_y + m_h)
    PostMessageW(UL2DGetMainWindow(), m_clickId, 0, 0);
}
