// Omnideck as the unit runs it (the shell's application object and the class
// library's entry, as shell/omnideck), with one hidden window more, "EWSFEED":
// a WM_COPYDATA to it is handed on to AlertPane through the shell's own
// CShellManager::SendEwsAlert, so the alert comes from the process that owns
// "TrkProcMgr". Nothing in a running unit fills the shell's alert store, so a
// test has no other way to make this process send a text of its choosing.
#include <string>

#include "mfc/app.h"
#include "shell/app.h"
#include "shell/shell_manager.h"
#include "user/messages.h"
#include "user/windows.h"

extern COmnideckApp* const g_pOmnideckApp;
COmnideckApp* const g_pOmnideckApp = &theApp;

namespace {

constexpr UINT kSendPending = WM_APP + 1;

struct Pending {
  std::u16string text;
  DWORD mode = 0;
  bool waiting = false;
} g_pending;

LRESULT CALLBACK FeedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COPYDATA) {
    const auto* c = reinterpret_cast<const COPYDATASTRUCT*>(l);
    if (!c || g_pending.waiting) return 0;
    g_pending.text.assign(static_cast<const char16_t*>(c->lpData), c->cbData / 2);
    g_pending.mode = DWORD(c->dwData);
    g_pending.waiting = true;
    // Sent on from the pump, not from inside the feeder's call.
    PostMessageW(h, kSendPending, 0, 0);
    return 1;
  }
  if (m == kSendPending) {
    g_pending.waiting = false;
    if (HWND pane = g_ShellManager.FindAlertPaneWindow())
      g_ShellManager.SendEwsAlert(pane, DWORD(g_pending.text.size() * 2), g_pending.text.data(), g_pending.mode);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// After the root is joined, on the thread that becomes the UI thread.
void CreateFeedWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FeedProc;
  wc.lpszClassName = u"OmnideckEwsFeed";
  RegisterClassW(&wc);
  CreateWindowExW(0, u"OmnideckEwsFeed", u"EWSFEED", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

platform::mfc::StartupRegistration s_feed(1000, "alert feed", &CreateFeedWindow);

}  // namespace
