/*
 * Creates a visible static child window, 800 by 480 at its parent's origin, and keeps the handle
 * in a global that is null until then.
 */
#include "screens/rearguide.h"

#include "mfc/app.h"
#include "shell/messages.h"
#include "user/windows.h"

HWND g_RearguideWnd = nullptr;
RearguideView g_RearguideView;

namespace {
platform::mfc::StartupRegistration s_row(kRowRearguide, "guide-line overlay", nullptr);
}

void RearguideView::Init(HWND parent) {
  g_RearguideWnd = CreateWindowExW(0, u"static", u"Rearguide", WS_CHILD | WS_VISIBLE, 0, 0, 800, 480, parent,
                                   reinterpret_cast<HMENU>(static_cast<uintptr_t>(1024)), nullptr, nullptr);
}
