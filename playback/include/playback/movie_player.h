// The movie player window and the movie graph's control: play, pause, seek and
// stop of one movie, the graph's events as message 0x8001, the video renderer,
// streams, captions, speed, position and volume.
#pragma once

#include <memory>

#include "dshow/dshow.h"
#include "dshow/qvx.h"
#include "kernel/types.h"
#include "mfc/cstring.h"
#include "mfc/wnd.h"
#include "playback/display_settings.h"

// Where and how captions are drawn; handed by value.
typedef struct tagCAPTION_AREA {
  BYTE bShow;
  LONG x, y, width, height;
  LONG lineHeight;
  COLORREF color;
} CAPTION_AREA;

constexpr UINT kMovieGraphMessage = 0x8001;
// The end of a graph's build, posted to the player window by its build thread.
constexpr UINT kMovieOpenedMessage = 0x8040;
constexpr UINT_PTR kMoviePositionTimer = 1002;
// Renderer-defined graph events.
constexpr LONG kEventDrawFirstVideoFrame = 0x8100;
constexpr LONG kEventRedrawChromakeyDefault = 0x8101;
constexpr LONG kEventRedrawChromakey3DMap = 0x8102;
constexpr LONG kEventCaptionTime = 0x8FFF;

class MoviePlayCtl : public CWnd {
  DECLARE_DYNAMIC(MoviePlayCtl)
 public:
  typedef void (*Callback)();
  typedef void (*PositionCallback)(int seconds);

  MoviePlayCtl();
  ~MoviePlayCtl() override;

  // "MoviePlayControl", WS_CHILD only (never visible), an empty rectangle.
  using CWnd::Create;
  BOOL Create(CWnd* pParent, UINT nID);
  BOOL Create(HWND parent, UINT nID) { return Create(CWnd::FromHandle(parent), nID); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Playback. Play begins the file's opening and returns: the graph is built
  // and run on a thread of its own, and the start (the started callback) or
  // the refusal (the open-failed callback, nothing playing) follows on the
  // window's thread. False at once for a missing file, which leaves what plays
  // untouched. A Play while a file opens replaces that file.
  BOOL Play(CString strFile);
  // True from Play until the build's outcome is handled.
  bool IsOpening() const;
  LRESULT OnOpened();
  BOOL Pause();
  BOOL Resume();
  BOOL Stop();
  // While paused the graph runs 70 ms so the frame at the new place is drawn.
  BOOL Seek(int seconds);
  int GetPosition();
  int GetDuration();
  BOOL SetSpeedNormal();
  int GetPlayState() const { return m_nPlayState; }

  // Video and audio settings.
  void SetVideoRect(CRect rc);
  CRect GetVideoRect() const { return m_rcVideo; }
  void SetRenderSize(CRect rc);
  void SetVolume(int level);
  int GetVolume() const { return m_nVolume; }
  void SetChromakeyMode(int mode);
  int GetChromakeyMode() const;
  void SetFlag(BYTE value) { m_bFlag = value; }
  BYTE GetFlag() const { return m_bFlag; }

  // Captions: each setter stores its fields and sends the whole area. The area
  // is laid out for the main layout's video rectangle and follows the video to
  // the rectangle it shows at.
  void ShowCaption(BYTE bShow);
  void SetCaptionAreaColor(COLORREF color);
  void SetCaptionLineHeight(int lineHeight);
  void SetCaptionRect(int x, int y, int width, int height);
  void SetCaption(BYTE bShow, int x, int y, int width, int height, int lineHeight, COLORREF color);
  // Stores the area; sends it only while a movie is loaded.
  void SetCaptionArea(CAPTION_AREA area);
  BOOL IsCaptionShown() const { return m_CaptionArea.bShow != 0; }
  int GetCaptionLineHeight() const { return m_CaptionArea.lineHeight; }
  void GetCaptionRect(int* x, int* y, int* width, int* height) const;
  CAPTION_AREA GetCaptionArea() const { return m_CaptionArea; }
  void SetCaptionParserParam(int value);
  int GetCaptionParserParam() const { return m_nCaptionParserParam; }
  void SetCaptionRendererOption(int value);
  int GetCaptionRendererOption() const { return m_nCaptionRendererOption; }
  void SetCaptionColor(COLORREF color);
  COLORREF GetCaptionColor() const { return m_crCaptionColor; }

  // Callbacks, called on the window's thread.
  void SetStartedCallback(Callback fn) { m_pfnOnStarted = fn; }
  void SetFirstFrameCallback(Callback fn) { m_pfnOnFirstFrame = fn; }
  void SetChromakeyDefaultCallback(Callback fn) { m_pfnOnChromakeyDefault = fn; }
  void SetChromakey3DMapCallback(Callback fn) { m_pfnOnChromakey3DMap = fn; }
  void SetCompleteCallback(Callback fn) { m_pfnOnComplete = fn; }
  void SetPositionCallback(PositionCallback fn) { m_pfnOnPosition = fn; }
  void SetOpenFailedCallback(Callback fn) { m_pfnOnOpenFailed = fn; }

  // Pass-throughs.
  void ClearGraphCache();
  void NotifySubtitleRenderer();
  BOOL ForwardToRenderer(int a, int b, int c, int d, int e, int* flag);

  // Every graph event waiting, in queue order; 0 when the queue is empty.
  LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);

  int m_nPlayState = 0;  // 0 stopped, 1 playing, 2 paused
  CRect m_rcVideo{94, 73, 464, 333};
  int m_nVolume = 0;
  BYTE m_bFlag = 0;
  HWND m_hNotifyWnd = nullptr;
  AUDIO_INFO m_AudioInfo{};
  VIDEO_INFO m_VideoInfo{};
  int m_nVideoInfoExt = 0;
  CString m_strFileName;
  CAPTION_AREA m_CaptionArea{};
  int m_nCaptionParserParam = 0;
  int m_nCaptionRendererOption = 0;
  COLORREF m_crCaptionColor = 0;
  Callback m_pfnOnStarted = nullptr;
  Callback m_pfnOnFirstFrame = nullptr;
  Callback m_pfnOnChromakeyDefault = nullptr;
  Callback m_pfnOnChromakey3DMap = nullptr;
  Callback m_pfnOnComplete = nullptr;
  PositionCallback m_pfnOnPosition = nullptr;
  Callback m_pfnOnOpenFailed = nullptr;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnTimer(UINT_PTR nIDEvent);
  DECLARE_MESSAGE_MAP()

 private:
  // The video shows at `rc` now: the caption area moves with it.
  void FollowVideo(CRect rc);
  void ApplyCaptionArea();
  CRect m_rcShown{94, 73, 464, 333};  // where the video shows now
  struct OpenJob;
  struct OpenState;
  static void BuildGraph(OpenJob& job);
  bool Opened(const OpenJob& job);
  std::unique_ptr<OpenState> m_open;
};

// The movie graph: built through RenderFile, completed with the caption and
// second-display filters, and reached through the filters' private interfaces.
class CMovieFilterControl {
 public:
  CMovieFilterControl();
  ~CMovieFilterControl() = default;  // the graph goes only through DestroyFilterGraph
  // The static object cannot find the device root: the volume file is read,
  // or written with the defaults, on first use.
  void Construct();

  // Volume table and its file.
  bool LoadVolumeTable();
  bool SaveVolumeTable();
  static bool CfgFileExists(LPCWSTR path);

  // Building blocks: each does nothing while *phr holds a failure.
  BOOL CheckCoCreateInstance(HRESULT* phr, REFCLSID clsid, REFIID iid, void** ppv, LPCWSTR failText);
  BOOL CheckAddFilter(HRESULT* phr, IBaseFilter* filter, LPCWSTR name);
  BOOL FindFilterByCLSID(CLSID clsid, IBaseFilter** ppFilter);

  // Graph life.
  BOOL CreateFilterGraph();
  void DestroyFilterGraph();
  HRESULT RunGraph();
  BOOL PauseGraph();
  BOOL StopGraph();
  // 1 built with the renderer's size; 0 built without; -1 graph existed or
  // could not be rendered; -2 no video renderer; -3 no audio decoder.
  int CreateFilterForPlaying(LPCWSTR pszFile, RECT rcVideo, HWND hNotify, int nRendMode);

  // Video renderer.
  int SetVRendSize(int left, int top, int right, int bottom, int mode);
  void CurrentFrameResize(int left, int top, int right, int bottom);
  HRESULT SetRenderDisplay(int output, int LCDC, int Image);
  int SetRenderOutput(RECT rc, int LCDC, int image);
  void ApplySubDisplayMode(BYTE mode);
  void NotifyRendererStop();
  void SetChromakeyMode(int mode);
  int GetChromakeyMode() const { return m_nChromakeyMode; }
  void SetRendererChromakeyValue(int red, int green, int blue);
  bool SetRendererSetting(int value);
  bool ApplyRendererSetting();
  int GetVideoHeight();
  int GetVideoWidth();
  double GetVideoBitRate();
  int GetSourceWidth();
  int GetSourceHeight();
  bool IsSmallVideo();
  bool HasVideoDecoder();
  bool HasNullVideoDecoder();
  RECT* GetDispRect(RECT* out, int index) const;
  DISP_INFO* GetDispInfo(DISP_INFO* out, int index) const;
  int AcquireMovieDisplay();
  void Enable3DDisplay(int on);
  void Set3DDisplayModes(int mode);
  void GetVIQE(RENDERER_INFO_RECORD* out);
  void SetVIQE(RENDERER_INFO_RECORD record);
  bool TvoutDispOnoff(BYTE on);
  bool SetCrop(int a, int b, int c, int d);
  bool GettVRender(BYTE* record40, int arg);
  bool CaptureScreen(DWORD a, DWORD b);
  bool ForwardToRenderer(int a, int b, int c, int d, int e, int* flag);
  bool SetVPUClockControl(int vbus, int vcodec);
  void SetPrintInformation(BYTE on);

  // Streams, captions, subtitles and queries.
  HRESULT SelectAudioNum();
  HRESULT SelectVideoNum(int stream);
  bool SelectInnerSubNum();
  bool SetCaptionTime(DWORD low, LONG high);
  int SetCaptionParserParam(int value);
  int SetCaptionRendererOption(int value);
  int SetCaptionColor(DWORD color);
  int SetCaptionArea(CAPTION_AREA area);
  void NotifySubtitleRenderer();
  bool SetSubtitleParams(int v0, int v1, int v2, int v3, int v4, int v5, int v6, int v7);
  VIDEO_INFO* Get_VideoInfo(VIDEO_INFO* out);
  int GetVideoInfoExt();
  AUDIO_INFO* GetAudioInfo(AUDIO_INFO* out);
  bool HasAudioRenderer();
  void SetFilterValue1(int v);
  void SetFilterValue2(int v);
  void SetFilterValue3(int v);
  void SetFilterValue4(int v);
  void SetFilterValuePair(int a, int b);
  void SetFilterValue5(int v);
  void SetFilterValue6(int v);

  // Speed, position, volume, events, clock and teardown.
  double dSpeedSet(int step, int nType);
  void SpeedDown(int nType);
  void SpeedUp(int nType);
  void ResetSpeed();
  double GetSpeedRate(int nType);
  int GetSpeedStep() const { return m_nSpeedStep; }
  int IsSeekable();
  bool GetDuration(double* seconds);
  bool GetCurrentPosition(double* seconds);
  bool SetCurrentPosition(double seconds);
  bool SetVolumeLevel(UINT level);
  bool GetVolumeLevel(int* level);
  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2);
  HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2);
  HRESULT SetSyncSourceExt();
  HRESULT GetSyncSourceExt();
  void DeleteFilters();
  void SetBuildState(int state) { m_nBuildState = state; }
  int GetBuildState() const { return m_nBuildState; }
  void GetRenderFileError(HRESULT* out) const { *out = m_hrRenderFile; }

  // Members, in the graph object's order.
  int m_nSpeedStep = 0;
  IMediaControl* m_pMC = nullptr;
  IMediaSeeking* m_pMS = nullptr;
  IMediaEventEx* m_pME = nullptr;
  VREND_SIZE m_VRendSize{};
  IBaseFilter* mpInnerSubFilter = nullptr;
  int m_TotalInnerSubNum = 0;
  int m_InnerSubStreamId = 0;
  BYTE m_bInnerSubtitle = 0;
  BYTE m_bExtCaption = 0;
  BYTE m_bGraphRunning = 0;
  IGraphBuilder* mpGraph = nullptr;
  IGraphBuilder* mpGraphSyncRef = nullptr;
  IBaseFilter* mpVideoRenderer = nullptr;
  IBaseFilter* mpCaptionSource = nullptr;
  IBaseFilter* mpCaptionParser = nullptr;
  IBaseFilter* mpCaptionRenderer = nullptr;
  IBaseFilter* mpSyncRefAudioRenderer = nullptr;
  IBaseFilter* mpCaptionTee = nullptr;
  IBaseFilter* mpCaptionRenderer2 = nullptr;
  HRESULT m_hrRenderFile = S_OK;
  IBaseFilter* mpVPUDecoder = nullptr;
  IBaseFilter* mpAudioSelFilter = nullptr;
  int m_TotalAudioStreamNum = 0;
  int m_AudioStreamId = 0;
  IBaseFilter* mpVideoSelFilter = nullptr;
  int m_TotalVideoStreamNum = 0;
  int m_nRendererSetting = 0;
  IBaseFilter* mpVideoDuplicator = nullptr;
  DISP_INFO m_DispInfo[kDispPathCount]{};
  int m_nVRMImage0 = 0;
  int m_nVRMImage1 = 0;
  int m_nMainDispIdx = 0;
  int m_nSubDispIdx = 1;
  BYTE m_bSubDispMode = 0;
  int m_nBuildState = 0;
  int m_nChromakeyMode = 1;
  int m_nChromakeyR = 16;
  int m_nChromakeyG = 0;
  int m_nChromakeyB = 16;
  bool m_bVolumeLoaded = false;  // the volume file was read or written
};

extern MoviePlayCtl g_MoviePlayCtl;
extern CMovieFilterControl g_MovieFilterControl;
extern int g_MovieVolumeTable[11];
