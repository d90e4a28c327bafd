// The self-drawn elements of a screen window: labels and frame images, and their helpers.
#pragma once

#include "afxwin.h"
#include "framework/skin.h"

class CUL2DElement {
 public:
  ~CUL2DElement() {}
  void Show() { m_visible = 1; }
  void Hide() { m_visible = 0; }
  void SetPos(int x, int y) { m_x = x, m_y = y; }
  void SetSize(int w, int h) { m_w = w, m_h = h; }
  BYTE IsVisible() const { return m_visible; }
  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  int GetWidth() const { return m_w; }
  int GetHeight() const { return m_h; }

  int m_x = 0, m_y = 0, m_w = 0, m_h = 0;
  BYTE m_visible = 1;
};

struct CUL2DFontSpec {
  CUL2DFontSpec() = default;
  void Set(LPCWSTR face, COLORREF colour, int weight, int height, UINT alignment) {
    m_face = face ? face : u"";
    m_colour = colour;
    m_weight = weight;
    m_height = height;
    m_alignment = alignment;
  }
  int m_height = 16;
  int m_weight = 400;
  UINT m_alignment = 0;
  COLORREF m_colour = 0;
  LPCWSTR m_face = u"";  // not owned
};

// The label's owner window carries its marquee timer; a plain window handle here.
class CUL2DLabel : public CUL2DElement {
 public:
  CUL2DLabel();
  ~CUL2DLabel();
  CUL2DLabel(const CUL2DLabel&) = delete;
  CUL2DLabel& operator=(const CUL2DLabel&) = delete;

  void SetText(const CString& text);
  void GetText(CString& out) const { out = m_text; }
  void SetFont(LPCWSTR face, COLORREF colour, int weight, int height, UINT alignment);
  void SetFontWithQuality(LPCWSTR face, COLORREF colour, int weight, int height, UINT alignment, BYTE quality);
  void SetFontQuality(BYTE quality) { m_fontQuality = quality; }
  void SetTransparent(BYTE on) { m_transparent = on; }
  BYTE IsTransparent() const { return m_transparent; }
  void SetEllipsis(BYTE on) { m_ellipsis = on; }
  void SetBackgroundColor(COLORREF c) { m_backgroundColour = c; }
  void SetBackgroundImage(int id) { m_backgroundImage = id; }
  void SetImageOffset(int x, int y) { m_imageOffsetX = x, m_imageOffsetY = y; }
  void SetAlignedOutput(BYTE on) { m_alignedOutput = on; }
  void SetMultiLine(BYTE on) { m_multiLine = on; }
  void SetScrolling(BYTE armed, UINT timerId, UINT intervalMs);
  void SetOwner(HWND owner) { m_owner = owner; }
  void SetDrawer(CUL2DDrawer* drawer) { m_drawer = drawer; }
  void SetRect(int x, int y, int w, int h) { SetPos(x, y), SetSize(w, h); }
  void SetVisible(BYTE on) { m_visible = on; }
  CFont* GetFont() { return &m_font; }
  CUL2DFontSpec* GetFontSpec() { return &m_fontSpec; }
  void Draw(CDC& dc, BYTE shift);
  void DrawOffset(CDC& dc, int originX, int originY, BYTE shift);
  BYTE OnScrollTimer(UINT timerId);

  // The text cut so that it fits the label's width ("..." appended), as the DC measures it.
  CString Ellipsize(CDC& dc, const CString& text) const;
  const CString& MarqueeText() const { return m_marqueeText; }
  BYTE FontQuality() const { return m_fontQuality; }

  COLORREF m_backgroundColour = 0;
  int m_backgroundImage = -1;
  BYTE m_scrollingArmed = 0;
  UINT m_scrollInterval = 1000;
  UINT m_scrollTimerId = UINT(-1);
  CString m_text;
  CString m_marqueeText;
  CUL2DFontSpec m_fontSpec;
  BYTE m_transparent = 1;
  BYTE m_ellipsis = 0;
  int m_scrollPosition = 0;
  BYTE m_fontQuality = 5;
  int m_imageOffsetX = 0, m_imageOffsetY = 0;
  BYTE m_alignedOutput = 0;
  BYTE m_multiLine = 0;
  CFont m_font;
  HWND m_owner = nullptr;
  CUL2DDrawer* m_drawer = nullptr;

 private:
  void DrawIn(CDC& dc, RECT rect, bool offsetForm);
  void DrawAligned(CDC& dc, const RECT& rect, const CString& text);
  void DrawFormatted(CDC& dc, RECT rect, const CString& text);
};

class CUL2DImage : public CUL2DElement {
 public:
  void SetVisible(BYTE on) { m_visible = on; }
  void SetFrameCount(int n) { m_frameCount = n; }
  void SetPos(int x, int y) { CUL2DElement::SetPos(x, y); }
  void SetSize(int w, int h) { CUL2DElement::SetSize(w, h); }
  void SetImage(int id) { m_imageId = id; }
  void SetAltImage(int id) { m_altImageId = id; }
  void SetFrame(int k) { m_frameIndex = k; }
  void SetTransparent(BYTE on) { m_transparent = on; }
  void SetKeyColor(COLORREF c) { m_keyColour = c; }
  void Draw(CDC& dc, CUL2DDrawer* drawer) { DrawAt(dc, m_x, m_y, drawer); }
  void DrawAt(CDC& dc, int x, int y, CUL2DDrawer* drawer);

  int m_frameCount = 0;
  int m_altImageId = -1;
  int m_imageId = -1;
  int m_frameIndex = 0;
  BYTE m_transparent = 0;
  BYTE m_useAlternate = 0;
  COLORREF m_keyColour = 0;
};

// An image as a screen's table lists it: place, size, frame count, skin picture
// and whether it draws with the screen's key colour transparent.
struct CUL2DImageRow {
  int x, y, w, h, frames, skin;
  bool key;
};
// Sets the image from its row, showing frame 0.
inline void PlaceImage(CUL2DImage& m, const CUL2DImageRow& r, COLORREF key) {
  m.SetPos(r.x, r.y);
  m.SetSize(r.w, r.h);
  m.SetFrameCount(r.frames);
  m.SetImage(r.skin);
  m.SetFrame(0);
  if (r.key) {
    m.SetKeyColor(key);
    m.SetTransparent(1);
  }
}

// The text cut at every line feed; empty pieces kept, no entry for a trailing line feed.
CStringArray SplitLines(const CString& text);

RECT MakeRect(int x, int y, int w, int h);
void InflateRectCopy(RECT* destination, const RECT* source, int dx, int dy);
RECT MakeEmptyRect();
