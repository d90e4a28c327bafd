// The "static" control: text (left, centred, right), a bitmap, an icon, and
// the frames; with SS_NOTIFY a tap tells the parent.
#include "controls_private.h"

namespace platform::user::controls {

namespace {

// Shows text, a bitmap or an icon, chosen by the type bits of the window style. The picture
// handles live in g_states, set from a "#id" name at WM_CREATE or later by STM_SETIMAGE, while
// text stays with the window. PaintStatic draws the background and frames first and then the
// content inside them. Icons are drawn through DrawIcon, which stands outside the namespace at the
// end.
struct StaticState {
  HBITMAP bitmap = nullptr;
  HICON icon = nullptr;
};
States<StaticState> g_states;

void PaintStatic(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(h, &r);
  DWORD style = Style(h);
  HBRUSH back = ControlColours(h, dc, WM_CTLCOLORSTATIC, kControlFace);
  FillRect(dc, &r, back);
  DrawFrames(h, dc, r);
  // Only the type is masked out here; SS_CENTERIMAGE and SS_NOPREFIX are separate bits and are
  // tested on the full style.
  DWORD type = style & SS_TYPEMASK;
  if (type == SS_BITMAP) {
    auto st = g_states.Get(h);
    BITMAP bm{};
    if (st->bitmap && GetObjectW(st->bitmap, sizeof bm, &bm)) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, st->bitmap);
      int x = r.left, y = r.top;
      if (style & SS_CENTERIMAGE) {
        // A picture larger than the box gets a negative offset: 32 pixels in a box of 20 start 6
        // to the left, so both sides lose the same amount.
        x = r.left + (r.right - r.left - bm.bmWidth) / 2;
        y = r.top + (r.bottom - r.top - bm.bmHeight) / 2;
      }
      BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      // The bitmap must be out of the memory DC before that is deleted, as it remains in use by
      // the control.
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  } else if (type == SS_ICON) {
    auto st = g_states.Get(h);
    BITMAP bm{};
    HBITMAP picture = IconPicture(st->icon);
    if (picture && GetObjectW(picture, sizeof bm, &bm)) {
      int x = r.left, y = r.top;
      if (style & SS_CENTERIMAGE) {
        x = r.left + (r.right - r.left - bm.bmWidth) / 2;
        y = r.top + (r.bottom - r.top - bm.bmHeight) / 2;
      }
      DrawIcon(dc, x, y, st->icon);
    }
  } else if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP) {
    HGDIOBJ oldFont = SelectControlFont(h, dc);
    SetBkMode(dc, TRANSPARENT);
    UINT fmt = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    if (type != SS_LEFTNOWORDWRAP) fmt |= DT_WORDBREAK;
    if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
    // Centring a text vertically needs DT_SINGLELINE, so SS_CENTERIMAGE text is drawn as a single
    // line.
    if (style & SS_CENTERIMAGE) fmt |= DT_VCENTER | DT_SINGLELINE;
    DrawLines(dc, Text(h), r, fmt);
    SelectObject(dc, oldFont);
  }
  EndPaint(h, &ps);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT fr;
  if (HandleFontMessage(h, msg, wp, lp, &fr)) return fr;
  switch (msg) {
    case WM_CREATE: {
      // A bitmap or icon static made from a template names its picture as "#id".
      auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lp);
      DWORD type = cs->style & SS_TYPEMASK;
      // A name such as "#101" loads resource 101; a name without the "#" loads nothing here.
      if ((type == SS_BITMAP || type == SS_ICON) && cs->lpszName && cs->lpszName[0] == u'#') {
        UINT id = static_cast<UINT>(_wtoi(cs->lpszName + 1));
        auto instance = reinterpret_cast<HINSTANCE>(cs->hInstance);
        if (type == SS_BITMAP)
          g_states.Get(h)->bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(id));
        else
          g_states.Get(h)->icon = LoadIconW(instance, MAKEINTRESOURCEW(id));
      }
      // An icon static takes its icon's size, whatever size it was made with.
      if (type == SS_ICON && !(cs->style & SS_CENTERIMAGE)) {
        // Runs after the load above because it needs the icon's bitmap; with no picture the window
        // keeps the size it was made with.
        BITMAP bm{};
        HBITMAP picture = IconPicture(g_states.Get(h)->icon);
        if (picture && GetObjectW(picture, sizeof bm, &bm))
          SetWindowPos(h, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_PAINT:
      PaintStatic(h);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    // Any kind other than IMAGE_ICON is treated as a bitmap. The old handle goes back to the
    // sender and is not deleted here.
    case STM_SETIMAGE: {
      auto st = g_states.Get(h);
      LRESULT old;
      if (wp == IMAGE_ICON) {
        old = reinterpret_cast<LRESULT>(st->icon);
        st->icon = reinterpret_cast<HICON>(lp);
      } else {
        old = reinterpret_cast<LRESULT>(st->bitmap);
        st->bitmap = reinterpret_cast<HBITMAP>(lp);
      }
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case STM_GETIMAGE: {
      auto st = g_states.Get(h);
      return wp == IMAGE_ICON ? reinterpret_cast<LRESULT>(st->icon) : reinterpret_cast<LRESULT>(st->bitmap);
    }
    case WM_LBUTTONDOWN:
      if (Style(h) & SS_NOTIFY) NotifyParent(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Style(h) & SS_NOTIFY) NotifyParent(h, STN_DBLCLK);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCDESTROY:
      g_states.Drop(h);
      ForgetFont(h);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace platform::user::controls

// Copies the icon's picture at its own size, as an opaque block. The checks come before the memory
// DC is made, so a null DC or an icon without a picture returns FALSE with nothing to release.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  HBITMAP picture = platform::user::IconPicture(icon);
  BITMAP bm{};
  if (!dc || !picture || !GetObjectW(picture, sizeof bm, &bm)) return FALSE;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, picture);
  BOOL ok = BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}
