// The rear-camera and AV-input preview: the hidden window that starts, places
// and stops it (`g_AviPlayCtl`) and the graph behind it (`g_AviFilterControl`):
// the camera filter into the chip maker's renderer, which shows the picture
// on the video plane wherever the screen holds the key colour.
#pragma once

#include <vector>

#include "dshow/qvx.h"
#include "mfc/wnd.h"
#include "playback/display_settings.h"

// The preview's window. Never shown; it paints nothing.
class AviPlayCtl : public CWnd {
  DECLARE_DYNAMIC(AviPlayCtl)
 public:
  AviPlayCtl();
  ~AviPlayCtl() override;

  // "AviPlayControl", WS_CHILD only, an empty rectangle; 1 when made.
  using CWnd::Create;
  BOOL Create(CWnd* parent, UINT id);
  BOOL Create(HWND parent, UINT id) { return Create(CWnd::FromHandle(parent), id); }
  // 1 when the preview runs; a start while running stops first.
  BOOL Start();
  // Start with the video decoder's input set to 2 before the thread priorities.
  BOOL StartWithDecoderMode();
  // Stops a running preview, frees the camera and broadcasts QV_SUSPEND_ACK (4, 0). Always 1.
  BOOL Stop();
  UINT GetPlayState() const { return UINT(m_nPlayState); }
  void SetPlayState(int state) { m_nPlayState = state; }
  // Both store; while the preview runs they also apply at once.
  void SetVideoRect(RECT rect);
  void UpdateRenderer(int red, int green, int blue);
  // The video decoder's input through "VDC1:"; 1 done, 0 failed.
  BYTE SetDecoderMode(int mode);
  // Set: writes the DirectShow thread priorities. Clear: puts back what the
  // last write found, leaving values and keys others own.
  void SetDShowThreadPriorityReg(BOOL set);
  void SetInputSize(int width, int height);
  void GetInputSize(int* width, int* height) const;
  RECT* GetVideoRect(RECT* out) const;
  COLORREF GetKeyColor() const;
  BOOL Pause();
  BOOL Resume();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int m_nPlayState = 0;  // 0 stopped, 1 running, 2 paused
  int m_nInputHeight = 480;
  int m_nInputWidth = 800;
  RECT m_rcVideo{0, 0, 800, 480};

 protected:
  int OnCreate(LPCREATESTRUCT cs);  // not in the message map
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  BOOL StartSteps(bool decoderMode);
};

// The camera graph. Fields in the order of the device's object.
class CAviFilterControl {
 public:
  CAviFilterControl();
  ~CAviFilterControl();

  // Takes "QVCAMERAMANAGER", waiting without limit while another program
  // holds it (a dead owner's mutex counts as taken); the constructor's step,
  // run once the process has joined its device root.
  void TakeCameraMutex();
  // Gives the mutex back (at exit).
  void ReleaseCameraMutex();

  // Building blocks: each does nothing while *phr holds a failure.
  BOOL CreateInstance(HRESULT* phr, REFCLSID clsid, REFIID iid, void** out, LPCWSTR failText);
  BOOL CreateFilterGraph();
  void ReleaseFilterGraph();
  BOOL AddFilter(HRESULT* phr, IBaseFilter* filter, LPCWSTR name);
  HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION dir, LPCWSTR name, IPin** out);
  BOOL ConnectFilters(HRESULT* phr, IBaseFilter* up, LPCWSTR outName, IBaseFilter* down, LPCWSTR inName,
                      LPCWSTR failText);
  BOOL DisconnectPin(IBaseFilter* filter, LPCWSTR name, PIN_DIRECTION dir);
  BOOL ReconnectPin(IBaseFilter* filter, LPCWSTR name, PIN_DIRECTION dir);
  BOOL RunGraph();
  BOOL StopGraph();
  BOOL PauseGraph();

  // The preview.
  BOOL BuildPreviewGraph(RECT rect);
  BOOL SetVideoInputSize(int videoWidth, int videoHeight, int frameRate, int displayWidth, int displayHeight);
  BOOL SetDisplayRect(RECT rect);
  BOOL SetKeyColor(int red, int green, int blue);
  BOOL DeleteFiltersForPlaying();
  void ReleasePreviewFilters();
  HRESULT SetRendererOutput(int index, int lcdc, int image);
  BOOL GetRendererInfo(RENDERER_INFO_RECORD* out);
  BOOL SetRendererInfo(RENDERER_INFO_RECORD record);
  BOOL SetRendererMode(int value);
  DISP_INFO* GetDisplayRecord(DISP_INFO* out, int index) const;
  RECT* GetDisplayRect(RECT* out, int index) const;

  // Operations that nothing calls.
  BOOL SetRendererOption(int value);
  BOOL SetCaptureSize(int a, int b);
  BOOL SetCameraMode2();
  BOOL SetCameraMode4();
  BOOL SetCropRect(int left, int top, int right, int bottom);
  BOOL CaptureScreen(int a, int b);
  BOOL GetPlaybackTimes(REFTIME* duration, REFTIME* position);
  BOOL BuildPlaybackGraph(LPCWSTR path, RECT rect);
  BOOL CreateRecordFilters(int muxKind, int audioKind);
  BOOL AddRecordFilters(HRESULT* phr);
  BOOL ConnectRecordFilters();
  BOOL DisconnectRecordFilters();
  BOOL SetRecordFileName(int kind, int storage);
  BOOL CreateStillFilter();
  BOOL AddStillFilter(HRESULT* phr);
  BOOL ConnectStillFilter();
  BOOL DisconnectStillFilter();
  void RemoveCaptureFilters();
  void RemoveRecordFilters() { RemoveCaptureFilters(); }
  void RemoveStillFilter() { RemoveCaptureFilters(); }

  int m_nKeyRed = 0, m_nKeyGreen = 0, m_nKeyBlue = 0;
  BYTE m_bDispInfoLoaded = 0;
  DISP_INFO m_DispInfo[kDispPathCount]{};
  HANDLE m_hCameraMutex = nullptr;
  BYTE m_bGraphRunning = 0;
  IGraphBuilder* mpGraph = nullptr;
  IBaseFilter* mpCamFilter = nullptr;
  IBaseFilter* mpJpegEncoder = nullptr;
  IBaseFilter* mpVideoEncoder = nullptr;
  IBaseFilter* mpAudioEncoder = nullptr;
  IBaseFilter* mpMuxer = nullptr;
  IBaseFilter* mpVideoRenderer = nullptr;
  IBaseFilter* mpVideoRenderer2 = nullptr;
  IBaseFilter* mpVideoDuplicator = nullptr;
  RENDERER_RECT_RECORD m_RendererRect{};

 private:
  void ReconnectPreviewPins();
};

extern AviPlayCtl g_AviPlayCtl;
extern CAviFilterControl g_AviFilterControl;
// "QV_SUSPEND_ACK", registered at start-up.
extern UINT g_uQvSuspendAck;
// The camera mutex's wait texts go through the colour debug print (42), or,
// for the companion program that sets this before start-up, the plain one.
extern bool g_bCameraWaitPlainPrint;
// The place of the preview's start-up work among the program's modules.
constexpr int kCameraPreviewStartupRank = 34;
