#include "screens/main_menu.h"

#include "mfc/app.h"
#include "shell/messages.h"

#include "shell/shell_manager.h"
#include "shell/views.h"

MainMenuController g_MainMenuController;
CUL2DWindow g_MainMenuWnd;
MainMenuView g_MainMenuView;

namespace {
platform::mfc::StartupRegistration s_row(kRowMainMenu, "main menu", nullptr);
}

void MainMenuView::Init(HWND parent) { CreateScreenWindow(g_MainMenuWnd, parent, 0, 0, 800, 480, 1); }

void MainMenuView::SetClockText() {
  m_clock = g_ShellManager.GetDateText() + CString(u" ") + g_ShellManager.GetTimeText();
}
