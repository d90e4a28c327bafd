// Music playback: what the shell core calls of its controller and view.
#pragma once

#include "framework/window.h"
#include "kernel/types.h"
#include "media/media_list.h"
#include "mfc/cstring.h"
#include "playback/deq.h"
#include "playback/filter_control.h"
#include "playback/media_file.h"
#include "playback/music_player.h"

class MusicController {
 public:
  // Each acts only on the music screen's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // As the movie controller's, for the music window and lists.
  void LockInput(UINT ms);
  void ResetFolderList();
  void BrowseFolder(const CString& folder);
  void PlayIndexLater(int index);
  void StartScanThread();
  // The player stopped, index and time of both lists saved; state 0.
  void StopAndSaveTime();
  UINT m_nState = 0;  // 0 idle, 4 active in mode 16, 6 while stopping
  int m_nPlayIndex = -1;  // the index PlayIndexLater was given
};

// The album-art reader inside the music lists; it takes COM on the thread
// that builds it (multithreaded).
class CAlbumArt {
 public:
  void Construct();
};

class MusicData {
 public:
  CAlbumArt m_albumArt;
  BYTE NeedsRescan() const { return m_bNeedsRescan; }
  void SetNeedsRescan(BYTE v) { m_bNeedsRescan = v; }
  void SetCurrentFolder(const CString& folder) { m_currentFolder = folder; }

  BYTE m_bNeedsRescan = 0;
  UINT m_nLayout = 0;  // 0 full screen, 1 half beside the navigation program
  CMediaList m_playList;
  CMediaList m_folderList;
  CString m_currentFolder;
};

class MusicView {
 public:
  // The music window, child id 16 at 0,0,800,480.
  void Init(HWND parent);
  void SetClockText(const CString& date, const CString& time) { m_clockText = date + CString(u" ") + time; }
  void RedrawClock() { Redraw(); }
  const CString& GetClockText() const { return m_clockText; }
  // The volume labels: the volume, or "0" while muted.
  void SetVolumeText(BYTE mute, int volume);
  void Redraw();
  const CString& GetVolumeText() const { return m_volumeText; }
  // Layout 0 (800 x 480) and layout 1 (at x 400, 400 x 480).
  void ShowMainLayout();
  void ShowPipLayout();
  void RefreshStatus();
  void SetPlayState(int state);
  void UpdateProgress(int elapsed, int total);

  HWND m_hWnd = nullptr;  // the music window, once built

 private:
  CString m_volumeText;
  CString m_clockText;
};

extern MusicController g_MusicController;
extern MusicData g_MusicData;
extern CUL2DWindow g_MusicWnd;
extern MusicView g_MusicView;
