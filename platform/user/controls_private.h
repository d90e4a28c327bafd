// Internals shared by the standard controls' source files.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "kernel/library.h"
#include "kernel/strings.h"
#include "user/controls.h"
#include "user/input.h"
#include "user/resources.h"
#include "user/dialogs.h"
#include "user/windows.h"

namespace platform::user::controls {

// Each control's own state, by window; used on the control's thread, the map
// under its own lock. Dropped at WM_NCDESTROY.
template <class T>
class States {
 public:
  std::shared_ptr<T> Get(HWND h) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto& p = m_map[h];
    if (!p) p = std::make_shared<T>();
    return p;
  }
  void Drop(HWND h) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_map.erase(h);
  }

 private:
  std::mutex m_mutex;
  std::map<HWND, std::shared_ptr<T>> m_map;
};

DWORD Style(HWND h);
DWORD ExStyle(HWND h);
std::u16string Text(HWND h);
// WM_COMMAND with the control's id and the code to its parent.
void NotifyParent(HWND h, UINT code);
// A solid brush per colour, kept for the life of the process.
HBRUSH SolidBrush(COLORREF c);
// Asks the parent for the control's colours (WM_CTLCOLOR*); the parent sets
// the DC's text colour and gives the background brush, else the defaults.
HBRUSH ControlColours(HWND h, HDC dc, UINT ctlColorMsg, COLORREF background);
// Draws the frames the styles ask for (border, static edge, client edge,
// modal frame) and shrinks r to what lies inside them.
void DrawFrames(HWND h, HDC dc, RECT& r);
// A one- or two-pixel edge: raised or sunken.
void DrawEdge3D(HDC dc, const RECT& r, bool sunken, int width = 1);
void FillSolid(HDC dc, const RECT& r, COLORREF c);
// Selects the control's font (WM_SETFONT's or the controls' own); gives the old one.
HGDIOBJ SelectControlFont(HWND h, HDC dc);
// Keeps the font of WM_SETFONT; true when the message was one of the font's.
bool HandleFontMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
void ForgetFont(HWND h);
// Text with "\r\n" and "\n" as line breaks, drawn in r.
void DrawLines(HDC dc, const std::u16string& text, RECT r, UINT format);
// A vertical scroll bar (arrows at both ends, the thumb in between) in r.
struct ScrollBarGeometry {
  RECT up, down, track, thumb;
};
ScrollBarGeometry VerticalScrollBar(const RECT& r, int first, int visible, int total);
void DrawVerticalScrollBar(HDC dc, const ScrollBarGeometry& g);
constexpr int kScrollBarWidth = 18;

// A parent's children in the order they were made (a dialog's template order).
std::vector<HWND> ItemsInOrder(HWND parent);
// The items of the group that holds `item`: from the item with WS_GROUP at or
// before it up to the next one.
std::vector<HWND> GroupOf(HWND item);
bool IsButtonOfType(HWND h, DWORD type);

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK DialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace platform::user::controls
