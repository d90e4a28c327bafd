// The T-DMB back end's module files, in link order, as far as the shell's
// start-up reaches them: each registers the standard set before its globals.
#include "tdmb/playctl.h"

#include <cmath>

#include "com/com.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/process.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/volume_file.h"
#include "user/messages.h"
#include "user/windows.h"
#include "tdmb/buffer_token.h"
#include "tdmb/ews.h"
#include "tdmb/play_control.h"
#include "tdmb/scan_control.h"
#include "tdmb/tdmb_base.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/tpeg.h"
#include "tdmb/ts_wrappers.h"

namespace {
// The stream player's volume table comes from "DmbVolume.cfg".
void LoadDmbVolumeFile();
StandardMessageSet s_messages[9];
void ConstructBackEnd() {
  for (int i = 0; i < 8; ++i) s_messages[i].Register();
  s_messages[8].Register();  // the stream player's file
  LoadDmbVolumeFile();
}
platform::mfc::StartupRegistration s_row(kRowTdmbBackEnd, "T-DMB back end", &ConstructBackEnd);
}  // namespace

namespace {
void LoadDmbVolumeFile() {
  LoadOrWriteVolumeFile("ResidentFlash\\System\\DmbVolume.cfg", g_DmbVolumeTable);
}
}  // namespace


namespace {

UINT s_signalInfo = 0;  // "QVX_TDMB_SIGNAL_INFO", registered on first use

// The tuner side's restart messages are acted on only from this program.
bool FromThisProgram() { return GetMessageSenderProcessId() == GetCurrentProcessId(); }

// An audio configuration the decoder can take: the record comes from the
// tuner side and is checked before it reaches the channel store.
bool Plausible(const TDMB_AUDIO_CHANGE& a) {
  // Both ends are included: 8000 and 96000 pass, 7999 does not, and neither does a CH_Config of 9.
  return a.SamplingFreq >= 8000 && a.SamplingFreq <= 96000 && a.CH_Config <= 8;
}

// Converting a double outside the target range is undefined in C++, so both ends are clamped
// first. -3.5 gives 0, 12.9 gives 12 and 5000000000.0 gives 4294967295. The test is written as !(v
// > 0) because comparisons with NaN are false.
DWORD ToUnsigned(double v) {
  if (!(v > 0)) return 0;  // negative and NaN
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return DWORD(v);
}

// Serves the debug output alone. OnGraphEvent forwards a code that is missing here to the window
// all the same, just without a log line.
const struct {
  long code;
  const WCHAR* name;
} kGraphEventNames[] = {{1, u"EC_COMPLET"},
                        {2, u"EC_USERABORT"},
                        {3, u"EC_ERRORABORT"},
                        {13, u"EC_CLOCK_CHANGED"},
                        {14, u"EC_PAUSED"},
                        {24, u"EC_OLE_EVENT"},
                        {26, u"EC_STREAM_CONTROL_STOPPED"},
                        {27, u"EC_STREAM_CONTROL_STARTED"},
                        {28, u"EC_END_OF_SEGMENT"},
                        {29, u"EC_SEGMENT_STARTED"},
                        {73, u"EC_VIDEOFRAMEREADY"}};

}  // namespace

// The window is also handed to the channel store and the scan control, after the play control has
// started and even if that failed. Messages sent during start-up use the window stored with the
// graph state.
BOOL CDTDMBPlayCtl::InitTDMB(DWORD p, DWORD q, DWORD r, HWND notify, BYTE tpegOnly) {
  BOOL ok = g_TDMBPlayControl.InitTDMB(p, q, r, notify, tpegOnly);
  g_FilterData.SetNotifyWindow(notify);
  g_ScanControl.SetNotifyWindow(notify);
  g_TDMBVolume.Apply();
  return ok;
}

BOOL CDTDMBPlayCtl::DeInitTDMB() { return g_TDMBPlayControl.DeInitTDMB(); }

BOOL CDTDMBPlayCtl::IsTpegOnlyMode() const { return g_TDMBState.IsTpegOnlyMode(); }

// Returns 0 when the mode is already as asked, so 0 is not always an error. Both sides are
// compared as true or false: 5 counts the same as a stored 1.
BOOL CDTDMBPlayCtl::SetOnlyTpegMode(BYTE on) {
  DbgPrintColor(33, u"\nSet only TPEG Mode:%d \ns", int(on));
  if ((on != 0) == (g_TDMBState.IsTpegOnlyMode() != 0)) return 0;
  if (g_ScanControl.GetScanningState()) {
    DbgPrintColor(102, u"[%s] Scanning stop !!", u"CDTDMBPlayCtl::SetOnlyTpegMode");
    g_ScanControl.ScanStop();
  }
  // Scan and playback end before the mode flag changes. RunThread reads the flag in each round and
  // EndScan reads it to decide whether to post TDMB_SCAN_STOP, so both should finish under the old
  // mode.
  g_TDMBPlayControl.Stop();
  Sleep(platform::clock::StartupPause(1000));
  g_TDMBState.SetTpegOnlyMode(on ? 1 : 0);
  // Switching on does not play at once. The scan started here ends in ScanCompleted, which picks a
  // channel and raises the play request; the return value just tells whether the scan began.
  if (on) {
    TsRemoveVideoPath(&g_TDMBState);
    g_FilterData.OpenChannelFiles(0);
    return g_ScanControl.ScanStart();
  }
  if (!g_FilterData.OpenChannelFiles(0)) return 0;
  // Goes back to the channels noted in the previous indexes. InitFilter only builds the filters,
  // so playback still has to be started by the caller.
  g_FilterData.mDABChannelIndex = g_FilterData.mPrevDABChannelIndex;
  g_FilterData.mDMBChannelIndex = g_FilterData.mPrevDMBChannelIndex;
  return g_TDMBPlayControl.InitFilter();
}

// Gives 1 even for messages it does not know. 0 comes back only after shutdown was asked for and
// the play thread has ended; with just one of the two flags set, messages are still handled.
BOOL CDTDMBPlayCtl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_FilterData.m_bExitRequested && g_FilterData.m_bPlayThreadEnded) return 0;
  if (message == QVX_TDMB_RESET_CHANNEL_MSG) {
    DbgPrintColor(33, u"[PCTL] QVX_TDMB_RESET_CHANNEL_MSG");
    if (FromThisProgram()) g_TDMBPlayControl.InitPlayer(0);
  } else if (message == QVX_TDMB_AUDIOCHANGE_MSG) {
    DbgPrintColor(33, u"[PCTL] QVX_TDMB_AUDIOCHANGE_MSG");
    if (FromThisProgram()) ProcessAudioChangeMessage(wParam);
  } else if (message == QVX_TDMB_RECONFIG_MSG) {
    DbgPrintColor(33, u"[PCTL] QVX_TDMB_RECONFIG_MSG");
    if (FromThisProgram()) ProcessReconfigMessage();
  } else if (message == QVX_TDMB_EWS_MSG) {
    DbgPrintColor(33, u"[PCTL] QVX_TDMB_EWS_MSG");
    ProcessEWSMessage(wParam, lParam);
  } else if (message == QVX_MULTIMEDIA_RESIZE_MSG) {
    // nothing to do
  } else if (message == QVX_MULTIMEDIA_CLOSE_MSG || message == 1475 || message == 1476) {
    // passed over
  } else if (message == TDMB_GRAPH_EVENT_MSG) {
    // Takes at most one event from the graph for this message.
    OnGraphEvent();
  } else if (message == SCAN_COMPLETED_MSG) {
    // The scan thread posts this message as its last act, so the follow-up, which may rebuild
    // filters or start playback, runs on the thread that handles messages.
    g_ScanControl.ScanCompleted();
  }
  return 1;
}

// Changes the audio settings of the current channel and restarts it. Ignored during a scan, which
// is using the tuner and filling the channel list.
void CDTDMBPlayCtl::ProcessAudioChangeMessage(WPARAM) {
  if (g_ScanControl.GetScanningState()) return;
  // The message only announces the change; the record is taken by value.
  TDMB_AUDIO_CHANGE change{};
  // Checked before Stop, so an announcement without a usable record leaves the present playback
  // undisturbed.
  if (!g_TsPlayer.GetAudioChange(&change) || !Plausible(change)) {
    DbgPrintColor(33, u"[PCTL] QVX_TDMB_AUDIOCHANGE_MSG without a usable record");
    return;
  }
  g_TDMBPlayControl.Stop();
  DbgPrintColor(33, u"\nFILE: %s, Function: %s, LINE: %d", u"TDMBPlayCtrl",
                u"CDTDMBPlayCtl::ProcessAudioChangeMessage", 579);
  g_TDMBPlayControl.Lock();
  TDMB_CHANNEL& current = g_FilterData.m_CurrentChannel;
  current.ObjType = change.ObjType;
  current.CH_Config = change.CH_Config;
  current.SamplingFreq = int(change.SamplingFreq);
  // The copy is made under the lock, so the logging and the update of the store can run after it
  // is released.
  TDMB_CHANNEL copy = current;
  g_TDMBPlayControl.Unlock();
  DbgPrintColor(33, u"[PCTL] QVX_TDMB_AUDIOCHANGE_MSG ObjType( %x, %x )", int(copy.ObjType), int(change.ObjType));
  DbgPrintColor(33, u"[PCTL] QVX_TDMB_AUDIOCHANGE_MSG CH_Config( %x, %x )", copy.CH_Config, int(change.CH_Config));
  DbgPrintColor(33, u"[PCTL] QVX_TDMB_AUDIOCHANGE_MSG SamplingFreg( %d, %d )", copy.SamplingFreq,
                int(change.SamplingFreq));
  // Has to come before Play, which reads the record again through GetCurrentChannel and writes it
  // over m_CurrentChannel. Without this step the new audio settings would be lost there.
  g_FilterData.UpdateCurrentChannel(&copy);
  g_TDMBPlayControl.Play();
}

// Restarts the same channel without comparing anything. Stop is needed first because Play refuses
// while the status is 1.
void CDTDMBPlayCtl::ProcessReconfigMessage() {
  g_TDMBPlayControl.Stop();
  DbgPrintColor(33, u"[PCTL] nothing changed");
  g_TDMBPlayControl.Play();
}

void CDTDMBPlayCtl::ProcessEWSMessage(WPARAM, LPARAM) {}

void CDTDMBPlayCtl::OnGraphEvent() {
  long code = 0;
  if (!TsGetGraphEvent(&g_TDMBState, &code)) return;
  PostTdmbMsg(TsGetNotifyWindow(&g_TDMBState), TDMB_GRAPH_NOTIFY, LPARAM(code));
  for (const auto& e : kGraphEventNames)
    if (e.code == code) DbgPrintColor(33, u"[DSHOW_GRAPH_NOTIFY] %s", e.name);
  // The picture is switched on when the graph reports a frame ready, not when play is requested,
  // so the output stays off while tuning. Stop switches it off again. In TPEG-only mode it is
  // never switched on here.
  if (code == 73) {
    int width = 0, height = 0;
    TsGetVideoSize(&g_TDMBState, &width, &height);
    if (g_TDMBState.IsNormalMode()) g_TDMBVideoOut.UpdateVideoOutput(1);
  }
}

BOOL CDTDMBPlayCtl::SetTunerOption(BYTE option) { return TsSetTunerOption(&g_TDMBState, option); }
BYTE CDTDMBPlayCtl::GetTpegState() { return g_TDMBPlayControl.GetTpegOn(); }

// Joins the stored texts in order with nothing between them; an empty store gives an empty string.
void CDTDMBPlayCtl::GetEWSText(CString& out) {
  out = CString();
  for (const CString& text : g_EWSControl.m_Store) out += text;
}

BOOL CDTDMBPlayCtl::ScanStart() { return g_ScanControl.ScanStart(); }

// Returns 1 whether or not a scan was running, and holds the caller for another second after the
// scan has ended.
BOOL CDTDMBPlayCtl::StopScanning() {
  DbgPrintColor(102, u"[%s] Scanning stop !!", u"CDTDMBPlayCtl::StopScanning");
  g_ScanControl.ScanStop();
  Sleep(1000);
  return 1;
}

BOOL CDTDMBPlayCtl::IsScanning() { return g_ScanControl.GetScanningState(); }
int CDTDMBPlayCtl::GetPlayMode() { return g_TDMBState.GetPlayMode(); }
int CDTDMBPlayCtl::GetCurrentPlayMode() { return g_TDMBState.GetPlayMode(); }
// Changes the number alone. The filters stay as they were built until InitFilter runs again.
void CDTDMBPlayCtl::SetPlayMode(int mode) { g_TDMBState.SetPlayMode(mode); }

// 2 stands for DMB and 1 for DAB. If the mode already fits, nothing happens, even with restart
// set. Without restart the mode changes but playback and filters do not, so the caller has to
// bring them into line later.
void CDTDMBPlayCtl::CheckPlayMode(BOOL dmb, BOOL restart) {
  int mode = g_TDMBState.GetPlayMode();
  DbgPrintColor(33, dmb ? u"\nDMB Checking Current Play Mode:%d" : u"\nDAB Checking Current Play Mode:%d", mode);
  int wanted = dmb ? 2 : 1;
  if (mode == wanted) return;
  g_TDMBState.SetPlayMode(wanted);
  if (restart) g_TDMBPlayControl.InitPlayer(0);
}

BOOL CDTDMBPlayCtl::SetRendererMode(int x, int y, int width, int height, BOOL shown) {
  DbgPrintColor(102, u"[TDMBPlayCtl::SetRendererMode:%d %d %d %d %d]", x, y, width, height, int(shown));
  return g_TDMBVideoWindow.SetRendererMode(x, y, width, height, shown);
}

// Both ways stop the old channel first; initFilter decides whether the filters are also rebuilt
// before the new one plays.
BOOL CDTDMBPlayCtl::ChangeChannel(int index, BOOL initFilter) {
  return initFilter ? g_TDMBPlayControl.SwitchingChannel_InitFilter(index) : g_TDMBPlayControl.SwitchingChannel(index);
}

void CDTDMBPlayCtl::SetChromaKey(BYTE red, BYTE green, BYTE blue) {
  TsSetChromaKey(&g_TDMBState, red, green, blue);
  TsSetRendererChromakeyValue(&g_TDMBState);
}

int CDTDMBPlayCtl::GetChannelCount(int type) { return g_FilterData.GetChannelCount(type); }
// Adds the lists of type 1 and type 2, so 3 DAB and 5 DMB channels give 8. It is a count over both
// and no upper bound for an index into either.
int CDTDMBPlayCtl::GetTotalChannelCount() { return g_FilterData.GetChannelCount(1) + g_FilterData.GetChannelCount(2); }

void CDTDMBPlayCtl::GetChannelLabel(CString& out, int index, int type) {
  TDMB_CHANNEL_ENTRY entry;
  g_FilterData.GetChannelInfo(index, &entry, type);
  out = CString(entry.Label);
}

int CDTDMBPlayCtl::GetChannelType(int index, int type) {
  TDMB_CHANNEL_ENTRY entry;
  g_FilterData.GetChannelInfo(index, &entry, type);
  return entry.Channel_Type;
}

// Reads two signal values, stores them if out is given and announces them to other windows. A null
// out still sends the messages. If the tuner read fails, out keeps its old contents and nothing is
// sent.
void CDTDMBPlayCtl::GetSignalInfo(DWORD out[4]) {
  if (!s_signalInfo) s_signalInfo = RegisterWindowMessageW(u"QVX_TDMB_SIGNAL_INFO");
  DWORD first = 0, second = 0;
  if (g_TsPlayer.GetSignalKind() == 0) {
    TDMB_PROPERTY r{};
    if (!TsGetTunerProperty(&g_TDMBState, 8, &r)) return;
    first = r.word[1];
    second = r.word[2];
  } else {
    double buffer[11] = {};
    // The token stands for the local array in the request, and word[1] carries its size, 11
    // doubles of 8 bytes or 88. It is released before the result is looked at, so the failure path
    // gives it back too.
    DWORD token = TdmbBufferToken(buffer);
    TDMB_PROPERTY r{};
    r.word[1] = sizeof buffer;
    r.word[3] = token;
    BOOL got = TsGetTunerProperty(&g_TDMBState, 12, &r);
    TdmbReleaseToken(token);
    if (!got) return;
    first = ToUnsigned(buffer[0]);
    // Scaled to a whole number: 0.5 becomes 50000. Fractions are cut off and out-of-range results
    // are clamped by ToUnsigned.
    second = ToUnsigned(buffer[8] * 100000.0);
  }
  if (out) {
    out[0] = first;
    out[1] = second;
    out[2] = 0;
    out[3] = 0;
  }
  // This window gets the plain value, and SendMessageW waits until it has been handled.
  if (HWND test = FindWindowW(nullptr, u"TestTPEG")) SendMessageW(test, s_signalInfo, 0, LPARAM(second));
  // Posted, so the caller does not wait for the receivers. The value sits in the upper half of
  // wParam: 50000 is sent as 3276800000 and comes back by shifting right 16 bits. Just the low 16
  // bits of the value fit.
  PostMessageW(HWND_BROADCAST, s_signalInfo, WPARAM(DWORD(second << 16)),
               LPARAM(g_TDMBPlayControl.GetLastFrequency()));
}

void CDTDMBPlayCtl::GetDLSText(WCHAR* out) { TsGetDLSText(&g_TDMBState, out); }
void CDTDMBPlayCtl::SetVolume(int level) { g_TDMBVolume.SetLevel(level); }
BOOL CDTDMBPlayCtl::LoadChannelList() { return g_FilterData.LoadChList(1); }
BOOL CDTDMBPlayCtl::SaveChannelList() { return g_FilterData.SaveChList(); }

// Stop can block for many seconds, so its duration is logged. The unsigned subtraction stays right
// even when the tick count wraps to zero in between.
void CDTDMBPlayCtl::StopPlaying() {
  DWORD start = GetTickCount();
  g_TDMBPlayControl.Stop();
  DbgPrintColor(33, u"\n++++++++++++++++++++++++++++++thoi gian ngung chay:%d", int(GetTickCount() - start));
}

BOOL CDTDMBPlayCtl::AutoScanStartStop() { return g_ScanControl.AutoScanStartStop(); }
BOOL CDTDMBPlayCtl::IsBusy() { return g_TDMBPlayControl.IsBusy(); }
int CDTDMBPlayCtl::AutoChangePlayMode() { return g_TDMBPlayControl.AutoChangePlayMode(); }
void CDTDMBPlayCtl::HideVideo() { g_TDMBPlayControl.HideVideo(); }
void CDTDMBPlayCtl::ShowVideo() { g_TDMBPlayControl.ShowVideo(); }
int CDTDMBPlayCtl::GetPlayStatus() { return g_TDMBPlayControl.GetPlayStatus(); }

void CDTDMBPlayCtl::SetRendererRect(int x, int y, int width, int height, BOOL shown) {
  g_TDMBVideoWindow.SetRendererRect(x, y, width, height, shown);
}

// Stop must come first or Play would refuse. Stop also sets the volume level to 0; Apply runs
// after Play whether that succeeded or not.
BOOL CDTDMBPlayCtl::RestartPlayer() {
  g_TDMBPlayControl.Stop();
  BOOL played = g_TDMBPlayControl.Play();
  g_TDMBVolume.Apply();
  return played;
}

BOOL CDTDMBPlayCtl::RestartChannel() { return RestartPlayer(); }

// The index counts within the list of the current play mode, so the same number names a different
// channel after a mode change.
BOOL CDTDMBPlayCtl::GetChannelInfo(int index, TDMB_CHANNEL_ENTRY* out) {
  return g_FilterData.GetChannelInfo(index, out, g_TDMBState.GetPlayMode());
}

void CDTDMBPlayCtl::SetDLSText(const WCHAR* text) { TsSetDLSText(&g_TDMBState, text); }
int CDTDMBPlayCtl::VolumeDown() { return g_TDMBVolume.VolumeDown(); }
int CDTDMBPlayCtl::VolumeUp() { return g_TDMBVolume.VolumeUp(); }
void CDTDMBPlayCtl::SetMute(BOOL on) { g_TDMBVolume.SetMute(on); }
int CDTDMBPlayCtl::GetVolume() { return g_TDMBVolume.GetLevel(); }
BOOL CDTDMBPlayCtl::StartTpeg() { return g_TpegControl.StartTpeg() ? 1 : 0; }
BOOL CDTDMBPlayCtl::StopTpeg() { return g_TpegControl.StopTpeg() ? 1 : 0; }
DWORD CDTDMBPlayCtl::GetTpegServiceId() { return g_FilterData.GetTpegServiceId(g_TDMBState.GetPlayMode()); }
DWORD CDTDMBPlayCtl::GetTpegEnsembleId() { return g_FilterData.GetTpegEnsembleId(g_TDMBState.GetPlayMode()); }

// A negative index or one past the end gives an empty string, not an error. Use GetEWSCount for
// the valid range, since a stored text may be empty as well.
void CDTDMBPlayCtl::GetEWSTextAt(CString& out, int index) {
  const auto& store = g_EWSControl.m_Store;
  out = index >= 0 && size_t(index) < store.size() ? store[size_t(index)] : CString();
}

int CDTDMBPlayCtl::GetEWSCount() { return int(g_EWSControl.m_Store.size()); }
BYTE CDTDMBPlayCtl::PauseScanning() { return g_ScanControl.PauseScanning(); }
BYTE CDTDMBPlayCtl::ContinueScanning() { return g_ScanControl.ContinueScanning(); }
BYTE CDTDMBPlayCtl::IsScanPaused() { return g_ScanControl.IsPaused(); }
int CDTDMBPlayCtl::GetLastChannelIndex() { return g_FilterData.GetLastChannelIndex(g_TDMBState.GetPlayMode()); }

void CDTDMBPlayCtl::SendTpegNotice(BOOL on) {
  // RegisterWindowMessageW returns the same number for the same name throughout the system, so
  // sender and receiver need to agree on the text alone.
  g_TpegControl.SendDmbAntlv(RegisterWindowMessageW(u"WM_DMBANTLV"), on ? 1 : 0, 0);
}

void CDTDMBPlayCtl::SetDShowThreadPriorityReg(BOOL on) { g_TDMBPlayControl.SetDShowThreadPriorityReg(on); }
