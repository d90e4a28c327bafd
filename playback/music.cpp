// Music mode: the controller, folder browsing and storage reactions, and the
// records it keeps in memory.
#include "playback/music.h"

#include <algorithm>

#include "board/halport.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/sync.h"
#include "kernel/threads.h"
#include "mfc/app.h"
#include "shell/click_sound.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/module_trace.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/timers.h"
#include "user/windows.h"

using omnideck::TraceModuleCall;

// The global controller and its records are used from the UI thread. The worker threads fill a
// list of their own and hand it over by message instead of writing here.
MusicController g_MusicController;
MusicData g_MusicData;

namespace {

// The null check keeps an album art object that already exists, so a second call neither leaks nor
// replaces it.
void ConstructMusicScreen() {
  if (!g_MusicData.m_pAlbumArt) g_MusicData.m_pAlbumArt = new CAlbumArt;
}
platform::mfc::StartupRegistration s_row(kRowMusicScreen, "music screen", &ConstructMusicScreen);

constexpr int kPopupDmbWarning = 7;
constexpr int kPopupMovieWarning = 9;
constexpr int kEventMusicOff = 8;
constexpr int kPageRows = 6;
// These values index s_workers, s_starts, s_busyTimers and s_busyPlayIndex, and travel as the
// wParam of WM_MUSIC_WORKER_DONE. A new kind needs larger arrays, a higher bound in OnMessage and
// longer loops in OnBusyWaitEnded and StopWorkers.
enum WorkerKind { kScanWorker = 0, kSdWorker = 1, kUsbWorker = 2 };
constexpr int kTextChars = 255;
constexpr DWORD kBusyLeastMs = 2000;  // the busy picture stays at least this long

// Timers are known by window and id together, so setting and killing one must both go through the
// same window. The shell frame stands in while there is no main window.
HWND Frame() {
  if (HWND w = UL2DGetMainWindow()) return w;
  return g_ShellManager.m_hwndFrame;
}


// The list on screen and the list being played are separate, so the user can browse elsewhere
// while a track goes on. An index is good for both only while they hold the same folder.
CMediaList* Browse() { return &g_MusicData.m_folderList; }
CMediaList* PlayList() { return &g_MusicData.m_playList; }
CDListCtrl* ListCtrl() { return &g_MusicWnd.m_list; }

// The folder is taken from the play list's own entries, not stored apart. Comparing it with
// m_currentFolder tells whether the screen shows the folder being played.
CString PlayFolder() {
  CString folder;
  g_ShellManager.GetFirstItemFolder(folder, PlayList());
  return folder;
}

CString LastFile() { return CString(g_GeneralMusicConfig.GetLastFile()); }

// A text cut to the labels' store.
CString Cut(const CString& text) { return text.GetLength() > kTextChars ? text.Left(kTextChars) : text; }

void SaveConfig() { g_ShellManager.SaveGeneralMusicConfig(); }

// Declared early because OnMessage and OnPlayStarted need these two before the worker tables are
// defined further down.
bool BusyWaitPending();
bool IsCurrentRun(int kind, LPARAM run);

}  // namespace

MusicData::MusicData() = default;

// Only the rescan flag, layout, current folder and art flag go back to their starting values; both
// media lists and the album art object are left as they are.
void MusicData::Reset() {
  m_bNeedsRescan = 1;
  m_nLayout = 0;
  m_currentFolder = CString();
  m_bHasAlbumArt = 0;
}

// Messages and timers --------------------------------------------------------

void MusicController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MUSIC_FILE_ENTRY:
      g_ClickSound.Play();
      // PlayIndex does not touch the stored position, and OnPlayStarted seeks to it. Without this
      // zero, a tapped track would start at the second the previous one had reached.
      g_MusicTime.SetPosition(0);
      LockInput(1000);
      PlayIndexLater(int(wParam));
      break;
    case WM_MUSIC_FOLDER_ENTRY:
      g_ClickSound.Play();
      OpenListFolder(int(wParam));
      break;
    case WM_MUSIC_SEEK:
      g_ClickSound.Play();
      LockInput(1000);
      Seek(int(wParam));
      break;
    case WM_MUSIC_BUTTON_DOWN: g_ClickSound.Play(); break;
    case WM_MUSIC_BUTTON_UP: OnCommand(UINT(wParam)); break;
    case WM_MUSIC_WORKER_DONE:
      // The bound is tested first because the kind indexes s_starts. A hand-over whose run number
      // is no longer current comes from a stopped worker and is dropped.
      if (wParam >= 3 || !IsCurrentRun(int(wParam), lParam)) break;
      if (wParam == kScanWorker) TakeOverScan();
      else TakeOverStorage(int(wParam));
      break;
    case WM_SD_INSERTED:
      if (m_nState == 4) StartSDCardThread();
      break;
    case WM_SD_REMOVED:
      // The rescan is flagged in any state, while the lists and the player are dealt with at once
      // only in state 4.
      g_MusicData.SetNeedsRescan(1);
      if (m_nState == 4) OnStorageRemoved();
      break;
    case WM_USB_CHANGED: {
      int port = int(wParam);
      if (port < 1 || port > 3) break;
      // A port that is no longer ready is handled in any state, but one that has become ready
      // starts a listing only in state 4.
      if (g_StorageStatus.GetUSBStatus(port) != 1) {
        g_MusicData.SetNeedsRescan(1);
        OnStorageRemoved();
      } else if (m_nState == 4) {
        StartUSBThread();
      }
      break;
    }
    default: break;
  }
}

void MusicController::OnTimer(UINT_PTR id) {
  if (id == TID_MUSIC_PLAY_INDEX) {
    // A window timer repeats until it is killed, so it is killed first to make this a single shot.
    KillTimer(Frame(), TID_MUSIC_PLAY_INDEX);
    PlayIndex(m_nPlayIndex);
  } else if (id == TID_MUSIC_INPUT_LOCK) {
    KillTimer(Frame(), TID_MUSIC_INPUT_LOCK);
    g_MusicWnd.SetInputDisabled(0);
  }
}

// Every lock shares one timer id, so a new call restarts the time instead of adding a second
// timer. A lock of 1000 ms renewed after 600 ms ends 1600 ms after the first call.
void MusicController::LockInput(UINT ms) {
  TraceModuleCall("MusicController::LockInput", long(ms));
  g_MusicWnd.SetInputDisabled(1);
  SetTimer(Frame(), TID_MUSIC_INPUT_LOCK, ms, nullptr);
}

// Only one index is kept and the timer is shared, so of two quick requests the later one plays.
// The short delay lets the current message finish before PlayIndex runs.
void MusicController::PlayIndexLater(int index) {
  TraceModuleCall("MusicController::PlayIndexLater", index);
  m_nPlayIndex = index;
  SetTimer(Frame(), TID_MUSIC_PLAY_INDEX, 10, nullptr);
}

void MusicController::OnCommand(UINT button) {
  switch (button) {
    case 0:
      g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0);
      LockInput(1000);
      break;
    case 1:
      LockInput(1000);
      if (int popup = g_NavoController.NavigationStartPopup(); popup >= 0)
        g_ScenarioController.RunScenario(SCENARIO_POPUP, popup);
      else
        g_ScenarioController.RunScenario(SCENARIO_MUSIC_PIP, 0);
      break;
    case 2:
      LockInput(1000);
      if (g_GeneralConfigData.IsWarningOn()) g_ScenarioController.RunScenario(SCENARIO_POPUP, kPopupDmbWarning);
      else g_ScenarioController.RunScenario(SCENARIO_DMB, 0);
      break;
    case 3:
      LockInput(1000);
      if (g_GeneralConfigData.IsWarningOn()) g_ScenarioController.RunScenario(SCENARIO_POPUP, kPopupMovieWarning);
      else g_ScenarioController.RunScenario(SCENARIO_MOVIE, 0);
      break;
    case 4:
      LockInput(1000);
      g_ScenarioController.RunScenario(SCENARIO_SETTING, 0);
      break;
    case 5:
    case 19:
      LockInput(1000);
      Previous();
      break;
    case 6:
    case 24:
      LockInput(1000);
      PlayPause();
      break;
    case 7:
      LockInput(1000);
      Stop();
      break;
    case 8:
    case 20:
      LockInput(1000);
      Next();
      break;
    case 9: CycleRepeat(); break;
    case 10: ToggleShuffle(); break;
    case 11: CycleEQ(); break;
    case 12: SetLCDPower(FALSE); break;
    case 13:
    case 18: {
      // Button 13 locks input even if the scenario state then refuses the exit; button 18 locks
      // only once the exit is going ahead.
      if (button == 13) LockInput(1000);
      if (g_ScenarioController.GetState() != 0) break;
      if (button == 18) LockInput(1000);
      g_MusicView.SetPlayState(1);
      g_MusicView.UpdateProgress(0, 0);
      m_nState = 0;
      StopAndSaveTime();
      // Button 18 leads to navigation in any case, button 13 only when the navigation controller
      // is in state 4, otherwise to the main menu.
      if (button == 18 || g_NavoController.m_nState == 4) g_ScenarioController.RunScenario(SCENARIO_NAVO, 0);
      else g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0);
      break;
    }
    case 14:
    case 23: VolumeUp(); break;
    case 15:
    case 22: VolumeDown(); break;
    case 16: FolderUp(); break;
    case 17: g_ScenarioController.RunScenario(SCENARIO_MUSIC, 0); break;
    case 21: SetMute(g_GeneralMusicConfig.IsMute() ? 0 : 1); break;
    default: break;
  }
}

// Playing ----------------------------------------------------------------------

BOOL MusicController::PlayFile(const CString& path) {
  LockInput(1000);
  g_GeneralMusicConfig.SetLastFile(path.GetString());
  SaveConfig();
  // The callbacks are set before Play, since its outcome is reported later through them and not by
  // the return value alone.
  g_MusicPlayCtl.SetStartedCallback(&MusicController::OnPlayStarted);
  g_MusicPlayCtl.SetPositionCallback(&MusicController::OnPlayPosition);
  g_MusicPlayCtl.SetEndCallback(&MusicController::OnPlayEnd);
  g_MusicPlayCtl.SetOpenFailedCallback(&MusicController::OnPlayFailed);
  // Cleared before each start, so a failure is not charged to an earlier item. Callers that want
  // the search to go on after a failure fill it in once this returns 1; the player's report comes
  // by window message, so it cannot overtake them.
  m_pending = PendingStart{};
  return g_MusicPlayCtl.Play(std::u16string(path.GetString())) ? 1 : 0;
}

// The index counts in the folder on screen. If another folder was playing, the shown list first
// becomes the play list, so that the same index fits both. The stored position is left alone:
// callers that want the track from its beginning zero it beforehand.
void MusicController::PlayIndex(int i) {
  CString folder = PlayFolder();
  g_ShellManager.ClearMediaItemMarks(Browse());
  g_ShellManager.SetMediaItemMark(Browse(), i, 1);
  if (folder.Compare(g_MusicData.m_currentFolder) != 0) g_ShellManager.CopyMediaList(PlayList(), Browse());
  g_ShellManager.SetCurrentMediaItem(PlayList(), i);
  g_ShellManager.BuildPlayOrder(PlayList(), g_GeneralMusicConfig.GetShuffle());
  g_MusicPlayCtl.SetVolume(int(g_GeneralMusicConfig.GetVolume()));
  g_MusicView.SetPlayState(1);
  g_MusicView.Redraw();
  // An item's state is reset once it proves unplayable, so with all of them reset there is nothing
  // left to try.
  if (g_ShellManager.AreAllMediaItemStatesReset(PlayList())) return;
  CString path;
  g_ShellManager.GetMediaItemPath(path, PlayList(), i);
  if (g_ShellManager.GetMediaItemType(PlayList(), i) != MEDIA_ITEM_FOLDER && PlayFile(path) == 1) {
    // A return of 1 means only that opening has begun. The item and the forward direction are kept
    // so that OnPlayFailed can carry on from here.
    m_pending = {true, true, i};
    g_GeneralMusicConfig.SetLastFile(path.GetString());
    SaveConfig();
    return;
  }
  // A folder entry, or a file refused straight away, is ruled out and the search moves forward.
  g_ShellManager.ResetMediaItemState(PlayList(), i);
  PlayNextPlayable();
}

namespace {
// Next and previous share their loop; only the step and the folder rule differ.
// A file the player refuses once it has tried it takes the loop on from there.
void PlayOn(bool forward) {
  // The next track must start at its beginning, because OnPlayStarted seeks to the stored
  // position.
  g_MusicTime.SetPosition(0);
  CMediaList* play = PlayList();
  for (;;) {
    // The old index is read before the step, as the step moves the current item and the old
    // entry's mark still has to be removed.
    int before = g_ShellManager.GetCurrentMediaIndex(play);
    int item = forward ? g_ShellManager.NextMediaItem(play) : g_ShellManager.PrevMediaItem(play);
    bool same = PlayFolder().Compare(g_MusicData.m_currentFolder) == 0;
    // Marks and scrolling use play list indexes on the browse list, which is right only while both
    // show the same folder.
    if (same) {
      g_ShellManager.SetMediaItemMark(Browse(), before, 0);
      g_ShellManager.SetMediaItemMark(Browse(), item, 1);
      g_ShellManager.SetListPageTop(ListCtrl(), item, kPageRows);
    }
    // This ends the loop: each refused item below has its state reset, so a folder without one
    // playable file comes to a stop instead of going round for good.
    if (g_ShellManager.AreAllMediaItemStatesReset(play)) break;
    g_MusicView.SetPlayState(0);
    if (same) g_MusicView.Redraw();
    else g_MusicView.RedrawPlayButtons();
    CString path;
    g_ShellManager.GetMediaItemPath(path, play, item);
    // Going forward folder entries are passed over; going back they are tried and fail like a file.
    bool folder = g_ShellManager.GetMediaItemType(play, item) == MEDIA_ITEM_FOLDER;
    if ((!forward || !folder) && g_MusicController.PlayFile(path) == 1) {
      // The direction is kept with the item, so a file that fails while opening makes the search
      // go on the same way, backwards after Previous.
      g_MusicController.m_pending = {true, forward, item};
      g_GeneralMusicConfig.SetLastFile(path.GetString());
      SaveConfig();
      return;
    }
    // Ruled out, so that the test at the top of the loop can tell when nothing is left.
    g_ShellManager.ResetMediaItemState(play, item);
  }
  g_MusicView.SetPlayState(1);
  if (PlayFolder().Compare(g_MusicData.m_currentFolder) == 0) g_MusicView.Redraw();
  else g_MusicView.RedrawPlayButtons();
}
}  // namespace

void MusicController::PlayNextPlayable() { PlayOn(true); }

// The player reports here when a file it had accepted could not be opened. The record is copied
// and cleared before PlayOn, which may store a new one. Starts made by ReplayLastFile or a storage
// worker leave no record, so their failure does not set off a search.
void MusicController::OnPlayFailed() {
  MusicController& c = g_MusicController;
  PendingStart failed = c.m_pending;
  c.m_pending = PendingStart{};
  if (!failed.pending) return;
  g_ShellManager.ResetMediaItemState(PlayList(), failed.item);
  PlayOn(failed.forward);
}
void MusicController::PlayPreviousPlayable() { PlayOn(false); }

void MusicController::ReplayLastFile() {
  g_MusicTime.SetPosition(0);
  PlayFile(LastFile());
}

namespace {
void EndOfList() {
  g_MusicController.StopAndClear();
  g_GeneralMusicConfig.SetLastFile(u"");
  g_MusicTime.SetPosition(0);
}
}  // namespace

// Also called when a track ends by itself, so the repeat mode decides here what follows. Mode 0
// stops at the last item: in a list of 5, index 4 ends the list and index 3 moves on. Mode 1
// always steps, and mode 2 starts the same file again.
void MusicController::Next() {
  if (m_nState != 4) return;
  switch (g_GeneralMusicConfig.GetRepeat()) {
    case 0:
      if (g_ShellManager.GetCurrentMediaIndex(PlayList()) >= g_ShellManager.GetMediaItemCount(PlayList()) - 1)
        EndOfList();
      else
        PlayNextPlayable();
      break;
    case 1: PlayNextPlayable(); break;
    case 2: ReplayLastFile(); break;
    default: break;
  }
}

void MusicController::Previous() {
  if (m_nState != 4) return;
  switch (g_GeneralMusicConfig.GetRepeat()) {
    case 0:
      // The comparison is with the first file, not index 0, since folder entries may stand before
      // it. With two folders ahead of the files, index 2 already counts as the start.
      if (g_ShellManager.GetCurrentMediaIndex(PlayList()) <= g_ShellManager.FindFirstFileItem(PlayList()))
        EndOfList();
      else
        PlayPreviousPlayable();
      break;
    case 1: PlayPreviousPlayable(); break;
    case 2: ReplayLastFile(); break;
    default: break;
  }
}

void MusicController::Pause() {
  if (m_nState == 4) g_MusicPlayCtl.Pause();
}

// Player state 1 is playing and 2 is paused. In any other state the last file is started again,
// provided it still exists.
void MusicController::PlayPause() {
  switch (g_MusicPlayCtl.GetPlayState()) {
    case 1:
      Pause();
      g_MusicView.SetPlayState(1);
      break;
    case 2:
      g_MusicPlayCtl.Resume();
      g_MusicView.SetPlayState(0);
      break;
    default: {
      if (m_nState != 4) break;
      CString last = LastFile();
      if (last.IsEmpty() || !MediaFileExists(last.GetString())) break;
      // The search is in the browse list because PlayIndex takes an index into that list. A last
      // file that is not in the shown folder falls back to entry 0, and an empty list starts
      // nothing.
      int i = g_ShellManager.FindMediaItem(Browse(), last);
      if (i < 0) {
        if (Browse()->GetCount() == 0) return;
        i = 0;
      }
      g_ShellManager.SetListPageTop(ListCtrl(), i, kPageRows);
      PlayIndexLater(i);
      break;
    }
  }
  g_MusicView.RedrawPlayButtons();
}

// Marks, title and artist stay, unlike in StopAndClear, so the user still sees what was chosen.
// The zeroed position is saved, and a later start begins at the front.
void MusicController::Stop() {
  g_MusicPlayCtl.Stop();
  g_MusicTime.SetPosition(0);
  g_MusicTime.SetDuration(0);
  g_ShellManager.SaveMusicTime();
  g_MusicView.SetPlayState(1);
  g_MusicView.UpdateProgress(0, 0);
  g_MusicView.Redraw();
}

void MusicController::StopAndClear() {
  g_MusicPlayCtl.Stop();
  g_ShellManager.ClearCurrentMediaItem(PlayList());
  g_ShellManager.ClearMediaItemMarks(Browse());
  g_ShellManager.SetListPageTop(ListCtrl(), 0, kPageRows);
  g_MusicView.LoadAlbumArt(CString());
  g_MusicView.SetTitle(CString());
  g_MusicView.SetArtist(CString());
  g_MusicView.UpdateProgress(0, 0);
  g_MusicView.SetPlayState(1);
  g_MusicView.Redraw();
}

// The result tells only that the controller was in state 4; whether the player could really move
// is not passed on.
BOOL MusicController::Seek(int seconds) {
  if (m_nState != 4) return 0;
  g_MusicPlayCtl.Seek(seconds);
  g_MusicView.UpdateProgress(seconds, int(g_MusicPlayCtl.GetDuration()));
  return 1;
}

void MusicController::SeekForward() {
  int state = g_MusicPlayCtl.GetPlayState();
  if (state != 1 && state != 2) return;
  UINT pos = g_MusicTime.GetPosition(), dur = g_MusicTime.GetDuration();
  if (pos >= dur) return;
  // The step is held to the duration: at 235 of 240 seconds it goes to 240, not 245.
  Seek(int(std::min(pos + 10, dur)));
}

void MusicController::SeekBackward() {
  int state = g_MusicPlayCtl.GetPlayState();
  if (state != 1 && state != 2) return;
  UINT pos = g_MusicTime.GetPosition();
  // The position is unsigned, so subtracting 10 from 7 would wrap to a huge number; anything up to
  // 10 goes to 0.
  Seek(pos > 10 ? int(pos - 10) : 0);
}

// Settings -----------------------------------------------------------------------

namespace {
// A volume step also ends muting, in the settings and on the button, so that the level shown is
// the level heard.
void AfterVolumeStep(UINT volume) {
  g_GeneralMusicConfig.SetVolume(volume);
  g_GeneralMusicConfig.SetMute(0);
  g_MusicView.SetPipMuteButton(int(volume), 0);
  g_MusicView.SetVolumeLevel(int(volume));
  g_MusicView.RedrawVolumeLevel();
  SaveConfig();
  g_MusicView.Redraw();
  g_MusicPlayCtl.SetVolume(int(volume));
}
}  // namespace

// Levels run from 0 to 10. At 10 the sum of 11 is cut back to 10, and VolumeDown tests for 0
// before subtracting because the value is unsigned.
void MusicController::VolumeUp() { AfterVolumeStep(std::min<UINT>(g_GeneralMusicConfig.GetVolume() + 1, 10)); }

void MusicController::VolumeDown() {
  UINT v = g_GeneralMusicConfig.GetVolume();
  AfterVolumeStep(v > 0 ? v - 1 : 0);
}

void MusicController::SetMute(BYTE mute) {
  g_GeneralMusicConfig.SetMute(mute);
  g_ShellManager.SaveGeneralConfig();
  SaveConfig();
  UINT v = g_GeneralMusicConfig.GetVolume();
  g_MusicView.SetPipMuteButton(int(v), mute);
  // Muting sends 0 to the player but leaves the stored volume alone, so unmuting at a stored 6
  // brings back 6.
  g_MusicPlayCtl.SetVolume(mute != 1 && v != 0 ? int(v) : 0);
  g_MusicView.Redraw();
}

void MusicController::ToggleShuffle() {
  BYTE on = g_GeneralMusicConfig.GetShuffle() ? 0 : 1;
  g_GeneralMusicConfig.SetShuffle(on);
  SaveConfig();
  // The order is rebuilt at once, so the change already counts for the next step and not just for
  // the next list.
  g_ShellManager.BuildPlayOrder(PlayList(), on);
  g_MusicView.SetShuffleButton(on);
  g_MusicWnd.RedrawButton(10);
}

void MusicController::CycleRepeat() {
  // The modes go 0, 1, 2 and back to 0; Next and Previous act on these same numbers.
  UINT mode = (g_GeneralMusicConfig.GetRepeat() + 1) % 3;
  g_GeneralMusicConfig.SetRepeat(mode);
  SaveConfig();
  g_MusicView.SetRepeatButton(mode);
  g_MusicWnd.RedrawButton(9);
}

void MusicController::CycleEQ() {
  // The button goes through presets 0 to 4 and then back to 0, although the player itself takes
  // numbers up to 7.
  UINT preset = (g_GeneralMusicConfig.GetEQ() + 1) % 5;
  g_GeneralMusicConfig.SetEQ(preset);
  SaveConfig();
  g_MusicPlayCtl.SetEQ(int(preset));
  g_MusicView.SetEQButton(preset);
  g_MusicWnd.RedrawButton(11);
}

// The player's reports -------------------------------------------------------------

void MusicController::OnPlayStarted() {
  // The file has opened, so the record kept for a failure is no longer needed.
  g_MusicController.m_pending = PendingStart{};
  g_MusicPlayCtl.SetVolume(g_GeneralMusicConfig.IsMute() ? 0 : int(g_GeneralMusicConfig.GetVolume()));
  int p = int(g_MusicTime.GetPosition());
  int d = int(g_MusicPlayCtl.GetDuration());
  // The track resumes at the stored second if that lies inside it. A stored 95 in a 240 second
  // track seeks to 95; a stored 240, or a duration still reported as 0, starts at 0.
  if (p < d) g_MusicPlayCtl.Seek(p);
  else p = 0;
  g_MusicController.Seek(p);
  g_MusicView.SetPlayState(0);
  g_MusicView.UpdateProgress(p, d);
  g_MusicTime.SetDuration(UINT(d));
  g_MusicTime.SetPosition(UINT(p));
  CString title(u"Unknown"), artist(u"Unknown");
  WCHAR text[MEDIA_TEXT_CHARS];
  if (!g_MusicPlayCtl.HasTitle()) {
    // Without a title tag the file name is shown, so "Unknown" can remain only for the artist.
    title = GetFileName(LastFile());
  } else {
    g_MusicPlayCtl.GetTitle(text);
    title = CString(text);
  }
  if (g_MusicPlayCtl.HasArtist()) {
    g_MusicPlayCtl.GetArtist(text);
    artist = CString(text);
  }
  g_MusicView.SetTitle(Cut(title));
  g_MusicView.SetArtist(Cut(artist));
  if (g_MusicData.m_nLayout == 0) {
    g_MusicWnd.RedrawLabel(2);
    g_MusicWnd.RedrawLabel(3);
  } else {
    g_MusicWnd.RedrawLabel(6);
  }
  g_MusicView.LoadAlbumArt(LastFile());
  // A worker's pending busy wait hides the picture when its least time is up.
  if (g_MusicData.m_nLayout == 0 && g_MusicView.m_bBusy && !BusyWaitPending()) g_MusicView.HideBusy();
  g_MusicView.Redraw();
  g_MusicView.RedrawAlbumArt();
  if (p == 0) g_MusicView.UpdateProgress(1, d);
}

void MusicController::OnPlayPosition(int p) {
  if (g_MusicController.m_nState != 4) return;
  g_MusicView.UpdateProgress(p, int(g_MusicTime.GetDuration()));
  // Reports of 0 and 1 do not overwrite the stored position, so a track that has only just started
  // keeps the value set in OnPlayStarted.
  if (p > 1) g_MusicTime.SetPosition(UINT(p));
  g_MusicTime.SetDuration(g_MusicTime.GetDuration());
  g_ShellManager.SaveMusicTime();
}

void MusicController::OnPlayEnd() { g_MusicController.Next(); }

void MusicController::StopAndSaveTime() {
  TraceModuleCall("MusicController::StopAndSaveTime");
  g_ShellManager.WriteEventLog(kEventMusicOff);
  // State 6 holds while things are taken down. Next, Previous, Seek and OnPlayPosition act only in
  // state 4, so a late report cannot start or store anything. The stored position is not touched
  // here and remains for a later resume.
  m_nState = 6;
  g_MusicPlayCtl.Stop();
  g_ShellManager.ClearCurrentMediaItem(PlayList());
  g_ShellManager.ClearMediaItemMarks(Browse());
  g_MusicView.SetTitle(CString());
  g_MusicView.SetArtist(CString());
  m_nState = 0;
}

void MusicController::ResetSettings() {
  g_MusicData.SetNeedsRescan(1);
  g_MusicView.SetPlayState(1);
  g_MusicView.SetTitle(CString());
  g_MusicView.SetArtist(CString());
  g_GeneralMusicConfig.ResetVolume();
  g_GeneralMusicConfig.ResetMute();
  g_MusicPlayCtl.SetVolume(8);
  g_MusicView.RefreshStatus();
  g_MusicView.UpdateProgress(0, 0);
  g_ShellManager.ClearMediaItemMarks(PlayList());
  g_ShellManager.ClearMediaItemMarks(Browse());
  // The control is pointed at each list in turn to clear both. It must end on the browse list,
  // because scans go through the control and their results are then read from that list.
  ListCtrl()->SetMediaList(PlayList());
  ListCtrl()->Clear(FALSE);
  ListCtrl()->SetMediaList(Browse());
  ListCtrl()->Clear(FALSE);
  g_MusicView.Redraw();
}

// Folders --------------------------------------------------------------------------

BOOL MusicController::BrowseFolder(const CString& folder) {
  TraceModuleCall("MusicController::BrowseFolder", long(folder.GetLength()));
  g_ShellManager.ScanFolder(ListCtrl(), folder);
  ListCtrl()->Sort();
  return 1;
}

void MusicController::ResetFolderList() {
  TraceModuleCall("MusicController::ResetFolderList");
  g_ShellManager.ResetList(ListCtrl());
  ListCtrl()->SetTopIndex(0);
}

void MusicController::TakeBrowseListAsPlayList() { g_ShellManager.CopyMediaList(PlayList(), Browse()); }

void MusicController::MarkPlayingEntry() {
  // The play list's index is used on the browse list below, which holds only when both show the
  // same folder.
  if (PlayFolder().Compare(g_MusicData.m_currentFolder) != 0 || PlayList()->GetCount() == 0) return;
  int item = PlayList()->GetCurrentItemIndex();
  if (item < 0) return;
  g_ShellManager.ClearMediaItemMarks(Browse());
  g_ShellManager.SetMediaItemMark(Browse(), item, 1);
  g_ShellManager.SetListPageTop(ListCtrl(), item, kPageRows);
}

void MusicController::OpenListFolder(int i) {
  CString playFolder = PlayFolder();
  CString path;
  // The path is read before the list is replaced, since the index means nothing afterwards.
  g_ShellManager.GetMediaItemPath(path, Browse(), i);
  g_MusicData.m_currentFolder = path;
  // Returning to the folder being played copies the play list back instead of scanning again. The
  // indexes then agree and MarkPlayingEntry can mark the current track.
  if (path.Compare(playFolder) == 0 && g_MusicPlayCtl.GetPlayState() != 0) {
    g_ShellManager.CopyMediaList(Browse(), PlayList());
    g_ShellManager.ClearMediaItemMarks(Browse());
    MarkPlayingEntry();
  } else {
    g_ShellManager.OpenFolderItem(ListCtrl(), i, path);
  }
  g_MusicWnd.RedrawList();
}

void MusicController::FolderUp() {
  NKDbgPrintfW(u"\nFoldername3:%s", g_MusicData.m_currentFolder.GetString());
  g_ShellManager.OpenParentFolder(ListCtrl(), g_MusicData.m_currentFolder);
  if (g_MusicPlayCtl.GetPlayState() != 0) MarkPlayingEntry();
  g_MusicWnd.RedrawList();
}

void MusicController::OnStorageRemoved() {
  CString playFolder = PlayFolder();
  // The folder being played and the folder on screen are tested apart, as they may lie on
  // different storage: losing one leaves the other as it was.
  if (!playFolder.IsEmpty() && !PathExists(playFolder.GetString())) {
    g_MusicPlayCtl.Stop();
    g_MusicView.UpdateProgress(0, 0);
    g_MusicView.SetPlayState(1);
    g_MusicView.LoadAlbumArt(CString());
    g_MusicView.SetTitle(CString());
    g_MusicView.SetArtist(CString());
  }
  const CString& shown = g_MusicData.m_currentFolder;
  if (!shown.IsEmpty() && !PathExists(shown.GetString())) {
    ResetFolderList();
    g_MusicData.m_currentFolder = CString();
    BrowseFolder(CString());
  }
  g_MusicView.SetSDIcon(g_StorageStatus.IsSDCardPresent() ? 1 : 0);
  BYTE usb = 0;
  // One ready port among the three is enough to keep the icon on.
  for (int port = 1; port <= 3; ++port) usb |= g_StorageStatus.GetUSBStatus(port) == 1;
  g_MusicView.SetUSBIcon(usb);
  g_MusicView.Redraw();
}

// Workers ------------------------------------------------------------------------

MusicWorker::MusicWorker() = default;

MusicWorker::~MusicWorker() {
  Stop();
}

BOOL MusicWorker::Start(UINT (*proc)(LPVOID), LPVOID param) {
  // The previous thread is joined first, so at most one thread per slot ever uses the slot's list
  // and fields.
  Stop();
  InterlockedExchange(&m_stop, 0);
  // Started suspended so that auto-delete can be turned off before it runs. Otherwise a thread
  // that ended quickly could delete the object that Stop still has to wait on and delete.
  CWinThread* t = AfxBeginThread(proc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!t) return FALSE;
  t->m_bAutoDelete = FALSE;
  m_thread = t;
  t->ResumeThread();
  return TRUE;
}

// Raises the flag, then waits for the thread to end; WorkerProc looks at the flag only after its
// listing. It must not be called from the worker itself, which would wait for its own end.
void MusicWorker::Stop() {
  if (!m_thread) return;
  InterlockedExchange(&m_stop, 1);
  WaitForSingleObject(m_thread->m_hThread, INFINITE);
  delete m_thread;
  m_thread = nullptr;
}

BOOL MusicWorker::StopRequested() const { return m_stop != 0; }


namespace {
struct WorkerStart {
  MusicController* self;
  int kind;
  LONG run;  // counts the starts of its kind: a stopped run's hand-over is stale
};
// Static, because each thread gets a pointer into this array and reads it for as long as it runs.
WorkerStart s_starts[3];
// Scan, SD card, USB: one slot each, outside the controller so that it stays a plain record.
MusicWorker s_workers[3];
// Looked up on the UI thread before each start, so the worker only has to post to it.
HWND s_frameForWorkers = nullptr;
// The UI thread's timer that ends each kind's busy wait (0: none pending), and the
// entry its hand-over plays afterwards.
UINT_PTR s_busyTimers[3];
int s_busyPlayIndex[3];

bool BusyWaitPending() { return s_busyTimers[0] || s_busyTimers[1] || s_busyTimers[2]; }
bool IsCurrentRun(int kind, LPARAM run) { return s_starts[kind].run == LONG(run); }

// A worker's slot emptied: the thread joined and its pending rest of the hand-over dropped.
void StopWorker(int kind) {
  // The thread is joined before the run number changes, as it reads that number when it posts.
  s_workers[kind].Stop();
  // A message already in the queue carries the old number. If run 4 had posted, this makes the
  // number 5 and the next start 6, so IsCurrentRun turns the 4 away.
  ++s_starts[kind].run;
  if (s_busyTimers[kind]) KillTimer(nullptr, s_busyTimers[kind]);
  s_busyTimers[kind] = 0;
}
}  // namespace

// The busy picture stays up kBusyLeastMs after the worker has listed. The UI
// thread waits for it with a timer of its own rather than a sleep, so that the
// screen and the player's reports go on meanwhile.
void MusicController::WaitOutBusy(int kind) {
  s_busyTimers[kind] = SetTimer(nullptr, 0, kBusyLeastMs, &MusicController::OnBusyWaitEnded);
  // If no timer can be had, the wait ends at once; otherwise the picture and the input lock would
  // stay for good.
  if (!s_busyTimers[kind]) EndBusyWait(kind);
}

// The timer has no window, so its id is the only link to a kind. The slot is cleared before the
// wait is ended, and an id that matches no slot, such as one StopWorker dropped, does nothing.
void CALLBACK MusicController::OnBusyWaitEnded(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  for (int kind = 0; kind < 3; ++kind)
    if (s_busyTimers[kind] == id) {
      s_busyTimers[kind] = 0;
      g_MusicController.EndBusyWait(kind);
    }
}

void MusicController::EndBusyWait(int kind) {
  if (g_MusicView.m_bBusy) g_MusicView.HideBusy();
  if (kind == kScanWorker) {
    // Play starts only now, after the picture has gone. The stored position is kept, so the last
    // file resumes where it was.
    if (s_workers[kind].m_bLastExists) PlayIndexLater(s_busyPlayIndex[kind]);
    // Input was shut off without a timer when the scan started; this lock brings the timer that
    // opens it again.
    LockInput(1000);
  } else {
    // Resume acts only on a paused player. If the hand-over has started another file, the player
    // is no longer paused and that file is not disturbed.
    if (m_bPausedForStorage) g_MusicPlayCtl.Resume();
    m_bPausedForStorage = 0;
    g_MusicWnd.SetInputDisabled(0);
  }
  g_MusicView.Redraw();
}

// The slow part off the UI thread: the folder listed into the worker's own
// list; then the UI thread takes over (lParam: which start of its kind).
UINT MusicController::WorkerProc(LPVOID param) {
  auto* start = static_cast<WorkerStart*>(param);
  MusicWorker& w = s_workers[start->kind];
  if (w.m_bListed) {
    CDListCtrl scan;
    scan.m_nKind = LIST_KIND_AUDIO;
    scan.SetRootDrives(1, 1);
    scan.SetMediaList(&w.m_list);
    w.m_list.Clear();
    g_ShellManager.ScanFolder(&scan, w.m_folder);
    scan.Sort();
  }
  // A stopped run posts nothing; one stopped just after this test is caught by its run number.
  if (w.StopRequested()) return 0;
  PostMessageW(s_frameForWorkers, WM_MUSIC_WORKER_DONE, WPARAM(start->kind), LPARAM(start->run));
  return 0;
}

void MusicController::StartScanThread() {
  TraceModuleCall("MusicController::StartScanThread");
  MusicWorker& w = s_workers[kScanWorker];
  StopWorker(kScanWorker);
  // An unlock timer still running from an earlier LockInput would open the input in the middle of
  // the scan.
  KillTimer(Frame(), TID_MUSIC_INPUT_LOCK);
  g_MusicWnd.SetInputDisabled(1);
  bool full = g_MusicData.m_nLayout == 0;
  if (full) g_MusicView.ShowBusy();
  w.m_lastFile = LastFile();
  // The last file decides which folder is listed: its own parent if it still exists, otherwise the
  // empty folder.
  w.m_bLastExists = !w.m_lastFile.IsEmpty() && MediaFileExists(w.m_lastFile.GetString());
  w.m_folder = w.m_bLastExists ? GetParentFolder(w.m_lastFile) : CString();
  w.m_bListed = 1;
  w.m_bWaitBusy = full;
  s_frameForWorkers = Frame();
  s_starts[kScanWorker] = {this, kScanWorker, s_starts[kScanWorker].run + 1};
  w.Start(&MusicController::WorkerProc, &s_starts[kScanWorker]);
}

// On the UI thread: the listing swapped in, the last file marked and played.
void MusicController::TakeOverScan() {
  MusicWorker& w = s_workers[kScanWorker];
  // Joined before the list is read. The thread posts as its last act, so this wait is short. The
  // run number stays, unlike in StopWorker.
  w.Stop();
  ResetFolderList();
  g_MusicData.m_currentFolder = w.m_folder;
  w.m_list.CopyTo(*Browse());
  TakeBrowseListAsPlayList();
  int i = -1;
  if (w.m_bLastExists) {
    i = g_ShellManager.FindMediaItem(Browse(), w.m_lastFile);
    g_ShellManager.SetListPageTop(ListCtrl(), i, kPageRows);
    g_ShellManager.SetMediaItemMark(Browse(), i, 1);
  }
  // Kept for EndBusyWait, which starts the track once the busy time is over.
  s_busyPlayIndex[kScanWorker] = i;
  if (w.m_bWaitBusy) WaitOutBusy(kScanWorker);
  else EndBusyWait(kScanWorker);
}

void MusicController::StartSDCardThread() { StartStorageWorker(kSdWorker); }
void MusicController::StartUSBThread() { StartStorageWorker(kUsbWorker); }

void MusicController::StartStorageWorker(int kind) {
  MusicWorker& w = s_workers[kind];
  StopWorker(kind);
  // A value of 0 means that no folder on a storage is shown. That decides below both whether to
  // pause and whether to list anew.
  int storage = g_MusicData.m_currentFolder.IsEmpty() ? 0 : GetStorageIdOfPath(g_MusicData.m_currentFolder);
  m_bPausedForStorage = 0;
  // Only a track that was playing is paused and noted, so EndBusyWait does not resume one the user
  // had paused.
  if (g_MusicPlayCtl.GetPlayState() == 1 && storage == 0) {
    g_MusicPlayCtl.Pause();
    m_bPausedForStorage = 1;
  }
  bool full = g_MusicData.m_nLayout == 0;
  if (full && g_MusicPlayCtl.GetPlayState() != 1) g_MusicView.ShowBusy();
  KillTimer(Frame(), TID_MUSIC_INPUT_LOCK);
  g_MusicWnd.SetInputDisabled(1);
  if (kind == kSdWorker) g_MusicView.SetSDIcon(1);
  else g_MusicView.SetUSBIcon(1);
  w.m_lastFile = LastFile();
  int lastStorage =
      !w.m_lastFile.IsEmpty() && MediaFileExists(w.m_lastFile.GetString()) ? GetStorageIdOfPath(w.m_lastFile) : 0;
  // Storage 4 goes with the SD worker and 1 to 3 with the USB ports. An inserted card takes over
  // with its last file even during play, while a USB device does so only when the player is
  // stopped.
  bool onIt = kind == kSdWorker ? lastStorage == 4
                                : lastStorage >= 1 && lastStorage <= 3 && g_MusicPlayCtl.GetPlayState() == 0;
  w.m_bLastExists = onIt;
  // Only a roots view or an empty list is listed anew.
  w.m_bListed = storage == 0;
  w.m_folder = onIt ? GetParentFolder(w.m_lastFile) : CString();
  w.m_bWaitBusy = full;
  s_frameForWorkers = Frame();
  s_starts[kind] = {this, kind, s_starts[kind].run + 1};
  w.Start(&MusicController::WorkerProc, &s_starts[kind]);
}

void MusicController::TakeOverStorage(int kind) {
  MusicWorker& w = s_workers[kind];
  w.Stop();
  // Armed first: the started report of the play below leaves the picture to it.
  if (w.m_bWaitBusy) WaitOutBusy(kind);
  if (w.m_bListed) {
    ResetFolderList();
    g_MusicData.m_currentFolder = w.m_folder;
    w.m_list.CopyTo(*Browse());
    TakeBrowseListAsPlayList();
    if (w.m_bLastExists) {
      int i = g_ShellManager.FindMediaItem(Browse(), w.m_lastFile);
      g_ShellManager.SetListPageTop(ListCtrl(), i, kPageRows);
      g_ShellManager.SetMediaItemMark(Browse(), i, 1);
      // PlayFile, unlike PlayIndex, does not touch the play list, so the current item is set here;
      // otherwise Next would step from the wrong place.
      g_ShellManager.SetCurrentMediaItem(PlayList(), i);
    }
    g_MusicView.Redraw();
  }
  // This does not depend on the listing: when a storage folder stays on screen, the last file on
  // the new storage still plays.
  if (w.m_bLastExists) PlayFile(w.m_lastFile);
  if (kind == kUsbWorker) {
    g_MusicWnd.SetLabelText(6, Cut(GetFileName(LastFile())));
    if (g_MusicData.m_nLayout == 1) g_MusicWnd.RedrawLabel(6);
  }
  if (!w.m_bWaitBusy) EndBusyWait(kind);
}

// Each running thread is joined and its pending busy wait dropped, so no hand-over from before
// this call is taken up afterwards.
void MusicController::StopWorkers() {
  for (int kind = 0; kind < 3; ++kind) StopWorker(kind);
}
