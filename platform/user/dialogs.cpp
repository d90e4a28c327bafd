// Message boxes, headless: the caption and text go to the debug sink and the
// default button is the answer.
#include "user/dialogs.h"

#include <string>

#include "kernel/debug.h"

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string line = u"MessageBox [";
  line += caption ? caption : u"Error";
  line += u"] ";
  line += text ? text : u"";
  line += u"\n";
  platform::DebugWrite(std::u16string_view(line));
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  UINT set = type & MB_TYPEMASK;
  if (set >= sizeof(kButtons) / sizeof(kButtons[0])) set = 0;
  UINT def = (type & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return kButtons[set][def];
}

BOOL MessageBeep(UINT) {
  platform::DebugWrite(std::string_view("MessageBeep\n"));
  return TRUE;
}
