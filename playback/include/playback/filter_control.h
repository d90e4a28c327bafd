// The music graph: the audio renderer, the output control and the equaliser
// that it creates itself, the rest of the chain from RenderFile; its volume
// table comes from "ResidentFlash\System\MusicVolume.cfg".
#pragma once

#include "dshow/qvx.h"

class CFilterControl {
 public:
  CFilterControl();
  // Reads the volume file, or writes the built-in table to it (on first use:
  // the device root is not known at static construction).
  void Construct();
  bool LoadVolumeTable();
  bool SaveVolumeTable();
  // False without doing anything once hr holds a failure; a failed creation
  // shows its message box and prints its line.
  bool CheckCoCreateInstance(HRESULT& hr, REFCLSID clsid, REFIID iid, void** out, LPCWSTR failText);
  bool CreateFilterGraph();
  bool CreateFilterForPlaying(LPCWSTR path);
  bool RunGraph();
  bool PauseGraph();
  bool StopGraph();
  void DeleteFilters();
  void DestroyFilterGraph();
  bool GetDuration(double* seconds);
  bool GetCurrentPosition(double* seconds);
  bool SetCurrentPosition(double seconds);
  // Levels above 10, taken unsigned, are 10.
  bool SetVolume(int level);
  bool GetVolume(int* level);
  void SetDEQParam(DEQ_PARAM param);
  void SetDEQControlFlag(BYTE value);
  void SetDEQControlPair(LONG a, LONG b);
  // 1 unless a filter of the graph answers the seek permission with 0.
  LONG IsSeekable();
  // True once the graph has played its streams to their end.
  bool IsComplete();

  BYTE m_bRunning;
  IGraphBuilder* mpGraph;
  IBaseFilter* mpDEQFilter;
  IBaseFilter* mpOutputControl;
  IBaseFilter* mpAudioRenderer;
};

bool CfgFileExists(LPCWSTR path);

extern CFilterControl g_FilterControl;
extern int g_MusicVolumeTable[11];
