/*
 * Runs a slide show of the pictures found under one SD card folder. Start ends a running show,
 * refills the file list and, if it holds a picture, starts a worker thread that draws into an
 * off-screen surface and brings it to the window through changing transitions; an empty list shows
 * a notice instead. The worker reads the list without a lock, so the list must not change while a
 * worker runs. Key and press messages lead back to the main menu while the state is 4.
 */
#include "photo/screen_saver.h"

#include "framework/skin.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/sync.h"
#include "media/image_loader.h"
#include "mfc/app.h"
#include "shell/general_config.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "shell/views.h"
#include "user/windows.h"
#include "shell/module_trace.h"

ScreenSaverController g_ScreenSaverController;
CUL2DWindow g_ScreenSaverWnd;
ScreenSaverView g_ScreenSaverView;

namespace {
platform::mfc::StartupRegistration s_row(kRowScreenSaver, "screen saver", nullptr);

constexpr WCHAR kFolder[] = u"\\SDMMC DISK\\ScreenSaver";
constexpr int kPlaceholder = 263;

HWND FrameWindow() {
  if (HWND w = UL2DGetMainWindow()) return w;
  return g_ShellManager.m_hwndFrame;
}

bool IsPictureExtension(std::string ext) {
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == "png" || ext == "bmp" || ext == "jpg" || ext == "jpeg" || ext == "gif";
}
}  // namespace

// Manual reset keeps the event signalled until Start resets it, so a stop set before the worker
// begins waiting is not lost.
ScreenSaverController::ScreenSaverController() { m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

ScreenSaverController::~ScreenSaverController() {
  // The worker waits on the event, so it must have ended before the handle is closed.
  Stop();
  if (m_stopEvent) CloseHandle(m_stopEvent);
}

void ScreenSaverController::Start() {
  omnideck::TraceModuleCall("ScreenSaverController::Start");
  KillTimer(FrameWindow(), TID_IDLE_SCREENSAVER);
  // A slide show still running ends first: the walk below refills the list it reads.
  EndSlideShow();
  if (g_StorageStatus.IsSDCardPresent()) {
    if (GetAllImageFileNameOnFolder(kFolder) == -1) CreateDirectoryW(kFolder, nullptr);
  } else {
    m_files.clear();
  }
  PrintFileList(m_files);
  if (!m_files.empty()) {
    g_ScreenSaverView.HideNoImages();
    g_GeneralConfigData.SetLastSource(14);
    // The last stop leaves both flag and event set; uncleared, they would end the new show at its
    // first WaitInterval.
    m_stop = false;
    ResetEvent(m_stopEvent);
    // Created suspended so that auto-delete is off before the thread can finish; otherwise
    // EndSlideShow could wait on and delete an object already gone.
    m_pThread = AfxBeginThread(&ScreenSaverController::SlideShowThreadProc, this, THREAD_PRIORITY_NORMAL, 0,
                               CREATE_SUSPENDED);
    if (m_pThread) {
      m_pThread->m_bAutoDelete = FALSE;
      m_pThread->ResumeThread();
    }
  } else {
    g_ScreenSaverView.ShowNoImages();
    g_GeneralConfigData.SetLastSource(16);
  }
  // Set for the empty list too, so that OnMessage also leaves the notice screen.
  m_nState = 4;
}

void ScreenSaverController::Stop() {
  omnideck::TraceModuleCall("ScreenSaverController::Stop");
  EndSlideShow();
  m_nState = 0;
}

void ScreenSaverController::EndSlideShow() {
  if (m_pThread) {
    // Cooperative: the worker ends at its next check, a transition after its current step
    // (outside the window's lock).
    m_stop = true;
    // The flag alone would not wake a worker waiting out its interval.
    SetEvent(m_stopEvent);
    g_ScreenSaverWnd.StopTransition();
    WaitForSingleObject(m_pThread->m_hThread, INFINITE);
    delete m_pThread;
    m_pThread = nullptr;
  }
}

void ScreenSaverController::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (m_nState != 4) return;
  switch (message) {
    case WM_SCREENSAVER_KEY:
      // These key codes leave the screen saver running; 117 lies between them and does end it.
      if (wParam == 116 || (wParam >= 118 && wParam <= 123)) return;
      g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0);
      return;
    case WM_SCREENSAVER_NOTICE_DOWN:
    case WM_SCREENSAVER_WHOLE_DOWN: g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0); return;
    default: return;
  }
}

// Returns -2 without a card, -1 without the folder, 0 when no picture is found and 1 otherwise.
int ScreenSaverController::GetAllImageFileNameOnFolder(const CString& folder) {
  platform::DebugPrintf("\nInfomation - ScreenSaver: GetAllImageFileNameOnFolder:  %s", WideToUtf8(folder).c_str());
  if (!IsSDCardPresent()) return -2;
  if (!PathExists(folder)) return -1;
  m_files.clear();
  ScanFolder(folder);
  m_nCount = int(m_files.size());
  if (m_nCount < 1) return 0;
  m_nCurrent = 0;
  return 1;
}

void ScreenSaverController::ScanFolder(const CString& folder) {
  WIN32_FIND_DATAW d{};
  HANDLE h = FindFirstFileW(folder + u"\\*", &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    CString name(d.cFileName);
    // The 2 counts the separator and the NUL: under the 23-character root folder a name of 485
    // gives 510 and passes, 486 is skipped.
    if (folder.GetLength() + 2 + name.GetLength() >= 511) continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Following these two entries would recurse without end.
      if (name == CString(u".") || name == CString(u"..")) continue;
      ScanFolder(folder + u"\\" + name);
      continue;
    }
    std::string utf8 = WideToUtf8(name);
    // The last dot counts: "a.b.JPG" yields "JPG", which the case-blind test accepts.
    size_t dot = utf8.rfind('.');
    if (dot == std::string::npos) continue;
    if (IsPictureExtension(utf8.substr(dot + 1))) m_files.push_back(JoinPath(folder, name));
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

BYTE ScreenSaverController::DrawImage(CDC* surface, int width, int height, const CString& path) {
  CImageLoader loader;
  loader.Init();
  if (loader.Decode(path, width, height, 0, surface, RGB(0, 0, 0), FALSE)) return 1;
  CClientDC client(&g_ScreenSaverWnd);
  CUL2DMemDC small;
  small.Create(client, 182, 152);
  g_Skin.DrawImageAt(&small, kPlaceholder, 0, 0);
  // The surface is reused between pictures, so it is blacked out before the smaller placeholder is
  // centred: (800 - 182) / 2 = 309 and (480 - 152) / 2 = 164.
  surface->FillSolidRect(0, 0, 800, 480, RGB(0, 0, 0));
  surface->BitBlt(309, 164, 182, 152, &small, 0, 0, SRCCOPY);
  small.Release();
  return 0;
}

void ScreenSaverController::PrintFileList(std::vector<CString> list) {
  platform::DebugPrintf("\n\n\nInfomation - ScreenSaver: Print list file name");
  for (const CString& f : list)
    platform::DebugPrintf("\nInfomation - ScreenSaver: File name Added:  %s", WideToUtf8(f).c_str());
}

// TRUE means the whole interval passed without a stop. An interval of 0 counts as 5000 ms.
BOOL ScreenSaverController::WaitInterval() {
  if (m_stop) return FALSE;
  UINT interval = g_GeneralConfigData.m_nSlideInterval ? g_GeneralConfigData.m_nSlideInterval : 5000;
  return WaitForSingleObject(m_stopEvent, interval) != WAIT_OBJECT_0 && !m_stop;
}

UINT ScreenSaverController::SlideShowThreadProc(LPVOID param) {
  static_cast<ScreenSaverController*>(param)->RunSlideShow();
  return 0;
}

void ScreenSaverController::RunSlideShow() {
  CClientDC client(&g_ScreenSaverWnd);
  CUL2DMemDC surface;
  surface.Create(client, 800, 480);
  UINT effect = 0;
  // Draws the current picture, then advances with wrap-around: of three files, index 2 is followed
  // by 0. The effect advances as well, even for the first picture, which is copied without a
  // transition.
  auto next = [&] {
    int count = int(m_files.size());
    if (count < 1) return false;
    if (m_nCurrent < 0 || m_nCurrent >= count) m_nCurrent = 0;
    DrawImage(&surface, 800, 480, m_files[size_t(m_nCurrent)]);
    m_nCurrent = (m_nCurrent + 1) % count;
    effect = (effect + 1) % TRANSITION_COUNT;
    return true;
  };
  if (next()) client.BitBlt(0, 0, 800, 480, &surface, 0, 0, SRCCOPY);
  while (WaitInterval()) {
    if (IsSDCardPresent()) {
      // Drawing can take a while, so a stop that came meanwhile is caught before a transition
      // begins.
      if (!next() || m_stop) break;
      g_ScreenSaverWnd.RunTransition(&client, &surface, effect, 0, 0, 800, 480, 10, 30);
      m_nLastEffect = int(effect);
      ++m_nTransitions;
    } else {
      g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0);
    }
  }
  surface.Release();
}

// Must run before ShowNoImages or HideNoImages, which index the image and label set up here.
void ScreenSaverView::Init(HWND parent) {
  CUL2DWindow& w = g_ScreenSaverWnd;
  w.SetDownMsg(WM_SCREENSAVER_NOTICE_DOWN);
  w.SetWholeWindowDownMsg(WM_SCREENSAVER_WHOLE_DOWN);
  w.SetWholeWindowColor(0);
  w.SetBackgroundImage(33);
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 128)) return;
  w.SetImageCount(1);
  CUL2DImage& image = w.m_images[0];
  image.SetPos(309, 119);
  image.SetSize(182, 152);
  image.SetImage(kPlaceholder);
  image.SetFrameCount(1);
  image.SetFrame(0);
  image.SetTransparent(1);
  image.SetKeyColor(0);
  w.SetLabelCount(1);
  w.m_labels[0].SetRect(0, 319, 800, 29);
  w.SetLabelDrawer(0);
  w.SetLabelFont(0, u"DIR540", 0xD1D1D1, 400, 28, 5);
  w.SetLabelText(0, CString(u"Screensaver 폴더에 저장된 이미지가 없습니다."));
}

void ScreenSaverView::ShowNoImages() {
  g_ScreenSaverWnd.SetWholeWindowMode(0);
  g_ScreenSaverWnd.m_images[0].SetVisible(1);
  g_ScreenSaverWnd.m_labels[0].SetVisible(1);
  if (g_ScreenSaverWnd.m_hWnd) {
    g_ScreenSaverWnd.Invalidate(FALSE);
    g_ScreenSaverWnd.UpdateWindow();
  }
}

// Start calls this before it creates the worker: UpdateWindow repaints at once, so the notice is
// erased before the first picture is drawn, not over it.
void ScreenSaverView::HideNoImages() {
  g_ScreenSaverWnd.SetWholeWindowMode(1);
  g_ScreenSaverWnd.m_images[0].SetVisible(0);
  g_ScreenSaverWnd.m_labels[0].SetVisible(0);
  if (g_ScreenSaverWnd.m_hWnd) {
    g_ScreenSaverWnd.Invalidate(FALSE);
    g_ScreenSaverWnd.UpdateWindow();
  }
}
