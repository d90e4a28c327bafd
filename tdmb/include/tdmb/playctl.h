// The T-DMB back end's facade: the one entry point through which the shell
// and the T-DMB screen use the play control, the scan, the channel store, the
// graph, the volume and the TPEG and alert stores. It keeps no state.
#pragma once

#include "kernel/types.h"
#include "mfc/cstring.h"
#include "tdmb/filter_data.h"
#include "tdmb/ts_player.h"

class CDTDMBPlayCtl {
 public:
  // The play control's start-up, then the notify window to the store and the
  // scan and the volume level to the graph. 1 when graph and thread exist.
  BOOL InitTDMB(DWORD p, DWORD q, DWORD r, HWND notify, BYTE tpegOnly);
  BOOL DeInitTDMB();
  // A change of mode stops playing and pauses this thread for a second; the
  // same mode does nothing at all.
  BOOL SetOnlyTpegMode(BYTE on);
  BOOL IsTpegOnlyMode() const;
  // First handler of the frame's fan-out: acts on the tuner side's messages,
  // graph events and the scan's completion; 0 once shutdown has completed.
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  BOOL SetTunerOption(BYTE option);
  BYTE GetTpegState();
  // Every stored alert text, newest first, joined without a separator.
  void GetEWSText(CString& out);

  // The T-DMB screen.
  BOOL ScanStart();
  BOOL StopScanning();
  BOOL IsScanning();
  int GetPlayMode();
  int GetCurrentPlayMode();
  void SetPlayMode(int mode);
  void CheckPlayMode(BOOL dmb, BOOL restart);
  BOOL SetRendererMode(int x, int y, int width, int height, BOOL shown);
  BOOL ChangeChannel(int index, BOOL initFilter);
  void SetChromaKey(BYTE red, BYTE green, BYTE blue);
  int GetChannelCount(int type);
  int GetTotalChannelCount();
  void GetChannelLabel(CString& out, int index, int type);
  int GetChannelType(int index, int type);
  // {first value, second value, 0, 0}; the second is broadcast shifted left by 16.
  void GetSignalInfo(DWORD out[4]);
  void GetDLSText(WCHAR* out);  // 256 characters
  void SetVolume(int level);
  BOOL LoadChannelList();
  BOOL SaveChannelList();
  void StopPlaying();

  // Called by nothing in the unit.
  BOOL AutoScanStartStop();
  BOOL IsBusy();
  int AutoChangePlayMode();
  void HideVideo();
  void ShowVideo();
  int GetPlayStatus();
  void SetRendererRect(int x, int y, int width, int height, BOOL shown);
  BOOL RestartPlayer();
  BOOL RestartChannel();
  BOOL GetChannelInfo(int index, TDMB_CHANNEL_ENTRY* out);
  void SetDLSText(const WCHAR* text);
  int VolumeDown();
  int VolumeUp();
  void SetMute(BOOL on);
  int GetVolume();
  BOOL StartTpeg();
  BOOL StopTpeg();
  DWORD GetTpegServiceId();
  DWORD GetTpegEnsembleId();
  void GetEWSTextAt(CString& out, int index);
  int GetEWSCount();
  BYTE PauseScanning();
  BYTE ContinueScanning();
  BYTE IsScanPaused();
  int GetLastChannelIndex();
  BOOL SetRendererSetting(DWORD) { return 1; }
  void SendTpegNotice(BOOL on);
  void SetDShowThreadPriorityReg(BOOL on);

  void ProcessAudioChangeMessage(WPARAM wParam);
  void ProcessReconfigMessage();
  void ProcessEWSMessage(WPARAM wParam, LPARAM lParam);
  void OnGraphEvent();
};

extern CDTDMBPlayCtl g_DTDMBPlayCtl;
extern int g_DmbVolumeTable[11];
