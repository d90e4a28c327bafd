#include "photo/screen_saver.h"

#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/views.h"

ScreenSaverController g_ScreenSaverController;
CUL2DWindow g_ScreenSaverWnd;
ScreenSaverView g_ScreenSaverView;

namespace {
platform::mfc::StartupRegistration s_row(kRowScreenSaver, "screen saver", nullptr);
}

void ScreenSaverView::Init(HWND parent) { CreateScreenWindow(g_ScreenSaverWnd, parent, 0, 0, 800, 480, 128); }
