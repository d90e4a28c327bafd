// Lenswatch's camera graph and the camera side's registry settings: the
// camera filter into one renderer (or a duplicator into two), the playback
// graph of a stored video, the capture drivers' records and the scaler paths.
#pragma once

#include "afxwin.h"
#include <cstdint>

#include "dshow/qvx_camera.h"

// The seven scaler paths' records, in the order of kScalerPathNames.
struct CAMERA_DISPLAY_RECORD {
  int32_t left, top, right, bottom, LCDC, Image, Use;
};
static_assert(sizeof(CAMERA_DISPLAY_RECORD) == 28);
constexpr int kScalerPaths = 7;
constexpr int kCam1Path = 4;
extern const WCHAR* const kScalerPathNames[kScalerPaths];

// A capture driver's record: its four-character device prefix and capture size.
struct CAPTURE_DRIVER_RECORD {
  WCHAR prefix[4];
  uint32_t CaptureWidth;
  uint32_t CaptureHeight;
};
static_assert(sizeof(CAPTURE_DRIVER_RECORD) == 16);

class CFilterControl {
 public:
  int32_t m_nModuleType;     // 1 MT9D112 .. 5 TW9900 PAL
  int32_t m_bMultiDisplay;   // nothing sets it
  int32_t m_nKeyRed, m_nKeyGreen, m_nKeyBlue;
  BYTE m_bScalerPathLoaded;
  CAMERA_DISPLAY_RECORD m_DisplayRecords[kScalerPaths];
  BYTE m_bRunning;
  IGraphBuilder* mpGraph;
  IBaseFilter* mpCamera;
  IBaseFilter* mpRecordFilters[4];  // never filled
  IBaseFilter* mpRenderer;
  IBaseFilter* mpRenderer2;
  IBaseFilter* mpDuplicator;
  RENDERER_RECT_RECORD m_RendererRect;

  BOOL CreateInstance(HRESULT& hr, REFCLSID clsid, REFIID iid, void** out, LPCWSTR text);
  BOOL CreateFilterGraph();
  void ReleaseFilterGraph();
  BOOL RunGraph();
  BOOL StopGraph();
  void AddFilter(HRESULT& hr, IBaseFilter* filter, LPCWSTR name);
  HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION dir, LPCWSTR name, IPin** out);
  BOOL ConnectFilters(HRESULT& hr, IBaseFilter* up, LPCWSTR outName, IBaseFilter* down, LPCWSTR inName,
                      LPCWSTR text);
  void DisconnectPin(IBaseFilter* filter, LPCWSTR name, PIN_DIRECTION dir);
  BOOL BuildPreviewGraph(int left, int top, int right, int bottom);
  void ReleasePreviewFilters();
  void RemoveRecordFilters();
  BOOL BuildPlaybackGraph(LPCWSTR path, int left, int top, int right, int bottom);
  void DeleteFiltersForPlaying();
  BOOL GetPlaybackTimes(double* duration, double* current);
  BOOL SetVideoInputSize(int videoWidth, int videoHeight, int frameRate, int displayWidth, int displayHeight);
  BOOL SetCaptureSize(int width, int height);
  BOOL SetCropRect(int a, int b, int c, int d);
  BOOL SetDisplayRect(int left, int top, int right, int bottom);
  BOOL SetKeyColor(int red, int green, int blue);
  BOOL SetRendererOption(int n);
  BOOL SetRendererOutput(int which, int lcdc, int image);
  BOOL GetRendererInfo(RENDERER_INFO_RECORD* record);
  BOOL SetRendererInfo(const RENDERER_INFO_RECORD& record);
  BOOL SetRendererMode(int n);
  RECT GetDisplayRect(int index) const;
  SIZE GetScreenSize() const;
  static void ReadCaptureDrivers(CAPTURE_DRIVER_RECORD records[2]);
  static void WriteCameraModuleType(int type);
  static DWORD IsMultiDisplay(BOOL write, DWORD value);
  static BOOL HasScalerDrivers();
  static BOOL ReadScalerPath(CAMERA_DISPLAY_RECORD records[kScalerPaths], BOOL write);
};

// Zero-initialised, with no construction work.
extern CFilterControl g_LenswatchFilterControl;

// What Lenswatch's message boxes are captioned.
inline constexpr const WCHAR* kLenswatchCaption = u"Lenswatch";
