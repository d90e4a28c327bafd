// Message boxes: the caption and text go to the debug sink, and the box waits
// on the screen for its answer.
#include "user/dialogs.h"

#include <string>

#include "kernel/debug.h"

int MessageBoxW(HWND hWnd, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string line = u"MessageBox [";
  line += caption ? caption : u"Error";
  line += u"] ";
  line += text ? text : u"";
  line += u"\n";
  platform::DebugWrite(std::u16string_view(line));
  // The owner is the window's top-level window, when it is one of this process's.
  HWND top = hWnd;
  while (top && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  if (top && !IsWindow(top)) top = nullptr;
  return platform::user::RunMessageBox(top, text, caption, type);
}

BOOL MessageBeep(UINT) {
  platform::DebugWrite(std::string_view("MessageBeep\n"));
  return TRUE;
}
