// The channel scan: a thread that sets the band, walks the tuner's frequency
// steps and puts every service found into the channel store, then saves it
// and tells the main frame with "SCAN_COMPLETED_MSG".
#pragma once

#include "kernel/sync.h"
#include "kernel/types.h"
#include "tdmb/tdmb_base.h"

// Service descriptors read per frequency step.
constexpr int kTdmbScanServicesPerStep = 10;
constexpr DWORD kTdmbScanStopWaitMs = 2000;

class CScanControl : public CTDMBThread {
 public:
  CScanControl();
  ~CScanControl() override;

  BOOL ScanStart();
  BOOL ScanStop();
  BOOL AutoScanStartStop();
  BOOL EndScan();
  void ScanCompleted();
  BYTE GetScanningState() const { return m_bScanning; }
  void SetScanningState(BYTE on) { m_bScanning = on; }
  void SetNotifyWindow(HWND window) { m_hNotifyWnd = window; }
  BYTE IsPaused() const { return m_bPaused; }
  void SetPaused(BYTE on) { m_bPaused = on; }
  BYTE PauseScanning();
  BYTE ContinueScanning();
  void CloseThreadHandle();
  // 1 while the scan thread exists.
  BOOL HasThread();

 protected:
  DWORD RunThread() override;

 private:
  void Finish();

  CRITICAL_SECTION m_csStep{};
  DWORD m_dwStepCount = 0;
  DWORD m_dwRangeWord = 0;
  DWORD m_dwCurrentStep = 0;
  volatile BYTE m_bScanning = 0;
  BYTE m_bPaused = 0;
  volatile BYTE m_bStopRequest = 0;
  HWND m_hNotifyWnd = nullptr;
  CRITICAL_SECTION m_csHandle{};  // the thread handle between the scan thread and a stop
};

extern CScanControl g_ScanControl;
