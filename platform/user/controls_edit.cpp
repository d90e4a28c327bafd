// The "edit" control: one line (or several with ES_MULTILINE) of text typed
// through WM_CHAR, with a caret and a selection; ES_NUMBER takes digits only.
// Every change tells the parent EN_UPDATE and EN_CHANGE, but WM_SETTEXT only
// in a one-line edit.
#include <algorithm>

#include "controls_private.h"

namespace platform::user::controls {

namespace {

// Keeps the typed text in the window itself and holds the selection, scroll, length limit and
// modified flag per window in g_states. EditProc turns keys, mouse clicks and EM_ messages into
// changes of that state. Edits go through Replace, which swaps the selection for new text, and a
// true result is followed by Changed, which tells the parent. PaintEdit redraws from the window
// text and the state, and also settles the scroll offset that IndexAt later uses to turn a click
// into a character index. Positions count UTF-16 units, and the anchor may lie after the caret, so
// code that needs a range takes the min and max first.
struct EditState {
  int selStart = 0;  // anchor
  int selEnd = 0;    // caret
  int scroll = 0;    // pixels of text scrolled out at the left
  UINT limit = 30000;
  bool modified = false;
  bool quiet = false;  // a change made by the control itself: one notification
};
States<EditState> g_states;

int Clamp(int v, int n) { return std::clamp(v, 0, n); }

// Calls DefWindowProcW directly, so the WM_SETTEXT case of EditProc does not run and the caret
// that Replace has just placed is not reset to 0.
void SetTextQuiet(HWND h, const std::u16string& text) {
  auto st = g_states.Get(h);
  st->quiet = true;
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  st->quiet = false;
  InvalidateRect(h, nullptr, TRUE);
}

// Call it after Replace has returned true: the parent may read the text or EM_GETMODIFY while it
// handles these codes, so text, caret and flag must already be final.
void Changed(HWND h) {
  g_states.Get(h)->modified = true;
  NotifyParent(h, EN_UPDATE);
  NotifyParent(h, EN_CHANGE);
}

// Puts `insert` in place of the selection; false when nothing changed.
bool Replace(HWND h, const std::u16string& insert) {
  auto st = g_states.Get(h);
  std::u16string text = Text(h);
  int n = static_cast<int>(text.size());
  // The stored positions are clamped to the present length, so the offsets handed to text.replace
  // below stay inside the string.
  int a = Clamp(std::min(st->selStart, st->selEnd), n), b = Clamp(std::max(st->selStart, st->selEnd), n);
  std::u16string add = insert;
  // Room is the limit less the text that stays. With limit 10, 9 characters and 2 of them
  // selected, 7 stay and 3 fit. The comparison comes first because the unsigned subtraction would
  // wrap when the kept text already exceeds the limit.
  size_t room = st->limit > static_cast<UINT>(n - (b - a)) ? st->limit - static_cast<UINT>(n - (b - a)) : 0;
  // Text that is too long is cut to what fits, and the part that fits still goes in after
  // EN_MAXTEXT.
  if (add.size() > room) {
    add.resize(room);
    NotifyParent(h, EN_MAXTEXT);
  }
  if (a == b && add.empty()) return false;
  text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), add);
  // The selection collapses to a caret behind the new text: two characters put in at 1 leave it at
  // 3.
  st->selStart = st->selEnd = a + static_cast<int>(add.size());
  SetTextQuiet(h, text);
  return true;
}

// One star stands for each UTF-16 unit, so selection and caret indexes mean the same in the mask
// as in the real text.
std::u16string Shown(HWND h, const std::u16string& text) {
  return (Style(h) & ES_PASSWORD) ? std::u16string(text.size(), u'*') : text;
}

int TextWidth(HDC dc, const std::u16string& s, int count) {
  if (count <= 0) return 0;
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.c_str(), count, &sz);
  return sz.cx;
}

void PaintEdit(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(h, &r);
  DWORD style = Style(h);
  bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(h);
  HBRUSH back = readOnly ? ControlColours(h, dc, WM_CTLCOLORSTATIC, kControlFace)
                         : ControlColours(h, dc, WM_CTLCOLOREDIT, RGB(255, 255, 255));
  FillRect(dc, &r, back);
  DrawFrames(h, dc, r);
  InflateRect(&r, -2, -1);
  HGDIOBJ oldFont = SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  auto st = g_states.Get(h);
  std::u16string text = Shown(h, Text(h));
  bool focused = GetFocus() == h;
  // Wrapped text is left to DrawLines; the scroll, selection and caret steps belong to the
  // one-line branch.
  if (style & ES_MULTILINE) {
    DrawLines(dc, text, r, DT_LEFT | DT_TOP | DT_WORDBREAK);
  } else {
    int n = static_cast<int>(text.size());
    int width = TextWidth(dc, text, n);
    int boxW = r.right - r.left;
    int caretX = TextWidth(dc, text, Clamp(st->selEnd, n));
    // Keep the caret in view.
    if (caretX - st->scroll > boxW - 2) st->scroll = caretX - boxW + 2;
    // With a box of 100 and the caret at 250, the step above sets scroll to 152, which puts the
    // caret at 98. If the caret then moves back to 120, it would be left of the box, so scroll
    // becomes 120.
    if (caretX - st->scroll < 0) st->scroll = caretX;
    // Text that fits is never scrolled; this also undoes an offset left from longer text, and lets
    // the alignment below decide x.
    if (width <= boxW) st->scroll = 0;
    int x = r.left - st->scroll;
    DWORD align = style & (ES_CENTER | ES_RIGHT);
    if (width <= boxW) x = align == ES_CENTER ? r.left + (boxW - width) / 2 : align == ES_RIGHT ? r.right - width : r.left;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    int y = r.top + (r.bottom - r.top - static_cast<int>(tm.tmHeight)) / 2;
    int a = Clamp(std::min(st->selStart, st->selEnd), n), b = Clamp(std::max(st->selStart, st->selEnd), n);
    // Scrolled text starts left of the box and may run past its right side; the clip keeps it off
    // the frame and margin.
    HRGN clip = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    SelectClipRgn(dc, clip);
    if (focused && a != b) {
      RECT sel{x + TextWidth(dc, text, a), y, x + TextWidth(dc, text, b), y + tm.tmHeight};
      FillSolid(dc, sel, kControlSelection);
    }
    TextOutW(dc, x, y, text.c_str(), n);
    if (focused && a != b) {
      // The selected part again, in white over the highlight.
      COLORREF old = SetTextColor(dc, RGB(255, 255, 255));
      TextOutW(dc, x + TextWidth(dc, text, a), y, text.c_str() + a, b - a);
      SetTextColor(dc, old);
    }
    // The caret is a one-pixel bar painted here, so moving it or changing focus needs a repaint.
    if (focused && !readOnly) {
      RECT caret{x + caretX, y, x + caretX + 1, y + tm.tmHeight};
      FillSolid(dc, caret, kControlText);
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// The character index nearest to x (client pixels) on the single line.
int IndexAt(HWND h, int x) {
  std::u16string text = Shown(h, Text(h));
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectControlFont(h, dc);
  auto st = g_states.Get(h);
  int rel = x - 2 + st->scroll;
  int n = static_cast<int>(text.size()), best = n;
  for (int i = 0; i <= n; ++i) {
    int w = TextWidth(dc, text, i);
    int next = i < n ? TextWidth(dc, text, i + 1) : w;
    if (rel < (w + next) / 2) {
      best = i;
      break;
    }
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return best;
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT fr;
  if (HandleFontMessage(h, msg, wp, lp, &fr)) return fr;
  switch (msg) {
    case WM_CREATE: {
      auto st = g_states.Get(h);
      st->selStart = st->selEnd = 0;
      return 0;
    }
    case WM_PAINT:
      PaintEdit(h);
      return 0;
    case WM_ERASEBKGND:
      // PaintEdit fills the whole client area, so a separate erase would only add flicker.
      return 1;
    case WM_SETTEXT: {
      auto st = g_states.Get(h);
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      if (!st->quiet) {
        // The old positions belong to the replaced text, so they start again at 0.
        st->selStart = st->selEnd = 0;
        st->scroll = 0;
        st->modified = false;
        InvalidateRect(h, nullptr, TRUE);
        // A text set from outside is told only by a one-line edit.
        if (!(Style(h) & ES_MULTILINE)) {
          NotifyParent(h, EN_UPDATE);
          NotifyParent(h, EN_CHANGE);
        }
      }
      return r;
    }
    case WM_CHAR: {
      DWORD style = Style(h);
      if (style & ES_READONLY) return 0;
      WCHAR c = static_cast<WCHAR>(wp);
      if (c == VK_BACK) {
        auto st = g_states.Get(h);
        // With no selection, the anchor moves one back so that Replace removes the character
        // before the caret. At position 0 nothing is selected and Replace returns false.
        if (st->selStart == st->selEnd && st->selEnd > 0) st->selStart = st->selEnd - 1;
        if (Replace(h, u"")) Changed(h);
        return 0;
      }
      if (c == VK_RETURN && (style & ES_MULTILINE) && (style & ES_WANTRETURN)) {
        if (Replace(h, u"\r\n")) Changed(h);
        return 0;
      }
      // Backspace and a wanted Return are handled above; other control characters, including
      // Return without ES_WANTRETURN, stop here before they can become text.
      if (c < 0x20) return 0;
      if ((style & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
        MessageBeep(0);
        return 0;
      }
      if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - 32);
      if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c + 32);
      if (Replace(h, std::u16string(1, c))) Changed(h);
      return 0;
    }
    case WM_KEYDOWN: {
      auto st = g_states.Get(h);
      int n = GetWindowTextLengthW(h);
      bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      int caret = st->selEnd;
      switch (wp) {
        case VK_LEFT: caret = std::max(0, caret - 1); break;
        case VK_RIGHT: caret = std::min(n, caret + 1); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = n; break;
        case VK_DELETE:
          if (Style(h) & ES_READONLY) return 0;
          // The mirror of backspace: the caret end moves forward over the next character and
          // Replace removes it.
          if (st->selStart == st->selEnd && st->selEnd < n) st->selEnd = st->selEnd + 1;
          if (Replace(h, u"")) Changed(h);
          return 0;
        default: return 0;
      }
      st->selEnd = caret;
      // With Shift the anchor stays and the selection grows or shrinks at the caret; without it
      // both ends meet at the new caret.
      if (!shift) st->selStart = caret;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      auto st = g_states.Get(h);
      st->selStart = st->selEnd = IndexAt(h, GET_X_LPARAM(lp));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      auto st = g_states.Get(h);
      st->selStart = 0;
      st->selEnd = GetWindowTextLengthW(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case EM_GETSEL: {
      auto st = g_states.Get(h);
      DWORD a = static_cast<DWORD>(std::min(st->selStart, st->selEnd));
      DWORD b = static_cast<DWORD>(std::max(st->selStart, st->selEnd));
      if (wp) *reinterpret_cast<DWORD*>(wp) = a;
      if (lp) *reinterpret_cast<DWORD*>(lp) = b;
      // The packed result has 16 bits for each position; larger ones come whole only through the
      // pointers.
      return MAKELONG(a, b);
    }
    case EM_SETSEL: {
      auto st = g_states.Get(h);
      int n = GetWindowTextLengthW(h);
      int a = static_cast<int>(static_cast<INT_PTR>(wp)), b = static_cast<int>(lp);
      // A negative start drops the selection and leaves the caret at its far end. Otherwise a
      // negative end means the end of the text, so 0 and -1 select everything.
      if (a < 0) {
        st->selStart = st->selEnd = std::max(st->selStart, st->selEnd);
      } else {
        st->selStart = Clamp(a, n);
        st->selEnd = b < 0 ? n : Clamp(b, n);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL:
      // A null string deletes the selection. The length limit applies here, but the read-only,
      // digit and case rules of WM_CHAR do not.
      if (Replace(h, lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string())) Changed(h);
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already present is not cut; the limit takes effect
      // at the next Replace.
      g_states.Get(h)->limit = wp ? static_cast<UINT>(wp) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return g_states.Get(h)->limit;
    case EM_GETMODIFY:
      return g_states.Get(h)->modified;
    case EM_SETMODIFY:
      g_states.Get(h)->modified = wp != 0;
      return 0;
    case EM_GETLINECOUNT: {
      std::u16string t = Text(h);
      return 1 + std::count(t.begin(), t.end(), u'\n');
    }
    case EM_SETREADONLY: {
      DWORD style = Style(h);
      // The style bit is the sole record of read-only; typing, Delete and painting read it afresh
      // each time.
      style = wp ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG_PTR>(style));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case WM_NCDESTROY:
      // Get makes a new entry for an unknown window, so the state is dropped at this last message.
      g_states.Drop(h);
      ForgetFont(h);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace platform::user::controls
