// A dialog on the screen against its template: each control at the rectangle
// its dialog units map to, and each text shown whole inside its control.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/devroot.h"
#include "screen_check.h"
#include "user/resources.h"
#include "windows.h"

namespace hutest {

// "" when every item of template `id` stands where the template places it in
// `dlg`, except the ids in `moved` (placed by the program itself); an icon
// static keeps its place and takes its icon's size.
inline std::string TemplatePlacement(HWND dlg, UINT id, const std::vector<int>& moved = {}) {
  platform::user::DialogTemplate t;
  if (!platform::user::FindDialogTemplate(id, &t)) return "no template " + std::to_string(id);
  std::string out;
  for (const auto& item : t.items) {
    if (std::find(moved.begin(), moved.end(), int(item.id)) != moved.end()) continue;
    HWND c = GetDlgItem(dlg, int(item.id));
    if (!c) {
      out += " item " + std::to_string(item.id) + " missing;";
      continue;
    }
    RECT want{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(dlg, &want);
    RECT got{};
    GetWindowRect(c, &got);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
    bool icon = (item.style & SS_TYPEMASK) == SS_ICON && platform::ToUtf8(item.cls) == "static";
    bool same = got.left == want.left && got.top == want.top &&
                (icon || (got.right == want.right && got.bottom == want.bottom));
    if (!same) out += " item " + std::to_string(item.id) + " at " + Describe(got) + " not " + Describe(want) + ";";
  }
  return out;
}

// "" when the text of control `ctl` shows whole on `screen` in ink of colour
// `ink`: inside the control's rectangle (less `inset` for a frame), not cut at
// its edges, and, where it fits one line, as wide as that line, so no word went
// to a line the control cannot show.
inline std::string TextShownWhole(const Picture& screen, HWND ctl, uint32_t ink, int inset = 0) {
  WCHAR text[256] = {};
  GetWindowTextW(ctl, text, 256);
  std::u16string s(text);
  RECT r{};
  GetWindowRect(ctl, &r);
  InflateRect(&r, -inset, -inset);
  std::string whole = TextWhole(screen, r, ink);
  if (!whole.empty()) return platform::ToUtf8(s) + ": " + whole;
  HDC dc = GetDC(ctl);
  auto font = reinterpret_cast<HFONT>(SendMessageW(ctl, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : platform::user::ControlFont());
  SIZE line{};
  GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &line);
  RECT lines{0, 0, r.right - r.left, 0};
  DrawTextW(dc, s.c_str(), int(s.size()), &lines, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(ctl, dc);
  // A text that wraps needs the height of all its lines.
  if (lines.bottom > r.bottom - r.top)
    return platform::ToUtf8(s) + ": wraps to " + std::to_string(lines.bottom) + " pixels in " +
           std::to_string(r.bottom - r.top);
  if (line.cx > r.right - r.left) return "";
  RECT shown = InkBounds(screen, r, [&](uint32_t v) { return Near(v, ink, 48); });
  // Antialiasing leaves the outermost columns of a glyph faint.
  if (shown.right - shown.left < line.cx - 4)
    return platform::ToUtf8(s) + ": ink " + std::to_string(shown.right - shown.left) + " wide of its line's " +
           std::to_string(line.cx);
  return "";
}

}  // namespace hutest
