// The AV-in screen: the camera view with its close button, and the parking
// guide-line adjustment with its save into the board's guide picture.
#pragma once

#include <atomic>

#include "framework/skin.h"
#include "framework/window.h"
#include "kernel/types.h"

class CWinThread;

// The guide lines' shapes: line width and factory positions.
struct GuideLineShape {
  int width, factoryLeft, factoryRight;
};
inline constexpr GuideLineShape kGuideLineShapes[5] = {
    {260, 67, 473}, {230, 77, 493}, {200, 87, 513}, {170, 97, 533}, {130, 107, 553}};
inline constexpr int kGuideLineTop = 120, kGuideLineHeight = 254;

class AvinController {
 public:
  AvinController();
  UINT GetState() const { return m_nState; }
  UINT GetSubState() const { return m_nSubState; }
  void SetSubState(UINT s) { m_nSubState = s; }
  // 9691 button released, 9692 button pressed, 9693 touch released; and the
  // worker's end of a save.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  // Button 0..8 (the remote back key gives 0).
  void OnCommand(UINT button);
  void OnScreenTouched(int x, int y);

  // The camera layout: only the close button, for 10 seconds after each touch.
  void ShowCameraView();
  // The saved guide-line position back into the view.
  void RestoreGuideLine();
  // The adjustment layout: eight adjust buttons and the title picture.
  void ShowAdjustView();
  // Enters (1) or leaves (0) the guide-line adjustment; entering switches the
  // board's parking-line mode on.
  void SetAdjustMode(UINT mode);
  // The factory guide lines: shape 0 at 67 and 473 saved, the factory picture
  // copied to "\DataStorage\parking.dat" and the board told to reload it.
  void ResetGuideLine();

  // The lines drawn into the guide bitmap, then written by a worker; refused
  // (FALSE) while a save runs.
  BOOL StartSaveGuideLine();
  static UINT SaveGuideLineThread(LPVOID controller);
  // The guide bitmap as an 800x480 RGB565 picture over the destination, whole
  // or not at all. TRUE when the new picture took its place.
  BOOL WriteGuidePicture();
  void SaveGuideLinePos();
  void ChangeShape(BOOL forward);
  BOOL IsSaving() const { return m_bSaving.load(); }
  // The picture's destination: in use while the guide lines are on, else parked.
  static const WCHAR* GuidePicturePath();

  UINT m_nState = 0;     // 4 while the AV-in screen (mode 64) is active, 0 idle
  UINT m_nSubState = 0;  // 0 camera view, 1 guide-line adjustment

 private:
  void EndSave(BOOL written);
  // Copies as its value, so the controller stays a plain assignable record.
  struct Flag {
    std::atomic<bool> v{false};
    Flag() = default;
    Flag(const Flag& o) : v(o.v.load()) {}
    Flag& operator=(const Flag& o) { return v = o.v.load(), *this; }
    bool load() const { return v.load(); }
    bool exchange(bool b) { return v.exchange(b); }
    Flag& operator=(bool b) { return v = b, *this; }
  } m_bSaving;
  CWinThread* m_pSaveThread = nullptr;
  int m_saveLeft = 0, m_saveRight = 0, m_saveShape = 0;  // what the running save draws
};

class AvinView {
 public:
  // The AV-in window, child id 64 at 0,0,800,480.
  void Init(HWND parent);
  int Paint(CDC& dc);
  // The two line pictures of the current shape at their positions, black transparent.
  void DrawGuideLines(CDC& dc);
  void ShowAdjustButtons(BYTE show);
  // The wait picture and whole-window mode (no button takes a touch) while saving.
  void SetBusy(BYTE busy);

  BYTE m_bCloseShown = 0;
  int m_nLeftX = 67;
  int m_nRightX = 473;
  int m_nShape = 0;      // 0..4
  BYTE m_bKeyColor = 0;  // set: the window paints the shell's key colour, else black
};

extern CUL2DMemDC g_AvinGuideBitmap;
extern AvinController g_AvinController;
extern CUL2DWindow g_AvinWnd;
extern AvinView g_AvinView;
