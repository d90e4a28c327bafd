#include "screens/avin.h"

#include "board/halport.h"
#include "kernel/files.h"
#include "mfc/app.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "shell/messages.h"
#include "shell/views.h"

// The guide picture's path is built with the screen's other globals.
static const WCHAR* const g_AvinGuidePath = u"\\ResidentFlash\\System\\Images\\Rearguide\\rearguide-bg.bmp";
AvinController g_AvinController;
CUL2DWindow g_AvinWnd;
AvinView g_AvinView;

namespace {
platform::mfc::StartupRegistration s_row(kRowAvin, "AV-in screen", nullptr);
}

void AvinView::Init(HWND parent) {
  (void)g_AvinGuidePath;
  CreateScreenWindow(g_AvinWnd, parent, 0, 0, 800, 480, 64);
}

void AvinController::ResetGuideLine() {
  g_SavedGuideLinePos = GUIDE_LINE_POS{67, 120, 473, 120, 0};
  g_ShellManager.SaveTrackmarkSetting();
  g_AvinView.m_nLeftX = g_SavedGuideLinePos.leftX;
  g_AvinView.m_nRightX = g_SavedGuideLinePos.rightX;
  g_AvinView.m_nShape = g_SavedGuideLinePos.shape;
  // The factory picture replaces the one in use in one rename; without a
  // factory picture the one in use goes, as a reset asks.
  std::string factory;
  if (platform::ReadDeviceFile(u"\\ResidentFlash\\System\\Images\\Rearguide\\parking.dat", factory, 800 * 480 * 3))
    platform::ReplaceRecordFile(u"\\DataStorage\\parking.dat", factory.data(), DWORD(factory.size()));
  else
    DeleteFileW(u"\\DataStorage\\parking.dat");
  ChangeParkingLine();
}
