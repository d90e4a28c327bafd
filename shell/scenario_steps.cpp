// The scenario steps: one small action on one module each, also called
// directly outside scenarios (popup return, AV-in screen, navigation).
#include <cstdio>

#include "board/halport.h"
#include "gdi/dc.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "mfc/app.h"
#include "photo/photo.h"
#include "photo/screen_saver.h"
#include "playback/camera.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "shell/module_trace.h"
#include "shell/general_config.h"
#include "shell/main_frame.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"
#include "tdmb/tdmb_base.h"
#include "user/timers.h"
#include "user/windows.h"

// Carries out scenario steps by number: RunStep prints the step's name and calls the function that
// acts on one module. The show steps lay out a view, size the main window where needed and raise
// the view; separate render steps place the video picture, and load and stop steps start or end a
// player. They share the modules' m_nState and layout fields, which later steps and the alert code
// read to tell what is on screen. NavoStart also reaches back into the controller, suspending the
// running scenario or aborting it.
BYTE g_bMovieViewEntered = 0;

namespace {

// Video rectangles as left, top, right, bottom.
constexpr RECT kMovieMain{94, 73, 464, 333};
// Screen coordinates, although the frame then covers just the right half: 408 to 796 lies between
// 400 and 800.
constexpr RECT kMovieHalf{408, 107, 796, 383};
constexpr RECT kFull{0, 0, 800, 480};
// Starts at x = 800, the first column past an 800-pixel screen, so moving the picture here takes
// it out of sight without stopping playback.
constexpr RECT kCameraHidden{800, 16, 810, 484};
// SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER
constexpr UINT kZOrderFlags = 579;

HWND MainWindow() {
  if (g_ShellManager.m_hwndFrame) return g_ShellManager.m_hwndFrame;
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

void FrameFull() {
  if (HWND main = MainWindow()) MoveWindow(main, 0, 0, 800, 480, TRUE);
}
void FrameRightHalf() {
  if (HWND main = MainWindow()) MoveWindow(main, 400, 0, 400, 480, TRUE);
}
void ShowOnTop(int view) { g_ShellManager.ShowViewOnTop(view); }
// The frame goes to full size first, since a half-screen step may have left it 400 pixels wide.
void Popup(UINT kind) {
  FrameFull();
  ShowOnTop(ID_POPUP_VIEW);
  g_PopupController.Show(kind);
}
void Refresh(CUL2DWindow& window) {
  if (!window.m_hWnd) return;
  // InvalidateRect marks the whole window and UpdateWindow paints it at once; Update below paints
  // just what was already marked.
  InvalidateRect(window.m_hWnd, nullptr, TRUE);
  UpdateWindow(window.m_hWnd);
}
void Update(CUL2DWindow& window) {
  if (window.m_hWnd) UpdateWindow(window.m_hWnd);
}
// A paused movie keeps its still frame and moves it; a running one resizes its renderer.
void MovieVideoTo(const RECT& r) {
  if (g_MoviePlayCtl.GetPlayState() == 2) g_MoviePlayCtl.SetVideoRect(r);
  else g_MoviePlayCtl.SetRenderSize(r);
  g_ShellManager.EnableLayer();
}
void CameraVideoTo(const RECT& r) { g_AviPlayCtl.SetVideoRect(r); }
void AvinBackground(COLORREF c) {
  g_AvinWnd.SetBackgroundColor(c);
  Refresh(g_AvinWnd);
}
void AvinKeyed() {
  g_AvinWnd.m_buttons[0].SetTouchSize(52, 52);
  g_AvinWnd.SetBackgroundColor(g_ShellManager.GetKeyColor());
  Refresh(g_AvinWnd);
}

CString ParentFolder(const CString& path) {
  const WCHAR* s = path.GetString();
  // The last backslash is the cut: \Movies\a.avi has it at index 7 and gives \Movies, with no
  // trailing backslash. A path without one, or with its last one at index 0, gives an empty
  // string.
  int cut = -1;
  for (int i = 0; s[i]; ++i)
    if (s[i] == u'\\') cut = i;
  return cut < 0 ? CString() : CString(std::u16string(s, size_t(cut)).c_str());
}

bool FileExists(const WCHAR* path) {
  // An empty path is answered without asking the file system, and a folder counts as not found.
  if (!path || !path[0]) return false;
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void ScenarioController::RunStep(UINT step) {
  const char* name = omnideck::ScenarioStepName(step);
  if (!name) return;  // ids without an action do nothing and print nothing
  if (step >= 46 && step <= 49) printf("\n\n\n\n ======================== %s", name);
  else DbgPrintColor(44, u"%hs", name);
  switch (step) {
    case 0: return MainAppShow();
    // 300000 ms is five minutes. Setting the same timer id again restarts the countdown, so
    // running this step twice does not create two timers.
    case 1: SetTimer(MainWindow(), TID_IDLE_SCREENSAVER, 300000, nullptr); return;
    case 2: KillTimer(MainWindow(), TID_IDLE_SCREENSAVER); return;
    case 3: return SettingShowTab1();
    case 4: return SettingShowTab2();
    case 5: return SettingShowTab3();
    case 6: return SettingShowTab4();
    case 7: return SettingShowTab5();
    case 8: return MovieShowMainView();
    case 9: return MovieShowPipView();
    case 10: return MovieShowFullView();
    case 12: return MovieLoadCheckPlay();
    case 15: return MovieStopAndSaveTime();
    case 16: return MovieDisableMainScreen();
    case 17: return MovieEnableScreen();
    case 18: return MovieSetRenderHide();
    case 19: return MovieSetRenderMain();
    case 20: return MovieSetRenderPip();
    case 21: return MovieSetRenderFull();
    case 22: return MusicShowMainView();
    case 23: return MusicShowPipView();
    case 24: return MusicLoadCheckPlay();
    case 27: return MusicStopAndSaveTime();
    case 28: return DmbShowMainView();
    case 29: return DmbShowPipView();
    case 31: return DmbScanAndPlay();
    case 34: return DmbStopToRunAnother();
    case 35: return DmbDisableScreen();
    case 36: return DmbEnableScreen();
    case 37: return DmbSetRenderHide();
    case 38:
      // When TPEG-only mode is already on, the step neither hides the picture nor enters the mode
      // again.
      if (!g_DTDMBPlayCtl.IsTpegOnlyMode()) {
        g_DMBController.HideVideo();
        EnterTpegOnlyMode();
      }
      return;
    case 39: return DmbSetRenderShow();
    case 40: return DmbSetRenderMain();
    case 41: return DmbSetRenderPip();
    case 43: return DmbShowFullView();
    case 44: return DmbSetRenderFull();
    case 45: return PhotoShowMainView();
    case 50: return PhotoLoadList();
    case 53: return PhotoStopToRunAnother();
    case 54: return AvinShowMainView();
    case 55: return AvinRunFilter();
    case 56: return AvinStopToRunAnother();
    case 57: return AvinSetRenderMain();
    case 58: return AvinSetRenderHide();
    case 59: return AvinDisableScreen();
    case 60: return AvinEnableScreen();
    case 61: return AvinSetDecoderMode();
    case 62: return AvinShowAdjustView();
    case 63: return AvinRunAdjustFilter();
    case 64: return AvinAdjustSetRenderMain();
    case 65: return AvinAdjustSetRenderHide();
    case 66: return AvinAdjustDisableScreen();
    case 67: return AvinAdjustEnableScreen();
    case 68: return AvinAdjustStopToRunAnother();
    case 69: return NavoStart();
    // 70 raises the navigation window and also updates the map screen; 71 raises it alone.
    case 70: return NavoShow();
    case 71: return NavoShowOnly();
    case 72: return NavoSetHalf();
    case 73: return NavoSetFull();
    case 75: return NavoUpdate();
    case 76: return NavoCommand1156();
    // The index is not the number in the step's name: 77 to 80 are named for 1131, 1132, 1159 and
    // 1164 but pass 0 to 3.
    case 77: return NavoCommandIndex0();
    case 78: return NavoCommandIndex1();
    case 79: return NavoCommandIndex2();
    case 80: return NavoCommandIndex3();
    case 85: return PopupShowMovieWarning();
    case 86: return PopupShowMoviePipWarning();
    case 87: return PopupShowDmbWarning();
    case 88: return PopupShowDmbPipWarning();
    case 89: return PopupShowUpgrade();
    case 90: return Popup(1);
    case 91: return PopupShowNavoNotice();
    case 92: return PopupShowNavoRemoved();
    case 93: return PopupShowSdCardLocked();
    case 94: return PopupShowMovieErrorNext(g_GeneralConfigData.GetCurrentMode());
    case 95: return PopupShowMovieErrorPrev(g_GeneralConfigData.GetCurrentMode());
    case 96: return PopupShowMovieErrorNextPip(g_GeneralConfigData.GetCurrentMode());
    case 97: return PopupShowMovieErrorPrevPip(g_GeneralConfigData.GetCurrentMode());
    case 98: return PopupShowVoyraNoSdCard();
    case 99: return PopupShowVoyraNotFound();
    case 100: return PopupShowVoyraSetupNotFound();
    case 101: return Popup(22);
    case 104: return StartScreenSaver();
    case 105: return StopScreenSaver();
    case 106: return ShowEwsAlert();
    case 107: return ShowNaviBar();
    case 108: return SetOurAppTop();
    case 109: return SetOurAppLast();
    default: return;  // 11, 13, 14, 32, 33, 46-49: the name only
  }
}

void ScenarioController::MainAppShow() {
  FrameFull();
  g_MainMenuView.UpdateStatus();
  ShowOnTop(ID_MAINMENU_VIEW);
  platform::clock::MarkPhase("main menu on top");
}

void ScenarioController::SettingShowTab1() {
  g_SettingController.LockInput(1000);
  g_SettingView.ShowTab1();
  g_SettingController.RefreshAll();
  ShowOnTop(ID_SETTING_VIEW);
  g_GeneralConfigData.SetLastSource(1);
  // Counted from zero: tabs 1 to 5 are pages 0 to 4.
  g_SettingController.m_nPage = 0;
}

void ScenarioController::SettingShowTab2() {
  g_SettingController.LockInput(1000);
  g_SettingController.m_nPage = 1;
  // Exactly 1 and 0 select a layout; another value leaves the previous one in place, while the
  // page is still refreshed and raised.
  if (g_GeneralConfigData.IsAutoBrightness() == 1) g_SettingView.ShowTab2Auto();
  else if (g_GeneralConfigData.IsAutoBrightness() == 0) g_SettingView.ShowTab2Manual();
  g_SettingController.RefreshAll();
  ShowOnTop(ID_SETTING_VIEW);
  g_GeneralConfigData.SetLastSource(1);
}

void ScenarioController::SettingShowTab3() {
  g_SettingController.LockInput(1000);
  g_SettingController.m_nPage = 2;
  g_SettingView.ShowTab3();
  ShowOnTop(ID_SETTING_VIEW);
  g_SettingView.Redraw();
}

void ScenarioController::SettingShowTab4() {
  g_SettingController.LockInput(1000);
  g_SettingController.m_nPage = 3;
  g_SettingView.ShowTab4();
  ShowOnTop(ID_SETTING_VIEW);
  g_SettingView.Redraw();
}

void ScenarioController::SettingShowTab5() {
  g_SettingController.LockInput(300);
  g_SettingController.m_nPage = 4;
  g_SettingView.ShowTab5();
  ShowOnTop(ID_SETTING_VIEW);
  g_SettingView.Redraw();
}

void ScenarioController::MovieShowMainView() {
  g_MovieController.LockInput(1000);
  g_MovieView.ShowMainView();
  // 0 is the main layout, 4 the half screen and 2 the full screen. MovieStopAndSaveTime paints
  // black for 2 and ShowEwsAlert picks its half-screen mode for 4, so the value has to match what
  // is shown.
  g_MovieData.m_nScreenMode = 0;
  FrameFull();
  ShowOnTop(ID_MOVIE_VIEW);
  g_MovieView.RefreshStatus();
  g_MovieView.Redraw();
  g_bMovieViewEntered = 1;
}

void ScenarioController::MovieShowPipView() {
  g_MovieController.LockInput(1000);
  g_MovieView.ShowPipView();
  g_MovieData.m_nScreenMode = 4;
  FrameRightHalf();
  ShowOnTop(ID_MOVIE_VIEW);
  g_MovieView.RefreshStatus();
  g_MovieView.Redraw();
  g_bMovieViewEntered = 1;
}

void ScenarioController::MovieShowFullView() {
  g_MovieController.LockInput(1000);
  g_MovieView.ShowFullView();
  g_MovieData.m_nScreenMode = 2;
  FrameFull();
  ShowOnTop(ID_MOVIE_VIEW);
  g_MovieView.RefreshStatus();
  g_MovieView.Redraw();
}

// Takes one of three ways: a pending rescan starts the scan thread and returns without playing; a
// last file that no longer exists leads to browsing from the empty path; otherwise the last file
// is looked up in the folder list and played.
void ScenarioController::MovieLoadCheckPlay() {
  g_ShellManager.WriteEventLog(5);
  if (g_MovieData.NeedsRescan() == 1) {
    // Cleared before the thread starts, so the next load step does not ask for the same scan
    // again.
    g_MovieData.SetNeedsRescan(0);
    g_MovieController.StartScanThread();
    g_MovieController.LockInput(3000);
    return;
  }
  g_MovieController.LockInput(3000);
  CString path(g_GeneralMovieConfig.GetLastFile());
  if (!FileExists(path.GetString())) {
    g_MovieController.ResetFolderList();
    g_MovieData.SetCurrentFolder(CString());
    g_MovieController.BrowseFolder(CString());
    g_MovieView.Redraw();
    return;
  }
  g_MovieData.SetCurrentFolder(ParentFolder(path));
  int index = g_ShellManager.FindMediaItem(&g_MovieData.m_folderList, path);
  // The file exists but is not in the list: nothing is played, although the current folder has
  // already been set to the file's folder.
  if (index < 0) return;
  // The index counts in the folder list, so the play list has to become a copy of it first. With
  // the file at index 8 of the folder list, 8 then names the same file in the play list.
  g_ShellManager.CopyMediaList(&g_MovieData.m_playList, &g_MovieData.m_folderList);
  g_MovieController.PlayIndexLater(index);
  g_ShellManager.SetListPageTop(&g_MovieWnd.m_list, index, 6);
}

void ScenarioController::MovieStopAndSaveTime() {
  g_MovieController.LockInput(1000);
  g_MovieView.SetPlayState(1);
  g_MovieView.UpdateProgress(0, 0);
  // In full screen the view is painted black directly, before the video is hidden and stopped.
  // FillRect leaves out the right and bottom edges, so 800 and 480 cover pixels 0 to 799 and 0 to
  // 479.
  if (g_MovieData.m_nScreenMode == 2) {
    if (HWND view = GetDlgItem(MainWindow(), ID_MOVIE_VIEW)) {
      if (HDC dc = GetDC(view)) {
        HBRUSH black = CreateSolidBrush(0);
        FillRect(dc, &kFull, black);
        DeleteObject(black);
        ReleaseDC(view, dc);
      }
    }
  }
  g_MovieWnd.m_animation.SetMode(0, 1);
  g_MovieController.HideVideo();
  g_MovieController.StopAndSaveTime();
  g_MovieController.m_nState = 0;
}

void ScenarioController::MovieDisableMainScreen() {
  g_MovieWnd.m_animation.SetMode(0, 1);
  Update(g_MovieWnd);
}

void ScenarioController::MovieEnableScreen() {
  // The animation changes to mode 2 only while m_bShown is 0; otherwise the step just carries out
  // pending painting.
  if (g_MovieController.m_bShown == 0) g_MovieWnd.m_animation.SetMode(2, 1);
  Update(g_MovieWnd);
}

void ScenarioController::MovieSetRenderHide() { g_MovieController.HideVideo(); }
void ScenarioController::MovieSetRenderMain() { MovieVideoTo(kMovieMain); }
void ScenarioController::MovieSetRenderPip() { MovieVideoTo(kMovieHalf); }
void ScenarioController::MovieSetRenderFull() { MovieVideoTo(kFull); }

void ScenarioController::MusicShowMainView() {
  g_MusicController.LockInput(1500);
  g_MusicView.ShowMainLayout();
  // 0 here and 1 in MusicShowPipView; ShowEwsAlert takes 1 as the half screen.
  g_MusicData.m_nLayout = 0;
  FrameFull();
  ShowOnTop(ID_MUSIC_VIEW);
  g_MusicView.RefreshStatus();
  g_MusicView.Redraw();
}

void ScenarioController::MusicShowPipView() {
  g_MusicController.LockInput(1000);
  g_MusicView.ShowPipLayout();
  g_MusicData.m_nLayout = 1;
  FrameRightHalf();
  ShowOnTop(ID_MUSIC_VIEW);
  g_MusicView.RefreshStatus();
  g_MusicView.Redraw();
}

// Takes the same three ways as MovieLoadCheckPlay, but the input lock is shorter when no scan is
// needed: 1700 instead of 3000.
void ScenarioController::MusicLoadCheckPlay() {
  g_ShellManager.WriteEventLog(7);
  g_MusicView.RefreshStatus();
  if (g_MusicData.NeedsRescan() == 1) {
    g_MusicController.LockInput(3000);
    g_MusicData.SetNeedsRescan(0);
    g_MusicController.StartScanThread();
    return;
  }
  g_MusicController.LockInput(1700);
  CString path(g_GeneralMusicConfig.GetLastFile());
  if (!FileExists(path.GetString())) {
    g_MusicController.ResetFolderList();
    g_MusicData.SetCurrentFolder(CString());
    g_MusicController.BrowseFolder(CString());
    g_MusicView.Redraw();
    return;
  }
  g_MusicData.SetCurrentFolder(ParentFolder(path));
  int index = g_ShellManager.FindMediaItem(&g_MusicData.m_folderList, path);
  if (index < 0) return;
  g_ShellManager.CopyMediaList(&g_MusicData.m_playList, &g_MusicData.m_folderList);
  g_MusicController.PlayIndexLater(index);
  g_ShellManager.SetListPageTop(&g_MusicWnd.m_list, index, 6);
}

void ScenarioController::MusicStopAndSaveTime() {
  g_MusicController.LockInput(1000);
  g_MusicController.StopAndSaveTime();
  g_MusicView.SetPlayState(1);
  g_MusicView.UpdateProgress(0, 0);
  g_MusicController.m_nState = 0;
}

void ScenarioController::DmbShowMainView() {
  g_DMBController.LockInput(1000);
  g_DMBController.ShowMainLayout();
  ShowOnTop(ID_DMB_VIEW);
  g_DMBView.RefreshStatus();
  g_DMBView.Redraw();
}

void ScenarioController::DmbShowPipView() {
  g_DMBController.LockInput(1000);
  g_DMBController.ShowHalfLayout();
  ShowOnTop(ID_DMB_VIEW);
  g_DMBView.RefreshStatus();
  g_DMBView.Redraw();
}

void ScenarioController::DmbScanAndPlay() {
  g_DMBController.LockInput(3000);
  g_ShellManager.WriteEventLog(3);
  const UINT band = g_DMBConfig.m_nListKind;
  // List kind and play mode count differently: kind 0 becomes mode 2 and kind 1 stays 1. A
  // different kind leaves the mode alone and uses the DMB index below.
  if (band == 0) g_DMBController.SetPlayMode(2);
  else if (band == 1) g_DMBController.SetPlayMode(1);
  // State 0 gets the full start, 5 tunes again to the channel in m_nCurrentChannel, and in another
  // state, such as 4, the channel is left alone. Whichever applies, mute and the TPEG state are
  // sent again at the end.
  if (g_DMBController.m_nState == 0) {
    // Set here without waiting for Finish; from now on DmbSetRenderHide, which acts in state 4
    // only, has an effect.
    g_DMBController.m_nState = 4;
    g_DMBController.LeaveTpegOnlyMode();
    g_DMBController.LoadChannelList();
    // Both lists have to be empty for a scan to start. If just one holds channels, the stored
    // index for the chosen kind is used.
    if (g_DMBController.m_nDmbChannelCount == 0 && g_DMBController.m_nDabChannelCount == 0) {
      g_DMBController.m_nScreenStatus = 2;
      g_DMBView.SetStatusText(2);
      g_DMBController.StartScan();
    } else {
      int index = band == 1 ? g_DMBConfig.m_nDabIndex : g_DMBConfig.m_nDmbIndex;
      g_DMBScreenState.m_nCurrentChannel = index;
      g_ShellManager.SetListPageTop(&g_DMBWnd.m_list, index, 6);
      DWORD start = GetTickCount();
      g_DMBController.ChangeChannel(index);
      // Unsigned subtraction gives the right number of milliseconds even if the tick counter wraps
      // to 0 during the call.
      printf("Thoi gian chay:%d", int(GetTickCount() - start));
    }
  } else if (g_DMBController.m_nState == 5) {
    g_DMBController.ChangeChannel(g_DMBScreenState.m_nCurrentChannel);
  }
  g_DMBController.SetMute(BYTE(g_GeneralConfigData.IsDmbMute()));
  g_NavoController.SendTpegState();
}

void ScenarioController::DmbStopToRunAnother() {
  g_DMBController.StopScanning();
  // Comes before StopAndSave because DmbSetRenderHide does nothing outside state 4.
  DmbSetRenderHide();
  g_DMBController.StopAndSave();
  g_DMBController.EnterTpegOnlyMode();
}

void ScenarioController::DmbDisableScreen() { g_DMBView.ShowStatusPicture(0); }
void ScenarioController::DmbEnableScreen() { g_DMBView.UpdateGUIForPlayingMode(); }

void ScenarioController::DmbSetRenderHide() {
  if (g_DMBController.m_nState != 4) return;
  g_ShellManager.DisableLayer();
  // The numbers are left, top, width and height, unlike the RECTs above: 784 + 16 = 800 and 471 +
  // 9 = 480, a 16 by 9 patch in the bottom right corner.
  g_DMBController.SetRenderRect(784, 471, 16, 9);
}

void ScenarioController::DmbSetRenderShow() {
  g_ShellManager.EnableLayer();
  // Hiding does not change m_nLayout, so the video returns to the layout it had before.
  g_DMBController.SetVideoScreen(g_DMBController.m_nLayout);
}

void ScenarioController::DmbSetRenderMain() {
  // 0 is main, 1 full and DMB_HALF_VIEW half. The render steps store it so that a later
  // DmbSetRenderShow can bring back the same layout.
  g_DMBController.m_nLayout = 0;
  g_ShellManager.EnableLayer();
  g_DMBController.SetRenderRect(94, 79, 367, 290);
  g_DMBController.ApplyKeyColor();
  g_DMBController.ShowMainLayout();
}

void ScenarioController::DmbSetRenderPip() {
  g_DMBController.m_nLayout = DMB_HALF_VIEW;
  g_ShellManager.EnableLayer();
  // 404 + 392 = 796, the same right edge as kMovieHalf.
  g_DMBController.SetRenderRect(404, 107, 392, 288);
}

void ScenarioController::DmbShowFullView() {
  g_DMBController.m_nLayout = 1;
  g_DMBView.ShowFullLayout();
  g_DMBController.ApplyKeyColor();
  g_DMBWnd.SetWholeWindowMode(1);
  FrameFull();
  ShowOnTop(ID_DMB_VIEW);
  g_DMBView.RefreshStatus();
  g_DMBView.Redraw();
}

void ScenarioController::DmbSetRenderFull() {
  g_DMBController.m_nLayout = 1;
  g_ShellManager.EnableLayer();
  g_DMBController.SetRenderRect(0, 0, 800, 480);
}

void ScenarioController::PhotoShowMainView() {
  // A module in state 4 or 5 that is on screen 9 has its main view restored instead of shown anew.
  // Whatever the state, the view is then raised and redrawn.
  switch (g_PhotoController.m_nState) {
    case 0:
      g_PhotoController.ShowMainView();
      break;
    case 4:
    case 5:
      if (g_PhotoController.GetCurrentScreen() == 9) {
        g_PhotoController.RestoreMainView();
        g_PhotoView.Redraw();
      } else {
        g_PhotoController.ShowMainView();
      }
      break;
    default:
      break;  // the layout stays as it is
  }
  FrameFull();
  ShowOnTop(ID_PHOTO_VIEW);
  g_PhotoView.RefreshAndRedraw();
}

void ScenarioController::PhotoLoadList() {
  // Each USB root is scanned by its own port, so a stick on any port counts.
  bool usb = false;
  for (int port = 1; port <= 3; ++port) usb = usb || g_StorageStatus.GetUSBStatus(port);
  // With neither an SD card nor a stick the step ends without starting the thread.
  if (g_StorageStatus.IsSDCardPresent() || usb) g_PhotoController.StartLoadThread();
}

void ScenarioController::PhotoStopToRunAnother() { g_PhotoController.StopToRunAnother(); }

void ScenarioController::AvinShowMainView() {
  g_AvinController.ShowCameraView();
  FrameFull();
  ShowOnTop(ID_AVIN_VIEW);
  Update(g_AvinWnd);
}

void ScenarioController::AvinRunFilter() {
  omnideck::TraceModuleCall("AviPlayCtl::Start");
  g_AviPlayCtl.Start();
  if (g_ShellManager.GetKeyColorMode() == 1) g_AviPlayCtl.UpdateRenderer(16, 0, 16);
  else g_AviPlayCtl.UpdateRenderer(248, 0, 248);
  // The frame finishes the start a second later: the key colour, the whole
  // screen for the video, the AV input's volume and switch.
  if (HWND main = MainWindow()) SetTimer(main, TID_AVIN_START, 1000, nullptr);
}

void ScenarioController::AvinStopToRunAnother() {
  // The background turns black and the picture leaves the screen, then the calling thread waits
  // 300 ms, so the stop itself happens with the video already out of sight.
  AvinBackground(0);
  CameraVideoTo(kCameraHidden);
  Sleep(300);
  omnideck::TraceModuleCall("AviPlayCtl::Stop");
  g_AviPlayCtl.Stop();
  g_AvinController.m_nState = 0;
}

void ScenarioController::AvinSetRenderMain() {
  CameraVideoTo(kFull);
  g_ShellManager.EnableLayer();
}

void ScenarioController::AvinSetRenderHide() {
  // Playback goes on while the picture is away; AvinSetRenderMain undoes both calls.
  CameraVideoTo(kCameraHidden);
  g_ShellManager.DisableLayer();
}

void ScenarioController::AvinDisableScreen() { AvinBackground(0); }
void ScenarioController::AvinEnableScreen() { AvinKeyed(); }
void ScenarioController::AvinSetDecoderMode() { g_AviPlayCtl.SetDecoderMode(1); }

void ScenarioController::AvinShowAdjustView() {
  g_AvinController.RestoreGuideLine();
  g_AvinController.ShowAdjustView();
  FrameFull();
  ShowOnTop(ID_AVIN_VIEW);
  Update(g_AvinWnd);
}

void ScenarioController::AvinRunAdjustFilter() {
  // Set before the start, so adjust mode is already on when the frame's one-second timer fires;
  // AvinAdjustStopToRunAnother clears it after the stop.
  g_AvinController.SetAdjustMode(1);
  AvinRunFilter();
}

void ScenarioController::AvinAdjustSetRenderMain() { AvinSetRenderMain(); }
void ScenarioController::AvinAdjustSetRenderHide() { AvinSetRenderHide(); }

void ScenarioController::AvinAdjustDisableScreen() {
  // Kept in step with the background: 0 goes with black here, 1 with the key colour in
  // AvinAdjustEnableScreen.
  g_AvinView.m_bKeyColor = 0;
  AvinDisableScreen();
}

void ScenarioController::AvinAdjustEnableScreen() {
  g_AvinWnd.m_buttons[0].SetTouchSize(52, 52);
  g_AvinView.m_bKeyColor = 1;
  g_AvinWnd.SetBackgroundColor(g_ShellManager.GetKeyColor());
  Refresh(g_AvinWnd);
}

void ScenarioController::AvinAdjustStopToRunAnother() {
  AvinStopToRunAnother();
  g_AvinController.SetAdjustMode(0);
}

void ScenarioController::NavoStart() {
  g_ShellManager.WriteEventLog(1);
  // 1 marks a start in progress. A failed start puts 0 back; after a successful one, Finish writes
  // 4 if navigation is the target.
  g_NavoController.m_nState = 1;
  if (!g_NavoController.StartNavi()) {
    g_NavoController.m_nState = 0;
    // A scenario can begin only from idle, so the current one is ended first. The popup's request
    // is posted and therefore handled after this step has returned.
    Abort();
    RunScenario(SCENARIO_POPUP, 0);
    return;
  }
  // The remaining steps wait in the queue until Resume. With steps left, RunNextStep still posts
  // or times its next message, but that finds the state suspended and does nothing.
  Suspend();
}

// Steps 70 to 80 act only while the navigation window is there.
void ScenarioController::NavoShow() {
  // A missing window is not treated as an error: the step does nothing and the scenario goes on
  // with its next one.
  if (!g_NavoController.FindNavoWindow()) return;
  g_NavoController.BringToFront(FALSE);
  g_NavoController.UpdateMapScreen();
}
void ScenarioController::NavoShowOnly() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.BringToFront(FALSE);
}
void ScenarioController::NavoSetHalf() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.SetHalf(nullptr);
}
void ScenarioController::NavoSetFull() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.SetFull(nullptr);
}
void ScenarioController::NavoUpdate() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.RequestUpdate(0);
}
void ScenarioController::NavoCommand1156() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.SendCommand1156(nullptr);
}
void ScenarioController::NavoCommandIndex0() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.SendIndexedCommand(0);
}
void ScenarioController::NavoCommandIndex1() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.SendIndexedCommand(1);
}
void ScenarioController::NavoCommandIndex2() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.SendIndexedCommand(2);
}
void ScenarioController::NavoCommandIndex3() {
  if (g_NavoController.FindNavoWindow()) g_NavoController.SendIndexedCommand(3);
}

void ScenarioController::PopupShowMovieWarning() { Popup(9); }
void ScenarioController::PopupShowMoviePipWarning() { Popup(10); }
void ScenarioController::PopupShowDmbWarning() { Popup(7); }
void ScenarioController::PopupShowDmbPipWarning() { Popup(8); }
void ScenarioController::PopupShowUpgrade() { Popup(2); }
void ScenarioController::PopupShowNavoNotice() { Popup(0); }

void ScenarioController::PopupShowNavoRemoved() {
  // The one popup whose view comes on top after it is filled.
  FrameFull();
  g_PopupController.Show(11);
  ShowOnTop(ID_POPUP_VIEW);
}

void ScenarioController::PopupShowSdCardLocked() { Popup(12); }

// The current mode is passed in but has no effect: the four error steps use popups 13 to 16 in
// their own order. The lock follows Popup, so it is set after the popup has been shown.
void ScenarioController::PopupShowMovieErrorNext(UINT) {
  Popup(13);
  g_PopupController.LockInput(300);
}
void ScenarioController::PopupShowMovieErrorPrev(UINT) {
  Popup(14);
  g_PopupController.LockInput(300);
}
void ScenarioController::PopupShowMovieErrorNextPip(UINT) {
  Popup(15);
  g_PopupController.LockInput(300);
}
void ScenarioController::PopupShowMovieErrorPrevPip(UINT) {
  Popup(16);
  g_PopupController.LockInput(300);
}
void ScenarioController::PopupShowVoyraNoSdCard() { Popup(19); }
void ScenarioController::PopupShowVoyraNotFound() { Popup(20); }
void ScenarioController::PopupShowVoyraSetupNotFound() { Popup(21); }

void ScenarioController::SetOurAppTop() {
  HWND main = MainWindow();
  if (!main) return;
  // The zeros for position and size are ignored because of the no-move and no-size flags. The
  // flags also make a hidden window visible, so raising it works from either condition.
  SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, kZOrderFlags);
  SetForegroundWindow(main);
}

void ScenarioController::SetOurAppLast() {
  // The same flags apply, so a hidden window is shown even though it goes to the bottom of the
  // order.
  if (HWND main = MainWindow()) SetWindowPos(main, HWND_BOTTOM, 0, 0, 0, 0, kZOrderFlags);
}
