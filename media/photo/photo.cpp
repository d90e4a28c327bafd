/*
 * Drives the photo viewer: button, touch, timer, storage and worker messages arrive in OnMessage
 * and OnTimer and become changes of g_PhotoData.m_iCurrentScreen, a new layout and a worker
 * started or stopped. g_PhotoBrowseList holds what is on view, either the folders or one folder's
 * pictures, and g_PhotoSavedList keeps the folders so that they can be copied back. Decoding runs
 * on workers that post a done message to the frame, so a worker is joined before the data it
 * shares is replaced. StopToRunAnother puts the controller in state 5, in which storage changes
 * just mark the lists stale and the next show of the folders scans again.
 */
#include "photo/photo.h"

#include "board/halport.h"
#include "framework/progress.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "mfc/app.h"
#include "shell/click_sound.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/windows.h"
#include "shell/module_trace.h"

PhotoController g_PhotoController;
CMediaList g_PhotoBrowseList;
CMediaList g_PhotoSavedList;
CUL2DWindow g_PhotoWnd;
PhotoView g_PhotoView;

namespace {
platform::mfc::StartupRegistration s_row(kRowPhoto, "photo viewer", [] { g_PhotoController.m_imageLoader.Init(); });

// Popup kinds the viewer asks for.
constexpr int kPopupDmbWarning = 7;
constexpr int kPopupMovieWarning = 9;


// Both arrows share the band y 186 to 258, so the caller passes just the left and right edges. The
// edges count as inside: 20 to 61 is 42 pixels wide.
bool InArea(int x, int y, int left, int right) { return x >= left && x <= right && y >= 186 && y <= 258; }

// The page of the last thumbnail run was not complete.
bool PageIncomplete(int t, bool atLeastEight) {
  int r = g_PhotoBrowseList.GetCount() - g_PhotoWnd.m_list.GetTopIndex();
  return t < 8 && ((atLeastEight ? r >= 8 : r > 7) || t < r);
}
}  // namespace

// The live lock of the record's lock area: a host lock does not fit in its 20 bytes.
CRITICAL_SECTION& PhotoDataLock() {
  // Made on the first call and never deleted, so that it outlives static objects whose destructors
  // still wait for a worker using it.
  static CRITICAL_SECTION* lock = [] {
    auto* cs = new CRITICAL_SECTION;
    InitializeCriticalSection(cs);
    return cs;
  }();
  return *lock;
}

PhotoController::PhotoController() {
  // Called for its side effect: the lock exists before this object can start a worker.
  PhotoDataLock();
  m_nState = 0;
}

// Members are destroyed in reverse order of declaration, so the surfaces and results below the
// workers in the class would go first. Joining here keeps a running worker from using them after
// that.
PhotoController::~PhotoController() {
  m_listWorker.Stop();
  m_thumbWorker.Stop();
  m_decodeWorker.Stop();
}

// Falls back to the shell's frame handle while there is no main window, so timers and worker
// messages still have a target.
HWND PhotoController::Frame() const {
  if (HWND w = UL2DGetMainWindow()) return w;
  return g_ShellManager.m_hwndFrame;
}

int PhotoController::GetCurrentScreen() const { return g_PhotoData.m_iCurrentScreen; }

void PhotoController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SD_INSERTED:
    case WM_SD_REMOVED:
    case WM_USB_CHANGED:
      OnStorageChange(message, wParam, lParam);
      return;
    case WM_PHOTO_SCAN_DONE: FinishScan(); return;
    case WM_PHOTO_FOLDER_DONE: FinishFolder(); return;
    case WM_PHOTO_DECODE_DONE: FinishDecode(); return;
    case WM_PHOTO_THUMBNAIL_DONE:
      // Stop waits for the thread. It is called just for a worker that has ended, to free its
      // slot; one still running is left alone and the message merely causes a redraw.
      if (!m_thumbWorker.IsRunning()) m_thumbWorker.Stop();
      g_PhotoWnd.Invalidate(FALSE);
      return;
    default: OnWindowMessage(message, wParam, lParam); return;
  }
  // A WM_CLOSE is left to the class library, which ends the shell through WM_DESTROY.
}

void PhotoController::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND frame = Frame();
  switch (message) {
    case WM_PHOTO_BUTTON_DOWN:
      g_ClickSound.Play();
      // The page buttons act on the press: the timer turns the page 300 ms later in OnTimer, and
      // OnCommand has no case for 22 or 23, so the release does nothing more.
      if (wParam == 22) SetTimer(frame, TID_PHOTO_PREV_PAGE, 300, nullptr);
      if (wParam == 23) SetTimer(frame, TID_PHOTO_NEXT_PAGE, 300, nullptr);
      break;
    case WM_PHOTO_BUTTON_UP: OnCommand(int(wParam)); break;
    case WM_PHOTO_FOLDER_ENTRY:
      if (g_PhotoData.m_iCurrentScreen != PHOTO_SCREEN_FOLDERS || g_PhotoData.m_bLoading) break;
      g_PhotoData.m_iCurrentItem = int(wParam);
      g_PhotoView.UpdateSlideButton(2);
      g_PhotoView.UpdateDeleteButton(2, FALSE);
      g_PhotoWnd.m_list.SelectItem(int(wParam), FALSE);
      StartFolderThread();
      break;
    case WM_PHOTO_PICTURE_ENTRY: {
      g_ClickSound.Play();
      g_PhotoWnd.SetButtonDisabled(3, 0, 0);
      platform::DebugPrintf("\nMoi set page:%d", int(wParam));
      if (g_PhotoData.m_iCurrentScreen != PHOTO_SCREEN_THUMBNAILS) break;
      // The first tap selects a picture and a second tap on the same one opens it. With item 0
      // current, a tap on 3 selects 3 and the next tap on 3 opens the viewer, while a tap on 0
      // would have opened it at once.
      if (int(wParam) == g_PhotoData.m_iCurrentItem) {
        LockInput(2000);
        g_PhotoData.m_bFirstView = 1;
        // LeaveViewer returns to m_iPrevScreen, so it must be set before the viewer takes over.
        g_PhotoData.m_iPrevScreen = PHOTO_SCREEN_THUMBNAILS;
        g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_VIEWER;
        StartDecode();
      } else {
        g_PhotoData.m_iCurrentItem = int(wParam);
        g_PhotoView.SelectIndex(int(wParam));
        g_PhotoView.UpdateSlideButton(1);
        g_PhotoView.UpdateDeleteButton(1, FALSE);
        g_PhotoView.Redraw();
      }
      break;
    }
    case WM_PHOTO_LIST_SELECTION: g_PhotoData.m_iSavedTopIndex = int(wParam); break;
    case WM_PHOTO_WHOLE_UP: OnViewerTouchUp(int(wParam), int(lParam)); break;
    case WM_PHOTO_WHOLE_DOWN: OnViewerTouchDown(int(wParam), int(lParam)); break;
    default: break;
  }
}

// Setting a timer that is already running restarts it, so the latest call decides when input comes
// back, even if it is shorter: 2000 ms followed at once by 700 ms ends after 700 ms.
void PhotoController::LockInput(UINT ms) {
  g_PhotoWnd.SetInputDisabled(1);
  SetTimer(Frame(), TID_PHOTO_INPUT_LOCK, ms, nullptr);
}

// Frame timers repeat until killed. The one-shot cases therefore kill theirs first, while the
// slide show's keeps ticking until LeaveViewer or StopToRunAnother kills it.
void PhotoController::OnTimer(UINT_PTR id) {
  HWND frame = Frame();
  switch (id) {
    case TID_PHOTO_SLIDESHOW: {
      int n = g_PhotoBrowseList.GetCount();
      // A tick already queued when the slide show is left must not turn the picture, hence the
      // check of the screen.
      if (n < 1 || g_PhotoData.m_iCurrentScreen != PHOTO_SCREEN_SLIDESHOW) break;
      ShowNextPicture();
      break;
    }
    case TID_PHOTO_NEXT_PAGE:
      KillTimer(frame, id);
      NextThumbnailPage();
      break;
    case TID_PHOTO_PREV_PAGE:
      KillTimer(frame, id);
      PrevThumbnailPage();
      break;
    case TID_PHOTO_DELETE_CONFIRM: {
      KillTimer(frame, id);
      // The entry is looked up again under the lock because 200 ms have passed since the button
      // and the list may have changed. A folder or a missing entry leaves the screen as it is.
      CMediaListLock hold(g_PhotoBrowseList);
      const CMediaItem* e = g_PhotoBrowseList.GetAt(g_PhotoData.m_iCurrentItem);
      if (e && e->m_kind == MEDIA_ITEM_FILE) {
        g_PhotoData.m_iPrevScreen = g_PhotoData.m_iCurrentScreen;
        g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_DELETE;
        g_PhotoView.ShowDeleteLayout();
      }
      break;
    }
    case TID_PHOTO_INPUT_LOCK:
      KillTimer(frame, id);
      g_PhotoWnd.SetInputDisabled(0);
      break;
    case TID_PHOTO_END_LOADING:
      KillTimer(frame, id);
      // While m_bListing is set the loading state stays. The timer is already killed by then, so
      // it does not try again.
      if (g_PhotoData.m_bLoading && !g_PhotoData.m_bListing) EndLoading();
      break;
    default: break;
  }
}

void PhotoController::OnCommand(int index) {
  switch (index) {
    case 2: {
      LockInput(1000);
      // The lock is still held when StartDecode takes it again, so it has to be re-entrant on one
      // thread. ShowNextPicture and ShowPrevPicture rely on the same.
      CMediaListLock hold(g_PhotoBrowseList);
      const CMediaItem* e = g_PhotoBrowseList.GetAt(g_PhotoData.m_iCurrentItem);
      if (g_PhotoData.m_iCurrentItem >= 0 && e && e->m_kind != MEDIA_ITEM_FOLDER) {
        g_PhotoData.m_iPrevScreen = g_PhotoData.m_iCurrentScreen;
        g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_SLIDESHOW;
        StartDecode();
        SetTimer(Frame(), TID_PHOTO_SLIDESHOW, g_GeneralConfigData.m_nSlideInterval, nullptr);
      }
      break;
    }
    case 3:
      // The 700 ms lock outlasts the 200 ms wait, so no other button can change the selection
      // before the delete screen opens.
      LockInput(700);
      SetTimer(Frame(), TID_PHOTO_DELETE_CONFIRM, 200, nullptr);
      break;
    case 4:
      LockInput(700);
      // Kept so that CloseOptions can tell whether the thumbnails were made with another rotation.
      g_PhotoData.m_nOptionRotation = g_GeneralConfigData.m_nPhotoRotation;
      g_PhotoData.m_iPrevScreen = g_PhotoData.m_iCurrentScreen;
      g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_OPTIONS;
      g_PhotoView.ShowOptionLayout();
      break;
    case 5: SetLCDPower(FALSE); break;
    case 6:
      LockInput(1000);
      g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0);
      break;
    case 7:
      LockInput(1000);
      // A negative number means that no popup is due and navigation starts directly.
      if (int popup = g_NavoController.NavigationStartPopup(); popup >= 0)
        g_ScenarioController.RunScenario(SCENARIO_POPUP, popup);
      else
        g_ScenarioController.RunScenario(SCENARIO_NAVO, 0);
      break;
    case 8:
      LockInput(1000);
      if (g_GeneralConfigData.IsWarningOn()) g_ScenarioController.RunScenario(SCENARIO_POPUP, kPopupDmbWarning);
      else g_ScenarioController.RunScenario(SCENARIO_DMB, 0);
      break;
    case 9:
      LockInput(1000);
      g_ScenarioController.RunScenario(SCENARIO_MUSIC, 0);
      break;
    case 10:
      LockInput(1000);
      if (g_GeneralConfigData.IsWarningOn()) g_ScenarioController.RunScenario(SCENARIO_POPUP, kPopupMovieWarning);
      else g_ScenarioController.RunScenario(SCENARIO_MOVIE, 0);
      break;
    case 11:
      // Tested before LockInput, so that a refused press does not block the input as well.
      if (g_PhotoData.m_bThumbnailRunning || g_PhotoData.m_bDecoding) break;
      LockInput(700);
      g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0);
      break;
    case 12:
      LockInput(700);
      CloseOptions();
      break;
    case 13: ResetOptions(); break;
    case 14:
    case 15: {
      LockInput(700);
      UINT& v = g_GeneralConfigData.m_nSlideInterval;
      int frame = PhotoIntervalFrame(v);
      // Adding 2 modulo 3 steps back without going negative. From 5000 ms (frame 0), button 14
      // gives frame 2, which is 25000 ms, and button 15 gives frame 1, which is 15000 ms.
      frame = index == 15 ? (frame + 1) % 3 : (frame + 2) % 3;
      static const UINT kIntervals[3] = {5000, 15000, 25000};
      v = kIntervals[frame];
      g_ShellManager.SaveGeneralConfig();
      g_PhotoWnd.SetImageFrame(5, frame);
      g_PhotoWnd.RedrawImage(5);
      break;
    }
    case 16:
    case 17: {
      LockInput(700);
      UINT& v = g_GeneralConfigData.m_nPhotoRotation;
      // The value is unsigned, so stepping back adds 3 instead of subtracting 1: 0 becomes 3, and
      // with button 17 a 3 becomes 0.
      v = index == 17 ? (v + 1) % 4 : (v + 3) % 4;
      g_ShellManager.SaveGeneralConfig();
      g_PhotoWnd.SetImageFrame(6, int(v));
      g_PhotoWnd.RedrawImage(6);
      break;
    }
    case 18:
    case 19:
      LockInput(700);
      g_GeneralConfigData.m_bShowFileName = g_GeneralConfigData.m_bShowFileName ? 0 : 1;
      g_ShellManager.SaveGeneralConfig();
      g_PhotoWnd.SetImageFrame(7, g_GeneralConfigData.m_bShowFileName);
      g_PhotoWnd.RedrawImage(7);
      break;
    case 20:
      LockInput(700);
      DeleteSelected();
      break;
    case 21:
      LockInput(700);
      if (g_PhotoData.m_iPrevScreen == PHOTO_SCREEN_THUMBNAILS || g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_DELETE)
        BackToThumbnails();
      break;
    case 24:
      // Going back is refused while thumbnails are being made; a press in that time is dropped,
      // not kept for later.
      if (g_PhotoData.m_bThumbnailRunning) break;
      LockInput(700);
      RestoreMainView();
      g_PhotoView.Redraw();
      break;
    default: break;
  }
}

// A stored interval other than 15000 or 25000 counts as frame 0, so the next step of the option
// brings it back to one of the three values.
int PhotoIntervalFrame(UINT interval) { return interval == 25000 ? 2 : interval == 15000 ? 1 : 0; }

void PhotoController::ResetOptions() {
  g_GeneralConfigData.ResetPhotoSettings();
  g_ShellManager.SaveGeneralConfig();
  // These frames are fixed here and not read back, so they must agree with the values that
  // ResetPhotoSettings leaves.
  g_PhotoView.SetOptionIcons(0, 0, 1);
  for (UINT i : {5u, 6u, 7u}) g_PhotoWnd.RedrawImage(i);
}

void PhotoController::CloseOptions() {
  int prev = g_PhotoData.m_iPrevScreen, cur = g_PhotoData.m_iCurrentScreen;
  if (cur != PHOTO_SCREEN_OPTIONS) return;
  if (prev == PHOTO_SCREEN_FOLDERS) {
    ShowMainView();
  } else if (prev == PHOTO_SCREEN_THUMBNAILS) {
    // Thumbnails are decoded with the rotation, so a changed one makes them all out of date and
    // the pages start again from the first. Just the end value counts: turning from 1 to 2 and
    // back to 1 keeps them.
    if (g_GeneralConfigData.m_nPhotoRotation == g_PhotoData.m_nOptionRotation) {
      BackToThumbnails();
    } else {
      FreeThumbnails();
      g_PhotoData.m_iPrevScreen = PHOTO_SCREEN_OPTIONS;
      g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_THUMBNAILS;
      g_PhotoData.m_iSavedTopIndex = 0;
      g_PhotoData.m_iCurrentItem = 0;
      g_PhotoView.SelectIndex(0);
      UpdatePageLabel();
      g_PhotoView.ShowThumbnailLayout();
      StartThumbnails();
    }
  }
}

// Shows the folder screen with g_PhotoBrowseList as it stands. A caller coming from a folder's
// pictures must have put the folders back in it first; RestoreMainView does that copy itself.
void PhotoController::ShowMainView() {
  omnideck::TraceModuleCall("PhotoController::ShowMainView");
  g_PhotoData.m_iPrevScreen = g_PhotoData.m_iCurrentScreen;
  g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_FOLDERS;
  g_GeneralConfigData.SetLastSource(8);
  g_PhotoWnd.m_list.SetMediaList(&g_PhotoBrowseList);
  g_PhotoData.m_iSavedTopIndex = 0;
  g_PhotoData.m_iCurrentItem = 0;
  g_PhotoView.SelectIndex(0);
  g_PhotoView.SetClockLabels(g_ShellManager.GetDateText(), g_ShellManager.GetTimeText());
  g_PhotoView.ShowFolderListLayout();
  RescanIfStale();
}

// State 5 is the return from another mode. In state 4 a storage change starts its own scan in
// OnStorageChange, so nothing is repeated here.
void PhotoController::RescanIfStale() {
  // Storage changed while another mode was shown: the lists are built again.
  if (!m_bListsStale || m_nState != 5) return;
  m_bListFlag = 1;
  StartLoadThread();
}

void PhotoController::RestoreMainView() {
  omnideck::TraceModuleCall("PhotoController::RestoreMainView");
  // The worker is stopped before its surfaces are freed and the list is replaced, since it works
  // on both.
  StopThumbnails();
  FreeThumbnails();
  {
    CMediaListLock hold(g_PhotoBrowseList);
    g_PhotoSavedList.CopyTo(g_PhotoBrowseList);
  }
  g_PhotoData.m_iCurrentItem = 0;
  g_PhotoView.SelectIndex(0);
  // Must be read before m_iCurrentScreen is set below: afterwards it would be 2 whatever screen
  // was left.
  int mode = g_PhotoData.m_iCurrentScreen != PHOTO_SCREEN_FOLDERS ? 1 : 2;
  g_PhotoView.UpdateSlideButton(mode);
  g_PhotoView.UpdateDeleteButton(mode, FALSE);
  g_PhotoData.m_iPrevScreen = g_PhotoData.m_iCurrentScreen;
  g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_FOLDERS;
  g_PhotoWnd.m_list.SetMediaList(&g_PhotoBrowseList);
  g_PhotoData.m_iSavedTopIndex = 0;
  g_PhotoData.m_iCurrentItem = 0;
  g_PhotoView.SelectIndex(0);
  g_PhotoView.ApplyFolderListLayout();
  RescanIfStale();
}

void PhotoController::StopToRunAnother() {
  omnideck::TraceModuleCall("PhotoController::StopToRunAnother");
  // Set first, so that from here on OnStorageChange marks the lists stale instead of starting a
  // scan.
  m_nState = 5;
  // Leaving the mode from the slide show or the viewer leaves the viewer too.
  int screen = g_PhotoData.m_iCurrentScreen;
  // Done by hand because LeaveViewer returns at once while a picture is being decoded, and
  // otherwise could start a new thumbnail run just as the mode is being left.
  if (screen == PHOTO_SCREEN_SLIDESHOW || screen == PHOTO_SCREEN_VIEWER) {
    KillTimer(Frame(), TID_PHOTO_SLIDESHOW);
    StopDecode();
    g_PhotoWnd.SetWholeWindowMode(0);
    g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_THUMBNAILS;
    for (UINT b : {0u, 1u}) g_PhotoWnd.ShowButton(b, 0);
  }
  StopLoadThread();
  StopThumbnails();
  if (g_PhotoData.m_bLoading) {
    g_PhotoData.m_bLoading = 0;
    g_PhotoWnd.SetWholeWindowMode(0);
    // The scan did not finish: the next show scans again.
    m_bListsStale = 1;
  }
}

// The workers are joined before the lists are cleared. Storage changes in states 6 and 0 are
// dropped without marking the lists stale, unlike in state 5.
void PhotoController::Reset() {
  m_nState = 6;
  StopLoadThread();
  StopThumbnails();
  StopDecode();
  FreeThumbnails();
  {
    CMediaListLock a(g_PhotoBrowseList);
    g_PhotoBrowseList.Clear();
  }
  {
    CMediaListLock b(g_PhotoSavedList);
    g_PhotoSavedList.Clear();
  }
  m_nState = 0;
}

void PhotoController::StartDecode() {
  bool registered = m_decodeWorker.IsRegistered();
  int screen = g_PhotoData.m_iCurrentScreen;
  // A decode starts when no decode worker is running, except on the options screen, or when
  // m_bDecoding is clear, except on the delete screen. A request made while a picture is still
  // being decoded thus starts nothing and ends in StopDecode.
  if ((!registered && screen != PHOTO_SCREEN_OPTIONS) || (screen != PHOTO_SCREEN_DELETE && !g_PhotoData.m_bDecoding)) {
    CString path;
    {
      CMediaListLock hold(g_PhotoBrowseList);
      const CMediaItem* e = g_PhotoBrowseList.GetAt(g_PhotoData.m_iCurrentItem);
      if (!e) return;
      // The path is copied under the lock because the entry may be gone once it is released.
      path = CString(std::u16string_view(e->m_path));
    }
    // The old worker is joined before the path, index and surface it shares are touched. This wait
    // can happen with the browse list locked by ShowNextPicture, so the decode worker must not
    // wait for that lock.
    m_decodeWorker.Stop();
    m_decodePath = path;
    m_decodeIndex = g_PhotoData.m_iCurrentItem;
    g_PhotoData.m_bDecoding = 1;
    g_PhotoWnd.SetLabelText(4, g_GeneralConfigData.m_bShowFileName ? GetFileName(path) : CString());
    // One full-window surface is made for the first picture and used again for the later ones.
    if (!m_decodeSurface.IsCreated()) {
      CClientDC dc(&g_PhotoWnd);
      m_decodeSurface.Create(dc, 800, 480);
    }
    // Has to be set before Start, as the worker posts its done message to this handle.
    m_hWorkerFrame = Frame();
    m_decodeWorker.Start(&PhotoController::DecodeThreadProc, this);
  } else {
    LeaveViewer();
    StopDecode();
  }
}

// Gives just the pressed look; the picture turns on release. In a slide show there is nothing to
// press, so the touch is ignored here.
void PhotoController::OnViewerTouchDown(int x, int y) {
  if (g_PhotoData.m_bDecoding || g_PhotoData.m_iCurrentScreen != PHOTO_SCREEN_VIEWER) return;
  for (UINT b : {0u, 1u}) {
    bool inside = b == 0 ? InArea(x, y, 20, 61) : InArea(x, y, 739, 780);
    if (!inside) continue;
    CClientDC dc(&g_PhotoWnd);
    g_PhotoWnd.m_buttons[b].SetPressed(1);
    g_PhotoWnd.DrawButton(dc, b);
  }
}

void PhotoController::OnViewerTouchUp(int x, int y) {
  if (g_PhotoData.m_bDecoding) return;
  int screen = g_PhotoData.m_iCurrentScreen;
  if (screen != PHOTO_SCREEN_VIEWER && screen != PHOTO_SCREEN_SLIDESHOW) {
    // The loading covering takes the touch.
    return;
  }
  if (screen == PHOTO_SCREEN_VIEWER) {
    CClientDC dc(&g_PhotoWnd);
    for (UINT b : {0u, 1u}) {
      // Both arrows are released wherever the finger lifts, since it may have slid off. A touch
      // down at x = 30 and up at x = 400 restores the arrow, turns no picture and leaves the
      // viewer.
      g_PhotoWnd.m_buttons[b].SetPressed(0);
      if (g_PhotoWnd.m_buttons[b].IsVisible()) g_PhotoWnd.DrawButton(dc, b);
    }
    if (InArea(x, y, 20, 61)) return ShowPrevPicture();
    if (InArea(x, y, 739, 780)) return ShowNextPicture();
  }
  // Reached by a touch beside the arrows in the viewer and by a touch anywhere in the slide show.
  if (!g_PhotoData.m_bLoading) LeaveViewer();
}

void PhotoController::ShowNextPicture() {
  CMediaListLock hold(g_PhotoBrowseList);
  int n = g_PhotoBrowseList.GetCount();
  if (n < 1) return;
  // Wraps at the end and copes with an index of -1: with 5 entries, 4 and -1 both lead to 0.
  int i = ((g_PhotoData.m_iCurrentItem + 1) % n + n) % n;
  // At most n steps, so a list of folders alone ends without a picture. With a single picture the
  // search comes round to it and decodes it again.
  for (int steps = 0; steps < n; ++steps, i = (i + 1) % n) {
    if (g_PhotoBrowseList.GetAt(i)->m_kind != MEDIA_ITEM_FOLDER) {
      g_PhotoData.m_iCurrentItem = i;
      StartDecode();
      return;
    }
  }
}

void PhotoController::ShowPrevPicture() {
  CMediaListLock hold(g_PhotoBrowseList);
  int n = g_PhotoBrowseList.GetCount();
  if (n < 1) return;
  // In C++ -1 % 5 is -1, so n is added before the second remainder: from entry 0 of 5 this gives
  // 4.
  int i = ((g_PhotoData.m_iCurrentItem - 1) % n + n) % n;
  for (int steps = 0; steps < n; ++steps, i = (i - 1 + n) % n) {
    if (g_PhotoBrowseList.GetAt(i)->m_kind != MEDIA_ITEM_FOLDER) {
      g_PhotoData.m_iCurrentItem = i;
      StartDecode();
      return;
    }
  }
}

void PhotoController::LeaveViewer() {
  // Does nothing during a decode, so a caller that must get out has to call StopDecode first, as
  // GoBackToFolders does.
  if (g_PhotoData.m_bDecoding) return;
  g_PhotoData.m_iCurrentScreen = g_PhotoData.m_iPrevScreen;
  KillTimer(Frame(), TID_PHOTO_SLIDESHOW);
  g_PhotoWnd.SetWholeWindowMode(0);
  LockInput(1000);
  if (g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_THUMBNAILS) {
    // Opening a picture may have cut the thumbnail run short. A worker still running carries on;
    // otherwise the page's thumbnails are dropped and made again, with the selection kept.
    if (PageIncomplete(m_nThumbnailsDecoded, false)) {
      g_PhotoView.ShowThumbnailLayout();
      g_PhotoView.SelectIndex(g_PhotoData.m_iCurrentItem);
      g_PhotoData.m_iSavedTopIndex = g_PhotoWnd.m_list.GetTopIndex();
      if (!m_thumbWorker.IsRegistered()) {
        UpdatePageLabel();
        FreeThumbnails();
        StartThumbnails();
      }
    } else {
      g_PhotoView.ShowThumbnailLayout();
      g_PhotoData.m_iSavedTopIndex = g_PhotoWnd.m_list.GetTopIndex();
      UpdatePageLabel();
    }
  }
  for (UINT b : {0u, 1u}) {
    g_PhotoWnd.ShowButton(b, 0);
    g_PhotoWnd.SetButtonDisabled(b, 0, 0);
  }
  g_PhotoWnd.SetLabelText(4, CString());
  g_PhotoWnd.m_labels[4].SetVisible(0);
}

void PhotoController::ShowThumbnailsFromTop() {
  g_PhotoData.m_iSavedTopIndex = 0;
  g_PhotoData.m_iCurrentItem = 0;
  g_PhotoView.SelectIndex(0);
  UpdatePageLabel();
  g_PhotoView.ShowThumbnailLayout();
  FreeThumbnails();
  StartThumbnails();
}

// A complete page comes back as it was left, with the same top and selection. An incomplete one
// starts over at the first page with entry 0: with 19 entries and top 16, that happens when fewer
// than 3 thumbnails were decoded.
void PhotoController::BackToThumbnails() {
  if (PageIncomplete(m_nThumbnailsDecoded, true)) {
    g_PhotoData.m_iPrevScreen = g_PhotoData.m_iCurrentScreen;
    g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_THUMBNAILS;
    ShowThumbnailsFromTop();
  } else {
    g_PhotoData.m_iSavedTopIndex = g_PhotoWnd.m_list.GetTopIndex();
    g_PhotoData.m_iPrevScreen = g_PhotoData.m_iCurrentScreen;
    g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_THUMBNAILS;
    g_PhotoView.ShowThumbnailLayout();
    UpdatePageLabel();
  }
}

BOOL PhotoController::NextThumbnailPage() {
  int p = 8, top = g_PhotoWnd.m_list.GetTopIndex();
  // Refuses a page that would be empty. With 16 entries, top 8 is the last page because 8 + 8 >=
  // 16; with 17 there is one more, holding a single entry.
  if (top + p >= g_PhotoBrowseList.GetCount()) return FALSE;
  g_PhotoWnd.m_list.SetTopIndex(top + p);
  g_PhotoData.m_iSavedTopIndex = top + p;
  // A run under way is not restarted below, so the new top is published through this atomic.
  m_thumbnailTop = top + p;
  UpdatePageLabel();
  g_PhotoView.UpdatePageButtons();
  g_PhotoView.Redraw();
  if (!g_PhotoData.m_bThumbnailRunning) {
    FreeThumbnails();
    StopThumbnails();
    StartThumbnails();
  }
  return TRUE;
}

BOOL PhotoController::PrevThumbnailPage() {
  int p = 8, top = g_PhotoWnd.m_list.GetTopIndex();
  // A top below 8 is not moved to 0 but refused, so the pages stay 8 entries apart.
  if (top - p < 0) return FALSE;
  g_PhotoWnd.m_list.SetTopIndex(top - p);
  g_PhotoData.m_iSavedTopIndex = top - p;
  m_thumbnailTop = top - p;
  UpdatePageLabel();
  g_PhotoView.UpdatePageButtons();
  g_PhotoView.Redraw();
  if (!g_PhotoData.m_bThumbnailRunning) {
    FreeThumbnails();
    StopThumbnails();
    StartThumbnails();
  }
  return TRUE;
}

void PhotoController::UpdatePageLabel() {
  int n = g_PhotoBrowseList.GetCount();
  // Rounds up: 17 entries give 2 + 1 = 3 pages, and top 16 shows as "3/3". 16 entries give exactly
  // 2.
  int pages = n / 8 + (n % 8 ? 1 : 0);
  int page = g_PhotoWnd.m_list.GetTopIndex() / 8 + 1;
  WCHAR text[32];
  wsprintfW(text, u"%d/%d", page, pages);
  g_PhotoWnd.SetLabelText(3, CString(text));
}

// Deletes the file first and touches the lists just when that succeeded, so an entry never
// disappears while its picture is still on the card.
void PhotoController::DeleteSelected() {
  int i = g_PhotoWnd.m_list.GetSingleSelection();
  CString path;
  {
    CMediaListLock hold(g_PhotoBrowseList);
    const CMediaItem* e = g_PhotoBrowseList.GetAt(i);
    if (!e) return;
    path = CString(std::u16string_view(e->m_path));
  }
  if (!DeleteFileW(path)) {
    // The picture stays (a write-protected card): so does its entry, as after "no".
    platform::DebugPrintf("Photo delete failed: %s\n", WideToUtf8(path).c_str());
    if (g_PhotoData.m_iPrevScreen == PHOTO_SCREEN_THUMBNAILS || g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_DELETE)
      BackToThumbnails();
    return;
  }
  bool emptied;
  {
    // The thumbnail worker holds this lock for each entry, so the entry cannot vanish while it is
    // being worked on. The order is this lock, the browse list, then the saved list or the
    // surfaces; other code must keep it. The lock is left by hand, so no return may be put in
    // between.
    EnterCriticalSection(&PhotoDataLock());
    CMediaListLock a(g_PhotoBrowseList);
    CMediaItem* e = g_PhotoBrowseList.GetAt(i);
    // Tokens start at 1, so 0 means no thumbnail. Erasing the token frees the surface, which
    // nothing would refer to once the entry is gone.
    if (e->m_pictures[0].bitmap) {
      std::lock_guard<std::mutex> g(m_surfacesLock);
      m_surfaces.erase(e->m_pictures[0].bitmap);
    }
    // The last picture takes its folder with it, or the folder list would still offer an empty
    // folder. The count is tested before RemoveAt below, so 1 means this very picture.
    if (g_PhotoBrowseList.GetCount() == 1) {
      CString folder = GetParentFolder(path);
      CMediaListLock b(g_PhotoSavedList);
      // Runs backwards because removing an entry moves the later ones down.
      for (int k = g_PhotoSavedList.GetCount() - 1; k >= 0; --k)
        if (CString(std::u16string_view(g_PhotoSavedList.GetAt(k)->m_path)) == folder) g_PhotoSavedList.RemoveAt(k);
    }
    g_PhotoBrowseList.RemoveAt(i);
    emptied = g_PhotoBrowseList.GetCount() == 0;
    if (emptied) {
      // ShowMainView does not copy the folders back, so it has to happen here, while the locks are
      // held.
      g_PhotoSavedList.CopyTo(g_PhotoBrowseList);
    } else if (i >= g_PhotoBrowseList.GetCount()) {
      // After the last of 5 pictures goes, index 4 is past the end and becomes 3. Removing index 2
      // leaves 2, which is now the following picture.
      --i;
      g_PhotoData.m_iCurrentItem = i;
    }
    LeaveCriticalSection(&PhotoDataLock());
  }
  if (emptied) {
    ShowMainView();
    return;
  }
  g_PhotoWnd.m_list.SelectItem(i, FALSE);
  if (g_PhotoData.m_iPrevScreen == PHOTO_SCREEN_FOLDERS) {
    ShowMainView();
  } else if (g_PhotoData.m_iPrevScreen == PHOTO_SCREEN_THUMBNAILS) {
    g_PhotoData.m_iPrevScreen = PHOTO_SCREEN_DELETE;
    g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_THUMBNAILS;
    g_PhotoData.m_iSavedTopIndex = 0;
    g_PhotoData.m_iCurrentItem = 0;
    g_PhotoView.SelectIndex(0);
    g_PhotoView.ShowThumbnailLayout();
    StartThumbnails();
    UpdatePageLabel();
  }
}

void PhotoController::GoBackToFolders() {
  int screen = g_PhotoData.m_iCurrentScreen;
  if (screen == PHOTO_SCREEN_SLIDESHOW || screen == PHOTO_SCREEN_VIEWER) {
    // The order matters: LeaveViewer returns at once while m_bDecoding is set, and it may start a
    // thumbnail run, which is why StopThumbnails comes after it.
    StopDecode();
    LeaveViewer();
  }
  StopThumbnails();
  ShowMainView();
}

void PhotoController::OnStorageChange(UINT message, WPARAM wParam, LPARAM) {
  if (m_nState != 4) {
    // Seen while another mode is shown: the next show scans again.
    if (m_nState == 5) m_bListsStale = 1;
    return;
  }
  bool anyUsb = false;
  // One USB port in use is enough, so removing one of two sticks counts below as storage still
  // present and leads to a new scan.
  for (int port = 1; port <= 3; ++port) anyUsb = anyUsb || g_StorageStatus.GetUSBStatus(port) != 0;
  bool onFolders = g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_FOLDERS;
  auto clearBrowse = [&] {
    FreeThumbnails();
    CMediaListLock hold(g_PhotoBrowseList);
    g_PhotoBrowseList.Clear();
  };
  if (message == WM_SD_INSERTED) {
    g_StorageStatus.SetSDCardPresent(1);
    g_PhotoView.SetSDIcon(TRUE);
    if (!anyUsb) {
      StartLoadThread();
      g_PhotoView.UpdateListVisibility();
    } else {
      // Away from the folder screen the scan fills the saved list instead, so the pictures on view
      // are not replaced by folders.
      m_bListFlag = onFolders ? 1 : 0;
      StartLoadThread();
    }
  } else if (message == WM_SD_REMOVED) {
    g_StorageStatus.SetSDCardPresent(0);
    g_PhotoView.SetSDIcon(FALSE);
    if (!anyUsb) {
      // Nothing is left to scan, so the list is emptied before the folder screen is shown, and the
      // timer ends any loading state after 1 s.
      clearBrowse();
      GoBackToFolders();
      SetTimer(Frame(), TID_PHOTO_END_LOADING, 1000, nullptr);
    } else {
      g_PhotoView.ShowLoading();
      clearBrowse();
      GoBackToFolders();
      // GoBackToFolders has just brought up the folder screen, so the scan of the remaining
      // storage goes to the list on view.
      m_bListFlag = 1;
      StartLoadThread();
    }
  } else if (message == WM_USB_CHANGED) {
    g_PhotoView.SetUSBIcon(anyUsb);
    bool sd = g_StorageStatus.IsSDCardPresent();
    if (anyUsb) {
      if (sd) m_bListFlag = onFolders ? 1 : 0;
      StartLoadThread();
    } else if (!sd) {
      clearBrowse();
      // With the loading flag, so that timer 5174 ends the covering again.
      BeginLoading();
      GoBackToFolders();
      SetTimer(Frame(), TID_PHOTO_END_LOADING, 1000, nullptr);
    } else {
      platform::DebugPrintf("\n\n\n\n ---------------------- g_PhotoData.m_iCurrentScreen =%d",
                            int(g_PhotoData.m_iCurrentScreen));
      g_PhotoView.ShowLoading();
      clearBrowse();
      GoBackToFolders();
      m_bListFlag = 1;
      StartLoadThread();
    }
  }
  (void)wParam;
  if (message != WM_SD_REMOVED) g_PhotoView.Redraw();
}
