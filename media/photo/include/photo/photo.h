// The photo viewer, mode 32: folders of pictures on the SD card and the USB
// storage, pages of thumbnails, one picture full screen (by hand or as a timed
// slide show), deleting a picture and three viewing options.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "framework/skin.h"
#include "framework/window.h"
#include "kernel/types.h"
#include "media/image_loader.h"
#include "media/media_list.h"
#include "mfc/app.h"
#include "mfc/cstring.h"

enum : int {
  PHOTO_SCREEN_FOLDERS = 8,
  PHOTO_SCREEN_THUMBNAILS = 9,
  PHOTO_SCREEN_OPTIONS = 10,
  PHOTO_SCREEN_SLIDESHOW = 11,
  PHOTO_SCREEN_VIEWER = 12,
  PHOTO_SCREEN_DELETE = 13,
};

// Messages of the photo window (posted to the main frame).
enum : UINT {
  WM_PHOTO_BUTTON_DOWN = 9601,
  WM_PHOTO_BUTTON_UP = 9602,
  WM_PHOTO_RAW_DOWN = 9603,
  WM_PHOTO_RAW_UP = 9604,
  WM_PHOTO_FOLDER_ENTRY = 9607,
  WM_PHOTO_PICTURE_ENTRY = 9610,
  // Posted by the workers to the main frame when their result is ready for the UI thread.
  WM_PHOTO_SCAN_DONE = 9611,
  WM_PHOTO_FOLDER_DONE = 9612,
  WM_PHOTO_DECODE_DONE = 9613,
  WM_PHOTO_THUMBNAIL_DONE = 9614,
  WM_PHOTO_LIST_SELECTION = 9619,
  WM_PHOTO_WHOLE_UP = 9625,
  WM_PHOTO_WHOLE_DOWN = 9626,
};

// Frame timers of the photo viewer.
#define TID_PHOTO_SLIDESHOW 5167
#define TID_PHOTO_NEXT_PAGE 5168
#define TID_PHOTO_PREV_PAGE 5169
#define TID_PHOTO_DELETE_CONFIRM 5170
#define TID_PHOTO_INPUT_LOCK 5171
#define TID_PHOTO_END_LOADING 5174

// The least time the loading picture stays, in ms.
constexpr DWORD kPhotoLoadingMinimumMs = 500;
// A path of this length (folder, two characters, name) or more is passed over.
constexpr int kPhotoPathLimit = 511;

// One worker slot: a class-library thread at the platform's normal priority,
// stopped cooperatively through its stop flag and event, then joined.
class PhotoWorker {
 public:
  PhotoWorker();
  ~PhotoWorker();
  PhotoWorker(const PhotoWorker&) = delete;
  PhotoWorker& operator=(const PhotoWorker&) = delete;

  // Stops the one before, then starts proc(param).
  BOOL Start(AFX_THREADPROC proc, LPVOID param);
  // Asks the worker to stop, waits for it and frees the slot; nothing when empty.
  void Stop();
  // A worker was started and has not ended yet.
  BOOL IsRunning() const { return m_running.load(); }
  BOOL IsRegistered() const { return m_thread != nullptr && m_running.load(); }
  // On the worker: true when asked to stop.
  BOOL StopRequested() const { return m_stop.load(); }
  // On the worker: waits ms unless asked to stop; false when asked to stop.
  BOOL Wait(DWORD ms);
  // On the worker, as it returns.
  void MarkEnded() { m_running = false; }

 private:
  CWinThread* m_thread = nullptr;
  HANDLE m_stopEvent = nullptr;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};
};

class PhotoController {
 public:
  PhotoController();
  ~PhotoController();

  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void OnCommand(int index);
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnStorageChange(UINT message, WPARAM wParam, LPARAM lParam);
  void OnViewerTouchDown(int x, int y);
  void OnViewerTouchUp(int x, int y);

  void ShowMainView();
  void RestoreMainView();
  void StopToRunAnother();
  void Reset();
  int GetCurrentScreen() const;

  void LockInput(UINT ms);
  void StartDecode();
  void StopDecode();
  void LeaveViewer();
  void BackToThumbnails();
  void ShowNextPicture();
  void ShowPrevPicture();
  BOOL NextThumbnailPage();
  BOOL PrevThumbnailPage();
  void ResetOptions();
  void CloseOptions();
  void DeleteSelected();

  // Workers.
  void StartLoadThread();
  void StartFolderThread();
  void StopLoadThread();
  void StartThumbnails();
  void StopThumbnails();
  void FreeThumbnails();
  void BeginLoading();
  void EndLoading();
  void UpdatePageLabel();
  // Fills list with the folders (recursive) or the pictures of one folder below path.
  // 0 for the excluded folder, else 1. stop, when given, ends the walk early.
  static int ScanFolder(CMediaList& list, const CString& path, int storage, BOOL recursive,
                        const PhotoWorker* stop = nullptr);
  static BOOL FolderHasPicture(const CString& path);
  static BOOL AddFolderEntry(CMediaList& list, const CString& parent, const CString& name, int storage);
  static BOOL AddPictureEntry(CMediaList& list, const CString& folder, const CString& name, int storage);
  // The scan of one root into list, sorted as the list control sorts.
  static int ScanRoot(CMediaList& list, const CString& root, int storage, BOOL recursive,
                      const PhotoWorker* stop = nullptr);
  // Decodes a picture into a surface with the rotation option.
  BOOL DrawPicture(CImageLoader& loader, CDC* surface, const CString& path, int width, int height);

  // The thumbnail of an entry's picture token, for the list control (null when none).
  CDC* GetThumbnail(UINT token);
  size_t ThumbnailCount();

  // Worker bodies.
  static UINT LoadThreadProc(LPVOID param);
  static UINT FolderThreadProc(LPVOID param);
  static UINT ThumbnailThreadProc(LPVOID param);
  static UINT DecodeThreadProc(LPVOID param);

  UINT m_nState = 0;  // 0 idle, 2 and 4 after a scan, 4 active, 5 left for another mode, 6 resetting
  int m_nThumbnailsDecoded = 0;
  PhotoWorker m_listWorker;
  PhotoWorker m_spareWorker;
  PhotoWorker m_thumbWorker;
  PhotoWorker m_decodeWorker;
  // Made by the start-up work on the main thread (COM and the imaging factory);
  // each worker makes its own loader for its pictures.
  CImageLoader m_imageLoader;
  DWORD m_dwLoadStartTick = 0;
  UINT m_nExitCode = 0;
  BYTE m_bListFlag = 1;  // 1: the scan fills g_PhotoBrowseList, 0: g_PhotoSavedList
  // Storage changes while the folder list was not shown: the next show rescans.
  BYTE m_bListsStale = 0;

 private:
  void FinishScan();
  void FinishFolder();
  void FinishDecode();
  void ShowThumbnailsFromTop();
  void ScanRequests(BYTE* sd, BYTE* usb) const;
  HWND Frame() const;
  void GoBackToFolders();
  void RescanIfStale();

  // What a worker hands to the UI thread.
  // The frame the workers post to, taken on the UI thread.
  std::atomic<HWND> m_hWorkerFrame{nullptr};
  CMediaList m_scanResult;
  CMediaList m_folderResult;
  CString m_folderPath;
  int m_folderStorage = 0;
  int m_decodeIndex = -1;
  CString m_decodePath;
  CUL2DMemDC m_decodeSurface;
  std::atomic<int> m_thumbnailTop{0};
  // Thumbnail surfaces by token; the innermost lock, taken by drawing and the worker.
  std::mutex m_surfacesLock;
  std::map<UINT, std::unique_ptr<CUL2DMemDC>> m_surfaces;
  UINT m_nextToken = 1;
};

class PhotoView {
 public:
  // The photo window, child id 32 at 0,0,800,480.
  void Init(HWND parent);

  void ShowFolderListLayout();
  void ApplyFolderListLayout();
  void ShowThumbnailLayout();
  void ShowOptionLayout();
  void ShowDeleteLayout();
  void ShowPictureLayout();
  void ShowLoading();
  void HideLoading(BOOL redraw);
  int OnPaint(CDC& dc);

  void RefreshStatus();
  void RefreshAndRedraw();
  void Redraw();
  void SetSDIcon(BOOL present);
  void SetUSBIcon(BOOL present);
  void SetVolumeText(BOOL muted, int volume);
  void SetVolumeLabel(int volume);
  void SetMuteIcon(int volume, BOOL redraw);
  void SetAntennaLevel(int frame);
  void SetOptionIcons(int interval, int rotation, int caption);
  void SetClockLabels(const CString& date, const CString& time);
  void SetClockText(const CString& date, const CString& time);
  const CString& GetClockText() const { return m_clockText; }

  void SetupListLayout();
  void SetupThumbnailLayout();
  void SelectIndex(int i);
  void UpdateListVisibility();
  void UpdateSlideButton(int mode);
  void UpdateDeleteButton(int mode, BOOL redraw);
  void UpdatePageButtons();

 private:
  void HideAllElements();
  void CommonLayout();
  CString m_clockText;
};

// The lock of PhotoData's lock area, held by the thumbnail worker per entry.
CRITICAL_SECTION& PhotoDataLock();

// Interval option 5000/15000/25000 as its image frame 0/1/2.
int PhotoIntervalFrame(UINT interval);

extern PhotoController g_PhotoController;
extern CMediaList g_PhotoBrowseList;
extern CMediaList g_PhotoSavedList;
extern CUL2DWindow g_PhotoWnd;
extern PhotoView g_PhotoView;
