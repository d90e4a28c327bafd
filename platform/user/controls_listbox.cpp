// The "listbox" control: strings with item data, one selection, LBS_SORT in
// the platform's lstrcmpiW order, LBS_NOTIFY, and a vertical scroll bar whose
// arrows scroll by a line and whose track scrolls by a page.
#include <algorithm>
#include <vector>

#include "controls_private.h"
#include "kernel/strings.h"

namespace platform::user::controls {

namespace {

// Stores the strings, their item data, one selected index and the first shown row per window, and
// paints and scrolls them. ListBoxProc fetches the state once per message and passes it by
// reference to the helpers. Selection changes go through Select, which scrolls the item into view
// and may tell the parent, while scrolling goes through SetTop, which clamps the row. Painting,
// hit testing and page sizes share ItemArea and ItemHeight, so what is drawn and what is clicked
// agree.
struct Item {
  std::u16string text;
  LPARAM data = 0;
};
struct ListState {
  std::vector<Item> items;
  // Either -1 for no selection or a valid index; inserting and deleting must shift it along with
  // the items.
  int sel = -1;
  int top = 0;
  int itemHeight = 0;  // 0: from the font
};
States<ListState> g_states;

// Measures once and caches the result until WM_SETFONT sets it back to 0. A font height of 16
// gives rows of 18. The minimum of 8 also keeps the divisions by this height from dividing by zero
// if the font gives no metrics.
int ItemHeight(HWND h, ListState& st) {
  if (st.itemHeight > 0) return st.itemHeight;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectControlFont(h, dc);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  st.itemHeight = std::max<int>(static_cast<int>(tm.tmHeight) + 2, 8);
  return st.itemHeight;
}

// The area the items use, inside the frames and left of the scroll bar.
RECT ItemArea(HWND h, RECT* bar) {
  RECT r;
  GetClientRect(h, &r);
  DWORD style = Style(h), ex = ExStyle(h);
  int inset = ((style & WS_BORDER) ? 1 : 0) + ((ex & WS_EX_CLIENTEDGE) ? 2 : 0) + ((ex & WS_EX_STATICEDGE) ? 1 : 0);
  InflateRect(&r, -inset, -inset);
  RECT b{r.right, r.top, r.right, r.bottom};
  if (style & WS_VSCROLL) {
    b.left = r.right - kScrollBarWidth;
    r.right = b.left;
  }
  if (bar) *bar = b;
  return r;
}

// Counts whole rows: 100 pixels at 18 each give 5, though part of a sixth is painted. At least 1
// is returned so that paging still moves in a very low box.
int Visible(HWND h, ListState& st) {
  RECT r = ItemArea(h, nullptr);
  return std::max(1, static_cast<int>(r.bottom - r.top) / ItemHeight(h, st));
}

// The last top row that still fills the box: 12 items with 5 visible give 7, and a list that fits
// gives 0.
int MaxTop(HWND h, ListState& st) { return std::max(0, static_cast<int>(st.items.size()) - Visible(h, st)); }

// Callers may pass a row out of range, such as top - 1 at the start; the clamp makes that a no-op
// without a repaint.
void SetTop(HWND h, ListState& st, int top) {
  top = std::clamp(top, 0, MaxTop(h, st));
  if (top != st.top) {
    st.top = top;
    InvalidateRect(h, nullptr, TRUE);
  }
}

// Scrolls no further than needed. With top 0 and 5 rows visible, index 7 gives top 3, so the item
// becomes the last whole row.
void EnsureVisible(HWND h, ListState& st, int index) {
  if (index < 0) return;
  int vis = Visible(h, st);
  if (index < st.top) SetTop(h, st, index);
  else if (index >= st.top + vis) SetTop(h, st, index - vis + 1);
}

int Find(const ListState& st, int after, LPCWSTR s, bool exact) {
  if (!s) return LB_ERR;
  int n = static_cast<int>(st.items.size());
  if (!n) return LB_ERR;
  size_t len = std::char_traits<char16_t>::length(s);
  // The search begins behind `after` and wraps round to end on it: with 4 items and after 2 the
  // order is 3, 0, 1, 2. An index out of range, or -1, starts at item 0.
  int start = after < -1 || after >= n ? -1 : after;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    const std::u16string& t = st.items[static_cast<size_t>(i)].text;
    if (exact) {
      if (lstrcmpiW(t.c_str(), s) == 0) return i;
    } else if (t.size() >= len && lstrcmpiW(t.substr(0, len).c_str(), s) == 0) {
      return i;
    }
  }
  return LB_ERR;
}

// Messages from the program pass notify as false; clicks and keys pass true. An unchanged index
// returns at once, so it neither repeats LBN_SELCHANGE nor scrolls. The index is stored before the
// parent is told, so LB_GETCURSEL already gives the new one.
void Select(HWND h, ListState& st, int index, bool notify) {
  if (index == st.sel) return;
  st.sel = index;
  EnsureVisible(h, st, index);
  InvalidateRect(h, nullptr, TRUE);
  if (notify && (Style(h) & LBS_NOTIFY)) NotifyParent(h, LBN_SELCHANGE);
}

void PaintList(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  auto st = g_states.Get(h);
  RECT all;
  GetClientRect(h, &all);
  HBRUSH back = ControlColours(h, dc, WM_CTLCOLORLISTBOX, RGB(255, 255, 255));
  FillRect(dc, &all, back);
  RECT fr = all;
  DrawFrames(h, dc, fr);
  RECT bar;
  RECT area = ItemArea(h, &bar);
  HGDIOBJ oldFont = SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  // The text colour as it stands after ControlColours is kept, because the selected row switches
  // to white and the rows after it need this one back.
  COLORREF text = GetTextColor(dc);
  int ih = ItemHeight(h, *st);
  HRGN clip = CreateRectRgn(area.left, area.top, area.right, area.bottom);
  SelectClipRgn(dc, clip);
  for (int i = st->top, y = area.top; i < static_cast<int>(st->items.size()) && y < area.bottom; ++i, y += ih) {
    RECT row{area.left, y, area.right, y + ih};
    if (i == st->sel) {
      FillSolid(dc, row, kControlSelection);
      SetTextColor(dc, RGB(255, 255, 255));
    } else {
      SetTextColor(dc, text);
    }
    RECT tr = row;
    tr.left += 3;
    const std::u16string& s = st->items[static_cast<size_t>(i)].text;
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  // The scroll bar lies outside the item clip, so the clip must go before the bar is drawn.
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  if (Style(h) & WS_VSCROLL)
    DrawVerticalScrollBar(dc, VerticalScrollBar(bar, st->top, Visible(h, *st), static_cast<int>(st->items.size())));
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

void Scroll(HWND h, ListState& st, int code, int pos) {
  int vis = Visible(h, st);
  switch (code) {
    case SB_LINEUP: SetTop(h, st, st.top - 1); break;
    case SB_LINEDOWN: SetTop(h, st, st.top + 1); break;
    case SB_PAGEUP: SetTop(h, st, st.top - vis); break;
    case SB_PAGEDOWN: SetTop(h, st, st.top + vis); break;
    case SB_TOP: SetTop(h, st, 0); break;
    case SB_BOTTOM: SetTop(h, st, MaxTop(h, st)); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetTop(h, st, pos); break;
  }
}

// A sorted insert ignores index and relies on the items already being in lstrcmpiW order.
// Otherwise -1 appends and other values outside 0..n give LB_ERR. A null string is stored as an
// empty one.
int Insert(HWND h, ListState& st, int index, LPCWSTR s, bool sorted) {
  Item item{s ? std::u16string(s) : std::u16string(), 0};
  int n = static_cast<int>(st.items.size());
  if (sorted) {
    // After every entry that is not greater: equal names keep their arrival order.
    auto it = std::upper_bound(st.items.begin(), st.items.end(), item,
                               [](const Item& a, const Item& b) { return lstrcmpiW(a.text.c_str(), b.text.c_str()) < 0; });
    index = static_cast<int>(it - st.items.begin());
  } else if (index < 0 || index > n) {
    if (index != -1) return LB_ERR;
    index = n;
  }
  st.items.insert(st.items.begin() + index, std::move(item));
  // Keeps the same item selected: with item 2 selected, an insert at 2 moves it to 3. No
  // selection, -1, stays below any index.
  if (st.sel >= index) ++st.sel;
  InvalidateRect(h, nullptr, TRUE);
  return index;
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT fr;
  if (HandleFontMessage(h, msg, wp, lp, &fr)) {
    // Drops the cached row height so that the next use measures the new font; a height given by
    // LB_SETITEMHEIGHT goes too.
    if (msg == WM_SETFONT) g_states.Get(h)->itemHeight = 0;
    return fr;
  }
  // The local shared pointer keeps the state alive to the end of the message, even if the parent
  // destroys the list while it handles a notification.
  auto st = g_states.Get(h);
  int n = static_cast<int>(st->items.size());
  // Reads the index as signed, so a -1 sent as WPARAM is refused and not taken for a huge
  // position.
  auto valid = [&](WPARAM i) { return static_cast<INT_PTR>(i) >= 0 && static_cast<INT_PTR>(i) < n; };
  switch (msg) {
    case WM_PAINT:
      PaintList(h);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case LB_ADDSTRING:
      return Insert(h, *st, -1, reinterpret_cast<LPCWSTR>(lp), (Style(h) & LBS_SORT) != 0);
    case LB_INSERTSTRING:
      return Insert(h, *st, static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCWSTR>(lp), false);
    case LB_DELETESTRING: {
      if (!valid(wp)) return LB_ERR;
      int i = static_cast<int>(wp);
      st->items.erase(st->items.begin() + i);
      // Deleting the selected item leaves no selection; deleting an earlier one moves the index
      // down, so 4 becomes 3.
      if (st->sel == i) st->sel = -1;
      else if (st->sel > i) --st->sel;
      // A shorter list may have a lower last top row: 12 items with 5 visible and top 7 become 11
      // items, and top drops to 6.
      st->top = std::clamp(st->top, 0, MaxTop(h, *st));
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(st->items.size());
    }
    case LB_RESETCONTENT:
      st->items.clear();
      st->sel = -1;
      st->top = 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT:
      return n;
    case LB_GETCURSEL:
      return st->sel;
    case LB_SETCURSEL:
      // Clearing the selection succeeds but still returns LB_ERR.
      if (static_cast<INT_PTR>(wp) == -1) {
        Select(h, *st, -1, false);
        return LB_ERR;
      }
      if (!valid(wp)) return LB_ERR;
      Select(h, *st, static_cast<int>(wp), false);
      return st->sel;
    case LB_GETSEL:
      if (!valid(wp)) return LB_ERR;
      return static_cast<int>(wp) == st->sel ? 1 : 0;
    case LB_SETSEL:
      // An index of -1 stands for all items; with a single selection that ends on the last one, or
      // on none when wp is 0 or the list is empty.
      if (static_cast<INT_PTR>(lp) == -1) {
        Select(h, *st, wp ? n - 1 : -1, false);
        return 0;
      }
      if (!valid(static_cast<WPARAM>(lp))) return LB_ERR;
      Select(h, *st, wp ? static_cast<int>(lp) : -1, false);
      return 0;
    case LB_GETTEXT: {
      if (!valid(wp) || !lp) return LB_ERR;
      const std::u16string& s = st->items[wp].text;
      auto* out = reinterpret_cast<LPWSTR>(lp);
      // The caller's buffer must hold the length from LB_GETTEXTLEN plus one for the terminator,
      // which the returned length leaves out.
      std::copy(s.begin(), s.end(), out);
      out[s.size()] = 0;
      return static_cast<LRESULT>(s.size());
    }
    case LB_GETTEXTLEN:
      if (!valid(wp)) return LB_ERR;
      return static_cast<LRESULT>(st->items[wp].text.size());
    case LB_GETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      return st->items[wp].data;
    case LB_SETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      st->items[wp].data = lp;
      return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(*st, static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCWSTR>(lp), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int i = Find(*st, static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCWSTR>(lp), false);
      if (i != LB_ERR) Select(h, *st, i, false);
      return i;
    }
    case LB_GETTOPINDEX:
      return st->top;
    case LB_SETTOPINDEX:
      // An empty list accepts any index and stays at 0. A valid index beyond the last page is
      // clamped by SetTop.
      if (n && !valid(wp)) return LB_ERR;
      SetTop(h, *st, static_cast<int>(wp));
      return 0;
    case LB_GETITEMHEIGHT:
      return ItemHeight(h, *st);
    case LB_SETITEMHEIGHT:
      // Zero is refused because in the state it means a height still to be measured.
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
      st->itemHeight = LOWORD(lp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT: {
      if (!valid(wp) || !lp) return LB_ERR;
      RECT area = ItemArea(h, nullptr);
      int ih = ItemHeight(h, *st);
      // Items scrolled off get a rectangle outside the area: with area top 2, top row 3 and height
      // 18, item 1 starts at -34.
      int y = area.top + (static_cast<int>(wp) - st->top) * ih;
      *reinterpret_cast<RECT*>(lp) = {area.left, y, area.right, y + ih};
      return 1;
    }
    case WM_VSCROLL:
      Scroll(h, *st, LOWORD(wp), static_cast<short>(HIWORD(wp)));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT bar;
      RECT area = ItemArea(h, &bar);
      if (PtInRect(&bar, p)) {
        // The arrows are tested first, since they too lie above or below the thumb. What is left
        // is a page up or down, and a press on the thumb itself does nothing.
        ScrollBarGeometry g = VerticalScrollBar(bar, st->top, Visible(h, *st), n);
        if (PtInRect(&g.up, p)) Scroll(h, *st, SB_LINEUP, 0);
        else if (PtInRect(&g.down, p)) Scroll(h, *st, SB_LINEDOWN, 0);
        else if (p.y < g.thumb.top) Scroll(h, *st, SB_PAGEUP, 0);
        else if (p.y >= g.thumb.bottom) Scroll(h, *st, SB_PAGEDOWN, 0);
        return 0;
      }
      if (!PtInRect(&area, p)) return 0;
      // With area top 2, height 18 and top row 3, a click at y 60 is 58 / 18 = 3 rows down, so
      // item 6. Blank space below the last item leaves the selection alone.
      int i = st->top + (p.y - area.top) / ItemHeight(h, *st);
      if (i >= n) return 0;
      Select(h, *st, i, true);
      // On the row already selected, Select returns early and the parent gets LBN_DBLCLK alone.
      if (msg == WM_LBUTTONDBLCLK && (Style(h) & LBS_NOTIFY)) NotifyParent(h, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!n) return 0;
      // The index may be -1 here; the limits in each case turn that into a real item, so Down from
      // no selection picks item 0.
      int vis = Visible(h, *st), i = st->sel;
      switch (wp) {
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(n - 1, i + 1); break;
        case VK_PRIOR: i = std::max(0, i - vis); break;
        case VK_NEXT: i = std::min(n - 1, (i < 0 ? 0 : i) + vis); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        default: return 0;
      }
      Select(h, *st, i, true);
      return 0;
    }
    case WM_SETFOCUS:
      if (Style(h) & LBS_NOTIFY) NotifyParent(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (Style(h) & LBS_NOTIFY) NotifyParent(h, LBN_KILLFOCUS);
      return 0;
    case WM_SIZE:
      // A taller box shows more rows and so lowers the last valid top row.
      st->top = std::clamp(st->top, 0, MaxTop(h, *st));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_NCDESTROY:
      g_states.Drop(h);
      ForgetFont(h);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace platform::user::controls
