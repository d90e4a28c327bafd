/*
 * Runs T-DMB playback on one long-lived worker thread steered by events. A caller chooses a
 * channel, and Play copies its record to g_FilterData.m_CurrentChannel, sets the status to 1 and
 * signals the play event; RunThread then tunes the frequency and service, checks what the tuner
 * reports and resumes the graph. Stop takes the request back under the status lock, waits for the
 * round in progress and stops the graph. InitTDMB has to come first, because it makes the events
 * and the thread, and DeInitTDMB joins the thread before it takes the graph down. Outcomes reach
 * the user interface as messages to the notify window.
 */
#include "tdmb/play_control.h"

#include <cstring>

#include "com/com.h"
#include "framework/thread_priorities.h"
#include "kernel/clock.h"
#include "kernel/process.h"
#include "kernel/registry.h"
#include "kernel/threads.h"
#include "tdmb/filter_data.h"
#include "tdmb/scan_control.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_wrappers.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {

const DSHOW_PRIORITY kPriorities[5] = {
    {u"Highest", 246}, {u"AboveNormal", 247}, {u"Normal", 247}, {u"BelowNormal", 247}, {u"Video", 246}};
CDShowThreadPriorities s_priorities(kPriorities);

HWND NotifyWindow() { return TsGetNotifyWindow(&g_TDMBState); }
void Post(WPARAM w, LPARAM l) { PostTdmbMsg(NotifyWindow(), w, l); }
void PostStatus(LPARAM status) { Post(TDMB_STATUS_NOTIFY, status); }

// Mode 1 picks the DAB index and any other value the DMB one, so 0 and 2 give the same answer.
int CurrentIndex(int mode) { return mode == 1 ? g_FilterData.mDABChannelIndex : g_FilterData.mDMBChannelIndex; }

}  // namespace

CTDMBPlayControl::CTDMBPlayControl() { InitializeCriticalSection(&m_csChannel); }

CTDMBPlayControl::~CTDMBPlayControl() = default;

// 0 means stopped and 1 means play was asked for or is running. The answer can be out of date as
// soon as the lock is released, which is why RunThread asks again between its tuning steps.
int CTDMBPlayControl::GetPlayStatus() {
  m_csStatus.Lock();
  int v = m_nPlayStatus;
  m_csStatus.Unlock();
  return v;
}

void CTDMBPlayControl::SetPlayStatus(int value) {
  DbgPrintColor(42, u"[SetPlayStatus] nValue - %d", value);
  m_csStatus.Lock();
  m_nPlayStatus = value;
  m_csStatus.Unlock();
}

BOOL CTDMBPlayControl::IsBusy() {
  m_csBusy.Lock();
  BOOL v = m_bBusy;
  m_csBusy.Unlock();
  return v;
}

// Set while the play thread works on a request. Stop waits for the done event on the strength of
// this flag, and AutoChangePlayMode refuses to switch while it is set.
void CTDMBPlayControl::SetBusy(BOOL busy) {
  m_csBusy.Lock();
  m_bBusy = busy ? 1 : 0;
  m_csBusy.Unlock();
}

int CTDMBPlayControl::GetPlayMode() const { return g_TDMBState.GetPlayMode(); }

// Status, flags and notify window are set before the graph, and the events before Create, because
// RunThread waits on the event handles as soon as it starts. Returns 0 if the graph or the thread
// cannot be made; the result of loading the channel files does not fail the call but is posted to
// the window.
BOOL CTDMBPlayControl::InitTDMB(DWORD p, DWORD q, DWORD r, HWND notify, BYTE tpegOnly) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  TsSetTunerParams(&g_TDMBState, p, q, BYTE(r));
  g_TDMBState.SetTpegOnlyMode(tpegOnly);
  g_TDMBState.SetPlayMode(2);
  SetPlayStatus(0);
  SetBusy(0);
  g_FilterData.m_bExitRequested = 0;
  g_FilterData.m_bPlayThreadEnded = 0;
  BOOL loaded = g_FilterData.OpenChannelFiles(1);
  SetDShowThreadPriorityReg(1);
  TsSetNotifyWindow(&g_TDMBState, notify);
  if (!FindWindowW(nullptr, u"FEEDSIFT")) StartFeedsift();
  if (!TsCreateGraph(&g_TDMBState)) {
    DbgPrintColor(33, u"[InitTDMB] Could not create Filter Graph\r\n");
    return 0;
  }
  // All three are manual-reset events that start unsignalled. A signal stays up until ResetEvent,
  // so the thread can test the exit event at several points of a round without using it up.
  m_hExitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hPlayEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hDoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!Create()) {
    DbgPrintColor(33, u"[InitTDMB] Could not create Thread\r\n");
    TsDestroyGraph(&g_TDMBState);
    return 0;
  }
  DbgPrintColor(33, u"[InitTDMB] Create() == TRUE \r\n");
  Post(TDMB_LOADED_LIST_CHANNELS, loaded);
  // In TPEG-only mode playback is requested right here, without a call to Play. Whether a channel
  // was found does not change the return value, which is still 1.
  if (tpegOnly) {
    g_ScanControl.ScanStop();
    Stop();
    SetOnlyTpegChannel();
  }
  TsSetTunerOption(&g_TDMBState, 0);
  return 1;
}

// The exit flag goes up first, so Play refuses new requests while the rest is taken down. The scan
// and the play thread both end before the graph is touched, as both use it. Must not be called on
// the play thread, which would then wait for itself for ever.
BOOL CTDMBPlayControl::DeInitTDMB() {
  g_FilterData.m_bExitRequested = 1;
  DbgPrintColor(102, u"[DeInitTDMB] Started");
  g_ScanControl.ScanStop();
  if (m_hThread) {
    SetEvent(m_hExitEvent);
    // There is no time limit: the thread leaves at its next look at the exit event, which may come
    // only after a tuning call and its settling pause.
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  Sleep(100);
  TsStopGraph(&g_TDMBState);
  TsDisconnectFilters(&g_TDMBState);
  TsDisconnectAndRemove(&g_TDMBState);
  TsDestroyGraph(&g_TDMBState);
  TsRemoveVideoPath(&g_TDMBState);
  // Balances the CoInitializeEx in InitTDMB. COM counts these per thread, so both methods belong
  // on the same thread.
  CoUninitialize();
  // The channel lock lives as long as the object: a stop may still come from the screen.
  for (HANDLE* h : {&m_hExitEvent, &m_hPlayEvent, &m_hDoneEvent}) {
    // Closed only now that the thread no longer waits on them. Setting them to null matters, since
    // Stop tests the play and done handles before it uses them.
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
  DbgPrintColor(102, u"[DeInitTDMB] Completed");
  return 1;
}

// Rebuilds the filters for the current play mode and ends at the first step that fails. It leaves
// playback stopped, so a caller that wants sound has to call Play afterwards.
BOOL CTDMBPlayControl::InitFilter() {
  int mode = g_TDMBState.GetPlayMode();
  DbgPrintColor(33, u"[InitFilter] PlayMode - %d", mode);
  Stop();
  if (!TsCreateFilters(&g_TDMBState, mode)) {
    DbgPrintColor(33, u"[InitFilter] Fail to CreateFilters");
    return 0;
  }
  if (!TsConnectFilters(&g_TDMBState)) {
    DbgPrintColor(33, u"[InitFilter] Fail to Connect filters");
    return 0;
  }
  TDMB_PROPERTY band{};
  // The scan writes these two values when it starts, so after a scan the tuner plays with the same
  // band setting that found the channels.
  band.word[1] = DWORD(g_FilterData.m_nBandCode);
  band.word[2] = DWORD(g_FilterData.m_nBandWord);
  if (!g_TsPlayer.SetBand(&band)) {
    DbgPrintColor(33, u"[InitFilter] Fail to set BAND");
    return 0;
  }
  return 1;
}

// Full restart of playback on the caller's thread. The pauses alone take 1000 + 500 + 500 ms, so
// it blocks for at least two seconds, and a running scan or a slow Stop adds to that.
BOOL CTDMBPlayControl::InitPlayer(BOOL defaultChannel) {
  DbgPrintColor(33, u"[%s] Scanning stop !!", u"CTDMBPlayControl::InitPlayer");
  g_ScanControl.ScanStop();
  Sleep(1000);
  Stop();
  Sleep(500);
  InitFilter();
  Sleep(500);
  int mode = g_TDMBState.GetPlayMode();
  if (g_FilterData.GetChannelCount(mode) == 0) {
    PostStatus(TDMB_TUNE_FAIL);
    return 0;
  }
  g_FilterData.LoadChHeader();
  int saved = CurrentIndex(mode);
  // A default start ignores the saved index. Otherwise the saved index must still be accepted for
  // this mode, or nothing is played and 0 is returned.
  if (defaultChannel) {
    if (!g_FilterData.SetDefaultChannel(0)) return 0;
  } else if (!g_FilterData.SetCurrentChannelIDX(saved, mode)) {
    DbgPrintColor(33, u"[%s] Invalide channel", u"CTDMBPlayControl::InitPlayer");
    return 0;
  }
  PostStatus(TDMB_TUNE_CHANGE);
  return Play();
}

// Only raises the request: 1 means the play thread was signalled, not that a channel was tuned.
// Tuning errors come later from RunThread as TDMB_TUNE_FAIL. While the status is 1 the call is
// refused, so a change of channel needs Stop first.
BOOL CTDMBPlayControl::Play() {
  if (GetPlayStatus() == 1 || g_FilterData.m_bExitRequested) {
    DbgPrintColor(33, u"STOP IMMEDIATELY");
    return 0;
  }
  int mode = g_TDMBState.GetPlayMode();
  TDMB_CHANNEL channel{};
  if (!g_FilterData.GetCurrentChannel(mode, &channel)) {
    DbgPrintColor(33, u"Fail to get channel information");
    return 0;
  }
  // The play thread copies this record under the channel lock, so it is written under it too.
  Lock();
  g_FilterData.m_CurrentChannel = channel;
  Unlock();
  DbgPrintColor(33, u"[%s] ChannelType - %d, m_nPlayMode - %d", u"CTDMBPlayControl::Play",
                channel.Ensemble.Channel_Type, mode);
  PostStatus(TDMB_OSD);
  if (!TsSetAVParameter(&g_TDMBState, &channel)) {
    DbgPrintColor(33, u"Fail to set av parameter");
    return 0;
  }
  if (!TsApplyRendererRecord(&g_TDMBState, nullptr)) DbgPrintColor(33, u"Fail to set SetVideoRendererFlag");
  Post(TDMB_CHANNEL_INFO, CurrentIndex(mode));
  // The status goes to 1 before the event is signalled, so a Stop that comes after the signal does
  // its full work and does not take the short way out for an idle player.
  SetPlayStatus(1);
  PostStatus(TDMB_PLAY);
  g_FilterData.SaveChHeader();
  Lock();
  SetEvent(m_hPlayEvent);
  Unlock();
  return 1;
}

// Sound and picture are cut first, even when nothing plays, because the rest can take long. May
// block for the done wait plus the polling of the player, so callers must expect a delay.
void CTDMBPlayControl::Stop() {
  g_TDMBVolume.SetLevel(0);
  g_TDMBVideoOut.UpdateVideoOutput(0);
  // With status 0 the graph is left alone and the window just gets TDMB_STOP.
  if (GetPlayStatus() == 0) {
    PostStatus(TDMB_STOP);
    return;
  }
  // The request is withdrawn with the status, so the play thread cannot pick it up again.
  m_csStatus.Lock();
  m_nPlayStatus = 0;
  if (m_hPlayEvent) ResetEvent(m_hPlayEvent);
  m_csStatus.Unlock();
  // The play thread lowers the done event when it takes a request and raises it when the round
  // ends, so this waits for the current round. The time limit keeps a stuck tuner call from
  // holding the caller for ever.
  if (IsBusy() && m_hDoneEvent) WaitForSingleObject(m_hDoneEvent, kTdmbStopDoneWaitMs);
  if (m_hDoneEvent) ResetEvent(m_hDoneEvent);
  Lock();
  DbgPrintColor(33, TsStopGraph(&g_TDMBState) ? u"[Stop] Success !!\r\n" : u"[Stop] Fail !!\r\n");
  // Looks up to 100 times with 200 ms between, about 20 seconds at worst, and not at all if the
  // player has already stopped. The channel lock is held meanwhile, so the play thread cannot copy
  // a record until this ends.
  for (int i = 0; i < 100 && !g_TsPlayer.IsStopped(); ++i) Sleep(200);
  Unlock();
  SendNotifyTdmbMsg(NotifyWindow(), TDMB_STATUS_NOTIFY, TDMB_STOP);
  SendNotifyTdmbMsg(NotifyWindow(), TDMB_STATUS_NOTIFY, TDMB_RSSI_STOP);
}

// A negative index is turned away before Stop and leaves playback running. An index past the end
// is found out by SetCurrentChannelIDX after Stop, so in that case the old channel is already
// silent.
BOOL CTDMBPlayControl::SwitchingChannel(int index) {
  if (index < 0) return 0;
  Stop();
  DbgPrintColor(31, u"AFTER Stop playing");
  int mode = g_TDMBState.GetPlayMode();
  DbgPrintColor(33, u"\n\n Playing mode: %d", mode);
  int count = g_FilterData.GetChannelCount(mode);
  if (count == 0) {
    PostStatus(TDMB_TUNE_FAIL);
    return 0;
  }
  DbgPrintColor(33, u"AFTER ichannelCnt == %d", count);
  PostStatus(TDMB_TUNE_CHANGE);
  if (!g_FilterData.SetCurrentChannelIDX(index, mode)) {
    DbgPrintColor(33, u"[%s] Invalide channel", u"CTDMBPlayControl::SwitchingChannel");
    return 0;
  }
  DbgPrintColor(33, u"BEFORE Play");
  return Play();
}

// Like SwitchingChannel, but rebuilds the filters between choosing the channel and playing it.
// InitFilter calls Stop a second time; the status is 0 by then, so that call takes the short way
// and posts another TDMB_STOP.
BOOL CTDMBPlayControl::SwitchingChannel_InitFilter(int index) {
  if (index < 0) return 0;
  Stop();
  int mode = g_TDMBState.GetPlayMode();
  if (g_FilterData.GetChannelCount(mode) == 0) {
    PostStatus(TDMB_TUNE_FAIL);
    return 0;
  }
  PostStatus(TDMB_TUNE_CHANGE);
  if (!g_FilterData.SetCurrentChannelIDX(index, mode)) {
    DbgPrintColor(33, u"[%s] Invalide channel", u"CTDMBPlayControl::SwitchingChannel_InitFilter");
    return 0;
  }
  InitFilter();
  BOOL played = Play();
  if (played) g_FilterData.SaveChHeader();
  return played;
}

// Plays without the play mode: the type found by the search picks the list that the record is read
// from. Type 0 means no channel was found and starts a scan, whose ScanCompleted calls this method
// again in TPEG-only mode.
BOOL CTDMBPlayControl::SetOnlyTpegChannel() {
  DbgPrintColor(102, u"\nIN FUNCTION SetOnlyTpegChannel");
  int type = 0;
  if (!g_FilterData.SetOlnyTpegModeChannel(&type)) {
    DbgPrintColor(33, u"[%s] Invalide channel", u"CTDMBPlayControl::SetOnlyTpegChannel");
    DbgPrintColor(33, u"\nSET TIMER SCAN FOR TPEG MODE");
    Post(TDMB_SCAN_FOR_TPEG, 0);
    return 0;
  }
  if (type == 0) {
    DbgPrintColor(33, u"[%s] Channel not found.", u"CTDMBPlayControl::SetOnlyTpegChannel");
    g_ScanControl.ScanStart();
    return 0;
  }
  TsKeepDataPathOnly(&g_TDMBState);
  if (GetPlayStatus() == 1 || g_FilterData.m_bExitRequested) {
    DbgPrintColor(33, u"[%s] Break.", u"CTDMBPlayControl::SetOnlyTpegChannel");
    return 0;
  }
  TDMB_CHANNEL channel{};
  if (!g_FilterData.GetCurrentChannel(type, &channel)) {
    DbgPrintColor(33, u"Fail to get channel information");
    return 0;
  }
  Lock();
  g_FilterData.m_CurrentChannel = channel;
  Unlock();
  DbgPrintColor(33, u"[%s] ChannelType - %d, uiChTpegType - %d", u"CTDMBPlayControl::SetOnlyTpegChannel",
                channel.Ensemble.Channel_Type, type);
  // Raises the same request as Play, but sets no AV parameters or renderer record and posts no
  // play status.
  SetPlayStatus(1);
  Lock();
  SetEvent(m_hPlayEvent);
  Unlock();
  return 1;
}

// Swaps 1 and 2; any other mode stays as it is but still goes through InitPlayer. While the play
// thread is busy the unchanged mode comes back, so a caller can tell that no switch took place.
// The result does not say whether playback started.
int CTDMBPlayControl::AutoChangePlayMode() {
  int mode = g_TDMBState.GetPlayMode();
  if (IsBusy()) return mode;
  mode = mode == 1 ? 2 : (mode == 2 ? 1 : mode);
  g_TDMBState.SetPlayMode(mode);
  DbgPrintColor(33, u"[%s] m_nPlayMode == %d", u"CTDMBPlayControl::AutoChangePlayMode", mode);
  InitPlayer(0);
  return mode;
}

// The state is stored before the window is looked up, so it is kept even if no such window exists.
// The code goes out twice, as a plain message and as the dwData of a WM_COPYDATA without data.
// SendMessageW returns only when the receiver has handled it, so the play thread waits here.
void CTDMBPlayControl::SendTpegState(BOOL on) {
  m_bTpegOn = on ? 1 : 0;
  HWND navo = FindWindowW(nullptr, u"Navo");
  if (!navo) return;
  UINT code = on ? 1127 : 1128;
  SendMessageW(navo, code, 0, 0);
  DbgPrintColor(33, on ? u"\nSending TPEG ON to NAVO" : u"\nSending TPEG OFF to NAVO");
  COPYDATASTRUCT command{code, 0, nullptr};
  SendMessageW(navo, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&command));
}

// Leaves the tuner alone unless the low four bits of the ensemble match the first table row:
// 0x1234 passes only if that row holds 4. The service and channel are read after SetTpegChannel
// has succeeded. Only two words are filled, so the caller hands in a cleared record.
BOOL CTDMBPlayControl::TuneTpegService(TDMB_PROPERTY* record, DWORD Ensemble_Id) {
  if (g_FilterData.m_bExitRequested || !record) return 0;
  if ((Ensemble_Id & 0x0F) != g_TDMBPreferenceTable[0].lowBits || !g_FilterData.SetTpegChannel()) return 0;
  record->word[1] = g_FilterData.TpegServiceID;
  record->word[2] = DWORD(g_FilterData.TpegChannelID);
  return TsSetService(&g_TDMBState, record) ? 1 : 0;
}

void CTDMBPlayControl::SetDShowThreadPriorityReg(BOOL on) {
  if (!on) {
    s_priorities.Restore();
    return;
  }
  if (!s_priorities.Write()) DbgPrintColor(33, u"[SetDShowThreadPriorityReg] Couldn't create registry key");
}

void CTDMBPlayControl::StartFeedsift() {
  PROCESS_INFORMATION pi{};
  WCHAR commandLine[1] = {0};
  if (CreateProcessW(u"\\ResidentFlash\\System\\Feedsift.exe", commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, nullptr, &pi)) {
    // Nothing waits for the new process, so both handles are given back at once; closing them does
    // not end it. If it cannot be started, InitTDMB carries on.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void CTDMBPlayControl::HideVideo() {
  TDMB_RENDERER_RECORD hidden{0, 0, 0, 16, 4, {}};
  TsApplyRendererRecord(&g_TDMBState, &hidden);
  TsSetParserProperty(&g_TDMBState, 1);
}

void CTDMBPlayControl::ShowVideo() {
  g_TDMBState.SetShown(1);
  TsSetParserProperty(&g_TDMBState, 0);
  TsApplyRendererRecord(&g_TDMBState, nullptr);
}

BOOL CTDMBPlayControl::TogglePause() { return TsTogglePause(&g_TDMBState); }

int CTDMBPlayControl::EndThread() {
  // Frees a Stop that waits for this round. The ended flag below, together with the exit flag,
  // makes CDTDMBPlayCtl::OnMessage turn messages away.
  if (m_hDoneEvent) SetEvent(m_hDoneEvent);
  g_FilterData.m_bPlayThreadEnded = 1;
  DbgPrintColor(33, u"\r\n[TDMBRun] 099 !!\r\n");
  g_TDMBVideoOut.UpdateVideoOutput(0);
  return 0;
}

// One pass of the loop is one attempt at a request. Success or a stop lowers the play event and
// the thread goes back to sleep; a failed tune leaves it raised, so the next wait returns
// immediately.
DWORD CTDMBPlayControl::RunThread() {
  m_bTpegFailReported = false;
  const WCHAR* self = u"CTDMBPlayControl::RunThread";
  for (;;) {
    // The exit event stands first because WaitForMultipleObjects reports the lowest signalled
    // index, so leaving wins over a pending request. A failed wait ends the thread too.
    HANDLE waits[2] = {m_hExitEvent, m_hPlayEvent};
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 + 1 || g_FilterData.m_bExitRequested) return DWORD(EndThread());
    // A request withdrawn by a stop since the wait ended is not taken up.
    m_csStatus.Lock();
    // Stop withdraws under this same lock. Either it came first and the event is down, or the
    // request is taken and busy is set before Stop can look. SetBusy takes the busy lock inside
    // the status lock; code that nests them the other way round could deadlock.
    bool standing = IsSignaled(m_hPlayEvent) != 0;
    if (standing) {
      m_nPlayStatus = 1;
      SetBusy(1);
      ResetEvent(m_hDoneEvent);
    }
    m_csStatus.Unlock();
    if (!standing) continue;
    Lock();
    // A local copy lets the channel lock go before the slow tuner calls, and a later Play cannot
    // change the record in the middle of a round.
    TDMB_CHANNEL channel = g_FilterData.m_CurrentChannel;
    Unlock();
    if (IsSignaled(m_hExitEvent)) {
      DbgPrintColor(33, u"[%s]\nStuck in here - ExitTDMBThread\n", self);
      return DWORD(EndThread());
    }
    const TDMB_ENSEMBLE& e = channel.Ensemble;
    bool tpegOnly = g_TDMBState.IsTpegOnlyMode() != 0;
    bool ok = true;
    TDMB_PROPERTY r{};
    if (!tpegOnly) {
      DbgPrintColor(33, u"OnlyTpegMode == FALSE");
      r.word[1] = DWORD(e.Ensemble_Freq);
      ok = TsSetFrequency(&g_TDMBState, &r) != 0;
      // Runs even when setting the frequency failed. As a failed request is retried straight away,
      // this pause is also what spaces the attempts.
      Sleep(kTdmbTuneSettleMs);
      if (ok && !g_FilterData.m_bExitRequested) {
        r = {};
        r.word[1] = e.Service_Id;
        r.word[2] = DWORD(e.Channel_Id);
        ok = TsSetService(&g_TDMBState, &r) != 0;
      }
      // The tuner is asked what it is really set to. If 1000 was requested and it reports 1200,
      // the round counts as failed although the set call succeeded. The status test skips the
      // check once a stop has come in.
      if (ok && GetPlayStatus() == 1) {
        r = {};
        ok = TsGetFrequency(&g_TDMBState, &r) != 0;
        if (ok && int(r.word[1]) != e.Ensemble_Freq) {
          DbgPrintColor(33, u"[%s] Frequency is different(%d, %d)", self, int(r.word[1]), e.Ensemble_Freq);
          ok = false;
        }
      }
      if (ok && GetPlayStatus() == 1) {
        r = {};
        ok = TsGetService(&g_TDMBState, &r) != 0;
        if (ok && (r.word[1] != e.Service_Id || int(r.word[2]) != e.Channel_Id)) {
          DbgPrintColor(33, u"[%s] Channel is Diff(%d, %d)(%d, %d)", self, int(r.word[1]), int(e.Service_Id),
                        int(r.word[2]), e.Channel_Id);
          ok = false;
        }
      }
    } else {
      // Stays false if a stop arrived before the frequency could be checked; TPEG is then reported
      // as off here, since the later steps that report it are not reached.
      bool checked = false;
      if (GetPlayStatus() == 1) {
        r.word[1] = DWORD(e.Ensemble_Freq);
        ok = TsSetFrequency(&g_TDMBState, &r) != 0;
        Sleep(kTdmbTuneSettleMs);
        if (GetPlayStatus() == 1) {
          checked = true;
          r = {};
          ok = ok && TsGetFrequency(&g_TDMBState, &r) != 0;
          if (ok && int(r.word[1]) != e.Ensemble_Freq) {
            DbgPrintColor(33, u"[%s : %d] Freq is different(%d, %d)", self, 518, int(r.word[1]), e.Ensemble_Freq);
            ok = false;
          }
        }
      }
      if (!checked) SendTpegState(0);
    }
    if (IsSignaled(m_hExitEvent)) {
      DbgPrintColor(33, u"[%s]\nStuck in here - ExitTDMBThread\n", self);
      return DWORD(EndThread());
    }
    if (GetPlayStatus() == 0) {  // a stop came in
      ResetEvent(m_hPlayEvent);
      SetEvent(m_hDoneEvent);
      SetBusy(0);
      continue;
    }
    if (!ok) {
      if (!tpegOnly) {
        PostStatus(TDMB_TUNE_FAIL);
      } else if (!m_bTpegFailReported) {
        m_bTpegFailReported = true;
        SendTpegState(0);
        PostStatus(TDMB_TPEG_TUNE_FAIL);
      }
      // The request stands: it is tried again at once.
      SetEvent(m_hDoneEvent);
      SetBusy(0);
      continue;
    }
    r = {};
    BOOL tpeg = TuneTpegService(&r, e.Ensemble_Id);
    SendTpegState(tpeg);
    if (IsSignaled(m_hExitEvent)) return DWORD(EndThread());
    // Without a TPEG service normal playback goes on, but in TPEG-only mode there is nothing else
    // to play: the round fails and the raised event brings another attempt.
    if (!tpeg && tpegOnly) {
      PostStatus(TDMB_TPEG_TUNE_FAIL);
      SetEvent(m_hDoneEvent);
      SetBusy(0);
      continue;
    }
    if (GetPlayStatus() == 1) {
      // Unlike a failed tune, a graph that will not run is not tried again, because the play event
      // is lowered below in either case.
      if (!TsResume(&g_TDMBState)) {
        DbgPrintColor(33, u"[%s] Fail to run a Filter Graph", self);
        PostStatus(TDMB_TUNE_FAIL);
      } else {
        PostStatus(TDMB_RSSI_START);
        TsSetTunerOption(&g_TDMBState, 0);
        m_nLastFrequency = e.Ensemble_Freq;
      }
    }
    ResetEvent(m_hPlayEvent);
    SetEvent(m_hDoneEvent);
    SetBusy(0);
  }
}
