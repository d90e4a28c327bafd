// The T-DMB screen (mode 4): its controller, its view over the window
// g_DMBWnd, and the records they share. Everything here runs on the UI thread;
// the back end is reached only through the facade g_DTDMBPlayCtl.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "media/media_list.h"
#include "mfc/cstring.h"
#include "shell/records.h"

// Layouts of the screen.
enum : UINT { DMB_MAIN_VIEW = 0, DMB_FULL_VIEW = 1, DMB_HALF_VIEW = 2 };

// Screen status values; each but the last has its status text.
enum : UINT {
  DMBSCREEN_CHANGING_CHANNEL = 0,
  DMBSCREEN_NO_CHANNEL = 1,
  DMBSCREEN_SEARCHING = 2,
  DMBSCREEN_FOUND_COUNT = 3,
  DMBSCREEN_SEARCH_COMPLETE = 4,
  DMBSCREEN_WEAK_SIGNAL = 5,
  DMBSCREEN_PLAYING = 6,
};

// The window's own messages to the main frame.
enum : UINT {
  WM_DMB_BUTTON_UP = 9524,
  WM_DMB_BUTTON_DOWN = 9525,
  WM_DMB_TOUCH_UP = 9526,
  WM_DMB_TOUCH_DOWN = 9527,
  WM_DMB_LIST_ITEM = 9708,
  WM_DMB_PICTURE_TAP = 9726,
};

// The screen's timers, all set on the main frame.
enum : UINT_PTR {
  TID_DMB_TPEG_RESCAN = 117,
  TID_DMB_SIGNAL = 5122,
  TID_DMB_WEAK_TEXT = 5123,
  TID_DMB_RESCAN = 5124,
  TID_DMB_RELOAD = 5125,
  TID_DMB_LIST_TOGGLE = 5126,
  TID_DMB_TUNE = 5128,
  TID_DMB_CHANGE_REQUEST = 5131,
  TID_DMB_RSSI = 5178,
  TID_DMB_INPUT_LOCK = 5183,
  TID_DMB_TOGGLE_LOCK = 5184,
  TID_DMB_FIRST_FRAME = 5185,
  TID_DMB_NEXT_LAYOUT = 5197,
  TID_DMB_PREV_LAYOUT = 5198,
};

// The status text of a status; empty for DMBSCREEN_FOUND_COUNT and DMBSCREEN_PLAYING.
const WCHAR* DmbStatusText(UINT status);

// A plain structure: no virtual functions. Assigning one copies the fields
// and the lists, never the slide block.
class DMBController {
 public:
  DMBController();
  ~DMBController();
  DMBController(const DMBController&) = delete;
  DMBController& operator=(const DMBController& other);

  // Entry points of the main frame.
  LRESULT OnPlayerNotify(WPARAM code, LPARAM value);
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void OnCommand(UINT button);
  void OnButtonDown();

  // Scan, leave and TPEG-only mode.
  void StartScan();
  void ScanStart();
  void StopScanning();
  void StopAndSave();
  void EnterTpegOnlyMode();
  void LeaveTpegOnlyMode();
  void LockInput(UINT ms);
  void ShowScanComplete();
  // 1 DAB radio, 2 DMB television.
  void SetPlayMode(UINT mode);

  // Channel lists (the lists kind by kind, the marks, the channel keys).
  BOOL LoadChannelList();
  void FillChannelLists();
  BOOL SaveChannelList();
  BOOL AddChannelItem(CMediaList& list, const CString& label);
  // 1 when the switch was asked of the back end; 0 while scanning or with an empty list.
  BOOL ChangeChannel(int index);
  BOOL TuneChannel(int index);
  void ReplayCurrentChannel();
  void SetItemMark(int index, BYTE on);
  void ClearItemMarks();
  void ChannelUp();
  void ChannelDown();
  void RequestListToggle();
  void LockListToggle(UINT ms);
  void StopPlaying();
  void GetCurrentChannelName(CString& out);
  int FindChannelByName(const CString& name);
  void ClearLists();
  CMediaList* CurrentList();

  // Signal monitor, volume, slides.
  void UpdateSignalLevel(BYTE force);
  static int BerToLevel(DWORD pcBer);
  void SetMute(BYTE mute);
  void ApplyVolume(int level);
  BOOL VolumeUp();
  BOOL VolumeDown();
  void ResetVolume();
  // The hidden signal readout: the kind of a touch inside the title region.
  void OnTitleTap(int kind);
  void OnSLSDisplay();

  // Layouts and the video.
  void HideVideo();
  void SetRenderRect(int x, int y, int w, int h);
  void SetVideoScreen(UINT layout);
  void ShowMainLayout();
  void ShowFullLayout();
  void ShowHalfLayout();
  void ApplyKeyColor();
  void SetRendererKeyColor(COLORREF colour);
  void NextLayout();
  void PreviousLayout();
  void DrawDLS();
  void PaintDLS(CDC& dc);

  // Records.
  BOOL IsVideoShown() const;
  int GetChannelCount();
  int GetTotalChannelCount();
  COLORREF GetKeyColor() const;

  // Present, called by nothing in the unit.
  void ResetPlaying();
  void Suspend();
  void OnEwsCountTick();
  void PostReconfig();

  // Fields, in order.
  int m_nDmbChannelCount = 0;
  int m_nDabChannelCount = 0;
  int m_nRequestedIndex = 0;
  BYTE m_bWeakSignalPending = 0;
  BYTE m_bRescanPending = 0;
  BYTE m_bTpegRescanPending = 0;
  BYTE m_bVolumeHeld = 0;
  int m_nTuneFailCount = 0;
  UINT m_nState = 0;  // 0 not active, 4 active, 6 while StopAndSave runs
  UINT m_nLayout = DMB_MAIN_VIEW;
  BYTE* m_pSlideHeader = nullptr;  // 40 + m_nExtraSize bytes, owned
  UINT m_nExtraSize = 4;
  BYTE m_bSlideShown = 0;
  BYTE m_bVideoShown = 0;
  CMediaList m_dmbList;
  CMediaList m_dabList;
  BYTE m_bFirstFrameWait = 0;
  BYTE m_bScanRunning = 0;  // a scan started in the active screen runs (the main menu's busy rule)
  int m_nFavourite[3] = {0, 0, 0};  // HEART, STAR, MUSIC; -1 for none

  // The shell's name for the screen status, which g_DMBScreenState holds:
  // reads and writes go there.
  struct StatusField {
    operator UINT() const;
    StatusField& operator=(UINT status);
    StatusField& operator=(const StatusField& other) { return *this = UINT(other); }
  } m_nScreenStatus;
  // The last play mode the shell's entering step asked for (1 DAB, 2 DMB).
  UINT m_nPlayMode = 0;
  // The colour last handed to the renderer and the renderer's rectangle as last
  // set (x, y, width, height).
  COLORREF m_keyColor = 0;
  RECT m_renderRect{};
};

// The screen's state: current channel, the slide surface, the stop-filter
// byte, the status and the DMB.cfg record (the shell's g_DMBConfig, loaded
// and saved by its record helpers: one record).
class DMBScreenState {
 public:
  DMBConfig& Record() const { return g_DMBConfig; }

  int m_nCurrentChannel = 0;  // index in the list of the current kind; -1 none
  CUL2DMemDC m_slideSurface;  // 800x480
  // Set by the close buttons and the factory reset; the scenario builders that
  // leave mode 4 for the main menu or the navigation queue the stop-filter step.
  BYTE m_bStopToTpegOnly = 0;
  UINT m_nStatus = DMBSCREEN_CHANGING_CHANNEL;
  UINT m_nSavedStatus = DMBSCREEN_CHANGING_CHANNEL;
};

class DMBView {
 public:
  // Builds g_DMBWnd under the main frame: child id 4 at 0, 0, 800x480.
  void Init(HWND parent);
  void Redraw();
  void RedrawList();
  void ShowStatusLabel(const CString& text);
  void SetStatusText(UINT status);
  void ShowScanProgress(int dmb, int dab);
  void ShowStatusPicture(int mode);
  void UpdateGUIForPlayingMode();
  void SetChannelName(const CString& text);
  void SetChannelNameRedraw(const CString& text);
  void SetVolumeLevel(int level);
  void SetVolumeLevelRedraw(int level);
  void SetMuteButtons(int volume, BYTE mute);
  void UpdateMuteButtons(int volume, BYTE mute);
  // The system volume in the top bar: the volume, or 0 while muted.
  void SetVolumeText(BYTE mute, int volume);
  void SetClockText(const CString& date, const CString& time);
  void RefreshStatus();
  void RefreshStatusRedraw();
  void SetSDIcon(BYTE in);
  void SetUSBIcon(BYTE connected);
  void SetSDIconFrame(BYTE in);
  void SetUSBIconFrame(BYTE connected);
  void SetSignalLevel(int level);
  void SetSignalLevelFull(int level);
  void RedrawSignalIcon();
  void SetMuteIcon(int level);
  void SetMuteIconFrame(int level);
  // Shows the list kind (buttons, mark, black surfaces) and saves DMB.cfg.
  void SetListKind(UINT kind);
  void SetListKindRedraw(UINT kind);
  void ShowSignalReadout();
  void ShowSlideText(const CString& text);
  void ScrollListTo(int n);
  void DiscardText() {}
  void ShowMainLayout();
  void ShowHalfLayout();
  void ShowFullLayout();
  void ShowWideLayout();
  int PaintCallback(CDC& dc);

  // Texts as last set, for the shell and its tests: the clock ("date time")
  // and the system volume number.
  const CString& GetClockText() const { return m_clockText; }
  const CString& GetVolumeText() const { return m_volumeText; }

 private:
  void ShowListKind(UINT kind);
  void ApplyLayout(int background, int frameX, BYTE mainShown, BYTE halfShown, int label2, RECT status,
                   int statusHeight, RECT picture);
  CString m_clockText;
  CString m_volumeText;
};

extern DMBController g_DMBController;
extern DMBScreenState g_DMBScreenState;
extern CUL2DWindow g_DMBWnd;
extern DMBView g_DMBView;

// The module variables of the screen, all clear at start.
struct DMBModuleState {
  BYTE playing = 0;         // TDMB_PLAY seen since the last stop or change
  int goodSignalCount = 0;  // readings above level 0
  int noSignalCount = 0;    // readings at level 0
  BYTE readoutOn = 0;       // the hidden signal readout, never turned off
  BYTE tapSequenceActive = 0;
  int tapPosition = 0;
  BYTE inputLocked = 0;     // g_DMBWnd's input off until timer 5183
};
extern DMBModuleState g_DMBModule;

// The hidden readout's title region (window coordinates) and tap kinds: a tap
// left of the middle is kind 0, right of it kind 1.
constexpr RECT kDmbTitleRegion = {0, 0, 400, 56};
int DmbTitleTapKind(int x, int y);  // -1 outside the region
