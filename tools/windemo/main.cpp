// windemo: a window tree, headless, receiving injected touches, keys and
// timers in virtual time; prints every message that arrives.
#include <cstdio>
#include <string>

#include "windows.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "user/input.h"

namespace {

// Also serves as the filter for the log: a null result keeps DemoProc from printing that message.
const char* Name(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_TIMER: return "WM_TIMER";
    case WM_PAINT: return "WM_PAINT";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_APP: return "WM_APP";
  }
  return nullptr;
}

LRESULT CALLBACK DemoProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (const char* name = Name(msg)) {
    WCHAR title[32];
    GetWindowTextW(h, title, 32);
    std::string t;
    // Keeps only the low byte of each character, which is enough for the plain ASCII titles given
    // below.
    for (WCHAR* c = title; *c; ++c) t += static_cast<char>(*c);
    // For timer and key messages x and y are merely the two halves of lParam, not a point.
    std::fprintf(stdout, "%6lu ms  %-8s %-17s wParam=%lu x=%d y=%d\n", (unsigned long)GetTickCount(), t.c_str(), name,
                (unsigned long)wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  }
  if (msg == WM_TIMER && wp == 2) KillTimer(h, 2);  // a one-shot
  // The default handling of WM_PAINT validates the window; without it Pump would be handed the
  // same paint again and never finish.
  return DefWindowProcW(h, msg, wp, lp);
}

// Returns once the queue is empty instead of waiting. The WM_CHAR that TranslateMessage posts for
// a key press is picked up by the same loop.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

void Step(const char* what) {
  std::fprintf(stdout, "-- %s\n", what);
  Pump();
}

}  // namespace

int main(int argc, char** argv) {
  platform::TakeRootArgument(argc, argv);
  if (argc > 1) {
    std::fprintf(stderr, "usage: windemo [--root DIR]\n");
    return 2;
  }
  platform::InitProcess(argc, argv, "windemo");  // ends the program on a root it cannot use
  // Set before any window or timer exists, so the printed times depend on the Advance calls and
  // not on how fast the program runs.
  platform::clock::UseVirtualTime(0);
  using platform::user::InjectTouch;
  using platform::user::TouchKind;

  WNDCLASSW wc{};
  // Without this style the second quick tap would arrive as another WM_LBUTTONDOWN.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DemoProc;
  wc.lpszClassName = u"Demo";
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, u"Demo", u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                               nullptr);
  HWND left = CreateWindowExW(0, u"Demo", u"left", WS_CHILD | WS_VISIBLE, 0, 0, 400, 480, frame,
                              reinterpret_cast<HMENU>(1), nullptr, nullptr);
  // Covers x 300 to 499 and so overlaps the left pane, which ends at 399. The first tap at (350,
  // 220) lies in both, and is (50, 20) in the button's own coordinates.
  HWND button = CreateWindowExW(0, u"Demo", u"button", WS_CHILD | WS_VISIBLE, 300, 200, 200, 80, frame,
                                reinterpret_cast<HMENU>(2), nullptr, nullptr);
  Step("created: frame with two children, the button above the left pane; first paint");

  InjectTouch(TouchKind::Down, 350, 220);
  InjectTouch(TouchKind::Up, 350, 220);
  Step("tap where the button covers the left pane: the button takes it");

  platform::clock::Advance(1000);
  InjectTouch(TouchKind::Down, 100, 100);
  // This point is outside the left pane, and DemoProc never calls SetCapture: the press alone ties
  // the stroke to the pane.
  InjectTouch(TouchKind::Move, 600, 300);
  InjectTouch(TouchKind::Up, 600, 300);
  Step("down on the left pane, moved off and up elsewhere: all to the left pane");

  platform::clock::Advance(1000);
  InjectTouch(TouchKind::Down, 400, 240);
  InjectTouch(TouchKind::Up, 400, 240);
  platform::clock::Advance(200);
  InjectTouch(TouchKind::Down, 401, 241);
  InjectTouch(TouchKind::Up, 401, 241);
  Step("two quick taps on the button: a double click");

  SetFocus(button);
  platform::user::InjectKey('K', true);
  platform::user::InjectKey('K', false);
  Step("a key to the focus window");

  SetTimer(frame, 1, 1000, nullptr);
  SetTimer(frame, 2, 1500, nullptr);
  // WM_PAINT is produced only when no posted message is waiting, hence the order in the output.
  PostMessageW(frame, WM_APP, 7, 0);
  InvalidateRect(left, nullptr, TRUE);
  Step("a post and an invalidation: the post comes first, then the paint");
  // Timer 2 falls due between the first and second pass, so it shows in the second, while timer 1
  // fires in each.
  for (int i = 0; i < 3; ++i) {
    platform::clock::Advance(1000);
    Step("one virtual second later");
  }
  KillTimer(frame, 1);
  // Destroying the frame takes its children along, so the IsWindow check below prints 0.
  DestroyWindow(frame);
  std::fprintf(stdout, "-- frame destroyed; windows left: button %d\n", IsWindow(button));
  return 0;
}
