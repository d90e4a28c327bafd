// The shell's global service object: record files and start-up loading.
#pragma once

#include <cstdint>

#include "framework/skin.h"  // CUL2DMemDC
#include "media/media_list.h"

class CDListCtrl;
#include "kernel/types.h"
#include "mfc/cstring.h"

// A software version w.x.y.z from line 1 of an "INFO.txt".
struct SoftwareVersion {
  int part[4] = {0, 0, 0, 0};
  // The legacy single number w*1000 + x*100 + y*10 + z, for display only.
  int Number() const { return part[0] * 1000 + part[1] * 100 + part[2] * 10 + part[3]; }
  // Compares the four parts in order.
  int Compare(const SoftwareVersion& other) const;
  // Line 1 of an "INFO.txt": up to four decimal parts, each followed by one
  // separator character; missing parts are 0. False for no number or a negative part.
  static bool Parse(const char* line, SoftwareVersion* out);
  // A package folder name of at most 19 characters, naming one folder only.
  static bool IsPlainFolderName(const char* name);
};

class CShellManager {
 public:
  CShellManager();
  ~CShellManager() {}

  // Raw whole-record access. Reading succeeds only for a file of exactly size
  // bytes, and only then changes the buffer. Writing goes to a file beside the
  // target, is flushed and then takes the target's place; a short write fails.
  BOOL ReadConfigFile(LPCWSTR path, void* buffer, DWORD size);
  BOOL WriteConfigFile(LPCWSTR path, const void* buffer, DWORD size);

  // Each loader also rejects a record whose fields are out of range (the
  // general record instead mends each group that is out of range).
  BOOL LoadGeneralConfig();
  BOOL SaveGeneralConfig();
  BOOL LoadMusicTime();
  BOOL SaveMusicTime();
  BOOL LoadPhotoData();
  BOOL SavePhotoData();
  BOOL LoadGeneralMusicConfig();
  BOOL SaveGeneralMusicConfig();
  BOOL LoadDmbConfig();
  BOOL SaveDmbConfig();
  BOOL LoadMovieTime();
  BOOL SaveMovieTime();
  BOOL LoadGeneralMovieConfig();
  BOOL SaveGeneralMovieConfig();
  BOOL LoadTrackmarkSetting();
  BOOL SaveTrackmarkSetting();
  BOOL LoadMainThemeConfig();
  BOOL SaveMainThemeConfig();

  // Reads every record or writes its defaults, then applies volume, sound
  // output and the storage status.
  BOOL LoadAllConfigs();

  // Versions. The installed "\ResidentFlash\System\INFO.txt" and the card's
  // "\SDMMC DISK\LT900\INFO.txt".
  static bool ReadVersion(LPCWSTR path, SoftwareVersion* out);
  int GetInstalledVersion();
  int GetUpgradeVersion();
  // 1 only for a card version strictly newer than the installed one, never
  // when the card's descriptor is missing or unreadable.
  BOOL IsUpgradeVersionNewer();
  // "\SDMMC DISK\<package folder>", or empty when line 4 of the installed file
  // holds no plain folder name of at most 19 characters.
  CString GetUpgradeFolder();
  // Package size in bytes from line 5 of the card's file; -1 when unreadable.
  int64_t GetUpgradePackageSize();

  // The event log on the card, "SDMMC DISK\log_1.txt" and "log_2.txt", 3000
  // lines each; switching files empties the one taken over.
  BOOL WriteEventLog(int event);
  CString BuildLogTimeText();
  static int CountFileLines(const char* path);

  // Speed-dependent volume, stepped through SettingController::SetVolume 300 ms
  // apart; the raised volume is never saved as the user's.
  void ApplySpeedVolume(double meanKmh);
  // The user's own choice of volume (settings screen, remote keys): the floor
  // of the speed volume and the volume in RAM.
  void SetUserVolume(int step);
  // Called by SettingController::SetVolume after it saved the record; a volume
  // stored there outside the speed volume is the user's own again.
  BOOL SaveSettingVolume();

  CString GetDateText();
  CString GetTimeText();

  // Folder scans into a list control's media list. ScanFolder lists one folder,
  // or the storage roots for the empty string; it skips entries whose path
  // would reach 511 characters, hidden files, hidden or system folders and
  // folders without media of the list's kind. Always 1.
  BOOL ScanFolder(CDListCtrl* list, CString folder);
  BOOL AddFileItem(CDListCtrl* list, CString folder, CString name, int device);
  BOOL AddFolderItem(CDListCtrl* list, CString folder, CString name, int device);
  void ResetList(CDListCtrl* list);
  void OpenFolderItem(CDListCtrl* list, int index, CString& path);
  void OpenParentFolder(CDListCtrl* list, CString& path);
  // The list's first shown entry := the start of the page that holds index.
  void SetListPageTop(CDListCtrl* list, int index, int pageSize);

  // Thin operations on a media list; a null list counts as empty.
  int GetMediaItemCount(CMediaList* list);
  void GetMediaItemPath(CString& out, CMediaList* list, int index);
  // 1 file, 2 folder; 2 for an index out of range, so it is never played.
  int GetMediaItemType(CMediaList* list, int index);
  int FindFirstFileItem(CMediaList* list);
  void GetFirstItemFolder(CString& out, CMediaList* list);
  int FindMediaItem(CMediaList* list, CString path);
  int RemoveMediaItem(CMediaList* list, int index);
  void ClearCurrentMediaItem(CMediaList* list);
  // In range: that entry; below 0: the last; at or beyond the count: the first.
  void SetCurrentMediaItem(CMediaList* list, int index);
  int GetCurrentMediaIndex(CMediaList* list);
  BOOL HasNoCurrentMediaItem(CMediaList* list);
  int GetCurrentOrderIndex(CMediaList* list);
  int NextMediaItem(CMediaList* list);
  int PrevMediaItem(CMediaList* list);
  void BuildPlayOrder(CMediaList* list, int shuffle);
  void CopyMediaList(CMediaList* target, CMediaList* source);
  void SetMediaItemMark(CMediaList* list, int index, int value);
  void ClearMediaItemMarks(CMediaList* list);
  void ResetMediaItemState(CMediaList* list, int index);
  BOOL AreAllMediaItemStatesReset(CMediaList* list);

  // Screens by mode id: the main window's child with that control id.
  BOOL ShowView(int id);
  BOOL HideView(int id);
  BOOL PlaceView(int id);
  BOOL ShowViewOnTop(int id);
  HWND FindMainFrameWindow();
  HWND FindAlertPaneWindow();

  // Companion programs, started without waiting.
  HWND StartSatlink();  // the existing window, or the start's result
  BOOL StartAlertPane();
  BOOL StartFactoryProgram();
  BOOL StartUpgradeProgram();
  void CloseSatlink();
  void CloseAlertPane();
  // Frees the display-control library that the AV-out settings loaded.
  void UnloadDisplayControlLibrary();
  void ShowAndRaiseWindow(HWND window);
  void HideAndLowerWindow(HWND window);
  void RaiseWindowAndFocusShell(HWND window);
  // The emergency alert to AlertPane: WM_COPYDATA with wParam the registered
  // "CONTROLLER_TO_EWS_MSG", dwData the display mode, the UTF-16 text as data.
  BOOL SendEwsAlert(HWND window, DWORD byteCount, const void* data, DWORD displayMode);
  UINT GetEwsMessage();

  // Key colour of the players' video.
  int GetKeyColorMode() const { return m_nKeyColorMode; }
  COLORREF GetKeyColor() const { return m_nKeyColorMode == 1 ? 0x100010 : 0xF800F8; }
  // Stores the mode and applies it to the one player that is active.
  void SetKeyColorMode(int mode);

  // The display layer through the helper library "qvxdsshelper".
  void LoadLayerLibrary();
  BOOL IsLayerLibraryLoaded() const { return m_hDssHelper != nullptr; }
  void EnableLayer();
  void DisableLayer();

  BYTE m_bEnableLog = 0;  // 1 once the GPS log marker "\DataStorage\EnableLog" exists
  HWND m_hwndFrame = nullptr;
  HWND m_hwndAlertPane = nullptr;
  CUL2DMemDC m_memDC;  // the photo viewer's 800x480 surface; it creates it
  UINT m_nEwsMessage = 0;
  int m_nKeyColorMode = 1;
  HMODULE m_hDssHelper = nullptr;
  int (*m_pfnLayerEnable)(int layer) = nullptr;
  int (*m_pfnLayerDisable)(int layer) = nullptr;
  int m_nUserVolume = 0;
  UINT m_nLogFile = 0;
  UINT m_nLogLines = 1;
  double m_dSpeedHistory[5] = {};  // the last five speed reports in km/h, newest first
  double m_dSpeedMean = 0;

 private:
  void RefreshVolumeDisplay();
  // While the speed volume holds the volume above or below the user's own,
  // saves write m_nOwnVolume in its place.
  bool m_bSpeedRaised = false;
  bool m_bSpeedStepping = false;
  int m_nSpeedStep = 0;  // the step the speed volume set last
  int m_nOwnVolume = 0;
};

extern CShellManager g_ShellManager;
// The weekday names of the date text, indexed by the clock's day of the week (0 Sunday).
extern const WCHAR* const ShellWeekdayNames[7];
