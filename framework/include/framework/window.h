// The screen window: fixed arrays of elements painted off-screen and blitted once,
// touches hit-tested on its buttons, and the screen's message ids posted to the main window.
#pragma once

#include <atomic>
#include <functional>

#include "framework/animation.h"
#include "framework/button.h"
#include "framework/list_ctrl.h"
#include "framework/progress.h"

// The effects of CUL2DWindow::RunTransition; the first sixteen log their time when they end.
enum : UINT {
  TRANSITION_SLIDE_LEFT_RIGHT = 0,
  TRANSITION_SLIDE_RIGHT_LEFT = 1,
  TRANSITION_BILLBOARD_FROM_LEFT = 2,
  TRANSITION_BILLBOARD_FROM_RIGHT = 3,
  TRANSITION_SLIDE_CLOSE_HORIZONTAL = 4,
  TRANSITION_SLIDE_OPEN_HORIZONTAL = 5,
  TRANSITION_SLIDE_CLOSE_VERTICAL = 6,
  TRANSITION_SLIDE_OPEN_VERTICAL = 7,
  TRANSITION_SLIDE_CORNER_UPPER_RIGHT = 8,
  TRANSITION_SLIDE_CORNER_BOTTOM_RIGHT = 9,
  TRANSITION_DOUBLE_PUSH_RIGHT_LEFT = 10,
  TRANSITION_DOUBLE_PUSH_LEFT_RIGHT = 11,
  TRANSITION_SLIDE_OPEN_CORNER = 12,
  TRANSITION_SLIDE_CLOSE_CORNER = 13,
  TRANSITION_RECTANGLE_OUT = 14,
  TRANSITION_RECTANGLE_IN = 15,
  TRANSITION_VSCROLL_SOURCE = 16,
  TRANSITION_VSLIDE_TARGET = 17,
  TRANSITION_HSLIDE_TARGET = 18,
  TRANSITION_HSCROLL_SOURCE = 19,
  // This is one past the last effect, so valid effect numbers run from 0 to 19. The values are
  // written out by hand, so a new effect has to go before this one and this number has to rise
  // with it.
  TRANSITION_COUNT = 20,
};

// A CWnd with run-time class information and its own message map; never subclassed.
class CUL2DWindow : public CWnd {
  // The macro only declares the class information; a source file has to hold the matching
  // IMPLEMENT_DYNAMIC, or the program does not link.
  DECLARE_DYNAMIC(CUL2DWindow)
 public:
  // These sizes are fixed at compile time, while the count setters below choose how many elements
  // are in use. A setter ignores a count equal to or above the size and keeps the old one, so
  // SetButtonCount accepts 0 to 69.
  static constexpr UINT kLabels = 30, kButtons = 70, kImages = 20, kOverlays = 8;
  using PaintCallback = std::function<int(CDC&)>;

  CUL2DWindow();
  ~CUL2DWindow() override;

  // A visible child of `parent` titled "ViewWindow", of the class library's default
  // class (double clicks); 0 when the platform refuses it.
  using CWnd::Create;
  BYTE Create(CWnd* parent, int x, int y, int w, int h, UINT id);
  BYTE Create(HWND parent, int x, int y, int w, int h, UINT id);
  // The list gets the same pointer as the window. Labels are not reached from here: each takes the
  // drawer through SetLabelDrawer, which copies whatever m_drawer holds at that moment, so call
  // this first. Only the pointer is stored, so the drawer has to stay alive while the window uses
  // it.
  void SetDrawer(CUL2DDrawer* drawer) { m_drawer = drawer, m_list.SetDrawer(drawer); }
  void BringToTop();
  void SetButtonCount(UINT n) { if (n < kButtons) m_buttonCount = n; }
  void SetLabelCount(UINT n) { if (n < kLabels) m_labelCount = n; }
  void SetImageCount(UINT n) { if (n < kImages) m_imageCount = n; }
  UINT GetButtonCount() const { return m_buttonCount; }
  UINT GetLabelCount() const { return m_labelCount; }
  UINT GetImageCount() const { return m_imageCount; }
  void SetDownMsg(UINT id) { m_rawDownId = id; }
  void SetButtonLeaveMsg(UINT id) { m_leaveId = id; }
  void SetButtonDownMsg(UINT id) { m_buttonDownId = id; }
  void SetButtonUpMsg(UINT id) { m_buttonUpId = id; }
  void SetUpMsg(UINT id) { m_rawUpId = id; }
  void SetWholeWindowUpMsg(UINT id) { m_wholeUpId = id; }
  void SetWholeWindowDownMsg(UINT id) { m_wholeDownId = id; }
  void SetWholeWindowMode(BYTE on) { m_wholeWindowMode = on; }
  BYTE IsWholeWindowMode() const { return m_wholeWindowMode; }
  void SetWholeWindowColor(COLORREF c) { m_wholeWindowColour = c; }
  void SetInputDisabled(BYTE on) { m_inputDisabled = on; }
  BYTE IsInputDisabled() const { return m_inputDisabled; }
  void SetBackgroundImage(int id) { m_backgroundImage = id; }
  // Setting the image index to -1 lets the colour replace an image chosen earlier.
  // SetBackgroundImage does not touch the stored colour.
  void SetBackgroundColor(COLORREF c) { m_backgroundImage = -1, m_backgroundColour = c; }
  // Storing a callback does not switch it on: the enabled flag starts at 0 and is set separately
  // by EnablePaintCallback. The function object is moved into the window, so anything it refers to
  // has to outlive the window or be replaced first.
  void SetPaintCallback(PaintCallback cb) { m_paintCallback = std::move(cb); }
  void EnablePaintCallback(BYTE on) { m_paintCallbackEnabled = on; }
  BYTE IsPaintCallbackEnabled() const { return m_paintCallbackEnabled; }
  // A critical section may be entered again by the thread that already owns it, but each Lock
  // needs its own Unlock before another thread can get in.
  void Lock() { EnterCriticalSection(&m_lock); }
  void Unlock() { LeaveCriticalSection(&m_lock); }
  BYTE IsTransitionRunning() const { return m_transitionRunning; }
  UINT GetTransitionDoneMsg() const { return m_transitionDoneId; }
  // Screen transitions (transition.cpp). The push worker stops at a step boundary, never inside the lock.
  void RunTransition(CDC* dest, CDC* src, UINT effect, int x, int y, UINT w, UINT h, UINT steps, UINT delay);
  // Asks a running RunTransition (on another thread) to end after its current
  // step, on the whole new picture.
  void StopTransition();
  // A tinted copy of the picture selected in src (a memory DC): the area's size at (x, y) of dest.
  static void DrawTintedScreen(CDC* src, COLORREF col0, COLORREF col1, double percent, CDC* dest, CRect area, int x,
                               int y);
  void StartPushTransition(CDC* src, int x, int y, int width, int height, int stepSize, int stepCount, UINT delay,
                           UINT effect, int srcX, int srcY);
  void StopPushTransition();
  void SetTransitionDoneMsg(UINT id) { m_transitionDoneId = id; }
  // An MFC thread procedure is a plain function with one pointer argument, so this is static and
  // receives the window through that argument.
  static UINT PushTransitionThreadProc(LPVOID window);
  void RunPushTransition();
  // The caller should not hold the window's lock here: if the worker needs it to finish its step,
  // the two would wait for each other without end.
  void JoinPushWorker();  // signals the worker to stop, waits for it and frees it
  // JoinPushWorker frees this object, so the thread must not be left to delete itself when it
  // ends.
  CWinThread* m_transitionWorker = nullptr;
  HANDLE m_transitionStop = nullptr;  // manual-reset event: set to stop the worker
  int GetSelectedButton() const { return m_selectedButton; }
  int GetPressedButton() const { return m_pressedButton; }

  int DrawAll(CDC& target);
  void RedrawLabel(UINT i);
  void RedrawAllLabels();
  void DrawLabel(CDC& dc, UINT i);
  void DrawLabels(CDC& dc);
  void RedrawButton(UINT i);
  void RedrawAllButtons();
  void DrawButton(CDC& dc, UINT i);
  void DrawSurfaceButton(CDC& dc, UINT i);
  void DrawButtons(CDC& dc);
  void RedrawImage(UINT i);
  void DrawImage(CDC& dc, UINT i);
  void DrawImages(CDC& dc);
  void RedrawAllImages();
  void RedrawProgressBar();
  void RedrawList();
  void RedrawAnimation();
  void RestoreBackground(int x, int y, int w, int h);
  void RedrawLabelWithBackground(UINT i, int imageId, int srcX, int srcY);
  void DrawOverlays(CDC& dc);
  void DrawOverlay(CDC& dc, UINT i);
  void RedrawOverlay(UINT i);
  void RedrawOverlayArea();
  void FillOverlayArea(COLORREF c);
  void LayoutOverlays();
  void SetOverlayFrame(UINT i, int k);
  void ShowOverlay(UINT i, BYTE show, BYTE redraw, BYTE relayout);
  // The four numbers are x, y, width and height in that order. The last two are sizes, not the
  // right and bottom edges, so the array cannot be read as a RECT.
  void SetOverlayAreaPos(int x, int y) { m_overlayArea[0] = x, m_overlayArea[1] = y; }
  void SetOverlayAreaSize(int w, int h) { m_overlayArea[2] = w, m_overlayArea[3] = h; }

  // The inline setters from here on compare the index with the count in use, not with the array
  // size, and silently ignore one outside it. Counts start at 0, so a label set up before
  // SetLabelCount is lost; after SetLabelCount(5), indexes 0 to 4 are accepted.
  void SetLabelText(UINT i, const CString& text) { if (i < m_labelCount) m_labels[i].SetText(text); }
  void SetLabelTransparent(UINT i, BYTE on) { if (i < m_labelCount) m_labels[i].SetTransparent(on); }
  void SetLabelDrawer(UINT i) { if (i < m_labelCount) m_labels[i].SetDrawer(m_drawer); }
  void SetLabelFont(UINT i, LPCWSTR face, COLORREF c, int weight, int height, UINT align) {
    if (i < m_labelCount) m_labels[i].SetFont(face, c, weight, height, align);
  }
  void ReleaseAllButtons();
  void ReleaseButton(UINT i);
  void SetButtonTransparent(UINT i, BYTE on) { if (i < m_buttonCount) m_buttons[i].SetTransparent(on); }
  // An index outside the count also gives 0, so the answer cannot be told from a button that is
  // not transparent. GetButtonImageSetIndex returns -1 in that case.
  BYTE IsButtonTransparent(UINT i) const { return i < m_buttonCount ? m_buttons[i].IsTransparent() : 0; }
  void SetButtonToggle(UINT i, BYTE on) { if (i < m_buttonCount) m_buttons[i].SetToggle(on); }
  BYTE IsButtonToggle(UINT i) const { return i < m_buttonCount ? m_buttons[i].IsToggle() : 0; }
  void SetButtonImageSetIndex(UINT i, int k);
  int GetButtonImageSetIndex(UINT i) const { return i < m_buttonCount ? m_buttons[i].GetImageSetIndex() : -1; }
  void SetButtonDisabled(UINT i, BYTE disabled, BYTE redraw);
  void ShowButton(UINT i, BYTE show);
  void SelectButton(UINT i);
  void SetButtonSelected(UINT i, BYTE selected, BYTE redraw);
  // The caption setters write straight into the button's caption, and the window itself asks for
  // no repaint here.
  void SetButtonCaption(UINT i, const CString& text) { if (i < m_buttonCount) m_buttons[i].m_caption.SetText(text); }
  void SetButtonCaptionFormat(UINT i, UINT f) { if (i < m_buttonCount) m_buttons[i].m_caption.SetTextFormat(f); }
  void SetButtonCaptionEnabled(UINT i, BYTE on) { if (i < m_buttonCount) m_buttons[i].SetCaptionEnabled(on); }
  void SetButtonCaptionNormalStyle(UINT i, BYTE bold, int h, COLORREF c) {
    if (i < m_buttonCount) m_buttons[i].m_caption.SetNormalStyle(bold, h, c);
  }
  void SetButtonCaptionPressedStyle(UINT i, BYTE bold, int h, COLORREF c) {
    if (i < m_buttonCount) m_buttons[i].m_caption.SetPressedStyle(bold, h, c);
  }
  void SetButtonCaptionSelectedStyle(UINT i, BYTE bold, int h, COLORREF c) {
    if (i < m_buttonCount) m_buttons[i].m_caption.SetSelectedStyle(bold, h, c);
  }
  void SetButtonCaptionDisabledStyle(UINT i, BYTE bold, int h, COLORREF c) {
    if (i < m_buttonCount) m_buttons[i].m_caption.SetDisabledStyle(bold, h, c);
  }
  void SetButtonCaptionPos(UINT i, int x, int y) { if (i < m_buttonCount) m_buttons[i].m_caption.SetPos(x, y); }
  void SetButtonCaptionSize(UINT i, int w, int h) { if (i < m_buttonCount) m_buttons[i].m_caption.SetSize(w, h); }
  void SetImageTransparent(UINT i, BYTE on) { if (i < m_imageCount) m_images[i].SetTransparent(on); }
  void SetImageKeyColor(UINT i, COLORREF c) { if (i < m_imageCount) m_images[i].SetKeyColor(c); }
  void SetProgressTransparent(BYTE on) { m_progress.SetTransparent(on); }
  void SetProgressKeyColor(COLORREF c) { m_progress.SetKeyColor(c); }
  void SetImageFrame(UINT i, int k);
  void ShowImage(UINT i, BYTE show, BYTE redraw);

  // Message handlers, with points in client coordinates.
  void OnPaint();
  int OnCreate(LPCREATESTRUCT cs);
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  void OnLButtonDblClk(UINT flags, CPoint pt);
  void OnMouseMove(UINT flags, CPoint pt);
  void OnTimer(UINT_PTR id);
  void OnButtonsDown(int x, int y, UINT id);
  void OnButtonsUp(int x, int y, UINT id);

  // The elements live inside the window object and exist as long as it does, whatever the counts
  // say. That makes the object large, so take care before placing one on the stack.
  CUL2DLabel m_labels[kLabels];
  CUL2DButton m_buttons[kButtons];
  CUL2DImage m_images[kImages];
  CUL2DImage m_overlays[kOverlays];
  CUL2DProgressBar m_progress;
  CUL2DAnimation m_animation;
  CDListCtrl m_list;

  // The handlers above are reached only through entries in the message map in the source file;
  // declaring a new one here is not enough.
  DECLARE_MESSAGE_MAP()

 private:
  void Post(UINT id, WPARAM wParam, LPARAM lParam);
  // A single element may be painted directly only when there is a window to paint on and its
  // normal picture is showing. During a transition it would land on a half-moved picture, and in
  // whole-window mode on top of the plain area.
  bool PartialAllowed() const { return m_hWnd && !m_transitionRunning && !m_wholeWindowMode; }
  bool PartialShown() const;
  void DrawBackground(CDC& dc);
  // Draws the pressed or released button on a client DC, through its surface when it has one.
  void ShowButtonState(UINT i);
  // Only the declaration is here, so a source file that calls it must also see the template's
  // body.
  template <typename F>
  void OnClientDC(F&& draw);

  BYTE m_inputDisabled = 0;
  RECT m_windowRect{};
  // For this index and the pressed one below, -1 means no button, because 0 is a valid button.
  int m_selectedButton = -1;
  int m_pressedButton = -1;
  int m_overlayArea[4]{};
  UINT m_overlayLeftAligned = 0;
  UINT m_buttonCount = 0, m_labelCount = 0, m_imageCount = 0, m_overlayCount = 0;
  // UINT(-1) lies above the range of window messages, so an id that was not set can be told from a
  // real one. The list control uses 0 for the same purpose.
  UINT m_rawDownId = UINT(-1), m_leaveId = UINT(-1), m_buttonDownId = UINT(-1), m_buttonUpId = UINT(-1);
  UINT m_rawUpId = UINT(-1), m_wholeUpId = UINT(-1), m_wholeDownId = UINT(-1);
  BYTE m_wholeWindowMode = 0;
  COLORREF m_wholeWindowColour = 0;
  CUL2DDrawer* m_drawer = nullptr;
  // This is a bare system structure: it has to be initialised before the first Lock and deleted
  // after the last Unlock, and it must not be copied or moved.
  CRITICAL_SECTION m_lock;
  // The start value 0 is an image index, not the -1 that SetBackgroundColor uses.
  int m_backgroundImage = 0;
  COLORREF m_backgroundColour = 0;
  PaintCallback m_paintCallback;
  BYTE m_paintCallbackEnabled = 0;
  // It is atomic because PartialAllowed and IsTransitionRunning read it without taking the lock.
  std::atomic<BYTE> m_transitionRunning{0};
  // This flag ends RunTransition, while the push worker is stopped through the event
  // m_transitionStop; setting one does not stop the other.
  std::atomic<bool> m_runStop{false};  // set by StopTransition, read by RunTransition  // cleared by the push worker, read by the UI thread
  UINT m_transitionDoneId = UINT(-1);
};
