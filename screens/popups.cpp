/*
 * Defines the popup screens' global windows, controllers and views and registers their startup
 * rows. Globals in one source file are constructed from top to bottom, so moving a definition
 * changes the construction order.
 */
#include "screens/popups.h"

#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/views.h"

// Four module files' globals, in their link order.
CUL2DWindow g_TextPopupWnd;
TextPopupController g_TextPopupController;
CUL2DWindow g_FBTWnd;
FBTView g_FBTView;
PopupController g_PopupController;
CUL2DWindow g_PopupWnd;
PopupView g_PopupView;
CUL2DWindow g_NoticeWnd;
NoticeView g_NoticeView;

namespace {
platform::mfc::StartupRegistration s_text(kRowTextPopup, "paged-text popup", nullptr);
platform::mfc::StartupRegistration s_fbt(kRowFbt, "first-boot-time window", nullptr);
platform::mfc::StartupRegistration s_popup(kRowPopup, "popup message box", nullptr);
platform::mfc::StartupRegistration s_notice(kRowNotice, "notice window", nullptr);
}  // namespace

// Centred across an 800-pixel screen: 70 + 660 leaves 70 on the right.
void NoticeView::Init(HWND parent) { CreateScreenWindow(g_NoticeWnd, parent, 70, 109, 660, 263, 32771); }
