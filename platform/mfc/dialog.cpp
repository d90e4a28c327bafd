// CDialog, dialog data exchange and the CWnd members that dialogs use.
#include "mfc/dialog.h"

#include <vector>

#include "mfc/app.h"

// OnOK and OnCancel are virtual, so a derived dialog changes how it closes by overriding them,
// without map entries of its own.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {

// Attaches the dialog object to its window before the window's first message.
void AttachDialog(HWND h, void* context) {
  auto* wnd = static_cast<CWnd*>(context);
  // Done this early so that WM_INITDIALOG already reaches CDialog::WindowProc; otherwise
  // OnInitDialog would not run.
  wnd->SubclassWindow(h);
}

// The thread object decides alone when there is one. Without it, the message is offered to the
// target window's object and then to each parent's, until one takes it.
bool PreTranslateForDialog(MSG* msg, void*) {
  if (CWinThread* t = AfxGetThread()) return t->PreTranslateMessage(msg) != FALSE;
  for (HWND h = msg->hwnd; h; h = ::GetParent(h))
    if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(msg)) return true;
  return false;
}

HWND OwnerFor(CWnd* self, CWnd* parent) {
  if (parent) return parent->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  // A dialog can itself be the main window, and a window cannot own itself, so it then gets no
  // owner.
  return main && main != self ? main->m_hWnd : nullptr;
}

// The items of the group that starts at `first`.
std::vector<HWND> RadioGroup(HWND first) {
  std::vector<HWND> items;
  HWND parent = ::GetParent(first);
  std::vector<HWND> all;
  for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) all.push_back(c);  // creation order
  bool in = false;
  for (HWND c : all) {
    DWORD style = static_cast<DWORD>(::GetWindowLongW(c, GWL_STYLE));
    // The first button normally carries WS_GROUP itself, so it is matched before the style test
    // that ends the group. Controls of other kinds inside the group are skipped without ending it:
    // radio, check box, radio gives two items.
    if (c == first) in = true;
    else if (in && (style & WS_GROUP)) break;
    if (!in) continue;
    DWORD type = style & BS_TYPEMASK;
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) items.push_back(c);
  }
  return items;
}

}  // namespace

// --- CWnd members for dialogs ---

BOOL CWnd::SubclassWindow(HWND h) {
  // The object is attached before the procedure is swapped, so AfxWndProc can find it from the
  // first message it gets.
  if (!Attach(h)) return FALSE;
  auto old = reinterpret_cast<WNDPROC>(::SetWindowLongW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // A window that already runs AfxWndProc keeps its m_pfnSuper; storing AfxWndProc there would
  // make the call to the old procedure come back to itself.
  if (old != AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  HWND h = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // The old procedure goes back while m_hWnd is still set, since Detach gives the handle up.
  if (m_pfnSuper) ::SetWindowLongW(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::CenterWindow(CWnd* alternate) {
  RECT mine;
  ::GetWindowRect(m_hWnd, &mine);
  int w = mine.right - mine.left, h = mine.bottom - mine.top;
  bool child = (GetStyle() & WS_CHILD) != 0;
  HWND over = alternate ? alternate->m_hWnd : ::GetParent(m_hWnd);
  // The screen is the fallback area. A child is centred in client coordinates, which its position
  // is relative to; a top-level window uses its owner's screen rectangle, but only while that
  // owner is visible.
  RECT area{0, 0, platform::user::kScreenWidth, platform::user::kScreenHeight};
  if (child && over) {
    ::GetClientRect(over, &area);
  } else if (over && ::IsWindowVisible(over)) {
    ::GetWindowRect(over, &area);
  }
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // The lower bound is applied last, so a window larger than the screen keeps its top left corner
  // in view: 300 wide on a 240 screen, min gives at most -60 and max makes it 0.
  if (!child) {
    // Kept on the screen.
    x = std::max(0, std::min(x, platform::user::kScreenWidth - w));
    y = std::max(0, std::min(y, platform::user::kScreenHeight - h));
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- CDialog ---

CDialog::CDialog(UINT id, CWnd* parent) : m_nIDHelp(id), m_nIDTemplate(id), m_pParentWnd(parent) {}

// Destroys a window that outlived its use. The derived part of the object is already gone, so
// messages sent meanwhile reach CDialog's own versions of the virtual methods.
CDialog::~CDialog() {
  if (m_hWnd) DestroyWindow();
}

INT_PTR CDialog::DoModal() {
  HWND owner = OwnerFor(this, m_pParentWnd);
  // Set before the window exists, so that an EndDialog call made while it is being created already
  // takes the modal way.
  m_bModal = TRUE;
  platform::user::SetThreadCreateHook(AttachDialog, this);
  HWND h = platform::user::CreateDialogFromTemplate(m_nIDTemplate, owner, nullptr, 0, false);
  // The hook belongs to the thread, not to this dialog; left in place, it would attach the next
  // window created to this object.
  platform::user::SetThreadCreateHook(nullptr, nullptr);
  if (!h) {
    m_bModal = FALSE;
    return -1;
  }
  // The parent given may be a child window; the modal loop gets the top-level window around it.
  HWND top = owner;
  while (top && (::GetWindowLongW(top, GWL_STYLE) & WS_CHILD)) top = ::GetParent(top);
  // The dialog's own DestroyWindow ends it, as every way of closing a modal dialog does.
  INT_PTR r = platform::user::RunModalDialog(h, top, PreTranslateForDialog, this,
                                             [](HWND, void* self) { static_cast<CDialog*>(self)->DestroyWindow(); });
  m_bModal = FALSE;
  return r;
}

// Returns once the window exists, so the object must live as long as the window. m_bModal stays
// FALSE, which makes EndDialog destroy the window and PreTranslateMessage handle its keys.
BOOL CDialog::Create(UINT id, CWnd* parent) {
  m_nIDTemplate = id;
  m_pParentWnd = parent;
  platform::user::SetThreadCreateHook(AttachDialog, this);
  HWND h = platform::user::CreateDialogFromTemplate(id, OwnerFor(this, parent), nullptr, 0, true);
  platform::user::SetThreadCreateHook(nullptr, nullptr);
  return h != nullptr;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  // The result goes back to the dialog manager: TRUE lets it set the first focus, FALSE keeps a
  // focus the handler has set.
  if (message == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(message, wp, lp);
}

// An override has to call this one, or the controls do not get the members' values and DDX_Control
// attaches nothing at this point.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A refused value keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

// Skips UpdateData, so what was typed since the last exchange does not reach the members.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
  // Only a modal loop waits for the result; for a modeless dialog it is dropped.
  if (m_bModal) ::EndDialog(m_hWnd, result);
  else ::DestroyWindow(m_hWnd);
}

// Only CUserException is caught here; other exceptions pass through. There is no rollback: members
// exchanged before the refusal keep their new values.
BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // A modeless dialog takes its keys through the dialog manager; the modal loop does that itself.
  if (!m_bModal && m_hWnd && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) && msg->message >= WM_KEYFIRST &&
      msg->message <= WM_KEYLAST)
    return ::IsDialogMessageW(m_hWnd, msg);
  return FALSE;
}

void CDialog::NextDlgCtrl() const {
  if (HWND n = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE)) ::SetFocus(n);
}
void CDialog::PrevDlgCtrl() const {
  if (HWND n = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE)) ::SetFocus(n);
}
void CDialog::GotoDlgCtrl(CWnd* ctl) {
  if (ctl) ::SetFocus(ctl->m_hWnd);
}

// --- data exchange ---

void AfxThrowUserException() { throw new CUserException(); }

HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (!h) {
    platform::DebugWrite(std::string_view("DDX: the dialog has no control of that id\n"));
    // Cleared so that Fail does not move the focus to a control prepared earlier. Fail throws, so
    // callers always get a real handle.
    m_idLastControl = 0;
    Fail();
  }
  // Remembered for a DDV call that may fail later, which is why each DDV has to follow the DDX of
  // its own control.
  m_idLastControl = id;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  // Has to come after PrepareCtrl, which clears the flag.
  m_bEditLastControl = TRUE;
  return h;
}

void CDataExchange::Fail() {
  // The focus moves only when saving. Selecting the whole text of an edit control lets the next
  // key typed replace it.
  if (m_bSaveAndValidate && m_idLastControl) {
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl);
    if (h) {
      ::SetFocus(h);
      if (m_bEditLastControl) ::SendMessageW(h, EM_SETSEL, 0, -1);
    }
  }
  AfxThrowUserException();
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // DoDataExchange runs at each UpdateData, but a control is subclassed only once.
  if (control.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(id);
  if (!control.SubclassWindow(h)) pDX->Fail();
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  HWND h = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    int n = ::GetWindowTextLengthW(h);
    // One more than the length, for the terminator GetWindowTextW writes; the resize then drops
    // it.
    std::u16string t(static_cast<size_t>(n) + 1, u'\0');
    n = ::GetWindowTextW(h, t.data(), n + 1);
    t.resize(static_cast<size_t>(n));
    value = CString(std::u16string_view(t));
  } else {
    ::SetWindowTextW(h, value);
  }
}

namespace {

// The number typed in a control: an optional sign, digits, blanks around.
bool ParseNumber(HWND h, bool isSigned, long long lo, long long hi, long long* out) {
  int n = ::GetWindowTextLengthW(h);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  n = ::GetWindowTextW(h, t.data(), n + 1);
  t.resize(static_cast<size_t>(n));
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
    neg = t[i] == u'-';
    if (neg && !isSigned) return false;
    ++i;
  }
  size_t digits = 0;
  long long v = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    v = v * 10 + (t[i] - u'0');
    // Checked after each digit, so v cannot overflow however long the text is. The cap lies above
    // UINT32_MAX, so each 32-bit value still gets to the range test.
    if (v > 0x1FFFFFFFFLL) return false;
    ++i;
    ++digits;
  }
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  // Refuses empty text, a lone sign and trailing characters such as "12a"; " -5 " passes as -5.
  if (!digits || i != t.size()) return false;
  if (neg) v = -v;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The format has to match T, because the value goes through variable arguments.
template <class T>
void NumberText(CDataExchange* pDX, int id, T& value, bool isSigned, long long lo, long long hi, LPCWSTR format) {
  HWND h = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    long long v;
    if (!ParseNumber(h, isSigned, lo, hi, &v)) {
      // Shown before Fail, so the focus goes to the control after the box has closed. A number out
      // of range gets the same message, and value keeps its old content.
      AfxMessageBox(isSigned ? u"Please enter an integer." : u"Please enter a positive integer.", MB_ICONEXCLAMATION);
      pDX->Fail();
    }
    value = static_cast<T>(v);
  } else {
    CString s;
    s.Format(format, value);
    ::SetWindowTextW(h, s);
  }
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, int& value) { NumberText(pDX, id, value, true, INT32_MIN, INT32_MAX, u"%d"); }
void DDX_Text(CDataExchange* pDX, int id, long& value) {
  // long is 32 bits on the device.
  int v = static_cast<int>(value);
  NumberText(pDX, id, v, true, INT32_MIN, INT32_MAX, u"%d");
  value = v;
}
void DDX_Text(CDataExchange* pDX, int id, UINT& value) { NumberText(pDX, id, value, false, 0, UINT32_MAX, u"%u"); }

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
  HWND first = pDX->PrepareCtrl(id);
  std::vector<HWND> group = RadioGroup(first);
  // Stays -1 if no button is checked. The index counts radio buttons in window order, not control
  // ids; when loading, -1 unchecks the whole group.
  if (pDX->m_bSaveAndValidate) value = -1;
  for (size_t i = 0; i < group.size(); ++i) {
    if (pDX->m_bSaveAndValidate) {
      if (::SendMessageW(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED) value = static_cast<int>(i);
    } else {
      ::SendMessageW(group[i], BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  HWND h = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
  else ::SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// Both limits are allowed: with 1 and 10, 10 passes and 11 is refused. The member already holds
// the refused value by then, as the DDX call stored it.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int lo, int hi) {
  if (!pDX->m_bSaveAndValidate || (value >= lo && value <= hi)) return;
  CString s;
  s.Format(u"Enter an integer between %d and %d.", lo, hi);
  AfxMessageBox(s, MB_ICONEXCLAMATION);
  pDX->Fail();
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT lo, UINT hi) {
  if (!pDX->m_bSaveAndValidate || (value >= lo && value <= hi)) return;
  CString s;
  s.Format(u"Enter an integer between %u and %u.", lo, hi);
  AfxMessageBox(s, MB_ICONEXCLAMATION);
  pDX->Fail();
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int n) {
  if (!pDX->m_bSaveAndValidate) {
    // When loading, the limit is set on the edit control prepared last, so this must follow its
    // DDX_Text; when saving, the length is checked again.
    if (pDX->m_idLastControl && pDX->m_bEditLastControl)
      ::SendDlgItemMessageW(pDX->m_pDlgWnd->m_hWnd, pDX->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(n), 0);
    return;
  }
  if (value.GetLength() <= n) return;
  CString s;
  s.Format(u"Enter no more than %d characters.", n);
  AfxMessageBox(s, MB_ICONEXCLAMATION);
  pDX->Fail();
}
