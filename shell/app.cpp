#include "shell/app.h"

#include "kernel/clock.h"
#include "kernel/library.h"
#include "kernel/threads.h"
#include "mfc/app.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "user/resources.h"

COmnideckApp theApp;

namespace {
platform::mfc::StartupRegistration s_app(kRowApplication, "application", nullptr);
// The skin's file comes next in link order; its objects do nothing at start-up.
platform::mfc::StartupRegistration s_skin(kRowSkin, "skin", nullptr);
constexpr UINT kAppAbout = 57664;
}  // namespace

namespace omnideck {
void AddProgramResources() {
  platform::user::ResourceTable table;
  table.frames.push_back(kFrameResource);  // no menu, icon, accelerators or title
  platform::user::AddResources(table);
}
}  // namespace omnideck

BEGIN_MESSAGE_MAP(COmnideckApp, CWinApp)
ON_COMMAND(kAppAbout, OnAppAbout)
END_MESSAGE_MAP()

COmnideckApp::COmnideckApp() : CWinApp(nullptr) {}

// Nothing sends the command and the program carries no dialog to show.
void COmnideckApp::OnAppAbout() {}

BOOL COmnideckApp::InitInstance() {
  SetRegistryKey(u"Local AppWizard-Generated Applications");
  // The core library's call by ordinal 2527 on this process with 2; its result is not used.
  if (HMODULE core = LoadLibraryW(u"coredll.dll")) {
    using ProcessCall = BOOL (*)(HANDLE, DWORD);
    if (auto call = reinterpret_cast<ProcessCall>(GetProcAddressW(core, MAKEINTRESOURCEW(2527))))
      call(GetCurrentProcess(), 2);
    FreeLibrary(core);
  }
  omnideck::AddProgramResources();
  CMainFrame* frame = new (std::nothrow) CMainFrame;
  if (!frame) return FALSE;
  m_pMainWnd = frame;
  frame->LoadFrame(omnideck::kFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr);
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  platform::clock::MarkPhase("frame shown");
  return TRUE;
}
