// Movie playback: what the shell core calls of its controller, player and view.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "media/media_list.h"
#include "mfc/cstring.h"
#include "playback/movie_player.h"

class MovieController {
 public:
  // Each acts only on the movie screen's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // Display layer off and the renderer's rectangle moved off the visible area.
  void HideVideo();
  // Input of the movie window off for that long.
  void LockInput(UINT ms);
  // Empties the movie window's list control.
  void ResetFolderList();
  // One folder's entries into the movie window's list (the storage roots for "").
  void BrowseFolder(const CString& folder);
  // Plays that list index from a 10 ms frame timer.
  void PlayIndexLater(int index);
  // The movie scan worker, which rebuilds the lists and plays on.
  void StartScanThread();
  // The player stopped and its position saved; state 0.
  void StopAndSaveTime();
  // The main view again with the video back in its rectangle.
  void RestoreMainView();

  UINT m_nState = 0;  // 0 idle, 4 active in mode 8, 6 while stopping
  int m_nPlayIndex = -1;  // the index PlayIndexLater was given
  BYTE m_bShown = 0;
  BYTE m_bVideoHidden = 0;
};

// The movie lists and the movie screen mode.
class MovieData {
 public:
  BYTE NeedsRescan() const { return m_bNeedsRescan; }
  void SetNeedsRescan(BYTE v) { m_bNeedsRescan = v; }
  void SetCurrentFolder(const CString& folder) { m_currentFolder = folder; }

  BYTE m_bNeedsRescan = 0;
  UINT m_nScreenMode = 0;  // 0 main list, 1 option, 2 full view, 3 delete, 4 half screen
  CMediaList m_playList;
  CMediaList m_folderList;
  CString m_currentFolder;
};

class MovieView {
 public:
  // The movie window, child id 8 at 0,0,800,480.
  void Init(HWND parent);
  void SetClockText(const CString& date, const CString& time) { m_clockText = date + CString(u" ") + time; }
  const CString& GetClockText() const { return m_clockText; }
  // Shows the subtitle only while the animated picture is in its full-screen
  // video mode (2).
  void ShowSubtitle(LPCWSTR text);
  const CString& GetSubtitle() const { return m_subtitle; }
  // The volume labels: the volume, or "0" while muted.
  void SetVolumeText(BYTE mute, int volume);
  void Redraw();
  void RedrawVolume() { Redraw(); }
  // The layouts of movie screen modes 0, 4 and 2.
  void ShowMainView();
  void ShowPipView();
  void ShowFullView();
  // Storage icons, volume, clock, repeat and subtitle buttons.
  void RefreshStatus();
  // 1 shows the play image on the play and pause buttons.
  void SetPlayState(int state);
  // Elapsed and total seconds; a negative value leaves the shown one.
  void UpdateProgress(int elapsed, int total);
  const CString& GetVolumeText() const { return m_volumeText; }

  HWND m_hWnd = nullptr;  // the movie window, once built

 private:
  CString m_volumeText;
  CString m_clockText;
  CString m_subtitle;
};

extern MovieController g_MovieController;
extern MovieData g_MovieData;
extern CUL2DWindow g_MovieWnd;
extern MovieView g_MovieView;
