#include <cwchar>

#include "kernel/process.h"
#include "mfc/app.h"
#include "playback/movie.h"
#include "shell/messages.h"
#include "shell/rear_camera.h"
#include "user/messages.h"

CCommandRelay g_CommandRelay;

namespace {
platform::mfc::StartupRegistration s_row(kRowCommandRelay, "command relay", nullptr);
constexpr UINT kSubtitle = 9736;
constexpr size_t kMaxSubtitle = 512;  // characters read at most
}  // namespace

void CCommandRelay::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != kSubtitle) return;
  // The text is passed by address: only a sender inside this process has one.
  if (GetMessageSenderProcessId() != GetCurrentProcessId() || wParam == 0) return;
  const WCHAR* text = reinterpret_cast<const WCHAR*>(wParam);
  size_t n = 0;
  while (n < kMaxSubtitle && text[n]) ++n;
  g_MovieView.ShowSubtitle(CString(text, int(n)));
}
