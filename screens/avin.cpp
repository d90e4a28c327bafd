#include "screens/avin.h"

#include "mfc/app.h"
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
