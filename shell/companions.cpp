// Four module files of the shell, each with its own registrations.
#include "shell/companions.h"

#include "kernel/files.h"
#include "kernel/process.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
#include "tdmb/playctl.h"
#include "gdi/dc.h"
#include "user/messages.h"
#include "user/timers.h"
#include "user/windows.h"

NaviBarController g_NaviBarController;
NaviBar g_NaviBar;
CUL2DWindow g_NaviBarWnd;
RemoteKeyController g_RemoteKeyController;
VOYRAController g_VOYRAController;
NavoController g_NavoController;

namespace {
StandardMessageSet s_naviBarMessages, s_voyraMessages, s_navoMessages;
platform::mfc::StartupRegistration s_naviBar(kRowNaviBar, "navigation bar", [] { s_naviBarMessages.Register(); });
platform::mfc::StartupRegistration s_remote(kRowRemoteKeys, "remote keys", nullptr);
platform::mfc::StartupRegistration s_voyra(kRowVoyra, "drive-recorder hand-off", [] { s_voyraMessages.Register(); });
platform::mfc::StartupRegistration s_navo(kRowNavo, "navigation supervision", [] { s_navoMessages.Register(); });
constexpr UINT WM_VOYRA_COMMAND = 1527;
}  // namespace

void VOYRAController::StartVoyra(BYTE, BYTE) {
  HWND recorder = FindWindowW(nullptr, u"VOYRA");
  if (recorder || FindWindowW(nullptr, u"DP_VOYRA_SELECTOR")) {
    PostMessageW(recorder, WM_VOYRA_COMMAND, 11, 1);
    return;
  }
  PROCESS_INFORMATION pi{};
  WCHAR cmd[1] = {0};
  if (CreateProcessW(u"\\SDMMC DISK\\Voyra\\voyra.exe", cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                     &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

HWND NavoController::FindNavoWindow() { return FindWindowW(nullptr, u"Navo"); }

void NaviBarController::StartHideTimer() { SetTimer(g_ShellManager.m_hwndFrame, TID_NAVIBAR_RESET, 1000, nullptr); }

void NaviBar::Init(HWND parent) { CreateScreenWindow(g_NaviBarWnd, parent, 0, 0, 800, 480, 4096); }

void VOYRAController::Leave() {
  HWND recorder = FindWindowW(nullptr, u"VOYRA");
  if (!recorder || !m_bShown) return;
  PostMessageW(recorder, WM_VOYRA_COMMAND, 10, 0);
}

void VOYRAController::SetPermission(BYTE value, int flag) {
  if (flag < 1 || flag > 5) return;
  m_bPermission[flag - 1] = value;
  if (HWND recorder = FindWindowW(nullptr, u"VOYRA")) {
    BOOL all = TRUE;
    for (BYTE p : m_bPermission) all = all && p == 1;
    PostMessageW(recorder, WM_VOYRA_COMMAND, 12, all ? 1 : 0);
  }
}

namespace {
// The record the navigation program reads from WM_COPYDATA.
struct NAVO_COMMAND {
  DWORD code;
  DWORD byteCount;
  const void* data;
};
}  // namespace

BOOL NavoController::StartNavi() {
  PROCESS_INFORMATION pi{};
  WCHAR cmd[2] = {u'1', 0};
  if (!CreateProcessW(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe", cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &pi))
    return FALSE;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  Sleep(1000);
  RefreshWindow();
  return TRUE;
}

BOOL NavoController::BringToFront(BOOL keepHandle) {
  if (!keepHandle) RefreshWindow();
  if (!m_hWnd) return FALSE;
  SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  SetForegroundWindow(m_hWnd);
  return TRUE;
}

void NavoController::UpdateMapScreen() {
  if (m_nState != 4) return;
  HWND navo = FindWindowW(nullptr, u"NAVO");
  if (!navo) return;
  if (HDC dc = GetDC(navo)) {
    RECT all{0, 0, 800, 480};
    HBRUSH fill = CreateSolidBrush(0xF800F8);
    FillRect(dc, &all, fill);
    DeleteObject(fill);
    ReleaseDC(navo, dc);
  }
}

LRESULT NavoController::SendCommand(UINT code, UINT byteCount, const void* data) {
  NAVO_COMMAND command{code, byteCount, data};
  COPYDATASTRUCT copy{};
  copy.dwData = 0;
  copy.cbData = sizeof command;
  copy.lpData = &command;
  return SendMessageW(FindNavoWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

BOOL NavoController::SetHalf(HWND window) {
  if (!window) window = FindNavoWindow();
  if (!window) return FALSE;
  m_nLayout = 1;
  SendCommand(1134, 0, nullptr);
  return TRUE;
}

BOOL NavoController::SetFull(HWND window) {
  if (!window) window = RefreshWindow();
  if (!m_hWnd) return FALSE;
  m_nLayout = 0;
  SendCommand(1136, 0, nullptr);
  g_ShellManager.RaiseWindowAndFocusShell(m_hWnd);
  return TRUE;
}

void NavoController::SendCommand1156(HWND window) {
  if (!window) RefreshWindow();
  if (!m_hWnd) return;
  m_nLayout = 0;
  SendCommand(1156, 0, nullptr);
}

void NavoController::SendIndexedCommand(int index) {
  static const UINT kCodes[4] = {1131, 1132, 1159, 1164};
  if (!FindNavoWindow()) return;
  DWORD value = DWORD(index);
  SendCommand(index >= 0 && index < 4 ? kCodes[index] : 0, 4, &value);
}

void NavoController::SendTpegState() {
  UINT code = g_DTDMBPlayCtl.GetTpegState() ? 1127 : 1128;
  SendCommand(code, 0, nullptr);
  if (HWND navo = FindNavoWindow()) PostMessageW(navo, code, 0, 0);
}

void NaviBarController::Show() {
  if (m_nState == 4) return;
  if (CWnd* main = AfxGetMainWnd()) MoveWindow(main->m_hWnd, 0, 0, 245, 55, TRUE);
  m_nState = 4;
  SetTimer(g_ShellManager.m_hwndFrame, TID_NAVO_FOREGROUND, 5000, nullptr);
}
