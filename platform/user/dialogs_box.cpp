// Dialogs: made from the program's templates, the default dialog procedure,
// the modal loop, the dialog manager's keys and the dialog-item helpers.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "controls_private.h"
#include "user_private.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/errors.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "user/resources.h"

namespace platform::user {

namespace {

// Makes dialogs and message boxes, runs them modally and gives them their default behaviour. Each
// dialog window has a shared record in a map, made right after the window and dropped at
// WM_NCDESTROY; it holds the dialog procedure, the font units and the result. Messages reach
// DefDlgProcW, which asks the dialog procedure first and then applies the defaults. EndDialog only
// marks the record as ended; RunModalDialog sees the mark, leaves its loop and destroys the
// window. Code that still needs the record after that keeps its own shared pointer.
struct DialogData {
  DLGPROC proc = nullptr;
  LONG baseX = 0, baseY = 0;  // the dialog font's base units
  // EndDialog stores the result before this flag, so whoever sees it set can read the result.
  std::atomic<bool> ended{false};
  std::atomic<INT_PTR> result{0};
  int defId = IDOK;
  HICON icons[2] = {nullptr, nullptr};
};
using DialogPtr = std::shared_ptr<DialogData>;

// Guards the map alone, not the fields of the records found in it.
std::mutex g_mutex;
std::map<HWND, DialogPtr>& Dialogs() {
  // Allocated once and not freed, so windows destroyed while the process exits still find a map.
  static auto* m = new std::map<HWND, DialogPtr>;
  return *m;
}

// Gives the window's record, or null unless `make` asks for a new one. The pointer is shared, so
// the record stays valid for the caller after DropData has removed it from the map.
DialogPtr DataOf(HWND h, bool make = false) {
  std::lock_guard<std::mutex> g(g_mutex);
  auto it = Dialogs().find(h);
  if (it != Dialogs().end()) return it->second;
  if (!make) return nullptr;
  auto d = std::make_shared<DialogData>();
  Dialogs()[h] = d;
  return d;
}

void DropData(HWND h) {
  std::lock_guard<std::mutex> g(g_mutex);
  Dialogs().erase(h);
}

void PaintDialog(HWND h) {
  PAINTSTRUCT ps;
  // Nothing is drawn here: the background comes from WM_ERASEBKGND, and the pair of calls marks
  // the window as painted, without which WM_PAINT would keep coming.
  if (BeginPaint(h, &ps)) EndPaint(h, &ps);
}

// The frame and the caption, outside the client area.
void PaintFrame(HWND h) {
  RECT win;
  GetWindowRect(h, &win);
  // A window DC has its origin at the window's own corner, so the screen rectangle is moved to 0,
  // 0.
  OffsetRect(&win, -win.left, -win.top);
  DWORD style = controls::Style(h);
  RECT nc = NonClientInsets(WC_DIALOG, style);
  if (!nc.left && !nc.top) return;
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  if (nc.left) FrameRect(dc, &win, controls::SolidBrush(RGB(64, 64, 64)));
  // The frame is as wide at the top as at the left, so any extra height is the caption. With
  // insets of 1 at the left and 25 at the top, the caption strip runs from y 1 to 25.
  if (nc.top > nc.left) {
    RECT cap{nc.left, nc.left, win.right - nc.right, nc.top};
    controls::FillSolid(dc, cap, RGB(40, 64, 128));
    HGDIOBJ old = SelectObject(dc, ControlFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    std::u16string title = controls::Text(h);
    RECT tr = cap;
    tr.left += 6;
    DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
  }
  ReleaseDC(h, dc);
}

// The dialog font's base units: the average width of the Latin letters and the
// line height (a dialog unit is a quarter of the one and an eighth of the other).
POINT FontBaseUnits(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE s{};
  TEXTMETRICW tm{};
  GetTextExtentPoint32W(dc, kLetters, 52, &s);
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The text's width divided by 26 is that of two letters, halved with rounding up: 364 pixels
  // give 14 and then 7, 390 give 15 and then 8. Neither unit falls below 1, so sizes do not
  // collapse to zero.
  return {std::max<LONG>(1, (s.cx / 26 + 1) / 2), std::max<LONG>(1, tm.tmHeight)};
}

// v * base / per, rounded to the nearest pixel as the platform's MulDiv does.
LONG Units(int v, LONG base, int per) {
  long long n = static_cast<long long>(v) * base;
  // Integer division cuts towards zero, so a negative value is rounded as its positive mirror: 7
  // units at a base of 7 over 4 are 49 / 4, giving 12, and -7 units give -12.
  return static_cast<LONG>(n >= 0 ? (n + per / 2) / per : -((-n + per / 2) / per));
}

// Tests the style bit of each control, not whether it can be seen, because
// CreateDialogFromTemplate calls this while the dialog is still hidden.
HWND FirstTabItem(HWND dlg) {
  for (HWND c : controls::ItemsInOrder(dlg))
    if ((controls::Style(c) & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE) && IsWindowEnabled(c)) return c;
  return nullptr;
}

bool IsPushButton(HWND h) {
  return controls::IsButtonOfType(h, BS_PUSHBUTTON) || controls::IsButtonOfType(h, BS_DEFPUSHBUTTON);
}

// The default button: DM_SETDEFID's, else the first BS_DEFPUSHBUTTON, else IDOK.
int DefaultId(HWND dlg) {
  // A child with the BS_DEFPUSHBUTTON style comes first; the id stored by DM_SETDEFID, IDOK until
  // set, counts only when no child has it.
  for (HWND c : controls::ItemsInOrder(dlg))
    if (controls::IsButtonOfType(c, BS_DEFPUSHBUTTON)) return GetDlgCtrlID(c);
  DialogPtr d = DataOf(dlg);
  return d ? d->defId : IDOK;
}

void Command(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  // A disabled button cannot be triggered by a key. An id without a control is still sent, with a
  // null handle, so Escape and the close work in a dialog that has no Cancel button.
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

}  // namespace

namespace controls {

LRESULT CALLBACK DialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcW(h, msg, wp, lp); }

}  // namespace controls

namespace {

// The buttons of each MB_ type, in order: id and caption.
struct BoxButton {
  int id;
  const char16_t* text;
};
const std::vector<BoxButton>& BoxButtons(UINT set) {
  // Indexed by the MB_ type value, so the order must stay that of MB_OK (0) to MB_RETRYCANCEL (5).
  // Being static, the sets outlive the references given out.
  static const std::vector<BoxButton> kSets[] = {
      {{IDOK, u"OK"}},
      {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}},
      {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}},
      {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}},
      {{IDYES, u"Yes"}, {IDNO, u"No"}},
      {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}},
  };
  return kSets[set < 6 ? set : 0];
}

std::atomic<MessageBoxWatcher> g_boxWatcher{nullptr};
std::mutex g_boxMutex;
// Guarded by g_boxMutex. RunMessageBox adds the entry before the buttons exist and removes it
// after the modal loop; MessageBoxProc reads it to know which ids are answers.
std::map<HWND, UINT> g_boxSets;  // the button set of each box shown

INT_PTR CALLBACK MessageBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return FALSE;  // the focus is on the default button already
  if (msg != WM_COMMAND) return FALSE;
  UINT set;
  {
    std::lock_guard<std::mutex> g(g_boxMutex);
    set = g_boxSets[h];
  }
  int id = LOWORD(wp);
  const auto& buttons = BoxButtons(set);
  bool own = std::any_of(buttons.begin(), buttons.end(), [&](const BoxButton& b) { return b.id == id; });
  // Escape and the close ask for Cancel: a box with one button takes it as that button.
  if (!own && id == IDCANCEL && buttons.size() == 1) id = buttons[0].id, own = true;
  // An id that is none of the box's buttons is swallowed: Escape in a Yes/No box leaves it open,
  // while in a box with only OK it answers IDOK.
  if (own) EndDialog(h, id);
  return TRUE;
}

}  // namespace

void SetMessageBoxWatcher(MessageBoxWatcher watcher) { g_boxWatcher.store(watcher); }

// Measures the text, builds a hidden box around it, disables the owner and waits in
// RunModalDialog. The box is put together by hand instead of from a template, because its size
// depends on the text.
int RunMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  UINT set = type & MB_TYPEMASK;
  if (set >= 6) set = 0;
  const auto& buttons = BoxButtons(set);
  // MB_DEFBUTTON2 is 0x100, which gives index 1. An index past the last button falls back to the
  // first.
  size_t def = (type & MB_DEFMASK) >> 8;
  if (def >= buttons.size()) def = 0;
  // Laid out in dialog units of the dialog font, centred on the screen.
  POINT base = FontBaseUnits(ControlFont());
  auto px = [&](int dluX) { return static_cast<int>(Units(dluX, base.x, 4)); };
  auto py = [&](int dluY) { return static_cast<int>(Units(dluY, base.y, 8)); };
  const int margin = px(7), gap = px(4), buttonW = px(40), buttonH = py(14);
  std::u16string body = text ? text : u"";
  RECT tr{0, 0, kScreenWidth * 3 / 4, 0};
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, ControlFont());
    // DT_CALCRECT draws nothing: it wraps the text within three quarters of the screen's width and
    // sets the rectangle to the size needed.
    DrawTextW(dc, body.c_str(), static_cast<int>(body.size()), &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // An empty text still takes the height of one line.
    tr.bottom = std::max<LONG>(tr.bottom, tm.tmHeight);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  int rowW = static_cast<int>(buttons.size()) * buttonW + static_cast<int>(buttons.size() - 1) * gap;
  // Wide enough for the text, the row of buttons and a minimum of 80 dialog units, whichever is
  // largest.
  int clientW = std::max({static_cast<int>(tr.right) + 2 * margin, rowW + 2 * margin, px(80)});
  int clientH = margin + static_cast<int>(tr.bottom) + margin + buttonH + margin;
  const DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  RECT nc = NonClientInsets(WC_DIALOG, style);
  int w = clientW + nc.left + nc.right, h = clientH + nc.top + nc.bottom;
  HWND box = CreateWindowExW(WS_EX_TOPMOST, WC_DIALOG, caption ? caption : u"Error", style, (kScreenWidth - w) / 2,
                             (kScreenHeight - h) / 2, w, h, nullptr, nullptr, nullptr, nullptr);
  if (!box) return 0;
  // The record is made only after the window, so messages sent during creation found none and got
  // the default handling.
  DialogPtr data = DataOf(box, true);
  data->proc = MessageBoxProc;
  data->baseX = base.x;
  data->baseY = base.y;
  {
    std::lock_guard<std::mutex> g(g_boxMutex);
    g_boxSets[box] = set;
  }
  // SS_NOPREFIX matches the DT_NOPREFIX used in measuring, so an ampersand in the text is shown as
  // it is and takes the room that was counted.
  CreateWindowExW(0, u"Static", body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, margin, margin, tr.right,
                  tr.bottom, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(0xFFFF)), nullptr, nullptr);
  int x = (clientW - rowW) / 2, y = clientH - margin - buttonH;
  HWND focus = nullptr;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateWindowExW(0, u"Button", buttons[i].text, bs, x, y, buttonW, buttonH, box,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].id)), nullptr, nullptr);
    if (i == def) focus = b;
    x += buttonW + gap;
  }
  SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(buttons[def].id), 0);
  // Only an owner disabled by this call is enabled again; one that was disabled already, for
  // instance by an outer dialog, stays so.
  bool disabled = owner && IsWindowEnabled(owner);
  if (disabled) EnableWindow(owner, FALSE);
  ShowWindow(box, SW_SHOW);
  if (focus) SetFocus(focus);
  // The watcher may answer the box right here. RunModalDialog then finds the record ended and
  // returns without waiting for a message.
  if (MessageBoxWatcher watcher = g_boxWatcher.load()) watcher(box, body.c_str(), caption, type);
  // No owner is passed, since this function disables and enables it itself.
  INT_PTR result = RunModalDialog(box, nullptr);
  if (disabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  {
    std::lock_guard<std::mutex> g(g_boxMutex);
    g_boxSets.erase(box);
  }
  // A box that ended without an answer, for instance on a quit message, gives -1 here, and the
  // caller gets the default button's id.
  return result > 0 ? static_cast<int>(result) : static_cast<int>(buttons[def].id);
}

HWND CreateDialogFromTemplate(UINT id, HWND parent, DLGPROC proc, LPARAM param, bool show) {
  DialogTemplate t;
  if (!FindDialogTemplate(id, &t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  bool child = (t.style & WS_CHILD) != 0;
  // The template is in dialog units of the dialog font; its size is the
  // client area's, and the frame and caption come around it.
  POINT base = FontBaseUnits(ControlFont());
  auto mapX = [&](int v) { return static_cast<int>(Units(v, base.x, 4)); };
  auto mapY = [&](int v) { return static_cast<int>(Units(v, base.y, 8)); };
  RECT nc = child ? RECT{} : NonClientInsets(WC_DIALOG, t.style);
  int x = mapX(t.x), y = mapY(t.y);
  if (parent && !child) {
    // Placed from the owner's client origin, as the device does.
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    x += o.x;
    y += o.y;
  }
  // Created without WS_VISIBLE, so nobody sees the dialog before its controls are made and
  // WM_INITDIALOG has filled them.
  HWND dlg = CreateWindowExW(t.exStyle, WC_DIALOG, t.caption.c_str(), t.style & ~WS_VISIBLE, x, y,
                             mapX(t.cx) + nc.left + nc.right, mapY(t.cy) + nc.top + nc.bottom, parent, nullptr,
                             nullptr, nullptr);
  if (!dlg) return nullptr;
  DialogPtr data = DataOf(dlg, true);
  data->proc = proc;
  data->baseX = base.x;
  data->baseY = base.y;
  for (const DialogItem& item : t.items) {
    DWORD style = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
    int ix = mapX(item.x), iy = mapY(item.y);
    HWND c = CreateWindowExW(item.exStyle, item.cls.c_str(), item.text.c_str(), style, ix, iy,
                             mapX(item.x + item.cx) - ix, mapY(item.y + item.cy) - iy, dlg,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), nullptr, nullptr);
    // A control that cannot be made is only reported; the rest of the dialog is still built.
    if (!c) {
      DebugWrite(std::string_view("dialog: a control of the template could not be made\n"));
    }
  }
  HWND focus = FirstTabItem(dlg);
  LRESULT setFocus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  // The procedure may have destroyed the window during WM_INITDIALOG. One that only called
  // EndDialog still has its window, which stays hidden and is returned, so RunModalDialog can
  // fetch the result and destroy it.
  if (!IsWindow(dlg)) return nullptr;
  if (setFocus && focus) SetFocus(focus);
  if (show && (t.style & WS_VISIBLE) && !data->ended) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

INT_PTR RunModalDialog(HWND dlg, HWND owner, PreTranslate pre, void* context, DestroyDialog destroy) {
  // Held until the end: destroying the window drops the record from the map, but the result is
  // still read from this pointer.
  DialogPtr data = DataOf(dlg);
  if (!data) return -1;
  HWND disabled = nullptr;
  // An owner that is disabled already is left alone here and is not enabled at the end.
  if (owner && owner != dlg && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabled = owner;
  }
  if (!data->ended) ShowWindow(dlg, SW_SHOW);
  // Both conditions are needed: EndDialog leaves the window standing, and a window destroyed
  // directly never sets the flag.
  while (!data->ended && IsWindow(dlg)) {
    MSG m;
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (!got) {
      // The quit message ends the dialog and goes on to the outer loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // A message taken by the pre-translate function goes no further, not even to the dialog's
    // keys.
    if (pre && pre(&m, context)) continue;
    // IsDialogMessageW dispatches what belongs to the dialog. The rest, such as messages for the
    // thread's other windows, is dispatched here, so those windows go on working.
    if (!IsDialogMessageW(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // Enabled before the dialog is destroyed, because a disabled window cannot take over the
  // activation that the dialog gives up.
  if (disabled) EnableWindow(disabled, TRUE);
  // Without EndDialog, after a quit message or a direct destruction, the result is -1.
  INT_PTR result = data->ended ? data->result.load() : -1;
  if (IsWindow(dlg) && destroy) destroy(dlg, context);
  // Tested again, since the `destroy` callback may have destroyed the window already.
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (disabled && IsWindow(disabled)) SetActiveWindow(disabled);
  return result;
}

// Gives false as well once the window is gone, because its record is dropped at WM_NCDESTROY.
// `result` is written only when the answer is true.
bool DialogEnded(HWND dlg, INT_PTR* result) {
  DialogPtr d = DataOf(dlg);
  if (!d || !d->ended) return false;
  if (result) *result = d->result;
  return true;
}

}  // namespace platform::user

using namespace platform::user;
namespace ctl = platform::user::controls;

// The top-level window a window belongs to (the owner a modal dialog disables).
static HWND TopOf(HWND h) {
  while (h && (ctl::Style(h) & WS_CHILD)) h = GetParent(h);
  return h;
}

HWND CreateDialogParamW(HINSTANCE, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  // Only numeric template ids are supported. Null also counts as an integer resource, so it is
  // refused separately.
  if (!IS_INTRESOURCE(name) || !name) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateDialogFromTemplate(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)), parent, proc, param, true);
}

INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  if (!IS_INTRESOURCE(name) || !name) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  // Made hidden whatever the template says, because RunModalDialog shows it after disabling the
  // owner.
  HWND dlg = CreateDialogFromTemplate(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)), parent, proc, param, false);
  if (!dlg) {
    // Ended during WM_INITDIALOG leaves no window but a result.
    return -1;
  }
  // The parent may be a control or a child page. Disabling that alone would leave the rest of its
  // top-level window usable, so the whole window is taken.
  return RunModalDialog(dlg, parent ? TopOf(parent) : nullptr);
}

LONG GetDialogBaseUnits() {
  POINT base = FontBaseUnits(ControlFont());
  return MAKELONG(base.x, base.y);
}

BOOL MapDialogRect(HWND dlg, LPRECT r) {
  DialogPtr d = DataOf(dlg);
  if (!d || !r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Uses the units stored when the dialog was made. A rectangle of 0, 0, 4, 8 therefore comes back
  // with the base units themselves as its right and bottom.
  r->left = Units(r->left, d->baseX, 4);
  r->right = Units(r->right, d->baseX, 4);
  r->top = Units(r->top, d->baseY, 8);
  r->bottom = Units(r->bottom, d->baseY, 8);
  return TRUE;
}

// Marks the dialog as ended without destroying it, so the dialog procedure can still use its
// window and controls after the call.
BOOL EndDialog(HWND dlg, INT_PTR result) {
  DialogPtr d = DataOf(dlg);
  if (!d) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->result = result;
  d->ended = true;
  // The modal loop looks again once this message wakes it.
  PostMessageW(dlg, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT DefDlgProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  DialogPtr d = DataOf(h);
  // The dialog procedure is asked before any default. `d` keeps the record alive during the call,
  // even when the procedure destroys the window.
  if (d && d->proc) {
    INT_PTR r = d->proc(h, msg, wp, lp);
    if (r) {
      // The messages listed pass the procedure's own value on, which for the colour requests is a
      // brush. For the others a nonzero value only means handled, and the sender gets 0.
      switch (msg) {
        case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_INITDIALOG:
          return r;
      }
      return 0;
    }
  }
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_ERASEBKGND: {
      // The dialog asks itself for the brush, so its procedure can choose the background. Without
      // an answer the default below gives 0, and the face colour is used.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(h, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(h)));
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, brush ? brush : ctl::SolidBrush(kControlFace));
      return 1;
    }
    case WM_PAINT:
      PaintDialog(h);
      return 0;
    case WM_NCPAINT:
      PaintFrame(h);
      return 0;
    case WM_CLOSE:
      // Closing is turned into the Cancel command, so the dialog procedure decides whether the
      // dialog ends; nothing is destroyed here.
      Command(h, IDCANCEL);
      return 0;
    case WM_SETICON:
    case WM_GETICON: {
      if (!d) return 0;
      int which = wp == ICON_BIG ? 1 : 0;
      // Both messages give the icon held before; only WM_SETICON then replaces it.
      HICON old = d->icons[which];
      if (msg == WM_SETICON) d->icons[which] = reinterpret_cast<HICON>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case DM_GETDEFID:
      return MAKELONG(DefaultId(h), 0x534B);
    case DM_SETDEFID:
      if (d) d->defId = static_cast<int>(wp);
      return TRUE;
    case WM_NCDESTROY:
      DropData(h);
      return 0;
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

BOOL IsDialogMessageW(HWND dlg, LPMSG m) {
  if (!m || !dlg || !IsWindow(dlg)) return FALSE;
  // A message for a window outside the dialog is left to the caller, who must dispatch it. After
  // TRUE the caller must not, because it has been dealt with here.
  if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
  if (m->message == WM_KEYDOWN) {
    // The control is asked which keys it wants for itself. One that claims the key gets it through
    // the normal dispatch at the end.
    LRESULT code = SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m));
    switch (m->wParam) {
      case VK_TAB:
        if (!(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
          bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
          if (HWND next = GetNextDlgTabItem(dlg, GetFocus(), back)) SetFocus(next);
          // The key is used up even when there is no control to move to.
          return TRUE;
        }
        break;
      case VK_RETURN:
        if (!(code & DLGC_WANTALLKEYS)) {
          HWND f = GetFocus();
          // A focused push button takes Enter itself, even when another button is the default;
          // from any other control Enter goes to the default button.
          if (f && IsChild(dlg, f) && IsPushButton(f)) Command(dlg, GetDlgCtrlID(f));
          else Command(dlg, DefaultId(dlg));
          return TRUE;
        }
        break;
      case VK_ESCAPE:
        if (!(code & DLGC_WANTALLKEYS)) {
          Command(dlg, IDCANCEL);
          return TRUE;
        }
        break;
    }
  }
  TranslateMessage(m);
  DispatchMessageW(m);
  return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageW(c, msg, wp, lp) : 0;
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned) {
  // Cleared first, so each early return below reports failure and the caller can tell it from a
  // real 0.
  if (ok) *ok = FALSE;
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  std::u16string t = ctl::Text(c);
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  bool negative = false;
  // A minus is accepted only for signed reading; otherwise it reaches the digit loop and makes the
  // text invalid.
  if (i < t.size() && t[i] == u'-' && isSigned) {
    negative = true;
    ++i;
  } else if (i < t.size() && t[i] == u'+') {
    ++i;
  }
  if (i >= t.size()) return 0;
  unsigned long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') {
      // Trailing blanks are allowed, nothing else.
      while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
      // So "12 " gives 12, while "12a" and "1 2" are refused.
      if (i < t.size()) return 0;
      break;
    }
    v = v * 10 + static_cast<unsigned>(t[i] - u'0');
    // Tested after each digit, so the 64-bit value cannot wrap however long the text is.
    if (v > 0xFFFFFFFFull) return 0;
  }
  if (isSigned) {
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if ((!negative && v > 0x7FFFFFFFull) || (negative && v > 0x80000000ull)) return 0;
    if (ok) *ok = TRUE;
    long long s = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return static_cast<UINT>(static_cast<int>(s));
  }
  if (ok) *ok = TRUE;
  return static_cast<UINT>(v);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  // The longest text is -2147483648, 11 characters and the closing zero.
  WCHAR buf[16];
  if (isSigned) swprintf(buf, 16, u"%d", static_cast<int>(value));
  else swprintf(buf, 16, u"%u", value);
  return SetDlgItemTextW(dlg, id, buf);
}

UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR out, int max) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    // Without the control the caller still gets an ended, empty string, not whatever the buffer
    // held.
    if (out && max > 0) out[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(c, out, max));
}

BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextW(c, text ? text : u"") : FALSE;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  // Needed because an id is tested against `first` and `last` in that order.
  if (first > last) std::swap(first, last);
  BOOL any = FALSE;
  for (HWND c : ctl::ItemsInOrder(dlg)) {
    int id = GetDlgCtrlID(c);
    if (id < first || id > last) continue;
    // With a `check` outside the range, every button in it is cleared.
    SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    any = TRUE;
  }
  return any;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND item, BOOL previous) {
  if (!item) return nullptr;
  std::vector<HWND> group = ctl::GroupOf(item);
  auto it = std::find(group.begin(), group.end(), item);
  if (it == group.end()) return item;
  size_t i = static_cast<size_t>(it - group.begin());
  size_t n = group.size();
  // Adding n before taking 1 away keeps the unsigned index from going below zero: in a group of 3,
  // the one before index 0 is 2.
  return group[previous ? (i + n - 1) % n : (i + 1) % n];
}

HWND GetNextDlgTabItem(HWND dlg, HWND item, BOOL previous) {
  std::vector<HWND> tabs;
  for (HWND c : ctl::ItemsInOrder(dlg))
    if ((ctl::Style(c) & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE) && IsWindowEnabled(c)) tabs.push_back(c);
  if (tabs.empty()) return nullptr;
  auto it = std::find(tabs.begin(), tabs.end(), item);
  // An item that is no tab stop now, being hidden, disabled or null, starts the round at the first
  // stop, or at the last when going back.
  if (it == tabs.end()) return previous ? tabs.back() : tabs.front();
  size_t i = static_cast<size_t>(it - tabs.begin()), n = tabs.size();
  return tabs[previous ? (i + n - 1) % n : (i + 1) % n];
}
