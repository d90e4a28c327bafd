// Lenswatch, the camera viewer: the application, its main dialog (template
// 102) with the preview, source buttons, crop edits and the clock overlay,
// and the four member dialogs the program builds but never shows.
#pragma once

#include "afxwin.h"
#include "filter_control.h"
#include "framework/thread_priorities.h"

// Registered at start-up.
extern UINT g_uQvxJpegEncFilterMsg;  // "QVXJPEGEncFilter"
extern UINT g_uQvSuspendAckMsg;      // "QV_SUSPEND_ACK"

class CDeviceSelectDlg : public CDialog {
 public:
  enum { IDD = 135 };
  explicit CDeviceSelectDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
  int32_t m_nModuleType = 0;
  CAPTURE_DRIVER_RECORD m_Drivers[2] = {};  // camera module, video decoder
  int32_t m_nDriverFlags = 0;                 // bit 0 "MOD", bit 1 "DEC"
  int32_t m_bRightHalf = 0;
  int32_t m_bSmallSize = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void ProbeDrivers();
  void SelectModule(int type, bool end);
  void OnBnClickedMt9d112() { SelectModule(1, true); }
  void OnBnClickedTvp5150Ntsc() { SelectModule(2, true); }
  void OnBnClickedTvp5150Pal() { SelectModule(3, true); }
  void OnBnClickedModule();  // TW9900 NTSC: probes, type 4, stays open
  void OnBnClickedTw9900Pal() { SelectModule(5, true); }
  void OnBnClickedExit() { OnCancel(); }

 protected:
  DECLARE_MESSAGE_MAP()
};

class CCaptureSettingDlg : public CDialog {
 public:
  enum { IDD = 130 };
  explicit CCaptureSettingDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
  int32_t m_nRecordMode = 0;
  int32_t m_nFileFormat = 0, m_nVideoSize = 0, m_nCaptureSize = 0, m_nStorage = 0, m_nAudioCodec = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnFormatRadio();
  void ApplyFormatRule(int format);

 protected:
  DECLARE_MESSAGE_MAP()
};

class CPlaybackDlg : public CDialog {
 public:
  enum { IDD = 131 };
  explicit CPlaybackDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
  int32_t m_nLayout = 0;
  int32_t m_bInitialized = 0;
  RECT m_rcOutput{};
  int32_t m_bPlaying = 0;
  int32_t m_nTicks = 0;
  UINT_PTR m_nTimer = 0;
  int32_t m_nStorage = 0;
  int32_t m_nScreenWidth = 0, m_nScreenHeight = 0;
  CStatic m_Output;
  CListBox m_List;
  CString m_strPlayTime;

  static const WCHAR* const kRoots[4];
  static const WCHAR* const kKinds[4];

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void LayoutPlayback();
  void FillFileList();
  void OnBnClickedStorage();
  void OnBnClickedPlay();
  void OnBnClickedStop();
  void OnBnClickedDel();
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnMove(int x, int y);

 protected:
  DECLARE_MESSAGE_MAP()
};

class CCaptureMsgDlg : public CDialog {
 public:
  enum { IDD = 132 };
  explicit CCaptureMsgDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
  CProgressCtrl m_Progress;
  int32_t m_nCount = 0;

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;
  void OnTimer(UINT_PTR id);
  LRESULT OnMessageFunc(WPARAM wParam, LPARAM lParam);

 protected:
  DECLARE_MESSAGE_MAP()
};

class CRunInterface {
 public:
  virtual ~CRunInterface() = default;
  virtual void Run() = 0;
  HANDLE m_hThread = nullptr;
  DWORD m_dwReserved = 0;
};

// The overlay descriptor handed to "COD0:".
struct COD_OVERLAY_DESCRIPTOR {
  DWORD pixels, width, height, textWidth, textHeight, format;
};
static_assert(sizeof(COD_OVERLAY_DESCRIPTOR) == 24);

class CLenswatchApp : public CWinApp {
 public:
  CLenswatchApp() : CWinApp(u"Lenswatch") {}
  BOOL InitInstance() override;
};

class CLenswatchDlg : public CDialog, public CRunInterface {
 public:
  enum { IDD = 102 };
  explicit CLenswatchDlg(CWnd* pParent = nullptr);

  int32_t m_nScreenWidth = 0, m_nScreenHeight = 0;
  int32_t m_bInitialized = 0;
  RECT m_rcPreview{};
  int32_t m_nLayout = 0;
  int32_t m_nRecordState = 0;
  UINT_PTR m_nRecordTimer = 0, m_nOverlayTimer = 0;
  LONGLONG m_tRecordStart = 0;
  CCaptureSettingDlg m_CaptureSettingDlg;
  CPlaybackDlg m_PlaybackDlg;
  CCaptureMsgDlg m_CaptureMsgDlg;
  CDeviceSelectDlg m_DeviceSelectDlg;
  int32_t m_nCropLeft = 0, m_nCropTop = 0, m_nCropRight = 0, m_nCropBottom = 0;
  int32_t m_nOverlayWidth = 0, m_nOverlayHeight = 0;
  int32_t m_nTextBoxWidth = 0, m_nTextBoxHeight = 0;
  void* m_pOverlayPixels = nullptr;
  DWORD m_dwOverlaySize = 0;
  HDC m_hMemDC = nullptr;
  HBITMAP m_hMemBitmap = nullptr, m_hOldBitmap = nullptr;
  HANDLE m_hCod = INVALID_HANDLE_VALUE;
  COD_OVERLAY_DESCRIPTOR m_Overlay{};
  CStatic m_Preview;
  CString m_strTime, m_strCaptureSize, m_strFrameRate, m_strVideoSize;
  CSpinButtonCtrl m_SpinLeft, m_SpinRight, m_SpinTop, m_SpinBottom;
  HICON m_hIcon = nullptr;

  // Layout tables (dialog and preview rectangles) and the video-size names.
  static const RECT kDialogRects[4];
  static const RECT kPreviewRects[4];
  static const WCHAR* const kVideoSizeNames[5];

  void Run() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL DestroyWindow() override;

  void SetupDisplayWindow();
  void SetDirectShowPriorities(int flag);
  BOOL SetBVoyraInput(int input);
  void LayoutControls();
  void ShowControlsForLayout();
  void SetOverlayGeometry();
  void ApplyCaptureSize();
  void ApplyCrop();
  void UpdateOverlay();
  void CreateOverlayBitmap(int width, int height);
  void DrawTimeStamp(HDC hdc);
  void ShowRecordTime();

  void OnBnClickedExit();
  void OnBnClickedRearCam();
  void OnBnClickedAvIn();
  void OnBnClickedBVoyra();
  void OnBnClickedBlackBox();
  void OnBnClickedFrontCam();
  void OnEnChangeCropLeft();
  void OnEnChangeCropRight();
  void OnEnChangeCropTop();
  void OnEnChangeCropBottom();
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnMove(int x, int y);
  void OnLButtonDown(UINT flags, CPoint point);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // The thread priorities while the camera runs, put back at the close.
  CDShowThreadPriorities m_Priorities;
  bool m_bResizeRegistered = false;
  UINT m_uResizeMsg = 0, m_uCloseMsg = 0;
  // What the kept overlay picture holds: its size, the text on it and the rows
  // that text may have touched (-1: nothing drawn yet, the picture is cleared whole).
  int m_nBitmapWidth = 0, m_nBitmapHeight = 0;
  int m_nDrawnRows = -1;
  CString m_strDrawnText;
  HFONT m_hOverlayFont = nullptr;
  int m_nOverlayFontWidth = 0;
};

// Adds the program's templates (102, 130, 131, 132, 135) and icon 128.
void AddLenswatchResources();
// The start-up wait for a previous instance: polls for a top-level window titled
// "Lenswatch", pausing `pauseMs` between polls, until none is left.
void WaitForPreviousInstance(DWORD pauseMs);
