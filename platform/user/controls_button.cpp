// The "button" control: push buttons, check boxes, radio buttons (automatic
// ones clear the rest of their group) and group boxes; captions may hold line
// breaks. A tap that ends inside the button clicks it (BN_CLICKED).
#include <algorithm>

#include "controls_private.h"

namespace platform::user::controls {

namespace {

// Keeps a check value, a pressed look and an image for each button window, and turns touches, the
// space key and BM_CLICK into clicks. ButtonProc is the entry point: input changes the state and
// asks for a repaint, and PaintButton later draws from that state. A completed press ends in
// Click, which updates the check before it tells the parent. Press tracking depends on the capture
// taken at button down. The state lives until WM_NCDESTROY drops it.
struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool tracking = false;
  HANDLE image = nullptr;
};
States<ButtonState> g_states;

// Side of the check or radio box in pixels; PaintButton puts half of it, 7, above and below the
// middle line.
constexpr int kBox = 14;

DWORD Type(HWND h) { return Style(h) & BS_TYPEMASK; }
bool IsCheck(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// The parent hears BN_CLICKED last, so a handler that asks for BM_GETCHECK already gets the new
// value. The non-automatic types only notify; their check is left to the program.
void Click(HWND h) {
  DWORD t = Type(h);
  auto st = g_states.Get(h);
  if (t == BS_AUTOCHECKBOX) st->check = st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  // Steps 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
  if (t == BS_AUTO3STATE) st->check = (st->check + 1) % 3;
  if (t == BS_AUTORADIOBUTTON) {
    // The group may hold other kinds of control, so each is tested first. BM_SETCHECK sends no
    // BN_CLICKED, so the parent is told only about the button that was tapped.
    for (HWND other : GroupOf(h))
      if (other != h && IsButtonOfType(other, BS_AUTORADIOBUTTON)) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
    st->check = BST_CHECKED;
  }
  InvalidateRect(h, nullptr, TRUE);
  NotifyParent(h, BN_CLICKED);
}

UINT TextFormat(DWORD style, DWORD defaultH) {
  UINT fmt = 0;
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask of both; zero means no
  // alignment was given and the type's default applies. BS_VCENTER masks BS_TOP and BS_BOTTOM in
  // the same way, with zero drawn as centred.
  DWORD hAlign = style & BS_CENTER;
  if (!hAlign) hAlign = defaultH;
  fmt |= hAlign == BS_LEFT ? DT_LEFT : hAlign == BS_RIGHT ? DT_RIGHT : DT_CENTER;
  DWORD v = style & BS_VCENTER;
  fmt |= v == BS_TOP ? DT_TOP : v == BS_BOTTOM ? DT_BOTTOM : DT_VCENTER;
  if (style & BS_MULTILINE) fmt |= DT_WORDBREAK;
  else fmt |= DT_SINGLELINE;
  return fmt;
}

void DrawCaption(HWND h, HDC dc, RECT r, UINT fmt) {
  std::u16string text = Text(h);
  // A caption with a line break draws as lines.
  if (text.find(u'\n') != std::u16string::npos) fmt &= ~DT_SINGLELINE;
  SetBkMode(dc, TRANSPARENT);
  DrawLines(dc, text, r, fmt);
}

void PaintButton(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(h, &r);
  DWORD style = Style(h), t = style & BS_TYPEMASK;
  auto st = g_states.Get(h);
  HGDIOBJ oldFont = SelectControlFont(h, dc);
  // A push-like check box or radio button is drawn as a push button that stays down while it is
  // checked.
  bool pushLike = (style & BS_PUSHLIKE) && (IsCheck(t) || IsRadio(t));
  if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || pushLike) {
    HBRUSH face = ControlColours(h, dc, WM_CTLCOLORBTN, kControlFace);
    FillRect(dc, &r, face);
    RECT e = r;
    if (t == BS_DEFPUSHBUTTON) {
      // The default button's black outline takes the outermost pixel, so the raised edge has to
      // start one pixel further in.
      FrameRect(dc, &e, SolidBrush(RGB(0, 0, 0)));
      InflateRect(&e, -1, -1);
    }
    bool down = st->pushed || (pushLike && st->check == BST_CHECKED);
    DrawEdge3D(dc, e, down, 2);
    RECT tr = e;
    InflateRect(&tr, -4, -2);
    // The caption moves one pixel right and down with the pressed face.
    if (down) OffsetRect(&tr, 1, 1);
    DrawCaption(h, dc, tr, TextFormat(style, BS_CENTER));
  } else if (t == BS_GROUPBOX) {
    // Only the frame and the caption: the controls inside draw themselves.
    HBRUSH back = ControlColours(h, dc, WM_CTLCOLORSTATIC, kControlFace);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The frame starts at half the text height so that its top line meets the middle of the
    // caption: with a height of 16 the line is at 8 and the caption covers 0 to 16.
    int half = static_cast<int>(tm.tmHeight) / 2;
    RECT f{r.left, r.top + half, r.right, r.bottom};
    RECT outer = f;
    FrameRect(dc, &outer, SolidBrush(kControlShadow));
    InflateRect(&outer, -1, -1);
    FrameRect(dc, &outer, SolidBrush(kControlHighlight));
    std::u16string text = Text(h);
    if (!text.empty()) {
      SIZE sz{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
      // A text 40 wide gets a strip from 8 to 52, filled to erase the frame line beneath it, and
      // is drawn from 10, which leaves 2 pixels on either side. The strip stops at the control's
      // right edge.
      RECT tr{r.left + 8, r.top, std::min<LONG>(r.left + 12 + sz.cx, r.right), r.top + tm.tmHeight};
      FillRect(dc, &tr, back);
      tr.left += 2;
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_LEFT | DT_SINGLELINE | DT_TOP);
    }
  } else if (IsCheck(t) || IsRadio(t)) {
    HBRUSH back = ControlColours(h, dc, WM_CTLCOLORSTATIC, kControlFace);
    FillRect(dc, &r, back);
    bool leftText = (style & BS_LEFTTEXT) != 0;
    int cy = (r.top + r.bottom) / 2;
    // In a client area 20 high the middle is 10 and the box spans 3 to 17; on the left it spans 1
    // to 15.
    RECT box = leftText ? RECT{r.right - kBox - 1, cy - kBox / 2, r.right - 1, cy + kBox / 2}
                        : RECT{r.left + 1, cy - kBox / 2, r.left + 1 + kBox, cy + kBox / 2};
    FillSolid(dc, box, st->pushed ? kControlFace : RGB(255, 255, 255));
    DrawEdge3D(dc, box, true, 2);
    RECT in = box;
    InflateRect(&in, -4, -4);
    if (st->check == BST_CHECKED) {
      if (IsRadio(t)) {
        HGDIOBJ ob = SelectObject(dc, SolidBrush(kControlText));
        HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
        // Without a pen no outline is drawn, so the right and bottom are moved out by one pixel to
        // make up for it.
        Ellipse(dc, in.left, in.top, in.right + 1, in.bottom + 1);
        SelectObject(dc, op);
        SelectObject(dc, ob);
      } else {
        // A tick: two strokes.
        for (int i = 0; i < 3; ++i) {
          MoveToEx(dc, in.left, in.top + 2 + i, nullptr);
          LineTo(dc, in.left + 2, in.top + 4 + i);
          LineTo(dc, in.right, in.top - 1 + i);
        }
      }
    } else if (st->check == BST_INDETERMINATE) {
      FillSolid(dc, in, kControlShadow);
    }
    RECT tr = leftText ? RECT{r.left, r.top, box.left - 4, r.bottom} : RECT{box.right + 5, r.top, r.right, r.bottom};
    DrawCaption(h, dc, tr, TextFormat(style, BS_LEFT));
  }
  // The old font goes back before EndPaint gives up the device context.
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

bool Inside(HWND h, LPARAM lp) {
  RECT r;
  GetClientRect(h, &r);
  // While captured, the pointer may be left of or above the window, so the coordinates must be
  // read as signed values.
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  return PtInRect(&r, p);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT fr;
  if (HandleFontMessage(h, msg, wp, lp, &fr)) return fr;
  switch (msg) {
    case WM_PAINT:
      PaintButton(h);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, since painting fills what it needs; a group box leaves
      // its inside alone.
      return 1;
    case WM_SETTEXT: {
      // The default handler stores the new text first, so the repaint reads the new caption.
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick taps arrives as a double click;
    // handling it as a press makes both taps count.
    case WM_LBUTTONDBLCLK: {
      if (Type(h) == BS_GROUPBOX) return 0;
      auto st = g_states.Get(h);
      st->tracking = true;
      st->pushed = true;
      // With the capture, moves and the release still arrive here after the pointer leaves the
      // button.
      SetCapture(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      auto st = g_states.Get(h);
      if (!st->tracking) return 0;
      bool in = Inside(h, lp);
      // Sliding off lifts the button and sliding back presses it again; a repaint is asked for
      // only when that changes.
      if (in != st->pushed) {
        st->pushed = in;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      auto st = g_states.Get(h);
      if (!st->tracking) return 0;
      st->tracking = false;
      bool click = st->pushed && Inside(h, lp);
      // The press is fully undone before Click, because the parent's handler runs inside that call
      // and may send this button further messages.
      st->pushed = false;
      if (GetCapture() == h) ReleaseCapture();
      InvalidateRect(h, nullptr, TRUE);
      if (click) Click(h);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE && Type(h) != BS_GROUPBOX) {
        g_states.Get(h)->pushed = true;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_KEYUP:
      // Only a press still pending clicks. It is cleared first, and Click asks for the repaint.
      if (wp == VK_SPACE && g_states.Get(h)->pushed) {
        g_states.Get(h)->pushed = false;
        Click(h);
      }
      return 0;
    case WM_GETDLGCODE: {
      DWORD t = Type(h);
      return t == BS_DEFPUSHBUTTON ? (DLGC_BUTTON | 0x0010) : t == BS_PUSHBUTTON ? (DLGC_BUTTON | 0x0020) : DLGC_BUTTON;
    }
    case BM_GETCHECK:
      return g_states.Get(h)->check;
    case BM_SETCHECK: {
      auto st = g_states.Get(h);
      DWORD t = Type(h);
      UINT v = static_cast<UINT>(wp);
      // Values above 2 count as checked, and so does indeterminate on a type without a third
      // state.
      if (v > BST_INDETERMINATE || (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE)) v = BST_CHECKED;
      if (!IsCheck(t) && !IsRadio(t)) return 0;
      if (st->check != v) {
        st->check = v;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case BM_GETSTATE: {
      auto st = g_states.Get(h);
      // The check uses values 0 to 2, so the pushed and focus bits can be added: checked with
      // focus gives 9.
      return st->check | (st->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    }
    case BM_SETSTATE: {
      auto st = g_states.Get(h);
      st->pushed = wp != 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_SETSTYLE: {
      // Only the low 16 bits, the button's own styles, are replaced; the window styles above them
      // stay.
      DWORD style = (Style(h) & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFF);
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG_PTR>(style));
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(h)) Click(h);
      return 0;
    case BM_SETIMAGE: {
      auto st = g_states.Get(h);
      HANDLE old = st->image;
      st->image = reinterpret_cast<HANDLE>(lp);
      InvalidateRect(h, nullptr, TRUE);
      // The previous handle goes back to the caller; nothing is deleted here.
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(g_states.Get(h)->image);
    case WM_NCDESTROY:
      // Both tables are keyed by window, so the entries must go with it, or a later window with
      // the same handle could inherit them.
      g_states.Drop(h);
      ForgetFont(h);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace platform::user::controls
