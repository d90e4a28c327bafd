// The T-DMB play control: sets the back end up, and plays the current channel
// on a play thread of its own (tuning, service selection, the TPEG state to
// the navigation program, running the graph), reporting each step to the
// main frame with "QVX_TDMB_MSG".
#pragma once

#include "kernel/sync.h"
#include "kernel/types.h"
#include "mfc/sync.h"
#include "tdmb/tdmb_base.h"
#include "tdmb/ts_player.h"

// The play thread's wait after tuning a frequency, and a stop's waits.
constexpr DWORD kTdmbTuneSettleMs = 1000;
constexpr DWORD kTdmbStopDoneWaitMs = 3000;

class CTDMBPlayControl : public CTDMBThread {
 public:
  CTDMBPlayControl();
  ~CTDMBPlayControl() override;

  BOOL InitTDMB(DWORD p, DWORD q, DWORD r, HWND notify, BYTE tpegOnly);
  BOOL DeInitTDMB();
  BOOL InitFilter();
  BOOL InitPlayer(BOOL defaultChannel);
  BOOL Play();
  void Stop();
  BOOL SwitchingChannel(int index);
  BOOL SwitchingChannel_InitFilter(int index);
  BOOL SetOnlyTpegChannel();
  int AutoChangePlayMode();
  void SendTpegState(BOOL on);
  BOOL TuneTpegService(TDMB_PROPERTY* record, DWORD Ensemble_Id);
  void SetDShowThreadPriorityReg(BOOL on);
  void StartFeedsift();
  void HideVideo();
  void ShowVideo();
  BOOL TogglePause();
  int GetPlayMode() const;
  BOOL SetRendererSetting(DWORD) { return 1; }

  int GetPlayStatus();
  void SetPlayStatus(int value);
  BOOL IsBusy();
  void SetBusy(BOOL busy);
  void Lock() { EnterCriticalSection(&m_csChannel); }
  void Unlock() { LeaveCriticalSection(&m_csChannel); }

  int GetLastFrequency() const { return m_nLastFrequency; }
  BYTE GetTpegOn() const { return m_bTpegOn; }
  // 1 while the play thread exists.
  BOOL HasThread() const { return m_hThread != nullptr; }

 protected:
  DWORD RunThread() override;

 private:
  int EndThread();

  int m_nPlayStatus = 0;
  BYTE m_bBusy = 0;
  int m_nLastFrequency = 0;
  BYTE m_bTpegOn = 0;
  CRITICAL_SECTION m_csChannel{};
  CCriticalSection m_csStatus;
  CCriticalSection m_csBusy;
  HANDLE m_hExitEvent = nullptr;
  HANDLE m_hPlayEvent = nullptr;
  HANDLE m_hDoneEvent = nullptr;
  bool m_bTpegFailReported = false;  // once in the play thread's life
};

extern CTDMBPlayControl g_TDMBPlayControl;
