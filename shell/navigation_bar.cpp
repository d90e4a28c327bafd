// The navigation bar: its window and what its four buttons start.
#include "shell/navigation_bar.h"

#include "mfc/app.h"
#include "shell/chromakey.h"
#include "shell/click_sound.h"
#include "shell/messages.h"
#include "shell/views.h"

#include "module_common.h"

using namespace omnideck::modules;

NaviBarController g_NaviBarController;
NaviBar g_NaviBar;
CUL2DWindow g_NaviBarWnd;

namespace {
// Holds the bar's messages; the lambda on the next line registers them when the start-up row
// kRowNaviBar runs.
StandardMessageSet s_naviBarMessages;
platform::mfc::StartupRegistration s_naviBar(kRowNaviBar, "navigation bar", [] { s_naviBarMessages.Register(); });

constexpr UINT WM_NAVIBAR_BUTTON_UP = 9737, WM_NAVIBAR_BUTTON_DOWN = 9738, WM_NAVIBAR_TOUCH_UP = 9739,
               WM_NAVIBAR_TOUCH_DOWN = 9740, WM_NAVIBAR_LEAVE = 9741;
// One button's left edge and its three image indexes. The row {60, 65, 66, 65} covers x 60 to 119,
// shows image 65 at rest and 66 while pressed. In all four rows the selected image equals the
// normal one, so a selected button looks the same as one at rest.
struct BarButton {
  int x, normal, pressed, selected;
};
constexpr BarButton kBarButtons[4] = {{0, 67, 68, 67}, {60, 65, 66, 65}, {120, 69, 70, 69}, {180, 71, 72, 71}};
}  // namespace

void NaviBar::Init(HWND parent) {
  CUL2DWindow& w = g_NaviBarWnd;
  w.SetButtonDownMsg(WM_NAVIBAR_BUTTON_DOWN);
  w.SetButtonUpMsg(WM_NAVIBAR_BUTTON_UP);
  w.SetDownMsg(WM_NAVIBAR_TOUCH_DOWN);
  w.SetUpMsg(WM_NAVIBAR_TOUCH_UP);
  w.SetButtonLeaveMsg(WM_NAVIBAR_LEAVE);
  w.SetBackgroundColor(kKeyFill);
  // If the window can't be created, the buttons are left unconfigured. The button count is set
  // before m_buttons is indexed.
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 4096)) return;
  w.SetButtonCount(4);
  for (int i = 0; i < 4; ++i) {
    const BarButton& r = kBarButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetRect(r.x, 0, 60, 51);
    b.SetTouchPos(r.x, 0);
    b.SetTouchSize(60, 51);
    b.SetImageSetCount(1);
    b.SetImageSet(0, r.normal, r.pressed, r.selected);
    b.SetDisabledImage(r.normal);
    b.SetKeyColor(SKIN_KEY_COLOUR);
    b.SetTransparent(1);
    b.SetVisible(1);
  }
}

void NaviBarController::StartHideTimer() { Arm(TID_NAVIBAR_RESET, 1000); }

// State 4 means the bar is already up: a repeated call returns without moving the window or
// restarting the 5000 ms timer that OnButton stops.
void NaviBarController::Show() {
  if (m_nState == 4) return;
  // The main window shrinks to the top left corner, just larger than the four buttons, which take
  // 4 x 60 = 240 by 51 pixels.
  if (CWnd* main = AfxGetMainWnd()) ::MoveWindow(main->m_hWnd, 0, 0, 245, 55, TRUE);
  m_nState = 4;
  Arm(TID_NAVO_FOREGROUND, 5000);
}

void NaviBarController::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_NAVIBAR_BUTTON_UP) {
    OnButton(UINT(wParam));
  } else if (message == WM_NAVIBAR_LEAVE && g_NaviBarWnd.m_hWnd) {
    ::InvalidateRect(g_NaviBarWnd.m_hWnd, nullptr, TRUE);
    ::UpdateWindow(g_NaviBarWnd.m_hWnd);
  }
}

// Runs the same hand-over for each button before the switch: the bar's timer stops, the main
// window goes to x = 800, just past the right edge of the 800-pixel screen, and the filled
// chromakey view covers everything for 1000 ms. An unknown button number still does all this but
// starts no scenario.
void NaviBarController::OnButton(UINT button) {
  Stop(TID_NAVO_FOREGROUND);
  if (CWnd* main = AfxGetMainWnd()) ::MoveWindow(main->m_hWnd, 800, 0, 245, 55, TRUE);
  g_ChromakeyView.ShowWindow(SW_SHOW);  // over the navigation program while the screen changes hands
  g_ChromakeyView.SetWindowPos(0, 0, 800, 480);
  g_ChromakeyView.FillColor(kKeyFill);
  Arm(TID_HIDE_CHROMAKEYVIEW, 1000);
  switch (button) {
    case 0: Run(SCENARIO_MAINMENU); break;
    case 1:
      // The warning popup comes first only when warnings are on and the DMB controller is in state
      // 0; in any other state the picture-in-picture scenario starts directly. Case 3 applies the
      // same test to movies.
      if (g_GeneralConfigData.IsWarningOn() == 1 && g_DMBController.m_nState == 0)
        Run(SCENARIO_POPUP, kPopupDmbPipWarning);
      else
        Run(SCENARIO_DMB_PIP);
      break;
    case 2: Run(SCENARIO_MUSIC_PIP); break;
    case 3:
      if (g_GeneralConfigData.IsWarningOn() == 1 && g_MovieController.m_nState == 0)
        Run(SCENARIO_POPUP, kPopupMoviePipWarning);
      else
        Run(SCENARIO_MOVIE_PIP);
      break;
    default: break;
  }
}

void NaviBarController::PlayClick() { g_ClickSound.Play(); }

