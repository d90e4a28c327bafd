// Run-time classes of the control wrappers and their few out-of-line members.
#include "mfc/controls.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

void CListBox::GetText(int index, CString& out) const {
  // LB_GETTEXTLEN gives LB_ERR (-1) for a bad index, and the caller then gets an empty string.
  int n = GetTextLen(index);
  if (n < 0) {
    out = CString();
    return;
  }
  // LB_GETTEXT also writes a terminating zero, hence n + 1 units.
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  n = GetText(index, t.data());
  t.resize(static_cast<size_t>(n < 0 ? 0 : n));
  out = CString(std::u16string_view(t));
}
