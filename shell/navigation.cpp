// Navigation supervision: the program started from the card, its partner
// broadcast heard only from it, and its commands sent only to its window.
#include "shell/navigation.h"

#include <cstdint>

#include "board/halport.h"
#include "gdi/dc.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/library.h"
#include "kernel/process.h"
#include "mfc/app.h"
#include "screens/avin.h"
#include "shell/chromakey.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "shell/navigation_bar.h"
#include "shell/peer_calls.h"
#include "shell/records.h"
#include "shell/storage.h"
#include "tdmb/playctl.h"

#include "module_common.h"

using namespace omnideck::modules;

NavoController g_NavoController;

namespace {
StandardMessageSet s_navoMessages;
platform::mfc::StartupRegistration s_navo(kRowNavo, "navigation supervision", [] { s_navoMessages.Register(); });

#ifndef PROCESS_SET_INFORMATION
constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
#endif

// The record the navigation program reads from WM_COPYDATA: dwData the code,
// cbData 0 or 4, lpData the little-endian value.
using NAVO_COMMAND = COPYDATASTRUCT;
}  // namespace

// The window is looked up anew on each call and m_hWnd is left alone; methods that test m_hWnd
// call RefreshWindow for it instead.
HWND NavoController::FindNavoWindow() { return m_peers.FindTitled(u"Navo"); }

// StartNavi adds the process it launches to m_peers, and a sender passes only if its process id is
// found there.
BOOL NavoController::FromPeer() { return m_peers.Has(GetMessageSenderProcessId()); }

BOOL NavoController::IsNaviInstalled() { return PathExists(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe"); }

// Gives the popup to open instead of starting, or -1 when the start may go ahead. Callers must
// test for 0 or more, because kPopupNavoNotice is itself 0. Write protection is checked first, so
// a locked card gets its own popup even when the program is not on it.
int NavoController::NavigationStartPopup() {
  if (g_StorageStatus.IsSDCardPresent() && g_StorageStatus.IsSDWriteProtected()) return kPopupSdcardLocked;
  if (!g_StorageStatus.IsSDCardPresent() || !IsNaviInstalled()) return kPopupNavoNotice;
  return -1;
}

BOOL NavoController::StartNavi() {
  PROCESS_INFORMATION pi{};
  WCHAR cmd[2] = {u'1', 0};
  if (!CreateProcessW(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe", cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &pi))
    return FALSE;
  // The process handle is handed to m_peers and must not be closed here; only the thread handle
  // is.
  m_peers.Add(pi.hProcess, pi.dwProcessId);
  CloseHandle(pi.hThread);
  // Blocks the calling thread for a second so that the new program has time to create the window
  // RefreshWindow looks for. TRUE afterwards means that the process started, not that its window
  // was found.
  Sleep(1000);
  RefreshWindow();
  return TRUE;
}

BOOL NavoController::BringToFront(BOOL keepHandle) {
  // With keepHandle set, the stored handle is used as it is; otherwise it is looked up again
  // first.
  if (!keepHandle) RefreshWindow();
  if (!m_hWnd) return FALSE;
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  ::SetForegroundWindow(m_hWnd);
  return TRUE;
}

// The navigation window itself is not touched: the frame is raised and stretched to 800 by 480 so
// that it covers it. The state drops to 0 even when there is no frame.
void NavoController::HideNavi() {
  if (HWND frame = Frame()) {
    g_ShellManager.ShowAndRaiseWindow(frame);
    ::MoveWindow(frame, 0, 0, 800, 480, TRUE);
  }
  m_nState = 0;
}

void NavoController::UpdateMapScreen() {
  if (m_nState != 4) return;
  HWND navo = m_peers.FindTitled(u"NAVO");
  if (!navo) return;
  if (HDC dc = ::GetDC(navo)) {
    RECT all{0, 0, 800, 480};
    HBRUSH fill = CreateSolidBrush(kKeyFill);
    FillRect(dc, &all, fill);
    // FillRect does not keep the brush, so it can be deleted at once; each successful GetDC needs
    // its ReleaseDC.
    DeleteObject(fill);
    ::ReleaseDC(navo, dc);
  }
}

void NavoController::PaintWindow(COLORREF colour) {
  HWND navo = FindNavoWindow();
  if (!navo) return;
  if (HDC dc = ::GetDC(navo)) {
    RECT area{0, 0, 512, 600};
    HBRUSH fill = CreateSolidBrush(colour);
    FillRect(dc, &area, fill);
    DeleteObject(fill);
    ::ReleaseDC(navo, dc);
  }
}

// SendMessageW returns only after the receiver has handled the record, so both the record on the
// stack and the caller's data stay valid long enough. The const_cast is needed only because
// COPYDATASTRUCT holds a non-const pointer.
LRESULT NavoController::SendCommand(UINT code, UINT byteCount, const void* data) {
  NAVO_COMMAND command{};
  command.dwData = code;
  command.cbData = byteCount;
  command.lpData = const_cast<void*>(data);
  return ::SendMessageW(FindNavoWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&command));
}

BOOL NavoController::PostCommand(UINT code, UINT byteCount, const void* data) {
  NAVO_COMMAND command{};
  command.dwData = code;
  command.cbData = byteCount;
  command.lpData = const_cast<void*>(data);
  return ::SendNotifyMessageW(FindNavoWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&command));
}

// The argument only answers whether there is a window; SendCommand finds its own target. Layout 1
// goes with code 1134, as 2 does with 1135 and 0 with 1136, and m_nLayout is set before the
// command is sent.
BOOL NavoController::SetHalf(HWND window) {
  if (!window) window = FindNavoWindow();
  if (!window) return FALSE;
  m_nLayout = 1;
  SendCommand(1134, 0, nullptr);
  return TRUE;
}

BOOL NavoController::SetLayout2(HWND window) {
  if (!window) window = FindNavoWindow();
  if (!window) return FALSE;
  m_nLayout = 2;
  SendCommand(1135, 0, nullptr);
  return TRUE;
}

BOOL NavoController::SetFull(HWND window) {
  if (!window) window = RefreshWindow();
  // The test is on m_hWnd, not on the argument, so a caller that passes a window relies on an
  // earlier RefreshWindow having filled m_hWnd.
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

void NavoController::CloseNavi(HWND window) {
  if (!window) RefreshWindow();
  SendCommand(1224, 0, nullptr);
  // The state is cleared whether or not a window was there to receive the command.
  m_nState = 0;
}

BOOL NavoController::RequestUpdate(HWND window) {
  if (!window) RefreshWindow();
  if (!m_hWnd) return FALSE;
  SendCommand(1326, 0, nullptr);
  return TRUE;
}

void NavoController::SendIndexedCommand(int index) {
  static const UINT kCodes[4] = {1131, 1132, 1159, 1164};
  if (!FindNavoWindow()) return;
  // The value on the wire is little-endian whatever the host.
  uint8_t value[4] = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24)};
  // Index 2 sends code 1159 with the bytes 2, 0, 0, 0. An index outside 0 to 3 goes out under code
  // 0 but still carries its value: 300 becomes 44, 1, 0, 0.
  SendCommand(index >= 0 && index < 4 ? kCodes[index] : 0, 4, value);
}

void NavoController::SendTpegState() {
  UINT code = g_DTDMBPlayCtl.GetTpegState() ? 1127 : 1128;
  SendCommand(code, 0, nullptr);
  // The same code goes out a second time as a plain posted message, which does not wait for the
  // receiver.
  if (HWND navo = FindNavoWindow()) ::PostMessageW(navo, code, 0, 0);
}

void NavoController::UpdateMediaVolume() {
  const bool mix = g_GeneralConfigData.IsGuidanceMixOn();
  // While guidance speaks and mixing is off, the playing source is set to volume 0. The stored
  // volumes and mute flags stay untouched, so the next call after guidance ends can restore them
  // from the branches below.
  if (!mix && m_bGuidance == 1) {
    if (g_MusicController.m_nState == 4)
      omnideck::peer::MusicSetVolume(0);
    else if (g_MovieController.m_nState == 4)
      omnideck::peer::MovieSetVolume(0);
    else if (g_DMBController.m_nState == 4)
      omnideck::peer::DmbApplyVolume(0);
    return;
  }
  if (g_MovieController.m_nState == 4) {
    omnideck::peer::MovieSetVolume(g_GeneralMovieConfig.m_bMute ? 0 : int(g_GeneralMovieConfig.m_nVolume));
  } else if (g_MusicController.m_nState == 4) {
    omnideck::peer::MusicSetVolume(g_GeneralMusicConfig.m_bMute ? 0 : int(g_GeneralMusicConfig.m_nVolume));
  } else if (g_DMBController.m_nState == 4) {
    omnideck::peer::DmbApplyVolume(g_GeneralConfigData.m_bDmbMute ? 0 : int(g_GeneralConfigData.m_nDmbVolume));
  } else if (g_AvinController.GetState() == 4) {
    // The general volume is scaled by ten here, so 7 is passed on as 70.
    g_CDControlManager.SetAVINVolume(int(g_GeneralConfigData.GetVolume() * 10));
  }
}

// Before the state is 4, a request only records the layout, and 0 also lowers the frame; no
// command is sent. Once it is 4, requests 0 and 1 send their commands through SetFull and SetHalf.
// Every path ends in state 4.
void NavoController::ApplyLayout(UINT request) {
  if (m_nState != 4) {
    if (request == 0) {
      if (HWND frame = Frame()) g_ShellManager.HideAndLowerWindow(frame);
      m_nLayout = 0;
    } else if (request <= 2) {
      m_nLayout = request;
    }
  } else if (request == 0) {
    if (HWND frame = Frame()) g_ShellManager.HideAndLowerWindow(frame);
    SetFull(nullptr);
    if (HWND navo = FindNavoWindow()) {
      g_ShellManager.ShowAndRaiseWindow(navo);
      ::SetForegroundWindow(navo);
    }
  } else if (request == 1) {
    SetHalf(nullptr);
    if (HWND navo = FindNavoWindow()) g_ShellManager.ShowAndRaiseWindow(navo);
    RequestUpdate(nullptr);
  }
  m_nState = 4;
}

void NavoController::AbortForCardRemoval() {
  g_ScenarioController.Abort();
  Run(SCENARIO_POPUP, kPopupNavoRemoved);
}

void NavoController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A registered message gets its number at run time, so it is compared here and cannot be a case
  // label. Asking again for the same string returns the same number.
  if (message == RegisterWindowMessageW(u"SOLVANGTREKON_MSG_BROADCAST")) {
    // Only the navigation program we started speaks for the navigation side.
    if (FromPeer()) OnPartnerBroadcast(wParam, lParam);
    return;
  }
  // Losing the card matters only in states 1 and 4; in other states the message is ignored.
  if (message == WM_SD_REMOVED && (m_nState == 4 || m_nState == 1)) AbortForCardRemoval();
}

// The broadcast's wParam selects the action, and lParam is read only for code 1100.
void NavoController::OnPartnerBroadcast(WPARAM code, LPARAM lParam) {
  switch (code) {
    case 1000:
      if (g_DMBController.m_nState == 4) g_ScenarioController.DmbSetRenderHide();
      BringToFront(FALSE);
      g_ShellManager.SetKeyColorMode(0);
      break;
    case 1011: {
      HWND navo = FindNavoWindow();
      if (navo && ::GetForegroundWindow() == navo) {
        g_ChromakeyView.ShowWindow(SW_SHOW);  // over the navigation window, which is in front
        g_ChromakeyView.SetWindowPos(0, 0, 800, 480);
        g_ChromakeyView.FillColor(kKeyFill);
        Arm(TID_HIDE_CHROMAKEYVIEW, 3000);
      }
      // The state does not become 4 here: OnTimer sets it when this timer fires half a second
      // later, right after resuming the scenario.
      Arm(TID_NAVO_RESUME, 500);
      SendTpegState();
      if (!navo) platform::DebugPrintf("\nhWnd == NULL\n");
      DWORD pid = 0;
      if (navo) ::GetWindowThreadProcessId(navo, &pid);
      // Only the right the call needs, not all access.
      HANDLE process = pid ? OpenProcess(PROCESS_SET_INFORMATION, FALSE, pid) : nullptr;
      if (HMODULE core = LoadLibraryW(u"coredll.dll")) {
        using Ordinal2527 = BOOL (*)(HANDLE, DWORD);
        // The function is fetched by ordinal, not by name, so nothing but the declared type fixes
        // its arguments. If the ordinal is absent, the call is skipped.
        if (auto call = reinterpret_cast<Ordinal2527>(GetProcAddressW(core, MAKEINTRESOURCEW(2527))))
          call(process, 1);
        FreeLibrary(core);
      }
      if (process) CloseHandle(process);
      break;
    }
    case 1014:
      // A layout scenario is not started on top of one that is already running, nor while the bar
      // is in state 4.
      if (g_NaviBarController.m_nState != 4 && g_ScenarioController.GetState() != SCSTATE_RUNNING)
        Run(SCENARIO_NAVO_LAYOUT);
      break;
    case 1015:
      g_ShellManager.WriteEventLog(2);
      if (g_NaviBarController.m_nState == 4) g_NaviBarController.StartHideTimer();
      HideNavi();
      // Scenarios stay blocked from here until code 1016 unblocks them.
      g_ScenarioController.Block();
      break;
    case 1016:
      g_ShellManager.SetKeyColorMode(1);
      if (g_NaviBarController.m_nState == 4) g_NaviBarController.StartHideTimer();
      HideNavi();
      g_ScenarioController.Unblock();
      // The flag works once: this message skips the restore and clears it, so the next 1016
      // restores the source again.
      if (m_nSkipRestore == 1) {
        m_nSkipRestore = 0;
        break;
      }
      RestoreActiveSource();
      // With these flags only the position counts: the frame moves to the top left corner and
      // keeps its size and z-order.
      if (HWND frame = Frame()) ::SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      break;
    case 1100:
      if (lParam == 0) {
        g_ChromakeyView.ShowWindow(SW_SHOW);
        g_ChromakeyView.SetWindowPos(0, 0, 800, 480);
        g_ChromakeyView.FillColor(kKeyFill);
        RequestUpdate(nullptr);
        Arm(TID_HIDE_CHROMAKEYVIEW, m_nChromakeyHideDelay);
        // The delay goes back to 3000 once used, so a different value set beforehand applies to a
        // single broadcast.
        m_nChromakeyHideDelay = 3000;
        if (g_DMBController.m_nState == 4) {
          g_ScenarioController.SetTargetMode(4);
          g_GeneralConfigData.SetCurrentMode(4);
        } else if (g_MovieController.m_nState == 4) {
          g_ScenarioController.SetTargetMode(8);
          g_GeneralConfigData.SetCurrentMode(8);
        } else if (g_MusicController.m_nState == 4) {
          g_ScenarioController.SetTargetMode(16);
          g_GeneralConfigData.SetCurrentMode(16);
        }
      } else if (lParam == 1) {
        RequestUpdate(nullptr);
        g_GeneralConfigData.SetCurrentMode(4);
      } else if (lParam == 2) {
        platform::DebugPrintf("\n----------------------BM_RESIZE_FULL-------------------\n");
        // OnTimer then checks the window order on every tick until it finds the navigation window
        // in front or gives up.
        Arm(TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN, 10);
      }
      break;
    case 1200:
      // The flag must change first, because UpdateMediaVolume reads it to choose between silencing
      // and restoring.
      m_bGuidance = 1;
      UpdateMediaVolume();
      break;
    case 1201:
      m_bGuidance = 0;
      UpdateMediaVolume();
      break;
    case 1400:
      g_DTDMBPlayCtl.SetTunerOption(0);
      SetTouch(0);
      break;
    case 1401:
      g_DTDMBPlayCtl.SetTunerOption(1);
      SetTouch(1);
      break;
    default:
      break;  // 1204 among them
  }
}

// The first source in state 4 wins, in the order movie, DMB, music, and its view and mode number
// are set together: 8, 4 or 16. With none active, view and mode 1 are used and the screensaver
// timer starts at 300000 ms, which is five minutes.
void NavoController::RestoreActiveSource() {
  if (g_MovieController.m_nState == 4) {
    if (g_MoviePlayCtl.GetPlayState()) {
      g_MoviePlayCtl.SetVideoRect(RECT{94, 73, 464, 333});
      g_ShellManager.EnableLayer();
      Arm(5180, 300);
    }
    g_MovieController.RestoreMainView();
    g_ShellManager.ShowViewOnTop(8);
    g_GeneralConfigData.SetCurrentMode(8);
  } else if (g_DMBController.m_nState == 4) {
    g_DMBController.m_nLayout = 0;
    g_DMBView.ShowStatusPicture(0);
    g_DMBController.HideVideo();
    g_DMBController.ApplyKeyColor();
    g_ScenarioController.DmbShowMainView();
    g_ScenarioController.DmbSetRenderMain();
    if (g_DMBController.IsVideoShown()) g_DMBView.UpdateGUIForPlayingMode();
    g_ShellManager.ShowViewOnTop(4);
    g_GeneralConfigData.SetCurrentMode(4);
  } else if (g_MusicController.m_nState == 4) {
    g_MusicView.ShowMainLayout();
    g_ShellManager.ShowViewOnTop(16);
    g_GeneralConfigData.SetCurrentMode(16);
  } else {
    Arm(TID_IDLE_SCREENSAVER, 300000);
    g_ShellManager.ShowViewOnTop(1);
    g_GeneralConfigData.SetCurrentMode(1);
  }
}

void NavoController::OnTimer(UINT_PTR id) {
  if (id == TID_NAVO_RESUME) {
    // A timer set with SetTimer keeps firing until killed, so it is stopped first to make the
    // resume happen once.
    Stop(TID_NAVO_RESUME);
    g_ScenarioController.Resume();
    m_nState = 4;
    return;
  }
  if (id != TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN) return;
  platform::DebugPrintf("\nTID_NAVO_CHECK_TO_HIDEVIDEOSCREEN\n");
  HWND frame = Frame();
  // GW_HWNDNEXT walks down the z-order and GW_HWNDPREV walks up. Each step is taken only from a
  // window that exists, so the chain ends in null at the top or bottom.
  HWND below1 = frame ? ::GetWindow(frame, GW_HWNDNEXT) : nullptr;
  HWND below2 = below1 ? ::GetWindow(below1, GW_HWNDNEXT) : nullptr;
  HWND above1 = frame ? ::GetWindow(frame, GW_HWNDPREV) : nullptr;
  HWND above2 = above1 ? ::GetWindow(above1, GW_HWNDPREV) : nullptr;
  HWND above3 = above2 ? ::GetWindow(above2, GW_HWNDPREV) : nullptr;
  HWND navo = m_peers.FindTitled(u"NAVO");
  if (!navo) {
    platform::DebugPrintf("\nCAN NOT FIND NAVO WINDOW\n");
    Stop(TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN);
    return;  // a missing window is in no place of the z-order
  }
  platform::DebugPrintf("\nFOUND NAVO WINDOW\n");
  if (navo == above1 || navo == above2 || navo == above3) {
    platform::DebugPrintf("\nNavo is over Main\n");
    platform::DebugPrintf("\n***Kill TID_HIDE_CHROMAKEYVIEW\n");
    // The pending hide timer is no longer needed, because the chromakey view is hidden directly
    // below. The try counter is cleared so that the next check starts from zero.
    Stop(TID_HIDE_CHROMAKEYVIEW);
    Stop(TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN);
    m_nZOrderTries = 0;
    g_ChromakeyView.ShowWindow(SW_HIDE);
    if (g_DMBController.m_nState == 4) {
      g_ScenarioController.DmbSetRenderHide();
    } else if (g_MovieController.m_nState == 4) {
      g_MovieController.HideVideo();
      g_MovieWnd.m_animation.SetMode(0, 1);
    }
    g_GeneralConfigData.SetCurrentMode(512);
    RequestUpdate(nullptr);
  } else if (navo == below1 || navo == below2) {
    platform::DebugPrintf("\nNavo is behind Main\n");
    // Behind the frame, the check is repeated on later ticks; the tenth such tick stops the timer,
    // about 100 ms after the start at the earliest.
    if (++m_nZOrderTries >= 10) {
      Stop(TID_NAVO_CHECK_TO_HIDEVIDEOSCREEN);
      m_nZOrderTries = 0;
    }
  }
}

