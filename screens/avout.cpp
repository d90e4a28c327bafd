#include "screens/avout.h"

#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/views.h"

CUL2DWindow g_AVOutWnd;
AVOutController g_AVOutController;

namespace {
platform::mfc::StartupRegistration s_row(kRowAvOut, "AV-out settings", nullptr);
}

void AVOutController::Init(HWND parent) { CreateScreenWindow(g_AVOutWnd, parent, 110, 85, 576, 305, 32770); }

BOOL AVOutController::LoadLibrary() {
  if (!m_hTallow) m_hTallow = ::LoadLibraryW(u"\\ResidentFlash\\SYSTEM\\Tallow.dll");
  return m_hTallow != nullptr;
}

void AVOutController::UnloadLibrary() {
  if (!m_hTallow) return;
  FreeLibrary(m_hTallow);
  m_hTallow = nullptr;
}
