// The popup message box: blocks the scenarios while it is up, acts on its
// buttons, timers and the remote OK key, and returns to the screen it covered.
#include "board/halport.h"
#include "kernel/files.h"
#include "kernel/time.h"
#include "photo/photo.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "screens/popups.h"
#include "screens/service_access.h"
#include "screens/settings.h"
#include "shell/click_sound.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/module_trace.h"
#include "shell/navigation.h"
#include "shell/rear_camera.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "tdmb/dmb.h"
#include "user/timers.h"
#include "user/windows.h"

namespace {

constexpr UINT kTouchUp = 9701, kButtonDown = 9702, kButtonUp = 9703;
constexpr UINT TID_NAVO_NOTICE = 5086;
// These four must stay consecutive and in this order: OnButton adds button index minus 8 to the
// first, and OnTimer subtracts the first to find the scenario to run.
constexpr UINT TID_DMB_WARNING = 5087, TID_DMB_PIP_WARNING = 5088, TID_MOVIE_WARNING = 5089,
               TID_MOVIE_PIP_WARNING = 5090;
constexpr UINT TID_MOVIE_ERROR_NEXT = 5091, TID_MOVIE_ERROR_PREV = 5092, TID_MOVIE_ERROR_NEXT_PIP = 5093,
               TID_MOVIE_ERROR_PREV_PIP = 5094;
// TID_POPUP_BLOCK lies in the gap between the two id ranges that OnTimer treats as auto-close
// timers, 5086 to 5095 and 5097 to 5099. A new id placed inside either range would be held back
// under the camera picture.
constexpr UINT TID_NAVO_REMOVED = 5095, TID_POPUP_BLOCK = 5096;
constexpr UINT TID_VOYRA_NO_SDCARD = 5097, TID_VOYRA_NOT_FOUND = 5098, TID_VOYRASETUP_NOT_FOUND = 5099;
constexpr UINT TID_POPUP_INPUT_LOCK = 5188;
// The movie controller's own timers: play on after an error popup.
constexpr UINT TID_MOVIE_PLAY_NEXT = 5107, TID_MOVIE_PLAY_PREV = 5108;

// A window timer is found again only by its window and id, so Arm and Kill both take the window
// from here.
HWND Frame() {
  if (HWND w = UL2DGetMainWindow()) return w;
  return g_ShellManager.m_hwndFrame;
}
void Kill(UINT id) { KillTimer(Frame(), id); }
// The timer repeats until it is killed, which is why the handlers kill it when it fires. Arming an
// id that is already running replaces its period and does not add a second timer.
void Arm(UINT id, UINT ms) { SetTimer(Frame(), id, ms, nullptr); }
void Post(UINT scenario, int parameter = 0) { g_ScenarioController.RunScenario(scenario, parameter); }
void Unblock() { g_ScenarioController.Unblock(); }

// Back to the screen the popup covered, for the navigation notice.
void ReturnTableA() {
  switch (g_nPopupOriginMode) {
    case 8: Post(SCENARIO_MOVIE); break;
    case 4: Post(SCENARIO_DMB); break;
    case 2: Post(SCENARIO_SETTING, 0); break;
    case 16: Post(SCENARIO_MUSIC); break;
    case 32: Post(SCENARIO_PHOTO); break;
    default: Post(SCENARIO_MAINMENU); break;
  }
}

void MovieVideoTo(const RECT& r) {
  if (g_MoviePlayCtl.GetPlayState() == 2) g_MoviePlayCtl.SetVideoRect(r);
  else g_MoviePlayCtl.SetRenderSize(r);
}

// Back to the covered screen after the SD-locked notice. A movie in its option,
// delete or half-screen mode gets its screen back too, not a popup mode left behind.
void ReturnTableB() {
  // Unlike ReturnTableA, a mode that is not listed posts nothing here, while the other table falls
  // back to the main menu. This one also knows mode 64, the AV input.
  switch (g_nPopupOriginMode) {
    case 8:
      switch (g_MovieData.m_nScreenMode) {
        case 0:
          MovieVideoTo(RECT{94, 73, 464, 333});
          Post(SCENARIO_MOVIE);
          break;
        case 2:
          MovieVideoTo(RECT{0, 0, 800, 480});
          Post(SCENARIO_MOVIE_LAYOUT);
          break;
        case 4: Post(SCENARIO_MOVIE_PIP); break;
        default: Post(SCENARIO_MOVIE); break;
      }
      break;
    case 4: Post(SCENARIO_DMB); break;
    case 16: Post(SCENARIO_MUSIC); break;
    case 2: Post(SCENARIO_SETTING, 0); break;
    case 1: Post(SCENARIO_MAINMENU); break;
    case 32: Post(SCENARIO_PHOTO); break;
    case 64: Post(SCENARIO_AVIN); break;
    default: break;
  }
}

// After a movie error: the movie again, in its own layout.
void BackToMovie() {
  if (g_MovieData.m_nScreenMode == 2) Post(SCENARIO_MOVIE_LAYOUT);
  else Post(SCENARIO_MOVIE);
}


// The T-DMB volume back to 8 and sound on, shown and saved.
void ResetDmbVolume() {
  g_GeneralConfigData.SetDmbVolume(8);
  g_GeneralConfigData.SetDmbMute(0);
  g_DMBView.SetVolumeText(0, 8);
  g_ShellManager.SaveGeneralConfig();
  g_ShellManager.SaveDmbConfig();
}

// Both channel lists and the T-DMB list control emptied, no channel current.
void ResetDmbLists() {
  g_DMBController.m_nDmbChannelCount = 0;
  g_DMBController.m_nDabChannelCount = 0;
  g_ShellManager.ResetList(&g_DMBWnd.m_list);
  g_DMBScreenState.m_nCurrentChannel = -1;
  g_DMBScreenState.m_bStopToTpegOnly = 0;
}

}  // namespace

// Scenarios are not blocked yet when this returns: the timer set here has OnTimer call Block some
// 10 ms later. The ways out of the popup that go back to a screen undo that with Unblock.
void PopupController::Show(UINT kind) {
  omnideck::TraceModuleCall("PopupController::Show", long(kind));
  Arm(TID_POPUP_BLOCK, 10);
  ShowLayout(kind);
}

// Draws one kind, keeps it in both the view and the controller, and arms its auto-close timer. A
// close timer of 0 means the popup stays until a button or the OK key ends it. Unlike Show, this
// does not start the scenario block.
void PopupController::ShowLayout(UINT kind) {
  PopupView& v = g_PopupView;
  v.m_nKind = kind;
  m_nKind = kind;
  struct Close {
    UINT timer, ms;
  };
  Close close{0, 0};
  switch (kind) {
    // The return mode tells ReturnToSource and button 6 where to go: 1 is the main menu, 2 the
    // settings. Kinds that do not set it leave the earlier value in place.
    case 0: v.ShowLayout0(); close = {TID_NAVO_NOTICE, 4000}; v.m_nReturnMode = 1; break;
    case 1: v.ShowLayout1(); v.m_nReturnMode = 2; break;
    case 2: v.ShowLayout2(); v.m_nReturnMode = 2; break;
    case 3: v.ShowLayout3(); v.m_nReturnMode = 1; break;
    case 5: v.ShowLayout5(); break;
    case 6: v.ShowLayout6(); break;
    case 7: v.ShowLayout7(); close = {TID_DMB_WARNING, 4000}; break;
    case 8: v.ShowLayout8(); close = {TID_DMB_PIP_WARNING, 4000}; break;
    case 9: v.ShowLayout9(); close = {TID_MOVIE_WARNING, 4000}; break;
    case 10: v.ShowLayout10(); close = {TID_MOVIE_PIP_WARNING, 4000}; break;
    case 11: v.ShowLayout11(); close = {TID_NAVO_REMOVED, 3000}; break;
    case 12: v.ShowLayout12(); break;
    // Kinds 13 and 14 look alike but carry the direction of play. The argument picks the buttons
    // and the timer id differs, so a press and a timeout both go on the same way, forward for 13
    // and back for 14.
    case 13: v.ShowLayout13(0); close = {TID_MOVIE_ERROR_NEXT, 3000}; break;
    case 14: v.ShowLayout13(1); close = {TID_MOVIE_ERROR_PREV, 3000}; break;
    case 15: v.ShowLayout15(0); close = {TID_MOVIE_ERROR_NEXT_PIP, 3000}; break;
    case 16: v.ShowLayout15(1); close = {TID_MOVIE_ERROR_PREV_PIP, 3000}; break;
    case 17: v.ShowLayout17(0); break;
    case 18: v.ShowLayout17(1); break;
    case 19: v.ShowLayout19(); close = {TID_VOYRA_NO_SDCARD, 4000}; break;
    case 20: v.ShowLayout20(); close = {TID_VOYRA_NOT_FOUND, 4000}; break;
    case 21: v.ShowLayout21(); close = {TID_VOYRASETUP_NOT_FOUND, 4000}; break;
    case 22: v.ShowLayout22(); v.m_nReturnMode = 2; break;
    default: break;  // kind 4 and unknown kinds: only the kind is kept
  }
  if (close.timer) Arm(close.timer, close.ms);
}

// Both parameters mean different things by message: a touch brings x and y, a button message its
// index in wParam. Pressing only clicks; the action waits for the release.
void PopupController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTouchUp: OnTouch(int(wParam), int(lParam)); break;
    case kButtonDown: g_ClickSound.Play(); break;
    case kButtonUp: OnButton(UINT(wParam)); break;
    default: break;
  }
}

// Input comes back when OnTimer handles the lock timer. A second call before that restarts the
// wait with the new time, so the last caller decides when the lock ends.
void PopupController::LockInput(UINT ms) {
  omnideck::TraceModuleCall("PopupController::LockInput", long(ms));
  g_PopupWnd.SetInputDisabled(1);
  Arm(TID_POPUP_INPUT_LOCK, ms);
}

// A return mode other than 1 or 2 posts no screen, but the scenarios are still unblocked, since
// otherwise the block would outlast the popup.
void PopupController::ReturnToSource() {
  if (g_PopupView.m_nReturnMode == 1) Post(SCENARIO_MAINMENU);
  else if (g_PopupView.m_nReturnMode == 2) Post(SCENARIO_SETTING, int(g_SettingController.m_nPage));
  Unblock();
}

// OnTimer and OnOkKey call this with the same indexes as a touch, so a timeout or a remote key
// usually leaves the popup by the path of its button. Cases that belong to an auto-closing kind
// kill its timer first; left running, it would fire again after the popup had gone.
void PopupController::OnButton(UINT index) {
  switch (index) {
    case 0:
      Kill(TID_NAVO_NOTICE);
      Unblock();
      ReturnTableA();
      break;
    case 1: FactoryReset(); break;
    case 2: ReturnToSource(); break;
    case 3:
      g_SettingController.SetVoyraOn(1, 0);
      ReturnToSource();
      ResetSystem();
      break;
    case 4: StartUpgrade(); break;
    case 5:
      Post(SCENARIO_SETTING, 3);
      Unblock();
      break;
    case 6:
      if (g_PopupView.m_nReturnMode == 2) Post(SCENARIO_SETTING, 3);
      else if (g_PopupView.m_nReturnMode == 1) Post(SCENARIO_MAINMENU);
      Unblock();
      break;
    case 7: ResetSystem(); break;
    case 8:
    case 9:
    case 10:
    case 11: {
      static constexpr UINT kScenario[4] = {SCENARIO_DMB, SCENARIO_DMB_PIP, SCENARIO_MOVIE, SCENARIO_MOVIE_PIP};
      // Button, timer and scenario run in step. Button 10 gives 5087 + 2 = 5089, the movie
      // warning's timer, and entry 2 of the table, SCENARIO_MOVIE.
      Kill(TID_DMB_WARNING + (index - 8));
      Post(kScenario[index - 8]);
      Unblock();
      break;
    }
    case 12: g_CDControlManager.ResetSystem(); break;
    case 13:
      // ReturnTableB may post nothing for an origin mode it does not list, so the popup is hidden
      // here and not left to the next screen.
      Unblock();
      g_ShellManager.HideView(ID_POPUP_VIEW);
      ReturnTableB();
      break;
    case 14:
    case 15:
      // When a timeout leads here, OnTimer has not killed the timer itself. This Kill is what
      // keeps the 3-second timer from repeating. The movie's own timer then plays on in the
      // direction the popup was opened for.
      Kill(index == 14 ? TID_MOVIE_ERROR_NEXT : TID_MOVIE_ERROR_PREV);
      LockInput(300);
      BackToMovie();
      Arm(index == 14 ? TID_MOVIE_PLAY_NEXT : TID_MOVIE_PLAY_PREV, 100);
      Unblock();
      break;
    case 16:
    case 17:
      Kill(index == 16 ? TID_MOVIE_ERROR_NEXT : TID_MOVIE_ERROR_PREV);
      // The result is not used: if the file could not be deleted it stays in the lists, and play
      // goes on forward all the same.
      DeleteCurrentMovie();
      Arm(TID_MOVIE_PLAY_NEXT, 10);  // after a delete the movie goes on forward
      BackToMovie();
      Unblock();
      break;
    case 18:
    case 19:
      Kill(index == 18 ? TID_MOVIE_ERROR_NEXT_PIP : TID_MOVIE_ERROR_PREV_PIP);
      LockInput(300);
      Arm(index == 18 ? TID_MOVIE_PLAY_NEXT : TID_MOVIE_PLAY_PREV, 100);
      Post(SCENARIO_MOVIE_PIP);
      Unblock();
      break;
    case 20:
    case 21:
      Kill(index == 20 ? TID_MOVIE_ERROR_NEXT_PIP : TID_MOVIE_ERROR_PREV_PIP);
      DeleteCurrentMovie();
      Arm(TID_MOVIE_PLAY_NEXT, 10);
      Post(SCENARIO_MOVIE_PIP);
      Unblock();
      break;
    case 24:
    case 25:
      // Both notices end at the main menu, so the two buttons share one case and either of them
      // stops both timers.
      Kill(TID_VOYRA_NOT_FOUND);
      Kill(TID_VOYRA_NO_SDCARD);
      Unblock();
      Post(SCENARIO_MAINMENU);
      break;
    case 26:
      Kill(TID_VOYRASETUP_NOT_FOUND);
      Unblock();
      Post(SCENARIO_SETTING, 0);
      break;
    case 27: g_SettingController.ApplyTheme(g_SettingController.m_nPendingTheme); break;
    case 28:
      Post(SCENARIO_SETTING, 4);
      Unblock();
      break;
    default: break;  // 22, 23 and unknown buttons
  }
}

void PopupController::OnTimer(UINT_PTR id) {
  const UINT t = UINT(id);
  const bool autoClose = (t >= TID_NAVO_NOTICE && t <= TID_NAVO_REMOVED) ||
                         (t >= TID_VOYRA_NO_SDCARD && t <= TID_VOYRASETUP_NOT_FOUND);
  if (autoClose) {
    // Never closes itself under the rear-camera picture: asks again shortly.
    if (g_RearCamEventHandler.m_bCameraOn) {
      // The same id is armed again with a shorter period, so a popup whose 4 seconds ran out under
      // the camera picture closes about 100 ms after the camera goes off.
      Arm(t, 100);
      return;
    }
    switch (t) {
      case TID_NAVO_NOTICE:
        Kill(t);
        Unblock();
        ReturnTableA();
        break;
      case TID_DMB_WARNING:
      case TID_DMB_PIP_WARNING:
      case TID_MOVIE_WARNING:
      case TID_MOVIE_PIP_WARNING: {
        static constexpr UINT kScenario[4] = {SCENARIO_DMB, SCENARIO_DMB_PIP, SCENARIO_MOVIE, SCENARIO_MOVIE_PIP};
        Kill(t);
        Post(kScenario[t - TID_DMB_WARNING]);
        Unblock();
        break;
      }
      // The four movie errors leave through their play-on buttons, never the delete ones, so a
      // timeout does not remove a file. OnButton kills the timer for them.
      case TID_MOVIE_ERROR_NEXT: OnButton(14); break;
      case TID_MOVIE_ERROR_PREV: OnButton(15); break;
      case TID_MOVIE_ERROR_NEXT_PIP: OnButton(18); break;
      case TID_MOVIE_ERROR_PREV_PIP: OnButton(19); break;
      case TID_NAVO_REMOVED:
        Kill(t);
        g_CDControlManager.ResetSystem();
        break;
      case TID_VOYRA_NO_SDCARD: Kill(t); OnButton(24); break;
      case TID_VOYRA_NOT_FOUND: Kill(t); OnButton(25); break;
      case TID_VOYRASETUP_NOT_FOUND: Kill(t); OnButton(26); break;
      default: break;
    }
    return;
  }
  if (t == TID_POPUP_BLOCK) {
    Kill(t);
    g_ScenarioController.Block();
  } else if (t == TID_POPUP_INPUT_LOCK) {
    Kill(t);
    g_PopupWnd.SetInputDisabled(0);
    // The count must match the 29 buttons that PopupView::Init creates.
    for (int i = 0; i < 29; ++i) g_PopupWnd.m_buttons[i].SetPressed(0);
  }
}

void PopupController::OnOkKey() {
  if (g_GeneralConfigData.GetCurrentMode() != ID_POPUP_VIEW) return;
  switch (g_PopupView.m_nKind) {
    case 0: OnButton(0); break;
    // Kind 1 covers two steps. FactoryReset changes the layout but not the kind, so button 1 still
    // showing means the question is open and OK starts the reset; once it is hidden, OK presses
    // button 3 of the done layout.
    case 1: OnButton(g_PopupWnd.m_buttons[1].IsVisible() ? 1 : 3); break;
    case 2:
    case 3: OnButton(4); break;
    case 5: OnButton(6); break;
    case 6: OnButton(7); break;
    case 7: OnButton(8); break;
    case 9: OnButton(10); break;
    case 11: OnButton(12); break;
    case 13:
    // Unlike buttons 14 and 15 this sets no input lock, and it also returns to the half-screen
    // movie when the screen mode is 4.
    case 14: {
      const bool next = g_PopupView.m_nKind == 13;
      Kill(next ? TID_MOVIE_ERROR_NEXT : TID_MOVIE_ERROR_PREV);
      if (g_MovieData.m_nScreenMode == 4) Post(SCENARIO_MOVIE_PIP);
      else if (g_MovieData.m_nScreenMode == 2) Post(SCENARIO_MOVIE_LAYOUT);
      else Post(SCENARIO_MOVIE);
      Unblock();
      Arm(next ? TID_MOVIE_PLAY_NEXT : TID_MOVIE_PLAY_PREV, 100);
      break;
    }
    default: break;
  }
}

void PopupController::OnTouch(int x, int y) {
  if (g_PopupView.m_nKind != POPUP_RESET_SETTING) return;
  // The service access setting's stamp sequence, in the zones of its touch band.
  const BYTE* sequence = g_ServiceAccess.stampSequence;
  const int zone = ServiceAccessSetting::ZoneAt(x, y);
  // m_nTapStep is the number of zones already matched, 0 to 3, and so the index of the zone
  // expected next. The fourth match writes the record and starts over.
  if (zone >= 0 && sequence[m_nTapStep] == zone) {
    if (++m_nTapStep == 4) {
      m_nTapStep = 0;
      g_FBTView.WriteRecord();
    }
    return;
  }
  // A wrong tap may itself begin a new try. With a sequence of 0, 1, 2, 2, the taps 0, 1, 0 leave
  // the step at 1, not 0; a tap outside the band gives zone -1 and clears it.
  m_nTapStep = zone >= 0 && sequence[0] == zone ? 1 : 0;
}

// Runs the checks in order and stops at the first that fails, showing a notice for it. The layouts
// are called directly on the view, so the popup's kind and return mode stay as they were and
// button 6 still leads back to where the upgrade was asked for.
void PopupController::StartUpgrade() {
  PopupView& v = g_PopupView;
  CString folder = FileExists(CString(u"\\ResidentFlash\\System\\INFO.txt")) ? g_ShellManager.GetUpgradeFolder()
                                                                             : CString(u"\\SDMMC DISK\\LT900");
  if (folder.IsEmpty() || !PathExists(folder)) {
    v.ShowCannotUpgradeLayout();
    return;
  }
  if (!g_ShellManager.IsUpgradeVersionNewer()) {
    v.ShowCannotUpgradeLayout();
    return;
  }
  if (g_StorageStatus.IsSDCardPresent() && g_StorageStatus.IsSDWriteProtected()) {
    v.ShowLayout12();
    return;
  }
  // A failed storage query counts as no free space. The space must be larger than the package, not
  // equal to it: 1000 bytes free do not do for a package of 1000.
  const int64_t freeBytes = g_CDControlManager.UpdateStorageInfo() ? int64_t(g_CDControlManager.GetTotalFreeBytes()) : 0;
  if (!(freeBytes > g_ShellManager.GetUpgradePackageSize())) {
    v.ShowCannotUpgradeLayout();
    return;
  }
  g_ShellManager.StartUpgradeProgram();
  Sleep(1000);
  v.ShowLayout6();
  DeleteFileW(u"\\SDMMC DISK\\LT900\\INFO.txt");
}

// Returns FALSE with both lists untouched when there is no current movie, its path is empty or the
// file cannot be deleted.
BOOL PopupController::DeleteCurrentMovie() {
  CShellManager& sm = g_ShellManager;
  CMediaList* current = &g_MovieData.m_playList;
  CMediaList* all = &g_MovieData.m_folderList;
  const int count = sm.GetMediaItemCount(current);
  const int index = sm.GetCurrentMediaIndex(current);
  const int position = sm.GetCurrentOrderIndex(current);
  if (count <= 0 || sm.HasNoCurrentMediaItem(current) || position < 0 || position >= count) return FALSE;
  CString path;
  sm.GetMediaItemPath(path, current, position);
  if (path.IsEmpty()) return FALSE;
  const CString folder = GetParentFolder(path);
  CString firstFolder;
  sm.GetFirstItemFolder(firstFolder, all);
  // The lists follow the card: an entry goes only with its file.
  if (!DeleteFileW(path)) return FALSE;
  sm.RemoveMediaItem(current, position);
  // count was read before the removal, so count - 1 is what is left. With nothing left there is no
  // order to build and no item to make current, yet the delete still counts as done.
  if (count - 1 > 0) {
    sm.BuildPlayOrder(current, 0);
    // One lower than before, because the entries behind the deleted one move up. With index 3 this
    // sets 2, and one step forward is 3 again.
    sm.SetCurrentMediaItem(current, index - 1);
    // The folder list loses the same position only when the movie lay in the folder of that list's
    // first item, which was read before anything was removed.
    if (folder == firstFolder) {
      sm.RemoveMediaItem(all, position);
      sm.ClearMediaItemMarks(all);
    }
  }
  return TRUE;
}

// The order matters: the navigation program and the players stop first, then their files are
// deleted, and only then are the configurations loaded again, so that the load does not bring the
// old settings back.
void PopupController::FactoryReset() {
  DeleteFileW(u"\\DataStorage\\CalibrationDataNormal.txt");
  DeleteFileW(u"\\DataStorage\\CalibrationDataUpset.txt");
  if (HWND navo = g_NavoController.FindNavoWindow()) {
    // The navigation program closes first; its own close message brings no screen back.
    g_NavoController.m_nSkipRestore = 1;
    g_NavoController.CloseNavi(navo);
    Sleep(4000);
  }
  if (g_MusicController.GetState() != 0) g_MusicController.StopAndSaveTime();
  g_MusicController.ResetFolderList();
  g_MusicData.Reset();
  if (g_MovieController.GetState() != 0) g_MovieController.StopAndSaveTime();
  g_MovieController.ResetFolderList();
  g_MovieData.Reset();
  for (const WCHAR* f : {u"\\DataStorage\\DMB.cfg", u"\\DataStorage\\TDmbCh_HR640_V1030K.dat",
                         u"\\DataStorage\\TPegCh_HR640_V1030K.dat", u"\\DataStorage\\TDScan_HR640_V1030K.dat",
                         u"\\DataStorage\\TPScan_HR640_V1030K.dat"})
    DeleteFileW(f);
  if (g_DMBController.m_nState == 0) {
    ResetDmbVolume();
    ResetDmbLists();
    g_DMBController.StartScan();
  } else {
    // With T-DMB running, the scan and the playback are stopped before the channel lists are
    // emptied under them. When the state is 0 there is nothing to stop and a new scan starts at
    // once.
    ResetDmbVolume();
    g_DMBController.LockInput(1000);
    g_DMBController.StopScanning();
    g_DMBController.StopAndSave();
    ResetDmbLists();
    g_DMBController.EnterTpegOnlyMode();
  }
  if (g_PhotoController.m_nState != 0) g_PhotoController.Reset();
  for (const WCHAR* f : {u"\\DataStorage\\GeneralConfigData.cfg", u"\\DataStorage\\MusicTime.cfg",
                         u"\\DataStorage\\GeneralMusicConfig.cfg", u"\\DataStorage\\MovieTime.cfg",
                         u"\\DataStorage\\GeneralMovieConfig.cfg", u"\\DataStorage\\PhotoData.cfg",
                         u"\\DataStorage\\MainThemeConfig.cfg"})
    DeleteFileW(f);
  g_ShellManager.LoadAllConfigs();
  g_SettingController.SetParkingLineOn(1);
  g_MusicController.ResetSettings();
  g_AvinController.ResetGuideLine();
  g_AVOutController.ResetToDefaults();
  g_SettingController.RefreshAll();
  g_SettingController.m_nAfterReset = 1;
  g_PopupView.ShowResetDoneLayout();
}
