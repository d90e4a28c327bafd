/*
 * Searches the band for channels on a worker thread and fills the channel store with what it
 * finds. ScanStart launches the thread, which stops playback, steps through the range the tuner
 * reports, saves the list and posts SCAN_COMPLETED_MSG; the message handler then calls
 * ScanCompleted to choose what follows. ScanStop raises a flag that the thread looks at between
 * steps and waits for it to end. The handle lock guards the thread handle, which several threads
 * may examine or close.
 */
#include "tdmb/scan_control.h"

#include <algorithm>
#include <cstring>

#include "kernel/clock.h"
#include "kernel/strings.h"
#include "kernel/threads.h"
#include "tdmb/buffer_token.h"
#include "tdmb/filter_data.h"
#include "tdmb/play_control.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_wrappers.h"

namespace {

HWND NotifyWindow() { return TsGetNotifyWindow(&g_TDMBState); }
void PostStatus(LPARAM status) { PostTdmbMsg(NotifyWindow(), TDMB_STATUS_NOTIFY, status); }

}  // namespace

CScanControl::CScanControl() {
  InitializeCriticalSection(&m_csStep);
  InitializeCriticalSection(&m_csHandle);
}

CScanControl::~CScanControl() = default;

BOOL CScanControl::HasThread() {
  EnterCriticalSection(&m_csHandle);
  // An ended thread keeps a valid handle until it is closed, so a non-null handle is not enough.
  // The wait of zero milliseconds tells the two apart without blocking.
  BOOL running = m_hThread && WaitForSingleObject(m_hThread, 0) != WAIT_OBJECT_0;
  LeaveCriticalSection(&m_csHandle);
  return running;
}

void CScanControl::CloseThreadHandle() {
  EnterCriticalSection(&m_csHandle);
  if (m_hThread) CloseHandle(m_hThread);
  m_hThread = nullptr;
  LeaveCriticalSection(&m_csHandle);
}

// Play mode becomes 2 even when a scan is already running and 0 is returned. 1 means the thread
// was created; the outcome of the scan arrives later as messages.
BOOL CScanControl::ScanStart() {
  DbgPrintColor(102, u"[ScanStart] mScanCtls.GetScanningState() - %d\r\n", int(m_bScanning));
  g_TDMBState.SetPlayMode(2);
  if (m_bScanning) return 0;
  // A thread that has ended gives its handle back before the next one starts.
  EnterCriticalSection(&m_csHandle);
  if (m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0) {
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  m_bStopRequest = 0;
  // Set before the thread runs, so its first look already sees it.
  m_bScanning = 1;
  int created = Create();
  LeaveCriticalSection(&m_csHandle);
  if (!created) {
    DbgPrintColor(33, u"[AutoScanStartStop] Fail to create a thread !!\r\n");
    m_bScanning = 0;
    return 0;
  }
  return 1;
}

// Must not be called on the scan thread: EndScan waits without limit for that thread to end. The
// first wait is bounded, but the method as a whole is not.
BOOL CScanControl::ScanStop() {
  DbgPrintColor(33, u"[ScanStop] mScanCtls.GetScanningState() - %d\r\n", int(m_bScanning));
  if (!m_bScanning) return 0;
  m_bStopRequest = 1;
  EnterCriticalSection(&m_csHandle);
  HANDLE thread = m_hThread;
  LeaveCriticalSection(&m_csHandle);
  if (thread) WaitForSingleObject(thread, kTdmbScanStopWaitMs);
  EndScan();
  m_bStopRequest = 0;
  return 1;
}

// Returns the state before the call: 1 means a scan was stopped, 0 that a start was tried, which
// may still have failed.
BOOL CScanControl::AutoScanStartStop() {
  DbgPrintColor(33, u"[AutoScanStartStop] mScanCtls.GetScanningState() - %d\r\n", int(m_bScanning));
  BOOL was = m_bScanning;
  if (was)
    ScanStop();
  else
    ScanStart();
  return was;
}

BOOL CScanControl::EndScan() {
  m_bScanning = 0;
  m_bStopRequest = 1;
  m_dwStepCount = 0;
  m_dwRangeWord = 0;
  m_dwCurrentStep = 0;
  // The thread saves the store too: it has ended before the store is touched here.
  for (;;) {
    // The lock is taken anew for each look and released during the pause, so other users of the
    // handle are not shut out while the thread finishes.
    EnterCriticalSection(&m_csHandle);
    HANDLE thread = m_hThread;
    bool ended = !thread || WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    if (ended && thread) {
      CloseHandle(thread);
      m_hThread = nullptr;
    }
    LeaveCriticalSection(&m_csHandle);
    if (ended) break;
    Sleep(50);
  }
  g_FilterData.SaveChList();
  g_FilterData.LinkTpegData();
  g_TsPlayer.SetChannelType(2);
  if (g_TDMBState.IsNormalMode()) PostStatus(TDMB_SCAN_STOP);
  return 1;
}

BYTE CScanControl::PauseScanning() {
  if (!m_bPaused) {
    m_bPaused = 1;
    PostStatus(TDMB_PAUSE_SCANNING);
  }
  return m_bPaused;
}

BYTE CScanControl::ContinueScanning() {
  if (m_bPaused) {
    m_bPaused = 0;
    PostStatus(TDMB_CONTINUE_SCANNING);
  }
  return m_bPaused;
}

// The ending the scan thread runs for itself. It does the same saving as EndScan but leaves out
// the wait, which could never end on the thread being waited for.
void CScanControl::Finish() {
  m_bScanning = 0;
  m_dwStepCount = 0;
  m_dwRangeWord = 0;
  m_dwCurrentStep = 0;
  g_FilterData.SaveChList();
  g_FilterData.LinkTpegData();
  g_TsPlayer.SetChannelType(2);
  DbgPrintColor(102, u"[%d] Scanning mDMBInfo - %d mDABInfo - %d!!", 0, int(g_FilterData.mDMBInfo.size()),
                int(g_FilterData.mDABInfo.size()));
}

DWORD CScanControl::RunThread() {
  const WCHAR* self = u"CScanControl::RunThread";
  bool normal = g_TDMBState.IsNormalMode() != 0;
  DbgPrintColor(102, u"[%s] Scanning start !!", self);
  if (normal) PostStatus(TDMB_SCAN_START);
  // Leaving early skips Finish. That is enough, because the ScanStop that raised the flag goes on
  // to EndScan, which resets the counters and saves the store.
  if (m_bStopRequest) return 0;
  // With status 0, Stop would return early and leave the graph untouched. The value 2 makes it do
  // its full work even if nothing was playing.
  g_TDMBPlayControl.SetPlayStatus(2);
  g_TDMBPlayControl.Stop();
  Sleep(500);
  if (m_bStopRequest) return 0;
  DbgPrintColor(33, u"[%s] CreateFilters in Scanning", self);
  if (TsCreateFilters(&g_TDMBState, 0)) {
    // The old list is cleared only once the filters exist, so a failed build keeps the channels
    // known before.
    g_FilterData.ClearChannels();
    g_FilterData.m_nBandCode = 82;
    g_FilterData.m_nBandWord = 0;
    TDMB_PROPERTY band{};
    band.word[1] = 82;
    band.word[2] = 0;
    g_TsPlayer.SetBand(&band);
    TDMB_PROPERTY range{};
    TsGetScanRange(&g_TDMBState, &range);
    m_dwRangeWord = range.word[1];
    m_dwStepCount = range.word[2];
    TDMB_PROPERTY begin{};
    begin.word[1] = 0;
    TsScan(&g_TDMBState, &begin);
    TDMB_ENSEMBLE found[kTdmbScanServicesPerStep];
    DWORD token = TdmbBufferToken(found);
    // EndScan sets the step count to 0 and clears the scanning flag, and either ends the loop. If
    // the tuner reports no steps, the list simply stays empty.
    for (DWORD step = 0; step < m_dwStepCount && m_bScanning && !m_bStopRequest; ++step) {
      m_dwCurrentStep = step;
      EnterCriticalSection(&m_csStep);
      std::memset(found, 0, sizeof found);
      TDMB_PROPERTY r{};
      r.word[1] = 1;
      r.word[2] = step;
      r.word[3] = token;
      // word[1] goes in as 1 and comes back as the number of services found. It is capped at the
      // size of the array, so a larger count cannot run past its end.
      int count = TsScan(&g_TDMBState, &r) ? int(std::min<DWORD>(r.word[1], kTdmbScanServicesPerStep)) : 0;
      for (int i = 0; i < count && m_bScanning; ++i) {
        TDMB_CHANNEL c{};
        c.Ensemble = found[i];
        const TDMB_ENSEMBLE& e = c.Ensemble;
        DbgPrintColor(33, u"\nEnsemble_Id=%d", int(e.Ensemble_Id));
        DbgPrintColor(33, u"\nEnsemble_Band=%d", e.Ensemble_Band);
        DbgPrintColor(33, u"\nEnsemble_Freq=%d", e.Ensemble_Freq);
        DbgPrintColor(33, u"\nChannel_BitRate=%d", e.Channel_BitRate);
        DbgPrintColor(33, u"\nChannel_Id=%d", e.Channel_Id);
        DbgPrintColor(33, u"\nChannel_Type=%d", e.Channel_Type);
        DbgPrintColor(33, u"\nService_Id=%d", int(e.Service_Id));
        // The label may fill its field with no closing zero, so the search for the end is bounded
        // by the field size.
        size_t n = 0;
        while (n < sizeof e.Label && e.Label[n]) ++n;
        std::u16string label = platform::AcpToWide(std::string_view(e.Label, n));
        DbgPrintColor(33, u"\nLabel=%s", label.c_str());
        if (e.Channel_Type == 3) {
          // Starting values for the decoder: with the band code set to 82 above, ObjType becomes
          // 22. ProcessAudioChangeMessage replaces them when the stream reports others.
          c.ObjType = g_FilterData.m_nBandCode == 82 ? 22 : 0;
          c.CH_Config = 2;
          c.SamplingFreq = 48000;
        }
        g_FilterData.AddChannel(&c, normal);
      }
      LeaveCriticalSection(&m_csStep);
    }
    TdmbReleaseToken(token);
    TDMB_PROPERTY end{};
    end.word[1] = m_bScanning ? 3 : 2;
    TsScan(&g_TDMBState, &end);
  }
  bool stopped = m_bStopRequest != 0;
  Finish();
  // A stopped scan sends no completion, so ScanCompleted does not start anything after the user
  // ended it.
  if (!stopped) PostMessageW(NotifyWindow(), SCAN_COMPLETED_MSG, 0, 0);
  return 0;
}

void CScanControl::ScanCompleted() {
  const WCHAR* self = u"CScanControl::ScanCompleted";
  bool normal = g_TDMBState.IsNormalMode() != 0;
  // An empty store counts as a failed scan, even when the cause was that the filters could not be
  // built.
  if (g_FilterData.mChannels.empty()) {
    if (normal)
      PostStatus(TDMB_SCAN_FAIL);
    else
      PostTdmbMsg(NotifyWindow(), TDMB_SCAN_FOR_TPEG, 0);
    DbgPrintColor(42, u"[%s] Scanning failed !!", self);
    return;
  }
  if (normal) {
    PostStatus(TDMB_SCAN_FINISHED);
    g_TsPlayer.SetChannelType(2);
    // Normal mode just readies the filters and leaves playing to the user interface. TPEG-only
    // mode goes on to request playback itself, and scans again if no suitable channel was found.
    g_TDMBPlayControl.InitFilter();
  } else {
    g_TsPlayer.SetChannelType(3);
    g_TDMBPlayControl.SetOnlyTpegChannel();
  }
  DbgPrintColor(33, u"[%s] Scanning stop !!", self);
}
