// The T-DMB back end's module files, in link order, as far as the shell's
// start-up reaches them: each registers the standard set before its globals.
#include "tdmb/playctl.h"

#include "com/com.h"
#include "kernel/debug.h"
#include "kernel/process.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/volume_file.h"
#include "user/messages.h"
#include "user/windows.h"

CDTDMBPlayCtl g_DTDMBPlayCtl;
int g_DmbVolumeTable[11] = {-10000, -6200, -5300, -4800, -4000, -3400, -3000, -2500, -2100, -1800, -1000};

namespace {
// The stream player's volume table comes from "DmbVolume.cfg".
void LoadDmbVolumeFile();
StandardMessageSet s_messages[9];
void ConstructBackEnd() {
  for (int i = 0; i < 8; ++i) s_messages[i].Register();
  s_messages[8].Register();  // the stream player's file
  LoadDmbVolumeFile();
}
platform::mfc::StartupRegistration s_row(kRowTdmbBackEnd, "T-DMB back end", &ConstructBackEnd);
}  // namespace

namespace {
void LoadDmbVolumeFile() {
  LoadOrWriteVolumeFile("ResidentFlash\\System\\DmbVolume.cfg", g_DmbVolumeTable);
}
}  // namespace

BOOL CDTDMBPlayCtl::InitTDMB(DWORD a, DWORD b, DWORD c, HWND notify, DWORD) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  m_dwInitValues[0] = a;
  m_dwInitValues[1] = b;
  m_dwInitValues[2] = c;
  m_hNotify = notify;
  if (!FindWindowW(nullptr, u"FEEDSIFT")) {
    PROCESS_INFORMATION pi{};
    WCHAR cmd[1] = {0};
    if (CreateProcessW(u"\\ResidentFlash\\System\\Feedsift.exe", cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       nullptr, &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  PostMessageW(notify, RegisterWindowMessageW(u"QVX_TDMB_MSG"), 600, 0);
  return TRUE;
}

void CDTDMBPlayCtl::SetOnlyTpegMode(BYTE flag) {
  if (flag == m_bTpegOnly) return;
  Sleep(1000);
  m_bTpegOnly = flag;
  platform::DebugPrintf("\nSet only TPEG Mode:%d \ns", flag);
}
