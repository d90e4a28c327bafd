// Omnideck's one top-level window, "TrkProcMgr": it runs the start-up, hands
// every message and timer to the modules in fixed orders, turns the GPS speed
// reports into a mean, ticks the visible screen's clock, watches the storage
// roots and notices the navigation program coming over it.
#pragma once

#include "kernel/types.h"
#include "mfc/wnd.h"

// The frame's own timers.
#define TID_AVIN_START 5101
#define TID_CLOCK 5132
#define TID_IDLE_SCREENSAVER 5133
#define TID_CAMEVENT_GUARD 5134
#define TID_GPS_SPEED_TIMEOUT 5199

class CMainFrame : public CFrameWnd {
  DECLARE_DYNAMIC(CMainFrame)
 public:
  CMainFrame() = default;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnTimer(UINT_PTR nIDEvent);
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  LRESULT OnDeviceBroadcast(WPARAM wParam, LPARAM lParam);
  LRESULT OnQvxTdmbMsg(WPARAM wParam, LPARAM lParam);

  // Waits on the root's folder-name changes and broadcasts "DEVICE_BROADCAST"
  // 9033 for each; without a change notification it polls the storage roots
  // once a second.
  static DWORD WINAPI FolderWatchThread(LPVOID);

  HANDLE m_hFolderWatchThread = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void OnSpeedReport(WPARAM kmh, LPARAM fix);
};

// 1 while the last speed report carried a valid fix.
extern BYTE g_bGpsValid;
// 1 for the first 3 s after start-up: camera events are ignored meanwhile.
extern BYTE g_bIgnoreCamEvents;

namespace omnideck {

// The frame's registered numbers: "TESTING_GPS_SPEED", "DEVICE_BROADCAST", "Satlink".
UINT TestingGpsSpeedMessage();
UINT DeviceBroadcastMessage();
UINT SatlinkMessage();

// Sees each module handler as the fan-outs call it, with what it is given
// (WM_TIMER and the id for the timer handlers); null for none.
using FanOutTrace = void (*)(const char* handler, UINT message, WPARAM wParam, LPARAM lParam);
void SetFanOutTrace(FanOutTrace trace);

// How the UI thread ends on WM_DESTROY: by default the program ends with the
// code at once, without running the global destructors.
using UiThreadEnd = void (*)(UINT code);
void SetUiThreadEnd(UiThreadEnd end);

// The folder the watch is set on ("\" unless changed before OnCreate).
void SetWatchedFolder(const WCHAR* folder);
// Ends the folder-watch thread (the program never does; a test does between frames).
void StopFolderWatch(HANDLE thread);

}  // namespace omnideck
