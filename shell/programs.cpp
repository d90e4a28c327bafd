// The shell manager's screens, companion programs, alert hand-off and display layer.
#include <string>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/library.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "playback/camera.h"
#include "playback/movie.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "user/messages.h"
#include "user/windows.h"

namespace {
constexpr const WCHAR* kSatlinkPath = u"\\ResidentFlash\\System\\Satlink.exe";
constexpr const WCHAR* kAlertPanePath = u"\\ResidentFlash\\System\\AlertPane.exe";
constexpr const WCHAR* kFactoryPath = u"\\ResidentFlash\\System\\Factory.exe";
constexpr const WCHAR* kUpvanePath = u"\\ResidentFlash\\System\\Upvane.exe";

// Starts a program without waiting for it and reports only whether it was created. Closing the two
// handles does not end the program; it only releases this process's references.
BOOL Start(LPCWSTR program, const WCHAR* commandLine) {
  // CreateProcessW may write to its command line buffer, so it gets a writable copy and not the
  // literal.
  std::u16string line = commandLine;
  PROCESS_INFORMATION info{};
  BOOL ok = CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info);
  if (ok) {
    // The handles are not kept.
    if (info.hProcess) CloseHandle(info.hProcess);
    if (info.hThread) CloseHandle(info.hThread);
  }
  return ok;
}
}  // namespace

// Looks the frame up afresh on each call and stores it, null included. RaiseWindowAndFocusShell
// later uses the stored handle without searching.
HWND CShellManager::FindMainFrameWindow() {
  m_hwndFrame = FindWindowW(nullptr, u"TrkProcMgr");
  return m_hwndFrame;
}

HWND CShellManager::FindAlertPaneWindow() {
  m_hwndAlertPane = FindWindowW(nullptr, u"ALERTPANE");
  return m_hwndAlertPane;
}

BOOL CShellManager::ShowView(int id) {
  // The screens are children of the main frame, found by control id. A missing frame or an unknown
  // id both give null, and the method returns FALSE.
  HWND view = GetDlgItem(FindMainFrameWindow(), id);
  if (!view) return FALSE;
  ShowWindow(view, SW_SHOW);
  SetForegroundWindow(view);
  return TRUE;
}

BOOL CShellManager::HideView(int id) {
  HWND view = GetDlgItem(FindMainFrameWindow(), id);
  if (!view) return FALSE;
  ShowWindow(view, SW_HIDE);
  return TRUE;
}

BOOL CShellManager::PlaceView(int id) {
  HWND view = GetDlgItem(FindMainFrameWindow(), id);
  if (!view) return FALSE;
  SetWindowPos(view, HWND_TOP, 0, 0, 800, 480, SWP_SHOWWINDOW);
  return TRUE;
}

// Shows and activates the view first, then stretches it over the 800 x 480 screen at the top of
// the order. PlaceView looks the view up again, so either step can fail by itself.
BOOL CShellManager::ShowViewOnTop(int id) {
  if (!ShowView(id)) return FALSE;
  return PlaceView(id);
}

// The result is a real window only when Satlink was already running. After a fresh start it is the
// BOOL from Start cast to a handle, so 1 means started and must not be used as a window.
HWND CShellManager::StartSatlink() {
  if (HWND existing = FindWindowW(nullptr, u"Satlink")) return existing;
  return reinterpret_cast<HWND>(static_cast<intptr_t>(Start(kSatlinkPath, u"1")));
}

BOOL CShellManager::StartAlertPane() {
  // FALSE also means the program is already running, so callers can't read it as a failed start.
  if (FindWindowW(nullptr, u"ALERTPANE")) return FALSE;
  return Start(kAlertPanePath, u"");
}

BOOL CShellManager::StartFactoryProgram() { return Start(kFactoryPath, u"1"); }

BOOL CShellManager::StartUpgradeProgram() {
  BOOL ok = Start(kUpvanePath, u"1");
  // Blocks the calling thread for 300 ms, whether or not the start succeeded.
  Sleep(300);
  return ok;
}

void CShellManager::CloseSatlink() {
  // SendMessageW returns only after Satlink has handled the close request, so the caller waits for
  // it.
  if (HWND w = FindWindowW(nullptr, u"Satlink")) SendMessageW(w, WM_CLOSE, 0, 0);
}

void CShellManager::CloseAlertPane() {
  if (HWND w = FindWindowW(nullptr, u"ALERTPANE")) SendMessageW(w, WM_CLOSE, 0, 0);
}

void CShellManager::UnloadDisplayControlLibrary() { g_AVOutController.UnloadLibrary(); }

// Stores the mode, then passes it to the first module found in state 4, in the order movie, DMB,
// AV input. With none of them in state 4 the mode is only stored.
void CShellManager::SetKeyColorMode(int mode) {
  m_nKeyColorMode = mode;
  if (g_MovieController.m_nState == 4) {
    g_MoviePlayCtl.SetChromakeyMode(mode);
  } else if (g_DMBController.m_nState == 4) {
    g_DMBController.ApplyKeyColor();
  } else if (g_AvinController.m_nState == 4 && (mode == 1 || mode == 0)) {
    // For AV input, mode 1 sets the renderer to 16, 0, 16 and mode 0 to 248, 0, 248; other modes
    // leave it as it is.
    if (mode == 1) g_AviPlayCtl.UpdateRenderer(16, 0, 16);
    else g_AviPlayCtl.UpdateRenderer(248, 0, 248);
  }
}

void CShellManager::ShowAndRaiseWindow(HWND window) {
  ShowWindow(window, SW_SHOW);
  // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the stacking
  // order and visibility change.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

void CShellManager::HideAndLowerWindow(HWND window) {
  ShowWindow(window, SW_HIDE);
  SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_HIDEWINDOW);
}

// The window is raised and offered the focus, but the foreground goes to the frame last found by
// FindMainFrameWindow, so that lookup has to come first.
void CShellManager::RaiseWindowAndFocusShell(HWND window) {
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  SetFocus(window);
  SetForegroundWindow(m_hwndFrame);
}

UINT CShellManager::GetEwsMessage() {
  // Registered by the start-up work; a caller before it registers it here.
  if (m_nEwsMessage == 0) m_nEwsMessage = RegisterWindowMessageW(u"CONTROLLER_TO_EWS_MSG");
  // The system gives every program that registers the same string the same number, which lets the
  // receiver recognise it.
  return m_nEwsMessage;
}

// WM_COPYDATA must be sent, not posted, because the data is valid only during the call. The
// wParam, by convention the sender's window, carries the registered message number here. The
// result is TRUE whatever the receiver answers.
BOOL CShellManager::SendEwsAlert(HWND window, DWORD byteCount, const void* data, DWORD displayMode) {
  COPYDATASTRUCT copy{};
  copy.dwData = displayMode;
  copy.cbData = byteCount;
  copy.lpData = const_cast<void*>(data);
  SendMessageW(window, WM_COPYDATA, GetEwsMessage(), reinterpret_cast<LPARAM>(&copy));
  return TRUE;
}

void CShellManager::LoadLayerLibrary() {
  // A failed load leaves the handle null, so the next EnableLayer or DisableLayer tries again.
  m_hDssHelper = LoadLibraryW(u"qvxdsshelper.dll");
  if (!m_hDssHelper) {
    NKDbgPrintfW(u"dll can not load.");
    return;
  }
  m_pfnLayerDisable = reinterpret_cast<int (*)(int)>(GetProcAddressW(m_hDssHelper, u"qvx_dss_extmg_setrdmadisable"));
  m_pfnLayerEnable = reinterpret_cast<int (*)(int)>(GetProcAddressW(m_hDssHelper, u"qvx_dss_extmg_setrdmaenable"));
  // Both entry points are needed: if either is missing the library is released and both pointers
  // are cleared, since they would point into unloaded code.
  if (!m_pfnLayerDisable || !m_pfnLayerEnable) {
    NKDbgPrintfW(!m_pfnLayerDisable ? u"qvx_dss_extmg_setrdmadisable can not load."
                                    : u"qvx_dss_extmg_setrdmaenable can not load.");
    FreeLibrary(m_hDssHelper);
    m_pfnLayerEnable = m_pfnLayerDisable = nullptr;  // the handle stays: no second load
  }
}

namespace {
// The chip's layer that carries the players' video.
constexpr int kVideoLayer = 3;
}  // namespace

void CShellManager::EnableLayer() {
  // The library loads on first use. Without the entry point the layer is left alone, yet the debug
  // line below is still printed.
  if (!m_hDssHelper) LoadLayerLibrary();
  if (m_pfnLayerEnable) m_pfnLayerEnable(kVideoLayer);
  NKDbgPrintfW(u"\n======================== Enable Layer \n");
}

void CShellManager::DisableLayer() {
  if (!m_hDssHelper) LoadLayerLibrary();
  if (m_pfnLayerDisable) m_pfnLayerDisable(kVideoLayer);
  NKDbgPrintfW(u"\n======================== Disable Layer \n");
}
