// Four module files of the shell, each with its own registrations.
#include "shell/companions.h"

#include "kernel/files.h"
#include "kernel/process.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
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
