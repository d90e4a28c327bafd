// What the standard controls share: class registration, colours, frames,
// fonts, text lines and the scroll bar's geometry.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "controls_private.h"
#include "user_private.h"

namespace platform::user {

namespace controls {

// Gives the control procedures their common drawing and lookup helpers, and enters those
// procedures in the window manager's class table. Painting code usually selects the font, asks the
// parent for colours, then draws edges and text with brushes from one shared cache. Fonts set by
// message sit in a table keyed by window, guarded by its own mutex and emptied one window at a
// time through ForgetFont. Group lookups rest on the order of sibling windows and their WS_GROUP
// style.
DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
DWORD ExStyle(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)); }

std::u16string Text(HWND h) {
  int n = GetWindowTextLengthW(h);
  // One extra unit leaves room for the terminator: "OK" needs a buffer of 3 and is cut back to 2.
  // The count really copied decides the final size, and a negative one gives an empty string.
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  n = GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

// The send is synchronous, so the parent's handler has finished when this returns. The low word
// carries the control's id, the high word the code.
void NotifyParent(HWND h, UINT code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

HBRUSH SolidBrush(COLORREF c) {
  static std::mutex m;
  // The brushes are shared and kept for the whole run, so callers must not delete them. The map is
  // never destroyed, so it remains usable during exit. A brush that could not be created stays
  // null and is tried again at the next request.
  static auto* brushes = new std::map<COLORREF, HBRUSH>;
  std::lock_guard<std::mutex> g(m);
  auto& b = (*brushes)[c];
  if (!b) b = CreateSolidBrush(c);
  return b;
}

HBRUSH ControlColours(HWND h, HDC dc, UINT msg, COLORREF background) {
  // The defaults are set before the parent is asked, so that its handler can override them on the
  // same device context. If it returns no brush, the cached one for the background is used.
  SetTextColor(dc, IsWindowEnabled(h) ? kControlText : kControlGrayText);
  SetBkColor(dc, background);
  HWND parent = GetParent(h);
  if (parent) {
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    if (brush) return brush;
  }
  return SolidBrush(background);
}

void FillSolid(HDC dc, const RECT& r, COLORREF c) { FillRect(dc, &r, SolidBrush(c)); }

void DrawEdge3D(HDC dc, const RECT& r, bool sunken, int width) {
  COLORREF topLeft = sunken ? kControlShadow : kControlHighlight;
  COLORREF bottomRight = sunken ? kControlHighlight : kControlShadow;
  // Each pass draws a ring one pixel further in, the first with the strong colours and later ones
  // with the softer pair. The bottom and right strips come last and so own the corners they share
  // with the others.
  for (int i = 0; i < width; ++i) {
    RECT t{r.left + i, r.top + i, r.right - i, r.top + i + 1};
    RECT l{r.left + i, r.top + i, r.left + i + 1, r.bottom - i};
    RECT b{r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i};
    RECT rr{r.right - i - 1, r.top + i, r.right - i, r.bottom - i};
    COLORREF tl = i == 0 ? topLeft : (sunken ? RGB(64, 64, 64) : kControlFace);
    COLORREF br = i == 0 ? bottomRight : (sunken ? kControlFace : RGB(64, 64, 64));
    FillSolid(dc, t, tl);
    FillSolid(dc, l, tl);
    FillSolid(dc, b, br);
    FillSolid(dc, rr, br);
  }
}

// Frames go from the outside in, and r shrinks past each one, so the caller gets back the area
// left for content. With WS_BORDER and WS_EX_CLIENTEDGE a width of 0 to 100 becomes 3 to 97.
void DrawFrames(HWND h, HDC dc, RECT& r) {
  DWORD style = Style(h), ex = ExStyle(h);
  if (ex & WS_EX_DLGMODALFRAME) {
    DrawEdge3D(dc, r, false, 2);
    InflateRect(&r, -2, -2);
    RECT inner = r;
    FrameRect(dc, &inner, SolidBrush(kControlFace));
    InflateRect(&r, -1, -1);
  }
  if (style & WS_BORDER) {
    FrameRect(dc, &r, SolidBrush(RGB(0, 0, 0)));
    InflateRect(&r, -1, -1);
  }
  if (ex & WS_EX_CLIENTEDGE) {
    DrawEdge3D(dc, r, true, 2);
    InflateRect(&r, -2, -2);
  }
  bool staticEdge = (ex & WS_EX_STATICEDGE) != 0;
  if (!staticEdge) {
    // The SS_SUNKEN bit means something else in other classes, such as BS_PUSHLIKE for buttons, so
    // it counts only when the class is a static.
    WCHAR cls[16] = {0};
    GetClassNameW(h, cls, 16);
    staticEdge = (style & SS_SUNKEN) && Lower(cls) == u"static";
  }
  if (staticEdge) {
    DrawEdge3D(dc, r, true, 1);
    InflateRect(&r, -1, -1);
  }
}

namespace {
std::mutex g_fontMutex;
// Holds only windows given a font by WM_SETFONT. The handles still belong to whoever set them;
// erasing an entry deletes no font.
std::map<HWND, HFONT> g_fonts;
}  // namespace

HGDIOBJ SelectControlFont(HWND h, HDC dc) {
  HFONT f = nullptr;
  {
    std::lock_guard<std::mutex> g(g_fontMutex);
    auto it = g_fonts.find(h);
    if (it != g_fonts.end()) f = it->second;
  }
  // Returns the font that was selected before, which the caller must put back when it has finished
  // drawing.
  return SelectObject(dc, f ? f : ControlFont());
}

// Returns true when the message was a font message and *result holds the answer; otherwise the
// caller goes on with its own handling.
bool HandleFontMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_SETFONT) {
    {
      std::lock_guard<std::mutex> g(g_fontMutex);
      if (wp)
        g_fonts[h] = reinterpret_cast<HFONT>(wp);
      else
        g_fonts.erase(h);
    }
    // The low word of lp asks for a redraw. It is done after the mutex is released.
    if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
    *result = 0;
    return true;
  }
  if (msg == WM_GETFONT) {
    std::lock_guard<std::mutex> g(g_fontMutex);
    auto it = g_fonts.find(h);
    *result = it == g_fonts.end() ? 0 : reinterpret_cast<LRESULT>(it->second);
    return true;
  }
  return false;
}

void ForgetFont(HWND h) {
  std::lock_guard<std::mutex> g(g_fontMutex);
  g_fonts.erase(h);
}

void DrawLines(HDC dc, const std::u16string& text, RECT r, UINT format) {
  std::vector<std::u16string> lines;
  std::u16string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a carriage return only in front of a line feed, so "a\r\nb" gives "a" and "b". A text
    // that ends in a line feed gets an empty last line, which still counts in the height.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (text[i] == u'\n') {
      lines.push_back(cur);
      cur.clear();
      continue;
    }
    cur += text[i];
  }
  lines.push_back(cur);
  // A single line keeps the caller's format whole, including word wrapping and vertical alignment.
  if (lines.size() == 1) {
    DrawTextW(dc, lines[0].c_str(), static_cast<int>(lines[0].size()), &r, format);
    return;
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int lineHeight = std::max<int>(tm.tmHeight, 1);
  int total = lineHeight * static_cast<int>(lines.size());
  int top = r.top;
  // The block is placed by hand: two lines of 16 in a height of 50 start at 9. If the block is
  // taller than the area, the start lies above it.
  if (format & DT_VCENTER) top = r.top + (r.bottom - r.top - total) / 2;
  else if (format & DT_BOTTOM) top = r.bottom - total;
  // The vertical flags are removed because each rectangle is already in place and exactly one line
  // high.
  UINT one = (format & ~(DT_VCENTER | DT_BOTTOM | DT_WORDBREAK)) | DT_SINGLELINE;
  for (auto& line : lines) {
    RECT lr{r.left, top, r.right, top + lineHeight};
    DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &lr, one);
    top += lineHeight;
  }
}

ScrollBarGeometry VerticalScrollBar(const RECT& r, int first, int visible, int total) {
  ScrollBarGeometry g;
  int w = r.right - r.left;
  // The arrows are squares as high as the bar is wide, and the track is what remains between them.
  g.up = {r.left, r.top, r.right, r.top + w};
  g.down = {r.left, r.bottom - w, r.right, r.bottom};
  g.track = {r.left, g.up.bottom, r.right, g.down.top};
  int trackH = std::max(0, static_cast<int>(g.track.bottom - g.track.top));
  // When everything fits, the thumb fills the track. Leaving here also keeps the divisions below
  // away from zero.
  if (total <= visible || total <= 0) {
    g.thumb = g.track;
    return g;
  }
  // The thumb's share of the track is that of the visible rows, but at least 10 pixels and never
  // more than the track. A track of 100 with 5 of 20 rows visible gives 25.
  int thumbH = std::max(10, trackH * visible / total);
  thumbH = std::min(thumbH, trackH);
  int range = total - visible;
  // The thumb travels over the part of the track it doesn't cover. In that example first 15 is the
  // end of the range, so y is 75 below the track's top and the thumb touches its bottom.
  int y = g.track.top + (trackH - thumbH) * std::clamp(first, 0, range) / range;
  g.thumb = {r.left, y, r.right, y + thumbH};
  return g;
}

void DrawVerticalScrollBar(HDC dc, const ScrollBarGeometry& g) {
  FillSolid(dc, g.track, RGB(236, 236, 236));
  for (const RECT* a : {&g.up, &g.down}) {
    FillSolid(dc, *a, kControlFace);
    DrawEdge3D(dc, *a, false, 1);
    // The arrow: a small triangle.
    int cx = (a->left + a->right) / 2, cy = (a->top + a->bottom) / 2;
    // The address tells which arrow this is. Rows 1, 3, 5 and 7 pixels wide are drawn from the
    // tip, downwards for the up arrow and upwards for the other.
    bool up = a == &g.up;
    for (int i = 0; i < 4; ++i) {
      int y = up ? cy - 2 + i : cy + 1 - i;
      RECT line{cx - i, y, cx + i + 1, y + 1};
      FillSolid(dc, line, kControlText);
    }
  }
  FillSolid(dc, g.thumb, kControlFace);
  DrawEdge3D(dc, g.thumb, false, 1);
}

std::vector<HWND> ItemsInOrder(HWND parent) {
  std::vector<HWND> items;
  // Children stand in creation order from the top, as dialog items do.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) items.push_back(c);
  return items;
}

// A group runs from the nearest item with WS_GROUP at or before this one up to the next that has
// it. With A and D marked among A, B, C, D, asking for C gives A, B, C. Items of every class are
// included.
std::vector<HWND> GroupOf(HWND item) {
  std::vector<HWND> all = ItemsInOrder(GetParent(item));
  auto it = std::find(all.begin(), all.end(), item);
  if (it == all.end()) return {item};
  auto first = it;
  while (first != all.begin() && !(Style(*first) & WS_GROUP)) --first;
  // Starts after the item itself, whose own WS_GROUP would otherwise end the group at once.
  auto last = it + 1;
  while (last != all.end() && !(Style(*last) & WS_GROUP)) ++last;
  return std::vector<HWND>(first, last);
}

bool IsButtonOfType(HWND h, DWORD type) {
  WCHAR cls[16] = {0};
  GetClassNameW(h, cls, 16);
  // The class is checked too, because the same low style bits have other meanings in other
  // classes.
  return Lower(cls) == u"button" && (Style(h) & BS_TYPEMASK) == type;
}

}  // namespace controls

namespace {

// The program's bitmaps are BMP files of the source tree (host paths).
HBITMAP LoadHostBmp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives null, as does one that doesn't decode as a BMP.
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gdi::Picture picture;
  if (!gdi::DecodeBmp(bytes.data(), bytes.size(), picture)) return nullptr;
  return gdi::BitmapFromPicture(picture);
}
// The comma expression installs the loader while statics are initialised; the value itself is just
// true.
const bool kLoaderSet = (SetBitmapLoader(LoadHostBmp), true);

}  // namespace

HFONT ControlFont() {
  (void)kLoaderSet;
  // Made at the first call and then shared by every control without a font of its own, so it must
  // not be deleted. The negative height asks for a character height of 16, not a cell height.
  static HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, u"Tahoma");
  return font;
}

// Takes no lock itself while it writes to s.classes. The key is the lower-case name, and an entry
// already under that key is replaced.
void AddControlClassesLocked(UserState& s) {
  auto add = [&](const char16_t* name, UINT style, WNDPROC proc) {
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    c->style = style | CS_GLOBALCLASS;
    c->proc = proc;
    s.classes[Lower(name)] = c;
  };
  // Spelt as GetClassName gives them; a class is found whatever its case.
  add(u"Static", CS_DBLCLKS, controls::StaticProc);
  add(u"Button", CS_DBLCLKS, controls::ButtonProc);
  add(u"Edit", CS_DBLCLKS, controls::EditProc);
  add(u"ListBox", CS_DBLCLKS, controls::ListBoxProc);
  add(UPDOWN_CLASS, 0, controls::UpDownProc);
  add(PROGRESS_CLASS, 0, controls::ProgressProc);
  add(WC_DIALOG, CS_DBLCLKS, controls::DialogProc);
}

void RegisterControlClasses() {
  // With the system classes, when the window manager's state is made.
  auto lock = Lock();
  (void)State();
}

}  // namespace platform::user

void InitCommonControls() {}
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }
