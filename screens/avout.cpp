#include "screens/avout.h"

AVOutController g_AVOutController;

BOOL AVOutController::LoadLibrary() {
  if (!m_hTallow) m_hTallow = ::LoadLibraryW(u"\\ResidentFlash\\SYSTEM\\Tallow.dll");
  return m_hTallow != nullptr;
}

void AVOutController::UnloadLibrary() {
  if (!m_hTallow) return;
  FreeLibrary(m_hTallow);
  m_hTallow = nullptr;
}
