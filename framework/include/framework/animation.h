// The picture area of a screen window: a picture or fill, frames on a timer, the video hole
// framed by black bands, or the content of its own surface.
#pragma once

#include <vector>

#include "framework/elements.h"

enum { ANIM_MODE_IMAGE = 0, ANIM_MODE_FRAMES = 1, ANIM_MODE_VIDEO = 2, ANIM_MODE_MEMDC = 3 };

class CUL2DAnimation : public CUL2DElement {
 public:
  static constexpr UINT kDoneTimer = 2, kFrameTimer = 3, kFrameInterval = 500;
  CUL2DAnimation() { m_visible = 0; }
  ~CUL2DAnimation() { m_surface.Release(); }
  CUL2DAnimation(const CUL2DAnimation&) = delete;
  CUL2DAnimation& operator=(const CUL2DAnimation&) = delete;

  void SetOwner(HWND owner) { m_owner = owner; }
  void SetDrawer(CUL2DDrawer* drawer) { m_drawer = drawer; }
  void SetRect(int x, int y, int w, int h) { SetPos(x, y), SetSize(w, h); }
  void SetVisible(BYTE on) { m_visible = on; }
  void SetClickMsg(UINT id) { m_clickId = id; }
  void SetupColorArea(COLORREF key, COLORREF fill, RECT rect);
  void SetupImageArea(int holeImage, int pictureImage, RECT rect);
  void SetInnerRect(RECT r) { m_inner = r; }
  void GetInnerRect(RECT* r) const { *r = m_inner; }
  void GetOuterRect(RECT* r) const { *r = m_outer; }
  void SetMode(int mode, BYTE redraw);
  int GetMode() const { return m_mode; }
  // A second call replaces the frames with n unset ones.
  void SetFrameCount(int n);
  // An index outside the frames is ignored.
  void SetFrame(int i, int id);
  int GetFrameIndex() const { return m_frameIndex; }
  BYTE OnTimer(UINT id);
  CUL2DMemDC* GetMemDC() { return &m_surface; }
  void Draw(CDC& dc, BYTE relative);
  void OnLButtonUp(UINT flags, int x, int y);

  RECT m_outer{}, m_inner{};
  int m_holeImage = 0, m_pictureImage = 0;
  COLORREF m_keyColour = RGB(8, 0, 8);
  COLORREF m_fillColour = 0;
  std::vector<int> m_frames;
  int m_frameIndex = 0;
  int m_mode = 0;
  int m_framesDone = 1;
  UINT m_clickId = 0;
  CUL2DMemDC m_surface;
  HWND m_owner = nullptr;
  CUL2DDrawer* m_drawer = nullptr;

 private:
  void MakeSurface(const RECT& rect);
};
