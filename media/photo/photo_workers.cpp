// The photo viewer's workers: the storage scan, the folder listing, the
// thumbnails of the page shown and the full-screen picture. Each works on its
// own private data and hands the result to the UI thread with a post to the
// frame, so no worker ever waits for the UI thread and a stop can always join.
#include "framework/list_ctrl.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/sync.h"
#include "photo/photo.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/windows.h"
#include "shell/module_trace.h"

// A manual-reset event, not signalled at first. Once a stop sets it, it stays set until the next
// Start, so a wait that begins after the stop ends at once too.
PhotoWorker::PhotoWorker() { m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// The thread is joined before the event is closed, because it may still be waiting on it.
PhotoWorker::~PhotoWorker() {
  Stop();
  if (m_stopEvent) CloseHandle(m_stopEvent);
}

// Runs one thread at a time: a previous one is stopped and joined first, and only then are the
// stop flag and event reset. Resetting earlier could hide the stop from the old thread.
BOOL PhotoWorker::Start(AFX_THREADPROC proc, LPVOID param) {
  Stop();
  m_stop = false;
  ResetEvent(m_stopEvent);
  m_running = true;
  // Created suspended so that automatic deletion is off and m_thread is set before any of the
  // thread's code runs. Otherwise a short thread could delete its own object, and Stop would wait
  // on a handle that is gone.
  CWinThread* t = AfxBeginThread(proc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!t) {
    m_running = false;
    return FALSE;
  }
  t->m_bAutoDelete = FALSE;
  m_thread = t;
  t->ResumeThread();
  return TRUE;
}

// Asks the thread to end and waits without limit, so each thread procedure has to check for a
// stop. It must not be called from the worker itself, which would wait for its own end. With no
// thread registered it does nothing.
void PhotoWorker::Stop() {
  if (!m_thread) return;
  m_stop = true;
  SetEvent(m_stopEvent);
  WaitForSingleObject(m_thread->m_hThread, INFINITE);
  delete m_thread;
  m_thread = nullptr;
  m_running = false;
}

// TRUE when the whole time has passed, FALSE when a stop came before or during the wait. Zero
// milliseconds returns TRUE without a wait, unless a stop was already asked for.
BOOL PhotoWorker::Wait(DWORD ms) {
  if (m_stop) return FALSE;
  if (ms == 0) return TRUE;
  return WaitForSingleObject(m_stopEvent, ms) != WAIT_OBJECT_0 && !m_stop;
}

namespace {

// Waits on the worker until the loading picture has stayed its least time.
BOOL WaitLoadingMinimum(PhotoWorker& worker, DWORD start) {
  DWORD passed = GetTickCount() - start;
  return worker.Wait(passed < kPhotoLoadingMinimumMs ? kPhotoLoadingMinimumMs - passed : 0);
}

// With a null window PostMessageW would post to the calling thread's own queue, where nobody reads
// it.
void PostToFrame(HWND frame, UINT message) {
  if (frame) PostMessageW(frame, message, 0, 0);
}

}  // namespace

// Scans the storages present at its start into m_scanResult, which FinishScan copies only after
// joining this thread, so the list needs no lock here.
UINT PhotoController::LoadThreadProc(LPVOID param) {
  auto* self = static_cast<PhotoController*>(param);
  PhotoWorker& me = self->m_listWorker;
  BYTE sd = 0, usb[3] = {0, 0, 0};
  self->ScanRequests(&sd, usb);
  self->m_scanResult.Clear();
  // The SD card is marked as storage 4; the USB entries carry their port, 1 to 3.
  if (sd) ScanRoot(self->m_scanResult, g_szSDRoot, 4, TRUE, &me);
  // Each USB root by its own port.
  for (int port = 1; port <= 3; ++port)
    if (usb[port - 1]) ScanRoot(self->m_scanResult, g_szUsbRoot[port - 1], port, TRUE, &me);
  // A stop during the scan or the wait suppresses the message, so a cancelled scan does not
  // announce a result.
  if (WaitLoadingMinimum(me, self->m_dwLoadStartTick)) PostToFrame(self->m_hWorkerFrame, WM_PHOTO_SCAN_DONE);
  me.MarkEnded();
  return 0;
}

// Lists the pictures of one folder, without those below it. The path and storage were copied
// before the thread started, so it does not read the browse list.
UINT PhotoController::FolderThreadProc(LPVOID param) {
  auto* self = static_cast<PhotoController*>(param);
  PhotoWorker& me = self->m_listWorker;
  self->m_folderResult.Clear();
  ScanRoot(self->m_folderResult, self->m_folderPath, self->m_folderStorage, FALSE, &me);
  if (WaitLoadingMinimum(me, self->m_dwLoadStartTick)) PostToFrame(self->m_hWorkerFrame, WM_PHOTO_FOLDER_DONE);
  me.MarkEnded();
  return 0;
}

// Decodes the page from m_thumbnailTop, one entry per turn of the loop. The shared lock is held
// for a whole entry, decoding included, so FreeThumbnails waits until that entry is done. Locks
// are taken in the order data lock, list, surfaces.
UINT PhotoController::ThumbnailThreadProc(LPVOID param) {
  auto* self = static_cast<PhotoController*>(param);
  PhotoWorker& me = self->m_thumbWorker;
  CImageLoader loader;
  loader.Init();
  g_PhotoData.m_bThumbnailRunning = 1;
  int top = self->m_thumbnailTop;
  int i = top;
  self->m_nThumbnailsDecoded = 0;
  HWND window = g_PhotoWnd.m_hWnd;
  for (;;) {
    if (me.StopRequested()) break;
    // A page turn moves the top; the worker ends at its next entry.
    EnterCriticalSection(&PhotoDataLock());
    // Ends on a stop, a moved top, the end of the page or the end of the list. From top 8 with 13
    // entries it handles 8 to 12.
    if (me.StopRequested() || self->m_thumbnailTop != top || i >= top + 8 || i >= g_PhotoBrowseList.GetCount()) {
      LeaveCriticalSection(&PhotoDataLock());
      break;
    }
    CString path;
    bool wanted = false;
    {
      CMediaListLock hold(g_PhotoBrowseList);
      const CMediaItem* e = g_PhotoBrowseList.GetAt(i);
      // Entries that already have a thumbnail are skipped, so starting again on the same page
      // decodes only what is missing.
      if (e && e->m_pictures[0].bitmap == 0 && e->m_kind == MEDIA_ITEM_FILE &&
          g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_THUMBNAILS) {
        path = CString(std::u16string_view(e->m_path));
        wanted = true;
      }
    }
    if (wanted) {
      auto surface = std::make_unique<CUL2DMemDC>();
      HDC wdc = GetDC(window);
      CDC ref;
      ref.Attach(wdc);
      surface->Create(ref, 131, 111);
      // The device context is only borrowed from the window: detaching it keeps the CDC destructor
      // from deleting it before it is released.
      ref.Detach();
      ReleaseDC(window, wdc);
      self->DrawPicture(loader, surface.get(), path, 129, 109);
      UINT token;
      {
        // The surface is stored before its token reaches the entry, so a paint that sees the token
        // also finds the surface.
        std::lock_guard<std::mutex> g(self->m_surfacesLock);
        token = self->m_nextToken++;
        self->m_surfaces[token] = std::move(surface);
      }
      bool stored = false;
      {
        CMediaListLock hold(g_PhotoBrowseList);
        CMediaItem* e = g_PhotoBrowseList.GetAt(i);
        // The list was unlocked while decoding and may hold other entries by now. The token is
        // stored only if the same path is still at this index without a thumbnail; otherwise the
        // surface is dropped again below.
        if (e && CString(std::u16string_view(e->m_path)) == path && e->m_pictures[0].bitmap == 0) {
          e->m_pictures[0].bitmap = token;
          e->m_pictures[0].useBitmap = 1;
          e->m_pictures[0].shown = 1;
          stored = true;
        }
      }
      if (!stored) {
        std::lock_guard<std::mutex> g(self->m_surfacesLock);
        self->m_surfaces.erase(token);
      } else {
        ++self->m_nThumbnailsDecoded;
        InvalidateRect(window, nullptr, FALSE);
      }
    }
    ++i;
    LeaveCriticalSection(&PhotoDataLock());
  }
  g_PhotoData.m_bThumbnailRunning = 0;
  PostToFrame(self->m_hWorkerFrame, WM_PHOTO_THUMBNAIL_DONE);
  me.MarkEnded();
  return 0;
}

// Draws into m_decodeSurface and not into m_memDC, which the UI thread paints from; FinishDecode
// copies it over after the join. A stop during decoding takes effect only when DrawPicture
// returns.
UINT PhotoController::DecodeThreadProc(LPVOID param) {
  auto* self = static_cast<PhotoController*>(param);
  PhotoWorker& me = self->m_decodeWorker;
  CImageLoader loader;
  loader.Init();
  CDC* surface = &self->m_decodeSurface;
  surface->FillSolidRect(0, 0, 800, 480, RGB(0, 0, 0));
  if (!me.StopRequested()) self->DrawPicture(loader, surface, self->m_decodePath, 800, 480);
  if (!me.StopRequested()) PostToFrame(self->m_hWorkerFrame, WM_PHOTO_DECODE_DONE);
  me.MarkEnded();
  return 0;
}

// Maps the rotation setting: 1 gives 270 degrees, 2 gives 90, and the rest 0. Setting 3 also
// passes true as the decoder's last argument.
BOOL PhotoController::DrawPicture(CImageLoader& loader, CDC* surface, const CString& path, int width, int height) {
  UINT rotation = g_GeneralConfigData.m_nPhotoRotation;
  int angle = rotation == 1 ? 270 : rotation == 2 ? 90 : 0;
  return loader.Decode(path, width, height, angle, surface, RGB(0, 0, 0), rotation == 3);
}

void PhotoController::ScanRequests(BYTE* sd, BYTE* usb) const {
  *sd = g_StorageStatus.IsSDCardPresent() ? 1 : 0;
  for (int port = 1; port <= 3; ++port) usb[port - 1] = g_StorageStatus.GetUSBStatus(port) ? 1 : 0;
}

// The surface stays owned by m_surfaces, so the pointer is good only until its token is erased or
// the map is cleared.
CDC* PhotoController::GetThumbnail(UINT token) {
  std::lock_guard<std::mutex> g(m_surfacesLock);
  auto it = m_surfaces.find(token);
  return it == m_surfaces.end() ? nullptr : it->second.get();
}

size_t PhotoController::ThumbnailCount() {
  std::lock_guard<std::mutex> g(m_surfacesLock);
  return m_surfaces.size();
}

// Resets the entries first and then destroys the surfaces, all under the locks, so no entry is
// left with the token of a freed surface.
void PhotoController::FreeThumbnails() {
  EnterCriticalSection(&PhotoDataLock());
  {
    CMediaListLock hold(g_PhotoBrowseList);
    for (int i = 0; i < g_PhotoBrowseList.GetCount(); ++i) {
      CMediaItem* e = g_PhotoBrowseList.GetAt(i);
      e->m_pictures[0].bitmap = 0;
      e->m_pictures[0].useBitmap = 0;
      e->m_pictures[0].shown = 0;
    }
    std::lock_guard<std::mutex> g(m_surfacesLock);
    m_surfaces.clear();
  }
  LeaveCriticalSection(&PhotoDataLock());
}

// The old worker is joined before anything it reads is changed. BeginLoading sets the start tick
// and the frame is stored before the new thread starts, since the thread uses both.
void PhotoController::StartLoadThread() {
  omnideck::TraceModuleCall("PhotoController::StartLoadThread");
  StopLoadThread();
  BeginLoading();
  g_PhotoData.m_bListing = 1;
  m_hWorkerFrame = Frame();
  m_listWorker.Start(&PhotoController::LoadThreadProc, this);
}

// Without a current entry it returns with the old worker stopped and no new one started.
void PhotoController::StartFolderThread() {
  StopLoadThread();
  // The entry's path and storage are copied now: the lists change before the listing ends.
  {
    CMediaListLock hold(g_PhotoBrowseList);
    const CMediaItem* e = g_PhotoBrowseList.GetAt(g_PhotoData.m_iCurrentItem);
    if (!e) return;
    m_folderPath = CString(std::u16string_view(e->m_path));
    m_folderStorage = e->m_storageId;
  }
  BeginLoading();
  g_PhotoData.m_bListing = 1;
  m_hWorkerFrame = Frame();
  m_listWorker.Start(&PhotoController::FolderThreadProc, this);
}

void PhotoController::StopLoadThread() {
  m_listWorker.Stop();
  g_PhotoData.m_bListing = 0;
}

void PhotoController::StartThumbnails() {
  if (m_thumbWorker.IsRegistered() || g_PhotoData.m_iCurrentScreen != PHOTO_SCREEN_THUMBNAILS ||
      g_PhotoData.m_bThumbnailRunning)
    return;
  m_thumbnailTop = g_PhotoData.m_iSavedTopIndex;
  // Set here as well as in the thread, so a second call is refused even before the thread has
  // begun to run.
  g_PhotoData.m_bThumbnailRunning = 1;
  m_hWorkerFrame = Frame();
  m_thumbWorker.Start(&PhotoController::ThumbnailThreadProc, this);
  g_PhotoView.UpdatePageButtons();
}

void PhotoController::StopThumbnails() {
  if (m_thumbWorker.IsRegistered())
    platform::DebugPrintf("\n\n\n\n ------------------------ Exit code =%d", int(m_nExitCode));
  m_thumbWorker.Stop();
  g_PhotoData.m_bThumbnailRunning = 0;
}

void PhotoController::StopDecode() {
  m_decodeWorker.Stop();
  g_PhotoData.m_bDecoding = 0;
}

void PhotoController::BeginLoading() {
  m_dwLoadStartTick = GetTickCount();
  g_PhotoView.UpdateListVisibility();
  // Set before ShowLoading, which paints at once and would otherwise leave out the loading
  // picture.
  g_PhotoData.m_bLoading = 1;
  g_PhotoView.ShowLoading();
}

void PhotoController::EndLoading() {
  g_PhotoView.UpdateListVisibility();
  g_PhotoData.m_bLoading = 0;
  g_PhotoView.HideLoading(TRUE);
}

// Takes over the scan's result on the UI thread. The join comes first, so nothing writes to
// m_scanResult while it is copied.
void PhotoController::FinishScan() {
  m_listWorker.Stop();
  {
    // With the flag set the folders go into the browse list, otherwise into the saved list, which
    // leaves the browse list alone. The flag is set again below, so the next scan fills the browse
    // list.
    CMediaList& target = m_bListFlag ? g_PhotoBrowseList : g_PhotoSavedList;
    CMediaListLock hold(target);
    m_scanResult.CopyTo(target);
  }
  m_scanResult.Clear();
  g_PhotoView.UpdateListVisibility();
  g_PhotoWnd.m_list.SetMediaList(&g_PhotoBrowseList);
  g_PhotoWnd.m_list.SelectItem(0, FALSE);
  g_PhotoData.m_bListing = 0;
  if (g_PhotoData.m_bLoading) {
    g_PhotoView.UpdateListVisibility();
    g_PhotoData.m_bLoading = 0;
    g_PhotoView.HideLoading(TRUE);
  }
  m_bListFlag = 1;
  m_bListsStale = 0;
  m_nState = 2;
  m_nState = 4;
}

// Replaces the folder list by the pictures of the opened folder and moves to the thumbnail screen.
// The folders are copied to the saved list before the browse list is overwritten; the other order
// would lose them.
void PhotoController::FinishFolder() {
  m_listWorker.Stop();
  {
    CMediaListLock a(g_PhotoBrowseList);
    g_PhotoBrowseList.CopyTo(g_PhotoSavedList);
    m_folderResult.CopyTo(g_PhotoBrowseList);
  }
  m_folderResult.Clear();
  {
    // These surfaces belonged to entries that are now replaced, and the new entries start without
    // a token.
    std::lock_guard<std::mutex> g(m_surfacesLock);
    m_surfaces.clear();
  }
  g_PhotoWnd.m_list.SetVisible(TRUE);
  g_PhotoWnd.m_list.SetMediaList(&g_PhotoBrowseList);
  g_PhotoWnd.m_list.SelectItem(0, FALSE);
  g_PhotoData.m_bListing = 0;
  if (g_PhotoData.m_bLoading) {
    g_PhotoView.UpdateListVisibility();
    // No redraw here, since m_bLoading is still set and the thumbnail screen is about to be shown.
    g_PhotoView.HideLoading(FALSE);
    g_PhotoData.m_bLoading = 0;
  }
  g_PhotoData.m_iPrevScreen = g_PhotoData.m_iCurrentScreen;
  g_PhotoData.m_iCurrentScreen = PHOTO_SCREEN_THUMBNAILS;
  ShowThumbnailsFromTop();
}

// Puts the decoded picture where OnPaint takes it from. Joining the worker first ensures that the
// surface is complete and no longer drawn on.
void PhotoController::FinishDecode() {
  m_decodeWorker.Stop();
  g_ShellManager.m_memDC.BitBlt(0, 0, 800, 480, &m_decodeSurface, 0, 0, SRCCOPY);
  int n = g_PhotoBrowseList.GetCount();
  bool arrows = false;
  if (g_PhotoData.m_bFirstView) {
    g_PhotoData.m_bFirstView = 0;
    arrows = n > 1;
  } else if (g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_VIEWER) {
    arrows = n > 1;
  }
  // The arrows are drawn into the off-screen picture because OnPaint copies that over the whole
  // window. They appear only in the viewer and with more than one picture.
  if (arrows && g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_VIEWER) {
    for (int b = 0; b < 2; ++b) {
      g_PhotoWnd.m_buttons[b].SetVisible(1);
      g_PhotoWnd.m_buttons[b].SetPressed(0);
      g_PhotoWnd.DrawButton(g_ShellManager.m_memDC, UINT(b));
    }
  }
  if (g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_VIEWER || g_PhotoData.m_iCurrentScreen == PHOTO_SCREEN_SLIDESHOW)
    g_PhotoView.ShowPictureLayout();
  g_PhotoData.m_bDecoding = 0;
}
