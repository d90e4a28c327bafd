// The graph toolbox the T-DMB transport-stream player builds its graph with:
// filters by class id and name, pins by name, index or connection, pin-by-pin
// connections, the event window, the video window, and an 11-step volume
// mapped through "ResidentFlash\System\DmbVolume.cfg".
#pragma once

#include "dshow/dshow.h"

// The last-error codes; only 0, 1, 9, 10 and 11 are ever set.
enum DSHOW_ERROR {
  DSHOW_ERROR_NONE = 0,
  DSHOW_ERROR_CREATION = 1,
  DSHOW_ERROR_CONNECT_PINS = 9,
  DSHOW_ERROR_NO_PIN = 10,
  DSHOW_ERROR_NO_PIN_SUBTYPES = 11,
};
extern const char* const g_DShowErrorTexts[17];

struct PIN_NAME_LIST {
  ULONG count;
  WCHAR names[64][64];
};

class DShowHelper {
 public:
  DShowHelper();
  virtual ~DShowHelper();

  BYTE CreateGraphBuilder(IGraphBuilder** out);
  BYTE CreateGraph();
  BYTE CreateFilterInstance(REFCLSID clsid, IBaseFilter** out);
  // A variable already set is kept and nothing is added.
  BYTE AddFilter(REFCLSID clsid, const char* name, IBaseFilter** filter);
  BYTE GetMediaEvent(IMediaEventEx** out);
  BYTE GetMediaSeeking(IMediaSeeking** out);

  // An empty name takes the first pin of the direction; otherwise whole
  // names ignoring case, or a substring with the flag.
  BYTE FindPin(IBaseFilter* filter, PIN_DIRECTION dir, const char* name, IPin** out, BYTE substring);
  BYTE FindPinByIndex(IBaseFilter* filter, PIN_DIRECTION dir, int index, IPin** out);
  BYTE FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION dir, IPin** out);
  BYTE FindPinByMediaType(IPin** out, IBaseFilter* filter, REFGUID major, PIN_DIRECTION dir);
  int GetPinIndexByName(IBaseFilter* filter, PIN_DIRECTION dir, const char* name);
  BYTE GetPinNames(IBaseFilter* filter, PIN_DIRECTION dir, PIN_NAME_LIST* out);
  IBaseFilter* FindFilterByName(IGraphBuilder* graph, const char* first, const char* second);

  // True only when both pins were found and Connect returned S_OK exactly.
  BYTE ConnectFilters(IBaseFilter* source, const char* outName, IBaseFilter* target, const char* inName,
                      BYTE substring);
  BYTE DisconnectFilters(IBaseFilter* source, const char* outName, IBaseFilter* target, const char* inName);
  BYTE DisconnectPins(IPin* out, IPin* in, IGraphBuilder* graph);
  BYTE ConnectPins(IPin* out, IPin* in, IGraphBuilder* graph);
  BYTE ReconnectFilters(IBaseFilter* source, const char* outName, IBaseFilter* target, const char* inName,
                        BYTE substring);
  BYTE ConnectFiltersWithFallback(IBaseFilter* source, const char* outName, const char* outName2,
                                  IBaseFilter* target, const char* inName, BYTE substring);
  BYTE DisconnectFiltersWithFallback(IBaseFilter* source, const char* outName, const char* outName2,
                                     IBaseFilter* target, const char* inName);

  BYTE SetNotifyWindow(HWND window, IMediaEventEx** out, LONG message);
  BYTE ClearNotifyWindow(IMediaEventEx* events, LONG message);
  BYTE SetTimeFormat(const GUID& format);

  BYTE ReleaseVideoWindow();
  BYTE FitVideoWindow(HWND window);
  BYTE SetVideoWindowPosition(LONG left, LONG top, LONG width, LONG height);
  BYTE GetVideoWindowOwner(OAHWND* owner);

  int GetVolumeStepCount() const { return 11; }
  // Levels of 11 or more, taken unsigned, are 10.
  BYTE SetVolumeLevel(int level);
  // The first level whose volume is not below the renderer's; above every
  // level that is full volume, level 10.
  BYTE GetVolumeLevel(int* level);

  void FreeMediaType(AM_MEDIA_TYPE& mt);
  void DeleteMediaType(AM_MEDIA_TYPE* mt);

  IGraphBuilder* m_pGraph = nullptr;  // the owner's graph; never released here
  LONG m_nError = 0;
  char m_szError[256] = {};
};

bool DmbVolumeFileExists();
BYTE LoadDmbVolumeTable();
BYTE SaveDmbVolumeTable();
extern int g_DmbVolumeTable[11];
