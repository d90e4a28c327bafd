// The free wrappers through which the play control, the scan and the facade
// reach the graph object; each takes the state object first and ignores it.
#pragma once

#include "tdmb/ts_player.h"

void TsSetNotifyWindow(CTDMBState* state, HWND window);
HWND TsGetNotifyWindow(CTDMBState* state);
void TsSetChromaKey(CTDMBState* state, BYTE red, BYTE green, BYTE blue);
DWORD TsGetChromaKey(CTDMBState* state);
void TsSetTunerParams(CTDMBState* state, DWORD p, DWORD q, BYTE r);
BOOL TsIsMapPIP(CTDMBState* state);
BOOL TsSetRendererSetting(CTDMBState* state, DWORD value);
int TsGetChannelType(CTDMBState* state);
BOOL TsStopGraph(CTDMBState* state);
BOOL TsResume(CTDMBState* state);
BOOL TsTogglePause(CTDMBState* state);
// Tuner property 22 with the byte in word 1 of a cleared record.
BOOL TsSetTunerOption(CTDMBState* state, BYTE option);
BOOL TsCreateGraph(CTDMBState* state);
BOOL TsDestroyGraph(CTDMBState* state);
BOOL TsGetSignalRecord(CTDMBState* state, TDMB_PROPERTY* record);
BOOL TsSetFrequency(CTDMBState* state, TDMB_PROPERTY* record);
BOOL TsGetFrequency(CTDMBState* state, TDMB_PROPERTY* record);
// Tuner property 3: the service to decode (words 1 and 2 service and sub-channel).
BOOL TsSetService(CTDMBState* state, TDMB_PROPERTY* record);
BOOL TsGetService(CTDMBState* state, TDMB_PROPERTY* record);
BOOL TsGetScanRange(CTDMBState* state, TDMB_PROPERTY* record);
BOOL TsScan(CTDMBState* state, TDMB_PROPERTY* record);
BOOL TsSetTunerProperty(CTDMBState* state, DWORD id, TDMB_PROPERTY* record);
BOOL TsGetTunerProperty(CTDMBState* state, DWORD id, TDMB_PROPERTY* record);
BOOL TsSetAudioProperty(CTDMBState* state, DWORD code, const int* value);
BOOL TsGetAudioProperty(CTDMBState* state, DWORD code, int* out);
void TsGetDLSText(CTDMBState* state, WCHAR* out);
void TsSetDLSText(CTDMBState* state, const WCHAR* text);
BOOL TsSetParserProperty(CTDMBState* state, DWORD value);
// In TPEG-only mode only the data path is made, connected or taken apart.
BOOL TsConnectFilters(CTDMBState* state);
BOOL TsDisconnectFilters(CTDMBState* state);
BOOL TsCreateFilters(CTDMBState* state, int channelType);
BOOL TsDisconnectAndRemove(CTDMBState* state);
BOOL TsSetAVParameter(CTDMBState* state, const TDMB_CHANNEL* channel);
// The given renderer record, or the state's when none is given.
BOOL TsApplyRendererRecord(CTDMBState* state, const TDMB_RENDERER_RECORD* record);
BOOL TsGetRendererRecord(CTDMBState* state, TDMB_RENDERER_RECORD* out);
BOOL TsGetVideoSize(CTDMBState* state, int* width, int* height);
BOOL TsGetGraphEvent(CTDMBState* state, long* code);
BOOL TsSetRendererChromakeyValue(CTDMBState* state);
BOOL TsRemoveVideoPath(CTDMBState* state);
BOOL TsKeepDataPathOnly(CTDMBState* state);
BOOL TsStop(CTDMBState* state);
BOOL TsRun(CTDMBState* state);
BOOL TsPause(CTDMBState* state);
int TsGetState(CTDMBState* state);

// The T-DMB volume: a level is a step 0-10 of the volume table.
class CTDMBVolume {
 public:
  void Apply();
  void SetLevel(int level);
  int GetLevel() const { return m_nLevel; }
  // On silences; off applies the kept level.
  void SetMute(BOOL on);
  void ApplyLevel(int which);
  int VolumeDown();
  int VolumeUp();
  void SetSecondLevel(int level) { m_nSecondLevel = level; }
  int GetSecondLevel() const { return m_nSecondLevel; }

 private:
  int m_nLevel = 15;
  int m_nSecondLevel = 7;
};

// Video output switching; this board needs none.
class CTDMBVideoOut {
 public:
  BOOL UpdateVideoOutput(BOOL on);
  // The board's answer to 0x88542F0C from "QBI1:"; 0 when the call fails.
  DWORD QueryBoard();
};

extern CTDMBVolume g_TDMBVolume;
extern CTDMBVideoOut g_TDMBVideoOut;
