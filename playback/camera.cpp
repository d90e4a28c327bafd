/*
 * Defines the preview's two global objects and hands a start-up function to a StartupRegistration;
 * that function registers the suspend message and has the filter control take the named camera
 * mutex, waiting without limit if it is already held.
 */
#include "playback/camera.h"

#include "kernel/debug.h"
#include "kernel/sync.h"
#include "mfc/app.h"
#include "player_window.h"
#include "user/messages.h"
#include "shell/messages.h"

AviPlayCtl g_AviPlayCtl;
CAviFilterControl g_AviFilterControl;

namespace {
UINT s_suspendAck = 0;  // "QV_SUSPEND_ACK", this file's own copy
void ConstructCameraPreview() {
  s_suspendAck = RegisterWindowMessageW(u"QV_SUSPEND_ACK");
  g_AviFilterControl.Construct();
}
platform::mfc::StartupRegistration s_row(kRowCameraPreview, "camera preview", &ConstructCameraPreview);
}  // namespace

BOOL AviPlayCtl::Create(HWND parent, UINT id) {
  m_hWnd = CreatePlayerWindow(parent, id, u"CameraPlayer");
  return m_hWnd != nullptr;
}

void AviPlayCtl::UpdateRenderer(BYTE red, BYTE green, BYTE blue) { m_keyColor = RGB(red, green, blue); }

void CAviFilterControl::Construct() {
  if (m_hCameraMutex) {  // a test's start-up again, on its own root
    ReleaseMutex(m_hCameraMutex);
    CloseHandle(m_hCameraMutex);
  }
  // For a name that exists, CreateMutexW ignores the TRUE for initial ownership, so ownership then
  // comes only from the wait below.
  m_hCameraMutex = CreateMutexW(nullptr, TRUE, u"QVCAMERAMANAGER");
  if (m_hCameraMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    platform::DebugPrintf("[CAMERA] QVCAMERAMANAGER is held: waiting\n");
    WaitForSingleObject(m_hCameraMutex, INFINITE);
  }
}
