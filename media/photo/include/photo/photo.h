// The photo viewer: what the shell's frame calls of it so far.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "media/media_list.h"
#include "mfc/cstring.h"

struct IImagingFactory;

// Decodes pictures through the platform's imaging factory.
class CImageLoader {
 public:
  // COM on this thread (multithreaded) and the imaging factory; a failure is
  // printed and leaves the loader without a factory.
  void Init();
  IImagingFactory* GetFactory() const { return m_pFactory; }

 private:
  IImagingFactory* m_pFactory = nullptr;
};

class PhotoController {
 public:
  // Each acts only on the photo viewer's own numbers and ids (and the storage messages).
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}

  // The screen shown: 8 folder list, 9 thumbnails, 11 viewer, 12 slide show.
  UINT GetCurrentScreen() const { return m_nCurrentScreen; }
  // Slide show stopped, the browse list restored, page 0, screen 8.
  void RestoreMainView();
  // The folder-list screen (screen 8).
  void ShowMainView();
  // The list-loading worker over the SD card and USB port 1.
  void StartLoadThread();
  // State 5; the worker and the slide show stopped.
  void StopToRunAnother();

  UINT m_nState = 0;  // 0 idle, 4 active in mode 32, 5 stopping, 6 resetting
  UINT m_nCurrentScreen = 8;
  CImageLoader m_loader;
};

class PhotoView {
 public:
  // The photo window, child id 32 at 0,0,800,480.
  void Init(HWND parent);
  void SetClockText(const CString& date, const CString& time) { m_clockText = date + CString(u" ") + time; }
  const CString& GetClockText() const { return m_clockText; }
  void Redraw();
  // Status refresh, then redraw.
  void RefreshAndRedraw();

 private:
  CString m_clockText;
};

extern PhotoController g_PhotoController;
extern CMediaList g_PhotoBrowseList;
extern CMediaList g_PhotoSavedList;
extern CUL2DWindow g_PhotoWnd;
extern PhotoView g_PhotoView;
