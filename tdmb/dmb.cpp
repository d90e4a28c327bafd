// The T-DMB screen's controller: the player's notifications, the window's
// messages and buttons, the timers, the scan, and entering and leaving.
#include "tdmb/dmb.h"

#include <cstring>

#include "board/halport.h"
#include "dmb_internal.h"
#include "framework/progress.h"
#include "kernel/files.h"
#include "mfc/app.h"
#include "shell/click_sound.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/module_trace.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "tdmb/playctl.h"
#include "tdmb/tdmb_base.h"
#include "tdmb/tdmb_messages.h"
#include "user/messages.h"
#include "user/timers.h"
#include "user/windows.h"

// The state first: the controller's constructor clears its stop-filter byte.
DMBScreenState g_DMBScreenState;
DMBController g_DMBController;
CUL2DWindow g_DMBWnd;
DMBView g_DMBView;
DMBModuleState g_DMBModule;

using omnideck::TraceModuleCall;

namespace {
StandardMessageSet s_messages;
void ConstructDmbScreen() { s_messages.Register(); }
platform::mfc::StartupRegistration s_row(kRowDmbScreen, "T-DMB screen", &ConstructDmbScreen);

// The popup kinds of the popup box that scenario 15 shows.
constexpr int kPopupMovieWarning = 9;

// Indexed by the screen status, so the order must follow the DMBSCREEN values. Entries 3 and 6 are
// empty, and the bound of 7 in DmbStatusText must change with the table's length.
constexpr const WCHAR* kStatusTexts[] = {u"채널 변경 중입니다.", u"방송 채널이 없습니다.", u"채널 탐색 중입니다.", u"",
                                         u"채널 탐색이 완료 되었습니다.", u"신호가 약합니다.", u""};

// The navigation program's executable, whose presence says it is installed.

bool ScanRunning() { return g_DTDMBPlayCtl.IsScanning() != 0; }
// StopAndSave sets the state to 6 and then 0, so handlers guarded by this check skip their screen
// work once the screen has been left.
bool Active() { return g_DMBController.m_nState == 4; }
}  // namespace

const WCHAR* DmbStatusText(UINT status) { return status < 7 ? kStatusTexts[status] : u""; }

// Gives 0 for the left half of the title, 1 for the right half and -1 outside it. The right and
// bottom edges are exclusive: with edges at 100 and 300 the middle is 200, so x = 199 gives 0 and
// x = 200 gives 1.
int DmbTitleTapKind(int x, int y) {
  if (x < kDmbTitleRegion.left || x >= kDmbTitleRegion.right || y < kDmbTitleRegion.top || y >= kDmbTitleRegion.bottom)
    return -1;
  return x < (kDmbTitleRegion.left + kDmbTitleRegion.right) / 2 ? 0 : 1;
}

namespace dmbscreen {
// A timer is identified by its window and id together, so ArmTimer and Kill both look the window
// up here and must get the same one for a kill to find its timer.
HWND Frame() {
  if (HWND w = UL2DGetMainWindow()) return w;
  return g_ShellManager.m_hwndFrame;
}
// Arming an id that is already running restarts its interval, which the delayed tuning relies on.
// The timer then repeats until Kill, so one-shot handlers kill it first.
void ArmTimer(UINT_PTR id, UINT ms) { SetTimer(Frame(), id, ms, nullptr); }
void Kill(UINT_PTR id) { KillTimer(Frame(), id); }
void Scenario(UINT id, int parameter) { g_ScenarioController.RunScenario(id, parameter); }
void TurnListTo(int index) { g_ShellManager.SetListPageTop(&g_DMBWnd.m_list, index, 6); }
bool InMode4() { return g_GeneralConfigData.GetCurrentMode() == 4; }
// Each list kind remembers its own channel, so switching between the lists returns to the one last
// used there. A kind other than DAB is treated as DMB.
int RecordIndexOfKind() {
  const DMBConfig& r = g_DMBScreenState.Record();
  return r.m_nListKind == DMB_LIST_DAB ? r.m_nDabIndex : r.m_nDmbIndex;
}
void StoreIndexOfKind(int index) {
  DMBConfig& r = g_DMBScreenState.Record();
  if (r.m_nListKind == DMB_LIST_DAB)
    r.m_nDabIndex = index;
  else
    r.m_nDmbIndex = index;
}
}  // namespace dmbscreen

using namespace dmbscreen;

// Reads and assignments are passed on to g_DMBScreenState.m_nStatus, so the field holds no value
// of its own.
DMBController::StatusField::operator UINT() const { return g_DMBScreenState.m_nStatus; }
DMBController::StatusField& DMBController::StatusField::operator=(UINT status) {
  g_DMBScreenState.m_nStatus = status;
  return *this;
}

DMBController::DMBController() {
  // The trailing parentheses zero the buffer. m_nExtraSize must already have its value when this
  // body runs, since it sets the length.
  m_pSlideHeader = new BYTE[40 + m_nExtraSize]();
  g_DMBScreenState.m_bStopToTpegOnly = 0;
}

DMBController::~DMBController() { delete[] m_pSlideHeader; }

// Copies the screen's state and both lists but leaves m_pSlideHeader alone: each controller owns
// its buffer, and sharing the pointer would make two destructors delete it. Without the self
// check, clearing the target lists would also empty the source.
DMBController& DMBController::operator=(const DMBController& o) {
  if (this == &o) return *this;
  m_nDmbChannelCount = o.m_nDmbChannelCount;
  m_nDabChannelCount = o.m_nDabChannelCount;
  m_nRequestedIndex = o.m_nRequestedIndex;
  m_bWeakSignalPending = o.m_bWeakSignalPending;
  m_bRescanPending = o.m_bRescanPending;
  m_bTpegRescanPending = o.m_bTpegRescanPending;
  m_bVolumeHeld = o.m_bVolumeHeld;
  m_nTuneFailCount = o.m_nTuneFailCount;
  m_nState = o.m_nState;
  m_nLayout = o.m_nLayout;
  m_bSlideShown = o.m_bSlideShown;
  m_bVideoShown = o.m_bVideoShown;
  m_dmbList.Clear();
  o.m_dmbList.CopyTo(m_dmbList);
  m_dabList.Clear();
  o.m_dabList.CopyTo(m_dabList);
  m_bFirstFrameWait = o.m_bFirstFrameWait;
  m_bScanRunning = o.m_bScanRunning;
  std::memcpy(m_nFavourite, o.m_nFavourite, sizeof m_nFavourite);
  m_nPlayMode = o.m_nPlayMode;
  m_keyColor = o.m_keyColor;
  m_renderRect = o.m_renderRect;
  return *this;
}

// ---- player notifications ----

LRESULT DMBController::OnPlayerNotify(WPARAM code, LPARAM value) {
  switch (code) {
    case TDMB_STATUS_NOTIFY:
      switch (value) {
        case TDMB_PLAY:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_PLAY mode=%d", g_DTDMBPlayCtl.GetPlayMode());
          g_DMBModule.playing = 1;
          g_ShellManager.SaveDmbConfig();
          break;
        case TDMB_TPEG_TUNE_FAIL:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_TPEG_TUNE_FAIL");
          // The flag keeps a single 60 second wait running, so repeated failures do not push the
          // rescan further away. The timer handler clears it when the rescan starts.
          if (!m_bTpegRescanPending) {
            m_bTpegRescanPending = 1;
            ArmTimer(TID_DMB_TPEG_RESCAN, 60000);
          }
          break;
        case TDMB_STOP:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_STOP");
          m_bSlideShown = 0;
          g_DMBModule.playing = 0;
          break;
        case TDMB_SCAN_START:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_SCAN_START");
          if (!Active()) break;
          m_bScanRunning = 1;
          // When this timer fires it clears m_bFirstFrameWait, which also lets a pending
          // TID_DMB_TOGGLE_LOCK finish instead of polling on.
          ArmTimer(TID_DMB_FIRST_FRAME, 1000);
          // -1 means the station has not been found; the adding-channel case below fills in list
          // indices as labels arrive.
          m_nFavourite[0] = m_nFavourite[1] = m_nFavourite[2] = -1;
          m_nScreenStatus = DMBSCREEN_SEARCHING;
          g_DMBView.SetStatusText(DMBSCREEN_SEARCHING);
          break;
        case TDMB_SCAN_STOP:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_SCAN_STOP");
          m_bScanRunning = 0;
          g_DMBWnd.SetLabelText(6, m_nDmbChannelCount != 0 ? CString() : CString(DmbStatusText(DMBSCREEN_NO_CHANNEL)));
          if (Active()) ShowScanComplete();
          break;
        case TDMB_SCAN_FINISHED: {
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_SCAN_FINISHED");
          m_bScanRunning = 0;
          if (!Active()) break;
          // Type 2 is the DMB list, as in FillChannelLists. A scan that finds radio channels alone
          // therefore still ends as no channel.
          int n = g_DTDMBPlayCtl.GetChannelCount(2);
          if (n <= 0) {
            m_nScreenStatus = DMBSCREEN_NO_CHANNEL;
            UpdateSignalLevel(1);
            g_DMBView.SetStatusText(DMBSCREEN_NO_CHANNEL);
            SaveChannelList();
            break;
          }
          ShowScanComplete();
          m_nScreenStatus = DMBSCREEN_SEARCH_COMPLETE;
          g_DMBView.SetStatusText(DMBSCREEN_SEARCH_COMPLETE);
          SaveChannelList();
          DMBConfig& r = g_DMBScreenState.Record();
          // The first favourite found wins, in the order HEART, STAR, MUSIC, and otherwise the
          // first channel is taken. With favourites -1, 4 and 7 the index becomes 4.
          r.m_nDmbIndex = m_nFavourite[0] != -1 ? m_nFavourite[0]
                          : m_nFavourite[1] != -1 ? m_nFavourite[1]
                          : m_nFavourite[2] != -1 ? m_nFavourite[2]
                                                  : 0;
          // Must be set before ReplayCurrentChannel, which takes its channel from here.
          g_DMBScreenState.m_nCurrentChannel = r.m_nListKind == DMB_LIST_DAB ? r.m_nDabIndex : r.m_nDmbIndex;
          if (Active()) ReplayCurrentChannel();
          TurnListTo(g_DMBScreenState.m_nCurrentChannel);
          break;
        }
        case TDMB_SCAN_FAIL:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_SCAN_FAIL");
          m_bScanRunning = 0;
          if (!Active()) break;
          m_nScreenStatus = DMBSCREEN_NO_CHANNEL;
          UpdateSignalLevel(1);
          g_DMBView.SetStatusText(DMBSCREEN_NO_CHANNEL);
          break;
        case TDMB_RSSI_START:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_RSSI_START");
          Kill(TID_DMB_RSSI);
          ArmTimer(TID_DMB_RSSI, 1000);
          break;
        case TDMB_RSSI_STOP:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_RSSI_STOP");
          Kill(TID_DMB_RSSI);
          m_bSlideShown = 0;
          break;
        case TDMB_TUNE_FAIL:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_TUNE_FAIL");
          // Failures count only while a channel change is in progress. The sixth one updates the
          // signal display, starts the count again from zero and has the first-frame wait ended a
          // second later; TDMB_TUNE_CHANGE also resets the count.
          if (Active() && m_nScreenStatus == DMBSCREEN_CHANGING_CHANNEL) {
            if (++m_nTuneFailCount >= 6) {
              UpdateSignalLevel(1);
              m_nTuneFailCount = 0;
              ArmTimer(TID_DMB_FIRST_FRAME, 1000);
            }
          }
          break;
        case TDMB_SLS_CALLBACK:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_SLS_CALLBACK");
          m_bSlideShown = 1;
          m_nScreenStatus = DMBSCREEN_PLAYING;
          if (g_DTDMBPlayCtl.GetPlayMode() == 1) Scenario(SCENARIO_DMB_RESTORE, 0);
          break;
        case TDMB_DLS_CALLBACK:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_DLS_CALLBACK");
          if (g_DTDMBPlayCtl.GetPlayMode() == 1 && g_DMBWnd.m_animation.GetMode() == ANIM_MODE_VIDEO) DrawDLS();
          break;
        case TDMB_OSD:
        case TDMB_PAUSE_SCANNING:
        case TDMB_CONTINUE_SCANNING:
          DbgPrintColor(42, u"TDMB_STATUS %d", int(value));
          break;
        case TDMB_TUNE_CHANGE:
          DbgPrintColor(42, u"TDMB_STATUS::TDMB_TUNE_CHANGE");
          // A new tune starts the wait for a picture. The first-frame event ends it, or
          // TID_DMB_FIRST_FRAME does if that timer is armed.
          m_bFirstFrameWait = 1;
          m_nTuneFailCount = 0;
          break;
        default: break;
      }
      break;
    case TDMB_SCAN_PROGRESS: DbgPrintColor(42, u"TDMB_SCAN_PROGRESS %d", int(value)); break;
    case TDMB_SCAN_DMB_ADDING_CHANNEL:
    case TDMB_SCAN_DAB_ADDING_CHANNEL: {
      // The label waits in the back end's queue, with the code of its list;
      // lParam carries nothing and nothing is freed.
      WPARAM kind = 0;
      std::u16string label;
      if (!g_TDMBAddedLabels.Pop(&kind, &label)) break;
      CString text{std::u16string_view(label)};
      text.Trim();
      // The list is chosen by the kind popped with the label, not by the message code, so a label
      // and its list stay paired whichever of the two messages fetched it.
      if (kind == TDMB_SCAN_DMB_ADDING_CHANNEL) {
        // Taken before the item is added, so it is the index the new item will get: with three
        // channels listed, a KBS STAR label records index 3.
        int n = m_dmbList.GetCount();
        CString upper = text;
        upper.MakeUpper();
        if (upper.Find(u"KBS") >= 0) {
          // The upper-case copy makes the match independent of the label's case. A later station
          // that matches the same word replaces the earlier index.
          for (const CString* t : {&text, &upper}) {
            if (t->Find(u"HEART") >= 0)
              m_nFavourite[0] = n;
            else if (t->Find(u"STAR") >= 0)
              m_nFavourite[1] = n;
            else if (t->Find(u"MUSIC") >= 0)
              m_nFavourite[2] = n;
          }
        }
        AddChannelItem(m_dmbList, text);
      } else {
        AddChannelItem(m_dabList, text);
      }
      g_DMBModule.playing = 0;
      m_nScreenStatus = DMBSCREEN_FOUND_COUNT;
      // The counts follow the lists as each label arrives, so TDMB_SCAN_STOP can tell from them
      // whether the no-channel text is needed.
      m_nDmbChannelCount = m_dmbList.GetCount();
      m_nDabChannelCount = m_dabList.GetCount();
      if (ScanRunning()) g_DMBView.ShowScanProgress(m_nDmbChannelCount, m_nDabChannelCount);
      break;
    }
    case TDMB_CHANNEL_INFO: {
      // Set first because GetCurrentChannelName reads the current channel from the shared state.
      // The marks are cleared before the new one is set, so one row stays marked.
      g_DMBScreenState.m_nCurrentChannel = int(value);
      ClearItemMarks();
      SetItemMark(int(value), 1);
      TurnListTo(int(value));
      CString name;
      GetCurrentChannelName(name);
      g_DMBView.SetChannelName(name);
      if (m_nLayout == DMB_HALF_VIEW) g_DMBView.Redraw();
      SetMute(BYTE(g_GeneralConfigData.IsDmbMute()));
      break;
    }
    case TDMB_GRAPH_NOTIFY:
      if (value == 0x8100) {
        DbgPrintColor(42, u"EC_USER_DRAW_FIRST_VIDEOFRAME: Video Frame Ready");
        // Ending the wait here is what allows TID_DMB_TOGGLE_LOCK to enable the list button again
        // at its next 100 ms check.
        m_bFirstFrameWait = 0;
        m_nScreenStatus = DMBSCREEN_PLAYING;
        m_bVideoShown = 1;
        if (g_DTDMBPlayCtl.GetPlayMode() == 1) {
          if (!g_DTDMBPlayCtl.IsTpegOnlyMode()) {
            PostTdmbMsg(Frame(), TDMB_STATUS_NOTIFY, TDMB_DLS_CALLBACK);
            g_DMBWnd.SetLabelText(6, CString());
          }
          // A slide announced before its frame got here (a service with one slide or a
          // cover only has no later one) is put in place now that the renderer shows it.
          if (m_bSlideShown == 1) Scenario(SCENARIO_DMB_RESTORE, 0);
        } else {
          Scenario(SCENARIO_DMB_RESTORE, 0);
          g_DMBWnd.SetLabelText(6, CString());
        }
      } else if (value == 0x120) {
        if (g_DTDMBPlayCtl.GetPlayMode() == 1) m_bFirstFrameWait = 0;
      } else if (value == 0x0B) {
        DbgPrintColor(42, u"TDMB graph event 0x0B");
        Sleep(1000);
      } else {
        DbgPrintColor(42, u"TDMB graph event 0x%X", int(value));
      }
      break;
    case TDMB_EWS_NOTIFY:
      if (value >= 1) g_ScenarioController.ShowEwsAlert();
      break;
    case TDMB_LOADED_LIST_CHANNELS: DbgPrintColor(42, u"TDMB_LOADED_LIST_CHANNELS"); break;
    case TDMB_SCAN_FOR_TPEG:
      // Shares its flag and timer with TDMB_TPEG_TUNE_FAIL, so whichever comes first starts the
      // wait and the other adds nothing.
      if (!m_bTpegRescanPending) {
        m_bTpegRescanPending = 1;
        DbgPrintColor(42, u"TDMB_SCAN_FOR_TPEG");
        ArmTimer(TID_DMB_TPEG_RESCAN, 60000);
      }
      break;
    default: break;
  }
  return 0;
}

// ---- window messages and buttons ----

void DMBController::OnButtonDown() { g_ClickSound.Play(); }

void DMBController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DMB_BUTTON_DOWN: OnButtonDown(); break;
    case WM_DMB_BUTTON_UP: OnCommand(UINT(wParam)); break;
    case WM_DMB_TOUCH_DOWN: {
      int kind = DmbTitleTapKind(int(wParam), int(lParam));
      if (kind >= 0) OnTitleTap(kind);
      break;
    }
    case WM_DMB_TOUCH_UP: break;
    case WM_DMB_PICTURE_TAP:
      if (g_DMBModule.inputLocked) break;
      LockInput(1000);
      OnButtonDown();
      // A pending return to the previous layout is dropped, since it would otherwise undo the step
      // this tap is about to make.
      Kill(TID_DMB_PREV_LAYOUT);
      if (InMode4()) NextLayout();
      break;
    case WM_DMB_LIST_ITEM: {
      int index = int(wParam);
      // Picking the channel that is already current does nothing, so the picture is not
      // interrupted.
      if (index == g_DMBScreenState.m_nCurrentChannel) break;
      m_nScreenStatus = DMBSCREEN_CHANGING_CHANNEL;
      HideVideo();
      OnButtonDown();
      g_DMBScreenState.m_nCurrentChannel = index;
      StoreIndexOfKind(index);
      g_DMBView.ShowStatusPicture(ANIM_MODE_IMAGE);
      ClearItemMarks();
      SetItemMark(index, 1);
      // Tuning waits a second, and another pick restarts the wait. Tapping through several rows
      // therefore tunes only the last one, while the mark and name follow at once.
      ArmTimer(TID_DMB_TUNE, 1000);
      CString name;
      GetCurrentChannelName(name);
      g_DMBView.SetChannelName(name);
      g_DMBView.RedrawList();
      break;
    }
    case WM_SD_INSERTED:
    case WM_SD_REMOVED:
      if (Active()) g_DMBView.SetSDIcon(wParam != 0);
      break;
    case WM_USB_CHANGED:
      if (Active()) {
        BYTE any = 0;
        // One port of the three reporting exactly 1 is enough to show the icon; other status
        // values count as absent.
        for (int port = 1; port <= 3; ++port) any = any || g_StorageStatus.GetUSBStatus(port) == 1;
        g_DMBView.SetUSBIcon(any);
      }
      break;
    default: break;
  }
}

void DMBController::OnCommand(UINT button) {
  auto stopScan = [] {
    if (ScanRunning()) g_DTDMBPlayCtl.StopScanning();
  };
  switch (button) {
    case 0:
    case 19:
      // The list toggle and a new scan are ignored while a scan runs, because the scan is still
      // filling both lists.
      if (!ScanRunning()) RequestListToggle();
      break;
    case 1:
      if (!ScanRunning()) StartScan();
      break;
    case 2:
    case 16: SetMute(g_GeneralConfigData.IsDmbMute() ? 0 : 1); break;
    case 3: SetLCDPower(0); break;
    case 4: Scenario(SCENARIO_MAINMENU, 0); break;
    case 5:
      LockInput(1000);
      // A popup number of 0 or more is shown in place of the picture-in-picture screen; a negative
      // value lets that screen open.
      if (int popup = g_NavoController.NavigationStartPopup(); popup >= 0)
        Scenario(SCENARIO_POPUP, popup);
      else
        Scenario(SCENARIO_DMB_PIP, 0);
      break;
    case 6:
      LockInput(1000);
      stopScan();
      Scenario(SCENARIO_MUSIC, 0);
      break;
    case 7:
      LockInput(1000);
      stopScan();
      // Both arguments test the same setting and must stay in step: with the warning on the popup
      // gets kind 9, with it off the movie screen gets 0.
      Scenario(g_GeneralConfigData.IsWarningOn() ? SCENARIO_POPUP : SCENARIO_MOVIE,
               g_GeneralConfigData.IsWarningOn() ? kPopupMovieWarning : 0);
      break;
    case 8:
      LockInput(1000);
      Scenario(SCENARIO_SETTING, 0);
      break;
    case 9:
    case 18: VolumeUp(); break;
    case 10:
    case 17: VolumeDown(); break;
    case 11:
    case 13:
      LockInput(1000);
      stopScan();
      StopAndSave();
      // Set before the scenario runs, so that code reached from it already sees the flag.
      g_DMBScreenState.m_bStopToTpegOnly = 1;
      Scenario(g_NavoController.m_nState == 4 ? SCENARIO_NAVO : SCENARIO_MAINMENU, 0);
      break;
    case 12:
      LockInput(1000);
      Scenario(SCENARIO_DMB, 0);
      break;
    case 14: ChannelDown(); break;
    case 15: ChannelUp(); break;
    default: break;
  }
}

// Sets the module flag and the window's disabled state together; TID_DMB_INPUT_LOCK clears both. A
// further call restarts the timer, so the lock lasts for the time given by the latest call, even
// when that is shorter.
void DMBController::LockInput(UINT ms) {
  TraceModuleCall("DMBController::LockInput", long(ms));
  g_DMBModule.inputLocked = 1;
  g_DMBWnd.SetInputDisabled(1);
  ArmTimer(TID_DMB_INPUT_LOCK, ms);
}

// ---- timers ----

void DMBController::OnTimer(UINT_PTR id) {
  switch (id) {
    case TID_DMB_TPEG_RESCAN:
      // Outside TPEG-only mode the timer is left running and asks again every 60 seconds, with the
      // pending flag still set, until the mode changes or StopAndSave kills it.
      if (!g_DTDMBPlayCtl.IsTpegOnlyMode()) break;
      m_bTpegRescanPending = 0;
      Kill(TID_DMB_TPEG_RESCAN);
      g_DTDMBPlayCtl.ScanStart();
      break;
    case TID_DMB_SIGNAL: UpdateSignalLevel(0); break;
    case TID_DMB_WEAK_TEXT:
      Kill(TID_DMB_WEAK_TEXT);
      m_bWeakSignalPending = 0;
      // The check keeps a second firing from storing the weak-signal status over the one saved for
      // later.
      if (m_nScreenStatus != DMBSCREEN_WEAK_SIGNAL) {
        g_DMBScreenState.m_nSavedStatus = m_nScreenStatus;
        m_nScreenStatus = DMBSCREEN_WEAK_SIGNAL;
        g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 0);
        g_DMBView.ShowStatusLabel(DmbStatusText(DMBSCREEN_WEAK_SIGNAL));
        g_DMBView.Redraw();
      }
      break;
    case TID_DMB_RESCAN:
      // The weak-signal timer goes too, as its text would otherwise replace the searching text
      // during the scan.
      Kill(TID_DMB_WEAK_TEXT);
      Kill(TID_DMB_RESCAN);
      m_bWeakSignalPending = 0;
      m_bRescanPending = 0;
      m_nScreenStatus = DMBSCREEN_SEARCHING;
      g_DMBView.SetStatusText(DMBSCREEN_SEARCHING);
      StartScan();
      break;
    case TID_DMB_RELOAD:
      Kill(TID_DMB_RELOAD);
      LoadChannelList();
      // Read after LoadChannelList, which may have moved a saved index that lies past the end of
      // its list back to 0.
      g_DMBScreenState.m_nCurrentChannel = RecordIndexOfKind();
      if (Active()) ReplayCurrentChannel();
      TurnListTo(g_DMBScreenState.m_nCurrentChannel);
      break;
    case TID_DMB_LIST_TOGGLE: {
      if (Active()) {
        Kill(TID_DMB_LIST_TOGGLE);
        DMBConfig& r = g_DMBScreenState.Record();
        // Worked out before the kind is flipped, since every later step needs to know the
        // direction of the switch.
        const bool toDmb = r.m_nListKind == DMB_LIST_DAB;
        r.m_nListKind = toDmb ? DMB_LIST_DMB : DMB_LIST_DAB;
        StopPlaying();
        // Taken from the record after StopPlaying, which has just set the current channel to -1.
        g_DMBScreenState.m_nCurrentChannel = toDmb ? r.m_nDmbIndex : r.m_nDabIndex;
        g_DMBWnd.m_list.SetMediaList(toDmb ? &m_dmbList : &m_dabList);
        TurnListTo(g_DMBScreenState.m_nCurrentChannel);
        g_DMBView.SetListKindRedraw(r.m_nListKind);
        CString name;
        GetCurrentChannelName(name);
        g_DMBView.SetChannelName(name);
        g_DMBView.Redraw();
        g_DTDMBPlayCtl.CheckPlayMode(toDmb ? 1 : 0, 1);
        LoadChannelList();
        // An empty radio list will bring no first frame. Without this the toggle lock would go on
        // polling and the list button would stay disabled.
        if (!toDmb && m_dabList.GetCount() == 0) m_bFirstFrameWait = 0;
        ReplayCurrentChannel();
      }
      // Rearms the lock timer that RequestListToggle set to 1000 ms, so input comes back about 10
      // ms after the switch is done.
      ArmTimer(TID_DMB_INPUT_LOCK, 10);
      break;
    }
    case TID_DMB_TUNE:
      Kill(TID_DMB_TUNE);
      LockInput(1000);
      if (Active()) ReplayCurrentChannel();
      break;
    case TID_DMB_CHANGE_REQUEST:
      Kill(TID_DMB_CHANGE_REQUEST);
      // ChangeChannel sets both indices to the same value, so a request already carried out by
      // another path is not tuned twice.
      if (m_nRequestedIndex != g_DMBScreenState.m_nCurrentChannel) ChangeChannel(m_nRequestedIndex);
      break;
    case TID_DMB_RSSI: UpdateSignalLevel(0); break;
    case TID_DMB_INPUT_LOCK:
      Kill(TID_DMB_INPUT_LOCK);
      g_DMBModule.inputLocked = 0;
      g_DMBWnd.SetInputDisabled(0);
      break;
    case TID_DMB_TOGGLE_LOCK:
      // While a first frame is awaited the lock is extended in steps of 100 ms; the buttons come
      // back only once the wait has ended.
      if (m_bFirstFrameWait) {
        ArmTimer(TID_DMB_TOGGLE_LOCK, 100);
        break;
      }
      Kill(TID_DMB_TOGGLE_LOCK);
      for (UINT b : {4u, 8u, 0u}) g_DMBWnd.SetButtonDisabled(b, 0, 0);
      // Goes on into the first-frame case so that its timer does not outlive the lock.
      [[fallthrough]];
    case TID_DMB_FIRST_FRAME:
      Kill(TID_DMB_FIRST_FRAME);
      m_bFirstFrameWait = 0;
      break;
    case TID_DMB_NEXT_LAYOUT:
      Kill(TID_DMB_NEXT_LAYOUT);
      // Both layout timers are dropped, so a single firing makes one step and the opposite step
      // cannot follow it.
      Kill(TID_DMB_PREV_LAYOUT);
      if (InMode4()) NextLayout();
      break;
    case TID_DMB_PREV_LAYOUT:
      Kill(TID_DMB_PREV_LAYOUT);
      Kill(TID_DMB_NEXT_LAYOUT);
      if (InMode4()) PreviousLayout();
      break;
    default: break;
  }
}

// ---- scan, leave, TPEG-only mode ----

void DMBController::StartScan() {
  TraceModuleCall("DMBController::StartScan");
  // A tune still waiting from a list pick or channel key would otherwise fire during the scan and
  // mark a row again.
  Kill(TID_DMB_TUNE);
  if (ScanRunning()) return;
  m_nScreenStatus = DMBSCREEN_SEARCHING;
  g_DMBView.SetStatusText(DMBSCREEN_SEARCHING);
  HideVideo();
  g_DMBWnd.m_animation.SetVisible(1);
  g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  g_DMBView.Redraw();
  // No channel is current while the lists are rebuilt; ChangeChannel turns a leftover -1 into 0.
  g_DMBScreenState.m_nCurrentChannel = -1;
  DMBConfig& r = g_DMBScreenState.Record();
  r.m_nListKind = DMB_LIST_DMB;
  g_DMBView.SetListKind(DMB_LIST_DMB);
  g_DTDMBPlayCtl.CheckPlayMode(1, 1);
  // Both saved indices go back to the first channel, because the lists they pointed into are
  // emptied below.
  r.m_nDmbIndex = 0;
  r.m_nDabIndex = 0;
  g_DMBWnd.m_list.SetMediaList(&m_dmbList);
  m_dmbList.Clear();
  m_dabList.Clear();
  ScanStart();
}

// Restarts rather than refuses: a running scan is stopped and the picture hidden before the new
// one begins. StartScan, in contrast, returns early when a scan is running.
void DMBController::ScanStart() {
  if (ScanRunning()) {
    g_DTDMBPlayCtl.StopScanning();
    HideVideo();
  }
  g_DTDMBPlayCtl.ScanStart();
}

void DMBController::StopScanning() {
  TraceModuleCall("DMBController::StopScanning");
  if (g_DTDMBPlayCtl.IsTpegOnlyMode()) return;  // the scan belongs to the TPEG service
  if (ScanRunning()) g_DTDMBPlayCtl.StopScanning();
}

void DMBController::StopAndSave() {
  TraceModuleCall("DMBController::StopAndSave");
  g_ShellManager.WriteEventLog(4);
  // State 6 marks the leaving in progress and 0 its end. Both make Active() false, so
  // notifications handled meanwhile do not start a replay.
  m_nState = 6;
  m_bFirstFrameWait = 0;
  // TID_DMB_INPUT_LOCK is not in this list, so a lock taken by OnCommand just before leaving still
  // gets released.
  for (UINT_PTR id : {TID_DMB_NEXT_LAYOUT, TID_DMB_CHANGE_REQUEST, TID_DMB_RSSI, TID_DMB_TUNE, TID_DMB_LIST_TOGGLE,
                      TID_DMB_RELOAD, TID_DMB_WEAK_TEXT, TID_DMB_RESCAN, TID_DMB_TPEG_RESCAN})
    Kill(id);
  g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  g_DMBWnd.SetLabelText(6, CString(u" "));
  g_ShellManager.SaveDmbConfig();
  m_bSlideShown = 0;
  m_bVideoShown = 0;
  // Cleared along with their timers. A TPEG flag left set would keep the next failure from arming
  // the rescan timer.
  m_bWeakSignalPending = m_bRescanPending = m_bTpegRescanPending = 0;
  m_nState = 0;
  m_nTuneFailCount = 0;
  g_NavoController.SendTpegState();
}

void DMBController::EnterTpegOnlyMode() {
  TraceModuleCall("DMBController::EnterTpegOnlyMode");
  g_DTDMBPlayCtl.SetOnlyTpegMode(1);
}

void DMBController::LeaveTpegOnlyMode() {
  TraceModuleCall("DMBController::LeaveTpegOnlyMode");
  g_DTDMBPlayCtl.SetOnlyTpegMode(0);
  ApplyKeyColor();
}

// Keeps the mode here and hands it to the player as well; the handlers in this file ask the player
// for it, not m_nPlayMode.
void DMBController::SetPlayMode(UINT mode) {
  m_nPlayMode = mode;
  g_DTDMBPlayCtl.SetPlayMode(int(mode));
}

void DMBController::ShowScanComplete() {
  m_nDmbChannelCount = m_dmbList.GetCount();
  m_nDabChannelCount = m_dabList.GetCount();
  g_DMBWnd.m_list.SetMediaList(CurrentList());
  g_DMBView.RedrawList();
}

// ---- records ----

BOOL DMBController::IsVideoShown() const { return m_nScreenStatus == DMBSCREEN_PLAYING; }

// An unknown list kind counts as empty, which sends ChangeChannel down its no-channel path.
int DMBController::GetChannelCount() {
  switch (g_DMBScreenState.Record().m_nListKind) {
    case DMB_LIST_DMB: return m_dmbList.GetCount();
    case DMB_LIST_DAB: return m_dabList.GetCount();
    default: return 0;
  }
}

int DMBController::GetTotalChannelCount() { return g_DTDMBPlayCtl.GetTotalChannelCount(); }

// A COLORREF holds blue, green and red from the high byte down, so these are dark and bright
// magenta: 16 or 248 for both red and blue, with no green.
COLORREF DMBController::GetKeyColor() const { return g_ShellManager.GetKeyColorMode() == 1 ? 0x100010 : 0xF800F8; }

// ---- present, called by nothing ----

void DMBController::ResetPlaying() {
  // Does what StopPlaying does and also ends the first-frame wait.
  g_DMBModule.playing = 0;
  m_bFirstFrameWait = 0;
  g_DMBScreenState.m_nCurrentChannel = -1;
  HideVideo();
}

void DMBController::Suspend() {
  // Any state other than 4 makes Active() false, so guarded handlers stop touching the screen.
  m_nState = 5;
  HideVideo();
}

void DMBController::OnEwsCountTick() {
  // The count is kept between calls, so the alert is shown on calls 3, 6, 9 and so on.
  static int s_count = 0;
  if (++s_count % 3 == 0) g_ScenarioController.ShowEwsAlert();
}

void DMBController::PostReconfig() { PostMessageW(Frame(), QVX_TDMB_RECONFIG_MSG, 0, 0); }
