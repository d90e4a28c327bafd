// Music mode: its records in memory, the controller, the screen and its view.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "media/album_art.h"
#include "media/media_list.h"
#include "mfc/cstring.h"
#include "playback/deq.h"
#include "playback/filter_control.h"
#include "playback/media_file.h"
#include "playback/music_player.h"

// Messages and timers of music mode, on the main frame.
enum : UINT {
  WM_MUSIC_FILE_ENTRY = 9541,
  WM_MUSIC_FOLDER_ENTRY = 9542,
  WM_MUSIC_SEEK = 9543,
  WM_MUSIC_BUTTON_DOWN = 9548,
  WM_MUSIC_BUTTON_UP = 9549,
  // A storage worker has listed its folder (wParam = its kind); the UI thread takes it over.
  WM_MUSIC_WORKER_DONE = 9547,
  TID_MUSIC_PLAY_INDEX = 5085,
  TID_MUSIC_INPUT_LOCK = 5181,
};

class CWinThread;

// One worker of the music unit: stopped cooperatively and joined before the
// next of its kind starts; it lists into its own list only.
class MusicWorker {
 public:
  MusicWorker();
  ~MusicWorker();
  MusicWorker(const MusicWorker&) = delete;
  MusicWorker& operator=(const MusicWorker&) = delete;
  BOOL Start(UINT (*proc)(LPVOID), LPVOID param);
  void Stop();
  BOOL StopRequested() const;

  // What the worker hands over: the folder it listed and that listing.
  CString m_folder;
  CString m_lastFile;
  BYTE m_bLastExists = 0;
  BYTE m_bListed = 0;
  BYTE m_bWaitBusy = 0;  // the UI thread keeps the busy picture up its least time after the hand-over
  CMediaList m_list;

 private:
  CWinThread* m_thread = nullptr;
  volatile LONG m_stop = 0;
};

class MusicController {
 public:
  // Stops and joins every running worker (scan, SD card, USB).
  void StopWorkers();
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  UINT GetState() const { return m_nState; }
  // Buttons 0-16 of the full layout, 17-24 of the half; above 24 nothing.
  void OnCommand(UINT button);
  void LockInput(UINT ms);
  void PlayIndexLater(int index);
  // 1 started, 0 failed; the last file is written before the player opens it.
  // 1 when the player took the file: its start or its refusal follows.
  BOOL PlayFile(const CString& path);
  void PlayIndex(int index);
  void PlayNextPlayable();
  void PlayPreviousPlayable();
  void ReplayLastFile();
  void Next();
  void Previous();
  void PlayPause();
  void Pause();
  void Stop();
  void StopAndClear();
  BOOL Seek(int seconds);
  void SeekForward();
  void SeekBackward();
  void VolumeUp();
  void VolumeDown();
  void SetMute(BYTE mute);
  void ToggleShuffle();
  void CycleRepeat();
  void CycleEQ();
  // The player stopped, the lists without a current entry; state 0.
  void StopAndSaveTime();
  void ResetSettings();
  // Folder browsing and storage.
  BOOL BrowseFolder(const CString& folder);
  void ResetFolderList();
  void TakeBrowseListAsPlayList();
  void OpenListFolder(int index);
  void FolderUp();
  void OnStorageRemoved();
  void StartScanThread();
  void StartSDCardThread();
  void StartUSBThread();
  // The player's reports.
  static void OnPlayStarted();
  static void OnPlayPosition(int seconds);
  static void OnPlayEnd();
  static void OnPlayFailed();

  UINT m_nState = 0;      // 0 idle, 4 active in mode 16, 6 while stopping
  int m_nPlayIndex = -1;  // the index PlayIndexLater was given
  // The entry the player is still opening, and the way playing goes on if it fails.
  struct PendingStart {
    bool pending = false, forward = true;
    int item = -1;
  };
  PendingStart m_pending;

 private:
  static UINT WorkerProc(LPVOID param);
  void TakeOverScan();
  void TakeOverStorage(int kind);
  void StartStorageWorker(int kind);
  // The hand-over's rest, once the busy picture has stood its least time.
  void WaitOutBusy(int kind);
  void EndBusyWait(int kind);
  static void OnBusyWaitEnded(HWND, UINT, UINT_PTR id, DWORD);
  BYTE m_bPausedForStorage = 0;
  // Marks the playing entry in the browse list when it shows the play list's folder.
  void MarkPlayingEntry();
};

class MusicData {
 public:
  MusicData();
  BYTE NeedsRescan() const { return m_bNeedsRescan; }
  void SetNeedsRescan(BYTE v) { m_bNeedsRescan = v; }
  CString GetCurrentFolder() const { return m_currentFolder; }
  void SetCurrentFolder(const CString& folder) { m_currentFolder = folder; }
  void Reset();

  BYTE m_bNeedsRescan = 1;
  UINT m_nLayout = 0;  // 0 full screen, 1 half beside the navigation program
  CString m_currentFolder;
  CMediaList m_folderList;  // the browse list, shown by the list control
  CMediaList m_playList;
  CAlbumArt* m_pAlbumArt = nullptr;  // made at start-up, on the UI thread
  BYTE m_bHasAlbumArt = 0;
};

class MusicView {
 public:
  MusicView();
  // The music window, child id 16 at 0,0,800,480.
  void Init(HWND parent);
  void ShowMainLayout();
  void ShowPipLayout();
  void ShowBusy();
  void HideBusy();
  void RefreshStatus();
  // 1 the play picture on buttons 6 and 24, 0 the pause picture.
  void SetPlayState(int showPlay);
  void RedrawPlayButtons();
  void SetRepeatButton(UINT mode);
  void SetShuffleButton(BYTE on);
  void SetEQButton(UINT preset);
  void SetTitle(const CString& text);
  void SetArtist(const CString& text);
  void SetVolumeLevel(int level);
  void RedrawVolumeLevel();
  // The system volume of the general settings, 0 while its mute is on.
  void SetVolumeText(BYTE mute, int volume);
  void SetSDIcon(BYTE present);
  void SetUSBIcon(BYTE attached);
  void SetClockText(const CString& date, const CString& time);
  void RedrawClock();
  const CString& GetClockText() const { return m_clockText; }
  const CString& GetVolumeText() const { return m_volumeText; }
  void SetPipMuteButton(int volume, BYTE mute);
  // Seconds; a negative value leaves that part.
  void UpdateProgress(int elapsed, int total);
  BYTE LoadAlbumArt(const CString& path);
  void DrawAlbumArt(CDC& dc);
  void RedrawAlbumArt();
  void PaintAlbumArt(CDC& dc);
  void Redraw();

  HWND m_hWnd = nullptr;  // the music window, once built
  BYTE m_bBusy = 0;

 private:
  CString m_volumeText;
  CString m_clockText;
};

extern MusicController g_MusicController;
extern MusicData g_MusicData;
extern CUL2DWindow g_MusicWnd;
extern MusicView g_MusicView;
