// The playback position bar: background, fill, knob, two time texts, and seek posts.
#pragma once

#include "framework/elements.h"

// The window that receives the framework's posts: the one set here, or when none is
// set (null), the class library's main window (AfxGetMainWnd).
void UL2DSetMainWindow(HWND wnd);
HWND UL2DGetMainWindow();

// Rectangles are plain RECTs in window coordinates.
class CUL2DProgressBar : public CUL2DElement {
 public:
  CUL2DProgressBar() { m_visible = 0; }
  void SetTotalTime(int seconds) { m_tsTotal = CTimeSpan(seconds); }
  void SetElapsedTime(int seconds) { m_tsElapsed = CTimeSpan(seconds); }
  void SetTimeLabels(BYTE show, int format, RECT elapsedRect, RECT totalRect, COLORREF elapsedColour,
                     COLORREF totalColour, int elapsedAlign, int totalAlign, LPCWSTR face, int height, int weight);
  void SetBarColors(RECT bar, RECT touch, COLORREF back, COLORREF fill);
  void SetBarImages(RECT bar, RECT touch, int back, int fill, int knob);
  void SetBarImages2(RECT bar, RECT touch, int back, int fill);
  void SetVisible(BYTE on) { m_visible = on; }
  void SetRect(int x, int y, int w, int h);
  void SetDrawer(CUL2DDrawer* drawer) { m_pDrawer = drawer; }
  void SetSeekMsg(UINT msg) { m_nSeekMsg = msg; }
  void SetInputDisabled(BYTE on) { m_bInputDisabled = on; }
  void SetTransparent(BYTE on) { m_bKnobTransparent = on; }
  void SetKeyColor(COLORREF c) { m_crKnobKey = c; }
  // Posts (seek message, position, total) to the main window; the touch is not consumed.
  void OnLButtonDown(UINT flags, POINT pt);
  void Draw(CDC* dc, BOOL local);
  void DrawOffset(CDC* dc, int ox, int oy, BOOL local);
  void DrawBar(CDC* dc, BOOL local, double ratio);
  void DrawBarOffset(CDC* dc, int ox, int oy, BOOL local, double ratio);
  void DrawTimeLabel(CDC* dc, const CTimeSpan* span, RECT rect, int align, COLORREF colour);
  // "%02d:%02d", "%01d:%02d:%02d" or "%02d:%02d:%02d" by format.
  static CString FormatTime(LONGLONG totalSeconds, int format);

  RECT m_rcBar{}, m_rcTouch{};
  COLORREF m_crBack = 0, m_crFill = 0;
  int m_nBackImage = 0, m_nFillImage = 0, m_nKnobImage = 0;
  BYTE m_bShowTimes = 0;
  int m_nTimeFormat = 2;
  RECT m_rcElapsedText{}, m_rcTotalText{};
  COLORREF m_crElapsedText = 0, m_crTotalText = 0;
  int m_nTotalAlign = 5, m_nElapsedAlign = 5;
  LPCWSTR m_pszFace = u"";
  int m_nFontHeight = 0;
  int m_nFontWeight = 700;
  CTimeSpan m_tsTotal{0};
  CTimeSpan m_tsElapsed{0};
  UINT m_nSeekMsg = 0;
  BYTE m_bInputDisabled = 0;
  CUL2DDrawer* m_pDrawer = nullptr;
  BYTE m_bKnobTransparent = 0;
  COLORREF m_crKnobKey = 0;

 private:
  double Ratio() const;
  void DrawBarAt(CDC* dc, RECT rect, double ratio);
};
