// Movie mode: its controller, lists and workers, player and screen.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "media/media_list.h"
#include "mfc/cstring.h"
#include "playback/movie_player.h"

// Messages the movie window posts to the frame, and those of the movie workers.
enum MovieMessage : UINT {
  WM_MOVIE_BUTTON_DOWN = 9556,
  WM_MOVIE_BUTTON_UP = 9557,
  WM_MOVIE_FILE_ENTRY = 9566,
  WM_MOVIE_FOLDER_ENTRY = 9567,
  WM_MOVIE_PROGRESS = 9571,
  WM_MOVIE_VIDEO_TOUCH = 9573,
  // A worker's result (wParam its run number): the listing, then its end.
  WM_MOVIE_WORKER_LISTED = 9574,
  WM_MOVIE_WORKER_DONE = 9575,
};

// Frame timers of movie mode.
enum MovieTimer : UINT {
  MOVIE_TIMER_PLAY_LAST = 5104,
  MOVIE_TIMER_PLAY_INDEX = 5105,
  MOVIE_TIMER_SEEK = 5106,
  MOVIE_TIMER_CONTINUE = 5107,
  MOVIE_TIMER_BACK_AFTER_ERROR = 5108,
  MOVIE_TIMER_ERROR_POPUP = 5109,
  MOVIE_TIMER_NEXT = 5110,
  MOVIE_TIMER_PREVIOUS = 5111,
  MOVIE_TIMER_REVEAL = 5180,
  MOVIE_TIMER_INPUT_LOCK = 5182,
  MOVIE_TIMER_LAYOUT_KEY = 5201,
  MOVIE_TIMER_LAYOUT_KEY2 = 5202,
  MOVIE_TIMER_SCREEN_IDLE = 5210,  // armed by the full and half layouts; nothing acts on it
};

// The movie workers: the scan of the last file's folder on entry, and one each
// for an inserted card and an attached USB device.
enum MovieWorkerKind : int { MOVIE_WORKER_SCAN = 0, MOVIE_WORKER_SD = 1, MOVIE_WORKER_USB = 2 };

// The controller of movie mode (mode 8). Everything runs on the UI thread; the
// workers list into their own lists and hand them over with a post to the frame.
class MovieController {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void OnButtonDown(UINT index);
  void OnCommand(UINT index);
  UINT GetState() const { return m_nState; }

  // Play, pause, stop and the resume point.
  void PlayPause();
  void Pause();
  void StopPlayer();
  // Stops playing; retain 0 also sets the resume position to 0. Writes it.
  void StopPlayback(BYTE retain);
  void StopAndSaveTime();
  void SeekForward();
  void SeekBackward();
  BYTE Seek(UINT seconds);

  void VolumeUp();
  void VolumeDown();
  void SetMute(BYTE mute);
  void NextRepeatMode();
  void PrevRepeatMode();
  void ToggleSubtitle();
  void ToggleResume();
  void ResetOptions();

  // Layouts of the video.
  void ToggleVideoLayout();
  void ShowFullLayout();
  void RestoreMainView();
  void ApplyVideoRect(UINT screenMode);
  // Display layer off and the renderer's rectangle moved off the visible area.
  void HideVideo();
  void BlankScreen();
  // A delete that fails leaves file and entries as they were.
  void DeleteCurrentFile();
  // Input of the movie window off for that long; a new lock moves the end.
  void LockInput(UINT ms);

  // Lists and folders.
  void ResetFolderList();
  // One folder's entries into the movie window's list, sorted (the storage roots for "").
  BYTE BrowseFolder(const CString& folder);
  void CopyBrowserToPlayList();
  void OpenFolder(int index);
  void BrowseUp();
  void OnStorageRemoved();
  void OnSDCardInserted();
  void OnUsbAttached();

  // Workers. Each start first stops and joins the running one of its kind.
  void StartScanThread();
  void StopScanThread();
  void StartSDThread();
  void StopSDThread();
  void StartUsbThread();
  void StopUsbThread();
  // Stops and joins every worker (tests, the end of the program).
  void StopWorkers();
  BYTE IsWorkerRunning(int kind) const;
  // The UI thread's part of a worker's run, from its posts.
  void OnWorkerListed(int kind, UINT run);
  void OnWorkerDone(int kind, UINT run);
  // A worker body: lists into the worker's own list, posts and waits (see movie_workers.cpp).
  static UINT ScanThreadProc(LPVOID param);
  static UINT SDThreadProc(LPVOID param);
  static UINT UsbThreadProc(LPVOID param);
  void ScanLastFolder();
  void BrowseSDLastFolder();
  void ResumeFromSD();
  void BrowseUsbLastFolder();
  void ResumeFromUsb();

  // The playback sequence. StartPlay gives 1 when the player took the file:
  // its start (OnPlayStarted) or its refusal (OnPlayFailed) follows.
  BYTE StartPlay(const CString& path);
  void PlayIndex(int index);
  // Plays that list index from a 10 ms frame timer.
  void PlayIndexLater(int index);
  void PlayNext();
  void PlayPrevious();
  void PlayNextLater();
  void PlayPreviousLater();
  void ReplayCurrent();
  void ContinueAfterError();
  void StopAtListEnd();
  // The player's reports.
  void OnPlayStarted();
  void OnFirstFrame();
  void OnPlayPosition();
  void OnPlayFailed();

  UINT m_nState = 0;      // 0 idle, 4 active in mode 8, 6 while stopping
  int m_nPlayIndex = -1;  // the pending play index of timer 5105
  // Reveal pending: 1 from a file's start until timer 5180 shows the video; the
  // step that enables the movie screen leaves the video area alone meanwhile.
  BYTE m_bShown = 0;
  BYTE m_bVideoHidden = 0;  // HideVideo ran since the video was last placed
  UINT m_nSeekPosition = 0;  // the pending seek of timer 5106
  BYTE m_bPausedBySD = 0;
  BYTE m_bPausedByUsb = 0;  // the USB workers' shared paused byte
  // Seconds of playing since the resume point last reached its file.
  UINT m_nUnsavedSeconds = 0;

 private:
  // A start the player is still opening, and what its caller does with the outcome.
  enum class Opening { None, Chosen, Next, Previous };
  struct PendingStart {
    Opening from = Opening::None;
    int entry = -1;
    CString path;
  };
  PendingStart m_pending;
  void StartFailed(const PendingStart& start);
  void PlayNextLoop();
  void PlayPreviousLoop();
  void AfterPlayStart(int index, const CString& path);
  void StillPicture();
  void FullScreenCleanUp();
  void EndOfList();
  void RunWorker(int kind);
  void ApplyListing(int kind);
};

// The movie lists, the layout in force and the last subtitle line; no file.
class MovieData {
 public:
  BYTE NeedsRescan() const { return m_bNeedsRescan; }
  void SetNeedsRescan(BYTE v) { m_bNeedsRescan = v; }
  void SetCurrentFolder(const CString& folder) { m_currentFolder = folder; }
  // Layout 0, the roots, a rescan at the next visit; the lists stay.
  void Reset() {
    m_nScreenMode = 0;
    m_currentFolder = CString();
    m_bNeedsRescan = 1;
  }

  BYTE m_bNeedsRescan = 1;
  UINT m_nScreenMode = 0;  // 0 main list, 1 option, 2 full view, 3 delete, 4 half screen
  CMediaList m_playList;
  CMediaList m_folderList;  // the browser list that the list control shows
  CString m_currentFolder;
  CString m_subtitle;
};

// The movie screen: g_MovieWnd's elements, its five layouts and its status.
class MovieView {
 public:
  // The movie window, child id 8 at 0,0,800,480.
  void Init(HWND parent);
  void FinishInit();
  void ShowMainView();
  void ShowOptionView();
  // Only when the last file exists.
  void ShowDeleteView();
  void ShowPipView();
  void ShowFullView();
  void ShowLoading();
  // The loading picture's flags off; the worker repaints after its 3 s.
  void HideLoading();
  void ApplyVideoMode(UINT layout);
  void SetupMainProgressBar();
  void SetupPipProgressBar();
  // The window's paint callback: in full screen the key colour while video runs, else black.
  int PaintFullScreen(CDC& dc);

  // Storage icons, volumes, clock, and the three option pictures.
  void RefreshStatus();
  void SetSDIcon(BYTE present);
  void SetUSBIcon(BYTE attached);
  // The system volume labels: the volume, or "0" while muted.
  void SetVolumeText(BYTE mute, int volume);
  void RedrawVolume();
  void SetMovieVolumeText(int volume);
  void SetClockText(CString date, CString time);
  void SetDateTimeText(const CString& date, const CString& time);
  // 1 play symbol, 0 pause symbol, anything else nothing.
  void SetPlayState(int state);
  void RedrawPlayButtons();
  void ShowStopped(BYTE repaint);
  // Elapsed and total seconds; a negative value leaves the shown one. Repaints the band.
  void UpdateProgress(int elapsed, int total);
  void SetRepeatImage(UINT mode);
  void SetSubtitleImage(BYTE on);
  void SetResumeImage(BYTE on);
  void RedrawRepeatImage();
  void RedrawSubtitleImage();
  void RedrawResumeImage();
  void SetPipMuteButton(int volume, BYTE mute);
  void Redraw();
  void RedrawList();
  // Kept only while the video window shows video.
  void ShowSubtitle(LPCWSTR text);
  void SetSubtitleText(LPCWSTR text);
  void RedrawSDIcon();
  void RedrawUSBIcon();
  void RedrawMovieVolumeText();
  void RedrawClock();
  void RedrawLcdOffButton();
  void RedrawProgress();
  void RedrawPipMuteButton();
  void SetVolumeIcon(int volume, BYTE repaint);
  void HideVideoArea();
  void ShowVideoArea();
  void DisableButtons(const int* indexes, int count);
  void EnableButtons(const int* indexes, int count);
  void DisableQuickButtons();
  void EnableQuickButtons();
  void SetFmCaption(BYTE on);
  // The file-name label of the half layout, repainted alone when shown.
  void SetFileName(const CString& name);

  const CString& GetClockText() const { return m_clockText; }
  const CString& GetSubtitle() const;
  CString GetVolumeText() const;

  HWND m_hWnd = nullptr;  // the movie window, once built

 private:
  CString m_clockText;  // date and time as last set, for readers
};

extern MovieController g_MovieController;
extern MovieData g_MovieData;
extern CUL2DWindow g_MovieWnd;
extern MovieView g_MovieView;
