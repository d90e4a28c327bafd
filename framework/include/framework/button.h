// The image button: state images from up to 12 sets, a touch rectangle, an optional caption,
// and an optional own surface that a worker shows on the window.
#pragma once

#include <atomic>

#include "framework/elements.h"

// Keeps what a button needs to be drawn, touched and faded: image ids per state, caption text and
// styles, two rectangles and the state of a worker thread. CUL2DButton holds a fixed array of
// image sets and one caption by value, and an index picks the current set. The inline setters only
// store values, so a change shows at the next draw call. Draw forwards the button's own position
// to DrawAt, which also accepts another position. A fade runs beside the UI thread, with its
// settings in a block of its own and an atomic flag between the two.
struct CUL2DImageSet {
  CUL2DImageSet() = default;
  void Set(int normal, int pressed, int selected) { m_normal = normal, m_pressed = pressed, m_selected = selected; }
  void Assign(int normal, int pressed, int selected) { Set(normal, pressed, selected); }
  void SetNormal(int id) { m_normal = id; }
  void SetPressed(int id) { m_pressed = id; }
  void SetSelected(int id) { m_selected = id; }
  // An id stays -1 until it is set.
  int m_normal = -1, m_pressed = -1, m_selected = -1;
};

struct CUL2DButtonCaption {
  // Colour, height and bold are indexed by state, while the box and format are shared by all four
  // states. SetPressedStyle, for example, writes entry 1 of the three arrays.
  struct Styles {
    COLORREF colour[4]{};  // normal, pressed, selected, disabled
    int height[4]{};
    BYTE bold[4]{};
    int boxHeight = 0, boxWidth = 0, boxX = 0, boxY = 0;
    UINT format = 4;
    int length = 0;
  };
  // Buffer and length are passed as a pair and must come from the same text: m_text with
  // m_textStyles, m_subText with m_subStyles.
  void SetText(const CString& text) { Copy(m_text, m_textStyles.length, text); }
  void SetSubText(const CString& text) { Copy(m_subText, m_subStyles.length, text); }
  void SetNormalStyle(BYTE bold, int height, COLORREF c) { Style(m_textStyles, 0, bold, height, c); }
  void SetPressedStyle(BYTE bold, int height, COLORREF c) { Style(m_textStyles, 1, bold, height, c); }
  void SetSelectedStyle(BYTE bold, int height, COLORREF c) { Style(m_textStyles, 2, bold, height, c); }
  void SetDisabledStyle(BYTE bold, int height, COLORREF c) { Style(m_textStyles, 3, bold, height, c); }
  void SetSubNormalStyle(BYTE bold, int height, COLORREF c) { Style(m_subStyles, 0, bold, height, c); }
  void SetSubPressedStyle(BYTE bold, int height, COLORREF c) { Style(m_subStyles, 1, bold, height, c); }
  void SetSubSelectedStyle(BYTE bold, int height, COLORREF c) { Style(m_subStyles, 2, bold, height, c); }
  void SetSubDisabledStyle(BYTE bold, int height, COLORREF c) { Style(m_subStyles, 3, bold, height, c); }
  void SetPos(int x, int y) { m_textStyles.boxX = x, m_textStyles.boxY = y; }
  void SetSize(int w, int h) { m_textStyles.boxWidth = w, m_textStyles.boxHeight = h; }
  void SetSubPos(int x, int y) { m_subStyles.boxX = x, m_subStyles.boxY = y; }
  void SetSubSize(int w, int h) { m_subStyles.boxWidth = w, m_subStyles.boxHeight = h; }
  // Reaches the main text only; the sub text keeps its default format unless m_subStyles is
  // written directly.
  void SetTextFormat(UINT format) { m_textStyles.format = format; }
  void Enable(BYTE on) { m_enabled = on; }
  BYTE IsEnabled() const { return m_enabled; }

  // Captions start switched off, so setting a text is not enough; Enable must be called too.
  BYTE m_enabled = 0;
  WCHAR m_subText[40]{};
  WCHAR m_text[40]{};
  Styles m_textStyles;
  Styles m_subStyles;

 private:
  // Taking the array by reference fixes its size at 40, so a buffer of another size does not
  // compile.
  static void Copy(WCHAR (&to)[40], int& length, const CString& text);
  // The state must be 0 to 3, the bounds of the arrays; the eight setters above pass constants in
  // that range.
  static void Style(Styles& s, int state, BYTE bold, int height, COLORREF c) {
    s.bold[state] = bold, s.height[state] = height, s.colour[state] = c;
  }
};

class CUL2DButton : public CUL2DElement {
 public:
  static constexpr int kImageSets = 12;
  CUL2DButton() = default;
  ~CUL2DButton();
  // A copy would share the thread and stop handles with the original, and both destructors would
  // then deal with the same fade.
  CUL2DButton(const CUL2DButton&) = delete;
  CUL2DButton& operator=(const CUL2DButton&) = delete;

  void SetVisible(BYTE on) { m_visible = on; }
  void SetRect(int x, int y, int w, int h) { SetPos(x, y), SetSize(w, h); }
  // The touch rectangle is separate from the drawn one. SetRect does not move it and it starts
  // with no size, so it has to be set as well, and again after a move.
  void SetTouchPos(int x, int y) { m_touchX = x, m_touchY = y; }
  void SetTouchSize(int w, int h) { m_touchW = w, m_touchH = h; }
  // Counts above 12 are held at 12, so the index never leaves the array.
  void SetImageSetCount(int n);
  void SetImageSet(int k, int normal, int pressed, int selected);
  // An index outside the sets in use is refused.
  void SetImageSetIndex(int k);
  int GetImageSetIndex() const { return m_imageSetIndex; }
  int GetImageSetCount() const { return m_imageSetCount; }
  // One image serves the whole button, whichever set is current, since the sets have no disabled
  // entry.
  void SetDisabledImage(int id) { m_disabledImage = id; }
  // The state flags are independent: setting one leaves the others as they were, so a button can
  // be pressed, selected and disabled at once.
  void SetPressed(BYTE on) { m_pressed = on; }
  void SetSelected(BYTE on) { m_selected = on; }
  void SetDisabled(BYTE on) { m_disabled = on; }
  void SetToggle(BYTE on) { m_toggle = on; }
  BYTE IsToggle() const { return m_toggle; }
  void SetSticky(BYTE on) { m_sticky = on; }
  void SetTransparent(BYTE on) { m_transparent = on; }
  BYTE IsTransparent() const { return m_transparent; }
  void SetKeyColor(COLORREF c) { m_keyColour = c; }
  BYTE HitTest(int x, int y) const;
  int StateImage() const;
  void Draw(CDC& dc, CUL2DDrawer* drawer) { DrawAt(dc, m_x, m_y, drawer); }
  void DrawAt(CDC& dc, int x, int y, CUL2DDrawer* drawer);
  void SetCaptionEnabled(BYTE on) { m_caption.Enable(on); }
  BYTE IsCaptionEnabled() const { return m_caption.IsEnabled(); }
  void DrawCaption(CDC& dc, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCWSTR face);
  void DrawCaptionTo(CDC& dc, int x, int y, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCWSTR face);
  void SetSurface(BYTE own, CDC* surface, HWND window);
  BYTE HasSurface() const { return m_ownSurface; }
  // Writes the button's own settings and not m_fade, so this call leaves the block of a running
  // worker alone.
  void SetFadeSteps(int steps, int delayMs) { m_fadeSteps = steps, m_fadeDelay = delayMs; }
  void DrawToSurface(CDC& dc, CUL2DDrawer* drawer);
  void StartAnimation(CDC* target, CUL2DDrawer* drawer, int x, int y, int w, int h, int steps, int delayMs);
  // Asks the worker to stop and waits for it; with `final` the surface is copied to the target at once.
  void StopAnimation(BYTE final);
  BYTE IsAnimating() const;

  BYTE m_toggle = 0, m_pressed = 0, m_selected = 0, m_disabled = 0, m_sticky = 0;
  int m_disabledImage = 0;
  // Starts at 0, so SetImageSetIndex refuses every index until a count is set. A count of 3 allows
  // 0 to 2.
  int m_imageSetCount = 0;
  CUL2DButtonCaption m_caption;
  CUL2DImageSet m_imageSets[kImageSets];
  int m_imageSetIndex = 0;
  int m_touchX = 0, m_touchY = 0, m_touchW = 0, m_touchH = 0;
  BYTE m_transparent = 0;
  COLORREF m_keyColour = 0;
  BYTE m_ownSurface = 0;
  int m_fadeSteps = 10;
  int m_fadeDelay = 15;
  CDC* m_surface = nullptr;
  HWND m_surfaceWindow = nullptr;

 private:
  // Carries the values of one StartAnimation call to the worker. Target and drawer are plain
  // pointers, so both must outlive the fade; call StopAnimation before destroying either.
  struct Fade {
    CDC* target = nullptr;
    CUL2DDrawer* drawer = nullptr;
    int x = 0, y = 0, w = 0, h = 0, steps = 0, delay = 0;
  };
  // A thread entry has to be a plain function, hence static; the button itself travels in the
  // pointer argument.
  static DWORD WINAPI FadeWorker(LPVOID self);
  void RunFade();

  // Each button keeps its own fade block: the worker reads it while the UI thread may start another.
  Fade m_fade;
  HANDLE m_fadeThread = nullptr;
  HANDLE m_fadeStop = nullptr;
  // Atomic because the worker and the UI thread may both use it without a lock.
  std::atomic<BYTE> m_fading{0};
};
