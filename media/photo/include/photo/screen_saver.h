// The screen saver, mode 128: a slide show of the pictures in
// "\SDMMC DISK\ScreenSaver", each brought in with the next transition effect,
// or a notice that the folder holds none. A touch or most keys end it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "framework/window.h"
#include "kernel/types.h"
#include "mfc/app.h"
#include "mfc/cstring.h"

enum : UINT {
  WM_SCREENSAVER_KEY = 1146,
  WM_SCREENSAVER_NOTICE_DOWN = 9695,
  WM_SCREENSAVER_WHOLE_DOWN = 9697,
};

class ScreenSaverController {
 public:
  ScreenSaverController();
  ~ScreenSaverController();

  void Start();
  void Stop();
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // -2 no SD card, -1 no such folder, 0 no picture, 1 pictures.
  int GetAllImageFileNameOnFolder(const CString& folder);
  void ScanFolder(const CString& folder);
  BYTE DrawImage(CDC* surface, int width, int height, const CString& path);
  void PrintFileList(std::vector<CString> list);

  // The slide show's effects: the first transition uses 2, then 3 ... 19, 0, 1, 2.
  static UINT SlideShowThreadProc(LPVOID param);
  void RunSlideShow();
  BOOL WaitInterval();
  // Ends the slide show's worker, when one runs, and waits for it.
  void EndSlideShow();

  UINT m_nState = 0;  // 4 while the screen saver is active
  std::vector<CString> m_files;
  int m_nCurrent = -1;
  int m_nCount = -1;
  CWinThread* m_pThread = nullptr;
  std::atomic<bool> m_stop{false};
  HANDLE m_stopEvent = nullptr;
  // How many transitions ran, and the effect of the last (for tests and screenshots).
  std::atomic<int> m_nTransitions{0};
  std::atomic<int> m_nLastEffect{-1};
};

class ScreenSaverView {
 public:
  // The screen-saver window, child id 128 at 0,0,800,480.
  void Init(HWND parent);
  void ShowNoImages();
  void HideNoImages();
};

extern ScreenSaverController g_ScreenSaverController;
extern CUL2DWindow g_ScreenSaverWnd;
extern ScreenSaverView g_ScreenSaverView;
