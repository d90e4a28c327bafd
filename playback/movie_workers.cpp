// The movie lists, folders and storage workers. A worker only lists a folder
// into its own list and waits out the loading picture; it hands its list to the
// UI thread with a post to the frame, where the lists, the screen and the player
// are changed. A new start of a kind stops the running one and joins it first.
#include <atomic>
#include <cstdlib>

#include "kernel/sync.h"
#include "movie_internal.h"
#include "mfc/app.h"
#include "shell/general_config.h"
#include "shell/module_trace.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/windows.h"

using namespace movie;
using omnideck::TraceModuleCall;

namespace {

// How long the loading picture stays after a listing in the main layout.
constexpr DWORD kLoadingHoldMs = 3000;

// One slot per kind of worker. No lock guards the plain fields: the UI thread writes the request
// before the thread is resumed, and reads the result only after the worker's post. Anything new
// shared here has to keep to that order or be atomic.
struct WorkerSlot {
  // A manual-reset event that starts unsignalled. Once set it stays set, so a wait begun after the
  // stop ends at once too; RunWorker resets it.
  WorkerSlot() { stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  // At the program's end a worker is only asked to end (RunWorker's exit hook):
  // the thread objects a join needs are gone by then, and the handles go with the process.
  ~WorkerSlot() = default;
  WorkerSlot(const WorkerSlot&) = delete;
  WorkerSlot& operator=(const WorkerSlot&) = delete;

  // Flag and event come before the wait, so a worker holding the loading picture wakes at once.
  // The wait has no limit: a folder scan already under way delays the caller until it returns.
  // Does nothing when no thread is held, so it can be called twice.
  void Stop() {
    if (!thread) return;
    stop = true;
    SetEvent(stopEvent);
    WaitForSingleObject(thread->m_hThread, INFINITE);
    delete thread;
    thread = nullptr;
  }
  // A thread that has ended is still held in `thread` until Stop, so the pointer alone doesn't
  // tell; the zero wait asks without blocking.
  bool Running() const { return thread && WaitForSingleObject(thread->m_hThread, 0) == WAIT_TIMEOUT; }
  // False when a stop came first.
  bool Wait(DWORD ms) { return WaitForSingleObject(stopEvent, ms) != WAIT_OBJECT_0 && !stop; }

  CWinThread* thread = nullptr;
  HANDLE stopEvent = nullptr;
  std::atomic<bool> stop{false};
  // Counts the starts of this kind. Each post carries it, so messages from an earlier run can be
  // told apart.
  UINT run = 0;
  HWND frame = nullptr;
  // The request, written before the start.
  bool list = false;     // list `folder` (the roots for "")
  CString folder;
  CString lastFile;      // the last file at the start
  bool lastUsable = false;  // it exists, on the storage this worker serves
  bool loading = false;  // the loading picture is up: hold it before the end
  // The result, read by the UI thread after the worker's post.
  CMediaList listed;
};

// Indexed by the MOVIE_WORKER_ values, which must stay within 0 to 2 and in step with kProcs in
// RunWorker.
WorkerSlot s_slots[3];

// Sets the flag and wakes any waiting worker, but does not wait for it to end.
void AskWorkersToEnd() {
  for (WorkerSlot& slot : s_slots) {
    slot.stop = true;
    if (slot.stopEvent) SetEvent(slot.stopEvent);
  }
}

// Posting does not wait for the UI thread. A send could lock up, since that thread may be standing
// in Stop waiting for this worker.
void Post(WorkerSlot& me, UINT message, int kind) {
  if (me.frame) PostMessageW(me.frame, message, WPARAM(kind), LPARAM(me.run));
}

UINT WorkerBody(int kind) {
  WorkerSlot& me = s_slots[kind];
  if (me.list) {
    // A control and list of the worker's own, so the browser on the screen is not touched while
    // the folder is read.
    CDListCtrl control;
    control.m_nKind = LIST_KIND_VIDEO;
    control.SetMediaList(&me.listed);
    me.listed.Clear();
    if (!me.stop) g_ShellManager.ScanFolder(&control, me.folder);
    if (!me.stop) control.Sort();
    // The list lives on in the slot after this local control is gone, so the two are parted first.
    control.SetMediaList(nullptr);
  }
  if (me.stop) return 0;
  Post(me, WM_MOVIE_WORKER_LISTED, kind);
  // The listing was posted before this wait, so the UI thread can already take it while the
  // picture stays up. A stop during the wait ends the worker without the second post.
  if (me.loading && !me.Wait(kLoadingHoldMs)) return 0;
  Post(me, WM_MOVIE_WORKER_DONE, kind);
  return 0;
}

// Filters late messages: if run 4 posted and the worker was then restarted as run 5, the message
// with 4 finds no slot. After a Stop without a restart the thread is null and the message is
// dropped as well.
WorkerSlot* Current(int kind, UINT run) {
  if (kind < 0 || kind > 2) return nullptr;
  WorkerSlot& slot = s_slots[kind];
  return slot.run == run && slot.thread ? &slot : nullptr;
}

// The browser list := the worker's listing.
void TakeListing(WorkerSlot& slot) {
  g_MovieController.ResetFolderList();
  CMediaList& browser = g_MovieData.m_folderList;
  slot.listed.CopyTo(browser);
  browser.BuildOrder(FALSE);
}

// The last file's entry found, shown and marked in the browser list.
int MarkLastFile(const CString& last) {
  CMediaList& browser = g_MovieData.m_folderList;
  int index = g_ShellManager.FindMediaItem(&browser, last);
  // A negative index means the file is not in the folder; nothing is marked and the caller gets
  // the index to test.
  if (index < 0) return index;
  g_ShellManager.SetListPageTop(&BrowserControl(), index, 6);
  g_ShellManager.SetMediaItemMark(&browser, index, 1);
  return index;
}

void TakeRoots(WorkerSlot& slot) {
  TakeListing(slot);
  g_MovieData.SetCurrentFolder(CString());
  g_MovieController.CopyBrowserToPlayList();
}

// The last file's folder into both lists, the file marked and current.
void TakeLastFolder(WorkerSlot& slot) {
  g_MovieData.SetCurrentFolder(GetParentFolder(slot.lastFile));
  TakeListing(slot);
  // The play list is copied before the mark is set, so the mark goes to the browser only. As the
  // two lists are equal at this point, the index found in the browser also serves for the play
  // list.
  g_MovieController.CopyBrowserToPlayList();
  int index = MarkLastFile(slot.lastFile);
  if (index >= 0) g_ShellManager.SetCurrentMediaItem(&g_MovieData.m_playList, index);
  g_MovieView.Redraw();
}

// Ids 1 to 3 are the USB storages; the SD worker tests for 4.
bool OnUsb(const CString& path) {
  int id = GetStorageIdOfPath(path);
  return id >= 1 && id <= 3;
}

}  // namespace

void MovieController::ResetFolderList() {
  TraceModuleCall("MovieController::ResetFolderList");
  g_ShellManager.ResetList(&BrowserControl());
}

// Lists the folder on the calling thread, unlike the workers, so the caller waits for the scan.
// The result is 1 in every case.
BYTE MovieController::BrowseFolder(const CString& folder) {
  TraceModuleCall("MovieController::BrowseFolder", long(folder.GetLength()));
  CDListCtrl& control = BrowserControl();
  g_ShellManager.ScanFolder(&control, folder);
  control.Sort();
  return 1;
}

void MovieController::CopyBrowserToPlayList() {
  g_ShellManager.CopyMediaList(&g_MovieData.m_playList, &g_MovieData.m_folderList);
}

void MovieController::OpenFolder(int index) {
  CMediaList& play = g_MovieData.m_playList;
  CMediaList& browser = g_MovieData.m_folderList;
  // Read before the current folder changes, to compare the opened folder with the one being
  // played.
  const CString played = FolderOf(play);
  CString path;
  g_ShellManager.GetMediaItemPath(path, &browser, index);
  g_MovieData.SetCurrentFolder(path);
  // Opening the folder that is playing copies the play list instead of scanning again, so the
  // browser keeps its order and can mark the current entry by its index there.
  if (path == played && g_MoviePlayCtl.GetPlayState() != 0) {
    const int k = g_ShellManager.GetCurrentOrderIndex(&play);
    g_ShellManager.CopyMediaList(&browser, &play);
    // Marks that came along with the copy are cleared, leaving only the current entry marked.
    g_ShellManager.ClearMediaItemMarks(&browser);
    g_ShellManager.SetMediaItemMark(&browser, k, 1);
    g_ShellManager.SetListPageTop(&BrowserControl(), k < 0 ? 0 : k, 6);
  } else {
    g_ShellManager.OpenFolderItem(&BrowserControl(), index, g_MovieData.m_currentFolder);
  }
  g_MovieView.RedrawList();
}

void MovieController::BrowseUp() {
  g_ShellManager.OpenParentFolder(&BrowserControl(), g_MovieData.m_currentFolder);
  CMediaList& play = g_MovieData.m_playList;
  // Going up may arrive in the folder being played; the current entry is then marked and brought
  // into view.
  if (FolderOf(play) == FolderOf(g_MovieData.m_folderList)) {
    const int k = g_ShellManager.GetCurrentOrderIndex(&play);
    if (k >= 0) {
      g_ShellManager.SetMediaItemMark(&g_MovieData.m_folderList, k, 1);
      g_ShellManager.SetListPageTop(&BrowserControl(), k, 6);
    }
  }
  g_MovieView.RedrawList();
  LockInput(1000);
}

// The played and the browsed folder are checked separately, as they can be on different storages:
// removing one may stop playback and leave the browser as it is, or the reverse.
void MovieController::OnStorageRemoved() {
  const CString played = FolderOf(g_MovieData.m_playList);
  if (!PathExists(played.GetString())) {
    if (m_nState == 4) StopPlayback(1);
    g_MovieView.ShowStopped(0);
    g_MovieView.UpdateProgress(0, 0);
    g_MovieWnd.m_labels[4].SetText(CString());
  }
  const CString browsed = FolderOf(g_MovieData.m_folderList);
  if (!PathExists(browsed.GetString())) {
    ResetFolderList();
    g_MovieData.SetCurrentFolder(CString());
    // The empty path lists the roots.
    BrowseFolder(CString());
  }
  g_MovieView.SetSDIcon(g_StorageStatus.IsSDCardPresent() ? 1 : 0);
  // The icon stays on while any of the three ports still has a device.
  BYTE anyUsb = 0;
  for (int port = 1; port <= 3; ++port)
    if (g_StorageStatus.GetUSBStatus(port) == 1) anyUsb = 1;
  g_MovieView.SetUSBIcon(anyUsb);
  g_MovieView.Redraw();
}

void MovieController::OnSDCardInserted() { StartSDThread(); }
void MovieController::OnUsbAttached() { StartUsbThread(); }

// The slot must be stopped and its request filled in before this call: the thread pointer is
// overwritten, and the worker reads the request as soon as it runs.
void MovieController::RunWorker(int kind) {
  static const AFX_THREADPROC kProcs[3] = {&ScanThreadProc, &SDThreadProc, &UsbThreadProc};
  // A function-local static is initialised once, so the exit hook is registered at the first start
  // only.
  static const bool s_exitHook = (std::atexit(&AskWorkersToEnd), true);
  (void)s_exitHook;
  WorkerSlot& slot = s_slots[kind];
  slot.stop = false;
  ResetEvent(slot.stopEvent);
  ++slot.run;
  slot.frame = Frame();
  // Created suspended so that auto-delete is off and the slot holds the thread before it can run.
  // Otherwise a quick worker could end and delete its object, leaving Stop with a dangling
  // pointer.
  CWinThread* t = AfxBeginThread(kProcs[kind], this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!t) return;
  t->m_bAutoDelete = FALSE;
  slot.thread = t;
  t->ResumeThread();
}

UINT MovieController::ScanThreadProc(LPVOID) { return WorkerBody(MOVIE_WORKER_SCAN); }
UINT MovieController::SDThreadProc(LPVOID) { return WorkerBody(MOVIE_WORKER_SD); }
UINT MovieController::UsbThreadProc(LPVOID) { return WorkerBody(MOVIE_WORKER_USB); }

void MovieController::StartScanThread() {
  TraceModuleCall("MovieController::StartScanThread");
  // The join comes first because the running worker reads the same request fields that are
  // rewritten below.
  StopScanThread();
  WorkerSlot& slot = s_slots[MOVIE_WORKER_SCAN];
  Kill(MOVIE_TIMER_INPUT_LOCK);
  g_MovieWnd.SetInputDisabled(1);
  slot.loading = g_MovieData.m_nScreenMode == 0;
  if (slot.loading) g_MovieView.ShowLoading();
  slot.lastFile = LastFile();
  slot.lastUsable = PathExists(slot.lastFile.GetString()) != 0;
  // Without a usable last file the empty folder makes the worker list the roots, and
  // ScanLastFolder takes them as such.
  slot.folder = slot.lastUsable ? GetParentFolder(slot.lastFile) : CString();
  slot.list = true;
  RunWorker(MOVIE_WORKER_SCAN);
}

void MovieController::StopScanThread() { s_slots[MOVIE_WORKER_SCAN].Stop(); }

void MovieController::ScanLastFolder() {
  WorkerSlot& slot = s_slots[MOVIE_WORKER_SCAN];
  if (slot.lastUsable) {
    TakeLastFolder(slot);
  } else {
    TakeRoots(slot);
  }
}

void MovieController::StartSDThread() {
  StopSDThread();
  WorkerSlot& slot = s_slots[MOVIE_WORKER_SD];
  const int shown = GetStorageIdOfPath(FolderOf(g_MovieData.m_folderList));
  m_bPausedBySD = 0;
  // Playback is paused only when the browser is at the roots, the one case in which this worker
  // lists. OnWorkerDone resumes it by the flag.
  if (g_MoviePlayCtl.GetPlayState() == 1 && shown == 0) {
    g_MoviePlayCtl.Pause();
    m_bPausedBySD = 1;
  }
  // Evaluated after the pause above, so a movie just paused no longer counts as playing.
  slot.loading = g_MovieData.m_nScreenMode == 0 && g_MoviePlayCtl.GetPlayState() != 1;
  if (slot.loading) g_MovieView.ShowLoading();
  g_MovieWnd.SetInputDisabled(1);
  g_MovieView.SetSDIcon(1);
  slot.lastFile = LastFile();
  slot.lastUsable = PathExists(slot.lastFile.GetString()) && GetStorageIdOfPath(slot.lastFile) == 4;
  // With a storage's folder open in the browser nothing is listed, and BrowseSDLastFolder leaves
  // that folder in place.
  slot.list = shown == 0;
  slot.folder = slot.lastUsable ? GetParentFolder(slot.lastFile) : CString();
  RunWorker(MOVIE_WORKER_SD);
}

void MovieController::StopSDThread() { s_slots[MOVIE_WORKER_SD].Stop(); }

void MovieController::BrowseSDLastFolder() {
  WorkerSlot& slot = s_slots[MOVIE_WORKER_SD];
  if (!slot.list) return;
  if (slot.lastUsable) TakeLastFolder(slot);
  else TakeRoots(slot);
}

void MovieController::ResumeFromSD() {
  WorkerSlot& slot = s_slots[MOVIE_WORKER_SD];
  // Checked again, since the card may have been taken out between the start and the worker's post.
  if (slot.lastUsable && PathExists(slot.lastFile.GetString())) StartPlay(slot.lastFile);
}

void MovieController::StartUsbThread() {
  StopUsbThread();
  WorkerSlot& slot = s_slots[MOVIE_WORKER_USB];
  const int shown = GetStorageIdOfPath(FolderOf(g_MovieData.m_folderList));
  // Shared by every USB worker: one that ended early leaves it for the next.
  if (g_MoviePlayCtl.GetPlayState() == 1 && shown == 0) {
    g_MoviePlayCtl.Pause();
    m_bPausedByUsb = 1;
  }
  slot.loading = g_MovieData.m_nScreenMode == 0 && g_MoviePlayCtl.GetPlayState() != 1;
  if (slot.loading) g_MovieView.ShowLoading();
  g_MovieWnd.SetInputDisabled(1);
  g_MovieView.SetUSBIcon(1);
  slot.lastFile = LastFile();
  // Unlike the SD start, this also needs the player in state 0, so a movie in progress or paused
  // is not replaced by the last file.
  slot.lastUsable = PathExists(slot.lastFile.GetString()) && OnUsb(slot.lastFile) &&
                    g_MoviePlayCtl.GetPlayState() == 0;
  slot.list = shown == 0;
  slot.folder = slot.lastUsable ? GetParentFolder(slot.lastFile) : CString();
  RunWorker(MOVIE_WORKER_USB);
}

void MovieController::StopUsbThread() { s_slots[MOVIE_WORKER_USB].Stop(); }

void MovieController::BrowseUsbLastFolder() {
  WorkerSlot& slot = s_slots[MOVIE_WORKER_USB];
  if (!slot.list) return;
  if (slot.lastUsable) TakeLastFolder(slot);
  else TakeRoots(slot);
}

void MovieController::ResumeFromUsb() {
  WorkerSlot& slot = s_slots[MOVIE_WORKER_USB];
  if (slot.lastUsable && PathExists(slot.lastFile.GetString()) && g_MoviePlayCtl.GetPlayState() == 0)
    StartPlay(slot.lastFile);
  // The name is shown whether or not playback was started.
  g_MovieWnd.m_labels[4].SetText(GetFileName(slot.lastFile));
  if (g_MovieData.m_nScreenMode == 4) g_MovieWnd.RedrawLabel(4);
}

void MovieController::StopWorkers() {
  for (WorkerSlot& slot : s_slots) slot.Stop();
}

// A kind outside 0 to 2 answers 0 without touching the slots.
BYTE MovieController::IsWorkerRunning(int kind) const {
  return kind >= 0 && kind <= 2 && s_slots[kind].Running() ? 1 : 0;
}

// Runs on the UI thread, so the lists and the player can be changed here. The browser is filled
// before playback starts, since taking the listing also replaces the play list that the file
// belongs to.
void MovieController::OnWorkerListed(int kind, UINT run) {
  WorkerSlot* slot = Current(kind, run);
  if (!slot) return;
  switch (kind) {
    case MOVIE_WORKER_SCAN: ScanLastFolder(); break;
    case MOVIE_WORKER_SD:
      BrowseSDLastFolder();
      ResumeFromSD();
      break;
    case MOVIE_WORKER_USB:
      BrowseUsbLastFolder();
      ResumeFromUsb();
      break;
    default: break;
  }
  if (slot->loading) g_MovieView.HideLoading();
}

void MovieController::OnWorkerDone(int kind, UINT run) {
  WorkerSlot* slot = Current(kind, run);
  if (!slot) return;
  // Paints away the loading picture, which HideLoading had only switched off.
  if (slot->loading && g_MovieWnd.m_hWnd) {
    InvalidateRect(g_MovieWnd.m_hWnd, nullptr, FALSE);
    UpdateWindow(g_MovieWnd.m_hWnd);
  }
  if (kind == MOVIE_WORKER_SCAN) {
    g_MovieView.Redraw();
    // The scan does not start the last file itself but arms a 100 ms timer for it, and only when
    // the file existed at the start.
    if (slot->lastUsable) Arm(MOVIE_TIMER_PLAY_LAST, 100);
    LockInput(1000);
    return;
  }
  // A reference, so that clearing it below clears the member itself and a later worker does not
  // resume a second time.
  BYTE& paused = kind == MOVIE_WORKER_SD ? m_bPausedBySD : m_bPausedByUsb;
  if (paused) {
    g_MoviePlayCtl.Resume();
    paused = 0;
  }
  g_MovieView.Redraw();
  g_MovieWnd.SetInputDisabled(0);
}
