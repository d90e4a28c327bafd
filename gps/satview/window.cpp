// Satview's screen: the value fields, the status line and its three second
// counters, the signal bars, the sky view, the log list, the bitmap buttons,
// keys and touch. The drawing runs on the read thread through window DCs.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "satview/satview.h"

// Builds and runs Satview's window surface: it creates the child controls, paints the background
// and buttons, turns g_GpsData into text, bars and sky markers, and answers keys and touches.
// SatviewScreenMessage is the entry for window messages, while the update and draw functions read
// g_GpsData directly and return early if the window is not there. Fonts and brushes must exist
// before the controls are created and anything is drawn. The status line, its one-second timers
// and the drawing colours are tied together through g_StatusCounter and g_bFixShown.
HWND g_hSatviewWnd;
HINSTANCE g_hSatviewInstance;
std::atomic<int> g_bKorean{0};
std::atomic<int> g_bListLogging{0};
std::atomic<int> g_bFixShown{0};
std::atomic<int> g_bSkyView{0};
HWND g_hControls[CTL_COUNT];
// Index 0 counts with no satellite in view, 1 while searching and 2 with a fix. Zero means that
// counter is not running; UpdateStatusLine relies on this to know when to start one.
std::atomic<int> g_StatusCounter[3];
// Index into g_GpsButtons of the button held down, or -1. OnTouchDown sets it and SatviewTouchUp
// takes it back.
int g_nPressedButton = -1;
CGpsButtonSkin g_ButtonSkin;

// The row with type -1 ends the table and must stay last, since the loops over it have no other
// limit. The first number is the type that ButtonLabel turns into a caption and SatviewTouchUp
// returns; 113 is the key of the released face.
GPS_BUTTON g_GpsButtons[] = {
    {0, 113, 0, nullptr, 465, 330, 100, 40}, {1, 113, 0, nullptr, 587, 330, 100, 40},
    {2, 113, 0, nullptr, 465, 375, 100, 40}, {5, 113, 0, nullptr, 220, 1, 100, 40},
    {6, 113, 0, nullptr, 587, 375, 100, 40}, {-1, 0, 0, nullptr, 0, 0, 0, 0},
};

namespace {

// The order must match the kFonts table in CreateSatviewFonts, because these values index both
// arrays. NO_FONT leaves a control with its default font.
enum Font { F18, F14, F16, F20, F12, F10, kFontCount, NO_FONT = -1 };
HFONT g_hFonts[kFontCount];

const COLORREF kLightBlue = RGB(166, 210, 255);
const COLORREF kGrey = RGB(100, 100, 100);
// The order must match the colours array in CreateSatviewBrushes.
enum Brush { BR_LIGHT_BLUE, BR_BUTTON_BLUE, BR_RED, BR_GREEN, BR_BLUE, BR_WHITE, kBrushCount };
HBRUSH g_hBrushes[kBrushCount];
HBRUSH g_hHollowBrush;
HPEN g_hRedPen, g_hBluePen, g_hGreyPen;
// Left edge of the log list in pixels, from 0 down to -640. The list is made 960 wide, so at -640
// its last 320 pixels are the ones showing.
int g_nListOffset = 0;
// Set the first time F4 shows the list, so that only this first showing switches logging on by
// itself.
bool g_bListShownOnce = false;

// One child control: its place, styles, and a font and caption for each language.
// CreateSatviewControls picks the language once, when it creates the window.
struct CONTROL_ROW {
  SatviewControl control;
  const char16_t* cls;
  int x, y, cx, cy;
  DWORD style;  // WS_VISIBLE where the control starts shown
  DWORD exStyle;
  Font englishFont, koreanFont;
  const char16_t* english;
  const char16_t* korean;
};

constexpr DWORD kEdge = WS_EX_STATICEDGE;
// Rows may stand in any order, since each names the slot of g_hControls it fills. The key hint,
// sky panel and log list lack WS_VISIBLE and so start hidden.
const CONTROL_ROW kControls[] = {
    {CTL_LAT_LABEL, u"static", 90, 330, 50, 18, WS_VISIBLE, 0, F14, F14, u"LAT.", u"위　도"},
    {CTL_LAT_VALUE, u"static", 140, 330, 100, 18, WS_VISIBLE, kEdge, F16, F16, u"", u""},
    {CTL_LON_LABEL, u"static", 90, 352, 50, 18, WS_VISIBLE, 0, F16, F14, u"LON.", u"경　도"},
    {CTL_LON_VALUE, u"static", 140, 352, 100, 18, WS_VISIBLE, kEdge, F16, F16, u"", u""},
    {CTL_ALT_LABEL, u"static", 90, 374, 50, 18, WS_VISIBLE, 0, F16, F14, u"ALT.", u"고　도"},
    {CTL_ALT_VALUE, u"static", 140, 374, 100, 18, WS_VISIBLE, kEdge, F16, F16, u"", u""},
    {CTL_HDOP_LABEL, u"static", 90, 396, 50, 18, WS_VISIBLE, 0, F16, F14, u"HDOP", u"정밀도"},
    {CTL_HDOP_VALUE, u"static", 140, 396, 100, 18, WS_VISIBLE, kEdge, F16, F16, u"", u""},
    {CTL_DATE_LABEL, u"static", 250, 330, 50, 18, WS_VISIBLE, 0, F16, F14, u"Date", u"날  짜"},
    {CTL_DATE_VALUE, u"static", 300, 330, 105, 18, WS_VISIBLE, kEdge, F16, F16, u"", u""},
    {CTL_TIME_LABEL, u"static", 250, 352, 50, 18, WS_VISIBLE, 0, F16, F14, u"Time", u"시  간"},
    {CTL_TIME_VALUE, u"static", 300, 352, 105, 18, WS_VISIBLE, kEdge, F16, F16, u"", u""},
    {CTL_SPEED_LABEL, u"static", 250, 374, 50, 18, WS_VISIBLE, 0, F16, F14, u"Km/h", u"속  도"},
    {CTL_SPEED_VALUE, u"static", 300, 374, 105, 18, WS_VISIBLE, kEdge, F16, F16, u"", u""},
    {CTL_HEADING_LABEL, u"static", 250, 396, 50, 18, WS_VISIBLE, 0, F16, F14, u"Hdng", u"방  향"},
    {CTL_HEADING_VALUE, u"static", 300, 396, 105, 18, WS_VISIBLE, kEdge, F16, F16, u"", u""},
    {CTL_STATUS, u"static", 50, 75, 700, 20, WS_VISIBLE | SS_CENTER, WS_EX_DLGMODALFRAME, F20, NO_FONT,
     u"Initialize for searching...", u"GPS를 초기화 하고 있습니다."},
    {CTL_SIGNAL_PANEL, u"static", 90, 103, 600, 200, WS_VISIBLE | SS_CENTER, 0, NO_FONT, NO_FONT, u"", u""},
    {CTL_KEY_HINT, u"static", 216, 103, 93, 34, WS_BORDER, kEdge, F16, F16, u"F1: RoyalTek\nF2: Trimble",
     u"F1: RoyalTek\nF2: Trimble"},
    {CTL_SAT_COUNTS, u"static", 597, 305, 93, 20, WS_VISIBLE | WS_BORDER | SS_CENTER, kEdge, F16, F16, u"", u""},
    {CTL_SKY_PANEL, u"static", 5, 150, 120, 110, SS_CENTER, 0, NO_FONT, NO_FONT, u"", u""},
    {CTL_LOG_LIST, u"listbox", 0, 34, 320, 240, WS_HSCROLL | WS_VSCROLL, 0, F10, F10, u"", u""},
};

// Picks the fields that get a white background in WM_CTLCOLORSTATIC; the labels and panels get
// light blue.
bool IsValueField(HWND h) {
  static const SatviewControl kValues[] = {CTL_LAT_VALUE,   CTL_LON_VALUE,  CTL_ALT_VALUE,
                                           CTL_HDOP_VALUE,  CTL_DATE_VALUE, CTL_TIME_VALUE,
                                           CTL_SPEED_VALUE, CTL_HEADING_VALUE, CTL_SAT_COUNTS};
  for (SatviewControl c : kValues)
    if (g_hControls[c] == h) return true;
  return false;
}

// 8-bit text, widened byte by byte, into a control.
void SetControlText(SatviewControl c, const char* text) {
  if (!g_hControls[c]) return;
  std::u16string wide;
  // Going through unsigned char keeps bytes from 0x80 up in the range 0x80 to 0xFF; a signed char
  // would be sign-extended to 0xFFxx.
  for (const char* p = text; *p; ++p) wide += char16_t(static_cast<unsigned char>(*p));
  SetWindowTextW(g_hControls[c], wide.c_str());
}

// Outside numbers drawn as pixel offsets stay in a range that cannot overflow.
int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// Converting a double outside the int range is undefined in C++, so such values are pinned to the
// nearest limit and not-a-number becomes 0. Others lose their fraction towards zero: -3.7 gives
// -3.
int Truncate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int(v);
}

// Makes one of the three states current: stops and zeroes the other two counters, then starts this
// one's one-second timer. Zeroing the others makes a later return to those states start counting
// afresh.
void StartCounter(int which) {
  static const UINT kTimers[3] = {kTimerNoSatellite, kTimerSearching, kTimerFix};
  g_bFixShown = which == 2 ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    if (i == which) continue;
    if (g_hSatviewWnd) KillTimer(g_hSatviewWnd, kTimers[i]);
    g_StatusCounter[i] = 0;
  }
  if (g_hSatviewWnd) SetTimer(g_hSatviewWnd, kTimers[which], 1000, nullptr);
  // Starts at 1, not 0, because 0 would make UpdateStatusLine restart the timer on its next call.
  g_StatusCounter[which] = 1;
}

void DrawLabel(HDC dc, const char* text, RECT r, UINT format) {
  std::u16string wide;
  for (const char* p = text; *p; ++p) wide += char16_t(static_cast<unsigned char>(*p));
  DrawTextW(dc, wide.c_str(), int(wide.size()), &r, format);
}

const char16_t* ButtonLabel(const GPS_BUTTON& b) {
  switch (b.type) {
    case 0: return u"COLD";
    case 1: return u"WARM";
    case 2: return u"HOT";
    case 3: return u"MC ON";
    case 4: return u"Off";
    case 5: return u"SAVE";
    case 6: return u"EXIT";
    case 7: return b.customLabel ? b.customLabel : u"TMC OFF";
    default: return u"";
  }
}

// All four edges count as inside, so a button at x 465 with width 100 takes 465 to 565.
bool Inside(const GPS_BUTTON& b, int x, int y) {
  return x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height;
}

// Fills the background, writes the version texts and draws the buttons last. The buttons use their
// own DC from GetDC, so they must come after the fill or it would cover them.
void PaintMainWindow(HWND hWnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hWnd, &ps);
  RECT client;
  GetClientRect(hWnd, &client);
  HBRUSH cyan = CreateSolidBrush(RGB(0, 255, 255));
  FillRect(dc, &client, cyan);
  DeleteObject(cyan);
  SetBkMode(dc, TRANSPARENT);
  DrawLabel(dc, "Program Ver : 1.0.4", {570, 0, 690, 14}, DT_VCENTER);
  std::string version = std::string("GPS Ver : ") + g_szGpsVersion;
  DrawLabel(dc, version.c_str(), {570, 20, 770, 34}, DT_VCENTER);
  static const char* kPatchStates[] = {"UBLOX_GPS_VER5_NO_PATCH", "UBLOX_GPS_VER6_PATCH_SUCCEED",
                                       "UBLOX_GPS_VER6_PATCH_FAIL", "UBLOX_GPS_FAIL"};
  const char* patch = "UBLOX_GPS_NO_PATCH_INFO";
  // The patch state is read from marker files in the root directory, looked up by name on every
  // paint. The first one found wins, and with none the text stays at UBLOX_GPS_NO_PATCH_INFO.
  for (const char* name : kPatchStates) {
    std::u16string path = u"\\";
    for (const char* p = name; *p; ++p) path += char16_t(*p);
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      patch = name;
      break;
    }
  }
  DrawLabel(dc, patch, {570, 40, 790, 54}, DT_VCENTER);
  EndPaint(hWnd, &ps);
  g_ButtonSkin.DrawAllButtons(nullptr);
}

void MoveList(HWND list) { MoveWindow(list, g_nListOffset, 0, 960, 240, TRUE); }

// Handles the keys itself and passes only unknown ones to DefWindowProcW. Commands are posted
// rather than run here, so they are handled after this key message returns.
LRESULT OnKeyDown(HWND hWnd, WPARAM key, LPARAM lParam) {
  HWND list = g_hControls[CTL_LOG_LIST];
  switch (key) {
    case VK_ESCAPE:
    case VK_HOME:
    case VK_F7:
    case VK_F8:
      return 0;
    case VK_LEFT:
      // Left moves the list back towards 0 and Right moves it towards -640, 20 pixels a press, so
      // 32 presses cross the whole range.
      g_nListOffset = std::min(g_nListOffset + 20, 0);
      MoveList(list);
      return 0;
    case VK_RIGHT:
      g_nListOffset = std::max(g_nListOffset - 20, -640);
      MoveList(list);
      return 0;
    case VK_UP: {
      LRESULT cur = SendMessageW(list, LB_GETCURSEL, 0, 0);
      // With no selection LB_GETCURSEL gives -1, so Up does nothing, while Down computes -1 + 1 =
      // 0 and selects the first line if there is one.
      if (cur > 0) SendMessageW(list, LB_SETCURSEL, WPARAM(cur - 1), 0);
      return 0;
    }
    case VK_DOWN: {
      LRESULT cur = SendMessageW(list, LB_GETCURSEL, 0, 0);
      LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
      if (cur + 1 < count) SendMessageW(list, LB_SETCURSEL, WPARAM(cur + 1), 0);
      return 0;
    }
    case '3':
      SendMessageW(list, WM_VSCROLL, SB_PAGEUP, 0);
      return 0;
    case '9':
      SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
      return 0;
    case VK_F1:
    case VK_F2:
      // While g_HwType is 0, as ResetFixState leaves it, F1 and F2 do nothing. Otherwise they
      // switch the type and ask for a cold start.
      if (g_HwType != 0) {
        g_HwType = key == VK_F1 ? kHwTypeN : kHwTypeT;
        PostMessageW(hWnd, WM_COMMAND, IDM_COLDSTART, 0);
      }
      return 0;
    case VK_F3:
      PostMessageW(hWnd, WM_COMMAND, IDM_SKYVIEW, 0);
      return 0;
    case VK_F4:
      if (IsWindowVisible(list)) {
        ShowWindow(list, SW_HIDE);
      } else {
        SetWindowPos(list, HWND_TOP, 0, 0, 960, 230, SWP_SHOWWINDOW);
        // Later showings keep whatever F5 last chose, and hiding the list does not stop logging.
        if (!g_bListShownOnce) g_bListLogging = 1;
        g_bListShownOnce = true;
      }
      return 0;
    case VK_F5:
      g_bListLogging = g_bListLogging ? 0 : 1;
      return 0;
    case VK_F6:
      SendMessageW(list, LB_RESETCONTENT, 0, 0);
      return 0;
    default:
      return DefWindowProcW(hWnd, WM_KEYDOWN, key, lParam);
  }
}

// A touch at y 420 or below on the screen acts as F4 and toggles the log list. Elsewhere the first
// button containing the point is drawn pressed and remembered; its action waits for the release in
// SatviewTouchUp.
void OnTouchDown(HWND hWnd, int x, int y) {
  if (y >= 420) {
    PostMessageW(hWnd, WM_KEYDOWN, VK_F4, 0);
    return;
  }
  g_nPressedButton = -1;
  for (int i = 0; g_GpsButtons[i].type != -1; ++i) {
    g_GpsButtons[i].pressed = 0;
    if (g_nPressedButton < 0 && Inside(g_GpsButtons[i], x, y)) g_nPressedButton = i;
  }
  if (g_nPressedButton >= 0) {
    g_GpsButtons[g_nPressedButton].pressed = 1;
    g_ButtonSkin.DrawButton(g_GpsButtons[g_nPressedButton]);
  }
}

}  // namespace

// ---- GDI objects and controls ----------------------------------------------

void CreateSatviewBrushes() {
  const COLORREF colours[kBrushCount] = {kLightBlue,       RGB(100, 100, 255), RGB(255, 0, 0),
                                         RGB(0, 255, 0),   RGB(0, 0, 255),     RGB(255, 255, 255)};
  for (int i = 0; i < kBrushCount; ++i) g_hBrushes[i] = CreateSolidBrush(colours[i]);
  // A stock object, which the system owns; that is why DeleteSatviewGdiObjects leaves it alone.
  g_hHollowBrush = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  g_hRedPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  g_hBluePen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  g_hGreyPen = CreatePen(PS_SOLID, 1, kGrey);
}

// Overwrites the handles without freeing old ones, so call DeleteSatviewGdiObjects before creating
// them again. A font that fails only beeps and stays null, and its controls then keep the default
// font.
void CreateSatviewFonts() {
  static const struct {
    int height, weight;
  } kFonts[kFontCount] = {{18, 600}, {14, 600}, {16, 600}, {20, 600}, {12, 400}, {10, 400}};
  for (int i = 0; i < kFontCount; ++i) {
    g_hFonts[i] = CreateFontW(kFonts[i].height, 0, 0, 0, kFonts[i].weight, 0, 0, 0, 1, 3, 2, 1, 0x12, u"Tahoma");
    if (!g_hFonts[i]) MessageBeep(0);
  }
}

// Needs g_bKorean, g_hSatviewInstance and the fonts set beforehand. A control that cannot be
// created leaves a null handle in g_hControls, which the text and panel drawing functions check
// for.
void CreateSatviewControls(HWND parent) {
  bool korean = g_bKorean != 0;
  for (const CONTROL_ROW& row : kControls) {
    HWND h = CreateWindowExW(row.exStyle, row.cls, korean ? row.korean : row.english, WS_CHILD | row.style, row.x,
                             row.y, row.cx, row.cy, parent, reinterpret_cast<HMENU>(uintptr_t(1000 + row.control)),
                             g_hSatviewInstance, nullptr);
    g_hControls[row.control] = h;
    Font font = korean ? row.koreanFont : row.englishFont;
    if (h && font != NO_FONT && g_hFonts[font]) SendMessageW(h, WM_SETFONT, WPARAM(g_hFonts[font]), FALSE);
  }
  g_nListOffset = 0;
  g_bListShownOnce = false;
}

// Call this once the controls no longer draw, because WM_SETFONT hands them the font handle
// without copying the font. Clearing each handle makes a second call harmless.
void DeleteSatviewGdiObjects() {
  for (HFONT& f : g_hFonts) {
    if (f) DeleteObject(f);
    f = nullptr;
  }
  for (HBRUSH& b : g_hBrushes) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
  for (HPEN* p : {&g_hRedPen, &g_hBluePen, &g_hGreyPen}) {
    if (*p) DeleteObject(*p);
    *p = nullptr;
  }
}

// ---- Status line and value fields ------------------------------------------

void SetStatusText(LPCWSTR english, LPCWSTR korean) {
  if (g_hControls[CTL_STATUS]) SetWindowTextW(g_hControls[CTL_STATUS], g_bKorean ? korean : english);
}

// Also clears the receiver type and stops all three timers, so the next UpdateStatusLine starts
// its state from count 1.
void ResetFixState() {
  g_HwType = 0;
  for (auto& c : g_StatusCounter) c = 0;
  g_bFixShown = 0;
  if (g_hSatviewWnd)
    for (UINT t : {kTimerNoSatellite, kTimerSearching, kTimerFix}) KillTimer(g_hSatviewWnd, t);
}

// Chooses the state from the satellite counts and the text from that state's counter. Odd and even
// counts differ only in the spacing of the dots, which makes them appear to move each second.
void UpdateStatusLine() {
  if (!g_hSatviewWnd) return;
  const GPS_DATA& d = g_GpsData;
  if (d.gga.satellitesUsed > 0) {
    // Satellites are used but the position is not valid yet: the previous text and its running
    // counter are left as they are.
    if (d.rmc.status != 'A') return;
    if (g_StatusCounter[2] == 0) StartCounter(2);
    bool odd = g_StatusCounter[2] % 2 == 1;
    SetStatusText(odd ? u"Ready to Navigate. . . " : u"Ready to Navigate . . .",
                  odd ? u"항법 준비 완료. . . " : u"항법 준비 완료 . . .");
  } else if (d.gsv.satellitesInView > 0) {
    if (g_StatusCounter[1] == 0) StartCounter(1);
    int n = g_StatusCounter[1];
    bool odd = n % 2 == 1;
    // The counter starts at 1 and gains one a second, so the weak signal text comes after 300
    // seconds here. The state with no satellites switches at 61, after 60 seconds.
    if (n < 301)
      SetStatusText(odd ? u"Searching Satellites. . . " : u"Searching Satellites . . .",
                    odd ? u"위성을 찾고 있습니다. . . " : u"위성을 찾고 있습니다 . . .");
    else
      SetStatusText(odd ? u"Signal is weak. . . " : u"Signal is weak . . .",
                    odd ? u"위성신호가 약합니다. . . " : u"위성신호가 약합니다 . . .");
  } else {
    if (g_StatusCounter[0] == 0) StartCounter(0);
    int n = g_StatusCounter[0];
    bool odd = n % 2 == 1;
    if (n < 61)
      SetStatusText(odd ? u"Tracking Satellites. . . " : u"Tracking Satellites . . .",
                    odd ? u"위성 추적중입니다. . . " : u"위성 추적중입니다 . . .");
    else
      SetStatusText(odd ? u"Signal is weak . . . " : u"Signal is weak  . . .",
                    odd ? u"위성신호가 약합니다 . . . " : u"위성신호가 약합니다  . . .");
  }
}

void FormatHeading(char* buffer, size_t size) {
  static const char* kNames[17] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S",
                                   "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW", "N"};
  // Any course a sentence carries comes into [0, 360) first; not a number is 0.
  double course = std::fmod(g_GpsData.rmc.course, 360.0);
  if (std::isnan(course)) course = 0;
  if (course < 0) course += 360.0;
  // Adding 360 to a tiny negative course can round to exactly 360.0, which would print as 360.
  if (course >= 360.0) course = 0;
  // Each name covers 22.5 degrees centred on its direction, hence the 11.25 added first. Course
  // 100 gives 111.25 / 22.5 = 4.9, index 4, "E(100)"; 350 gives 16.05, index 16, the second "N"
  // that closes the circle.
  std::snprintf(buffer, size, "%s(%03d)", kNames[int((course + 11.25) / 22.5)], int(course));
}

// Position, date and time come from the rmc part, altitude and HDOP from gga, speed from vtg.
// Fields hidden by the sky view are still updated, so they are current when shown again.
void UpdateValueFields() {
  if (!g_hSatviewWnd) return;
  const GPS_DATA& d = g_GpsData;
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/20%02d", d.rmc.day, d.rmc.month, d.rmc.year);
  SetControlText(CTL_DATE_VALUE, text);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", d.rmc.hour, d.rmc.minute, d.rmc.second);
  SetControlText(CTL_TIME_VALUE, text);
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", d.rmc.latDegrees, d.rmc.latMinutes, d.rmc.latSeconds);
  SetControlText(CTL_LAT_VALUE, text);
  std::snprintf(text, sizeof text, "%03d.%02d.%02d", d.rmc.lonDegrees, d.rmc.lonMinutes, d.rmc.lonSeconds);
  SetControlText(CTL_LON_VALUE, text);
  std::snprintf(text, sizeof text, "Sat.%2d / Trk.%2d", d.gga.satellitesUsed, d.gsv.satellitesInView);
  SetControlText(CTL_SAT_COUNTS, text);
  std::snprintf(text, sizeof text, "%.3f", d.gga.altitude);
  SetControlText(CTL_ALT_VALUE, text);
  std::snprintf(text, sizeof text, "%.3f", d.gga.hdop);
  SetControlText(CTL_HDOP_VALUE, text);
  std::snprintf(text, sizeof text, "%d", Truncate(d.vtg.speedKmh));
  SetControlText(CTL_SPEED_VALUE, text);
  FormatHeading(text, sizeof text);
  SetControlText(CTL_HEADING_VALUE, text);
}

// ---- Signal bars and sky view ----------------------------------------------

void DrawSignalBars() {
  HWND panel = g_hControls[CTL_SIGNAL_PANEL];
  if (!g_hSatviewWnd || !panel) return;
  HDC window = GetDC(panel);
  HDC dc = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, 600, 200);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, 600, 200};
  FillRect(dc, &all, g_hBrushes[BR_LIGHT_BLUE]);
  HGDIOBJ oldFont = SelectObject(dc, g_hFonts[F18]);
  SetBkMode(dc, TRANSPARENT);
  char text[16];
  int x = 40;
  for (const GSV_SATELLITE& s : g_GpsData.gsv.sat) {
    // Empty entries and satellites without signal take no slot, so the bars stay side by side.
    if (!s.prn || !s.snr) continue;
    int snr = Clamp(s.snr, -1000, 1000);
    std::snprintf(text, sizeof text, "%02d", s.snr);
    SetTextColor(dc, RGB(255, 0, 0));
    DrawLabel(dc, text, {x - 20, 140 - 2 * snr, x, 159 - 2 * snr}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    bool used = IsSatUsed(s.prn);
    // Red means not used for the position. Used satellites are green until g_bFixShown is set by
    // the fix state, then blue.
    HBRUSH fill = used ? g_hBrushes[g_bFixShown == 1 ? BR_BLUE : BR_GREEN] : g_hBrushes[BR_RED];
    RECT bar{x - 20, 160 - 2 * snr, x + 7, 160};
    FillRect(dc, &bar, fill);
    std::snprintf(text, sizeof text, "%02d", s.prn);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawLabel(dc, text, {x - 20, 160, x, 180}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Bars are 27 pixels wide and 54 apart. Starting at x 40, eleven fit in the 600 pixel bitmap;
    // later ones fall outside and are clipped.
    x += 54;
    if (x > 100000) break;  // far past the panel
  }
  // A line every 10 pixels is one per 5 units. They are drawn after the bars and so run across
  // them.
  for (int y = 160; y >= 50; y -= 10) {
    MoveToEx(dc, 20, y, nullptr);
    LineTo(dc, 730, y);
  }
  SetTextColor(dc, RGB(0, 0, 0));
  static const char* kScale[] = {"00", "10", "20", "30", "40", "50"};
  for (int i = 0; i < 6; ++i) {
    int y = 160 - 20 * i;
    DrawLabel(dc, kScale[i], {2, y - 8, 22, y + 8}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  BitBlt(window, 0, 0, 600, 200, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldFont);
  // A bitmap still selected into a DC cannot be deleted, so the old objects go back first.
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(panel, window);
}

// Turns elevation and azimuth into a pixel offset from the centre: the horizon is 50 pixels out,
// straight overhead is 0. With heading 0, azimuth 90 and elevation 45 the radius is 25 and the
// offset is (-25, 0), so east lies on the left, as when looking up at the sky.
void SkyOffset(const GSV_SATELLITE& entry, int heading, int* dx, int* dy) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  double r = (1.0 - entry.elevation / 90.0) * 50.0;
  double b = double(heading) - double(entry.azimuth);
  *dx = Truncate(std::sin(b * kRad) * r);
  *dy = Truncate(std::cos((b + 180.0) * kRad) * r);
}

// Draws one satellite as a numbered disc between two upright strokes joined by a bar. Blue is
// used, red has signal but is not used, and light blue with a grey outline has no signal.
void DrawSatellite(const GSV_SATELLITE& entry, HDC dc, int heading) {
  int dx, dy;
  SkyOffset(entry, heading, &dx, &dy);
  dx = Clamp(dx, -100000, 100000);
  dy = Clamp(dy, -100000, 100000);
  bool used = IsSatUsed(entry.prn);
  HBRUSH brush = used ? g_hBrushes[BR_BLUE] : entry.snr ? g_hBrushes[BR_RED] : g_hBrushes[BR_LIGHT_BLUE];
  HPEN pen = used ? g_hBluePen : entry.snr ? g_hRedPen : g_hGreyPen;
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, dx + 46, dy + 49, nullptr);
  LineTo(dc, dx + 46, dy + 61);
  MoveToEx(dc, dx + 63, dy + 49, nullptr);
  LineTo(dc, dx + 63, dy + 61);
  MoveToEx(dc, dx + 46, dy + 55, nullptr);
  LineTo(dc, dx + 63, dy + 55);
  Ellipse(dc, dx + 48, dy + 48, dx + 62, dy + 62);
  char text[16];
  std::snprintf(text, sizeof text, "%02d", entry.prn);
  SetTextColor(dc, entry.snr ? RGB(255, 255, 255) : kGrey);
  DrawLabel(dc, text, {dx + 49, dy + 49, dx + 61, dy + 61}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

// Draws the dial, the compass letters and then the satellites into a memory bitmap, and copies it
// over at the end. The dial turns with the course, so the direction of travel is at the top.
void DrawSkyView() {
  HWND panel = g_hControls[CTL_SKY_PANEL];
  if (!g_bSkyView || !g_hSatviewWnd || !panel) return;
  HDC window = GetDC(panel);
  HDC dc = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, 120, 110);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, 120, 110};
  FillRect(dc, &all, g_hBrushes[BR_LIGHT_BLUE]);
  SetBkColor(dc, kLightBlue);
  // The hollow brush lets the circles be drawn over what is already there without filling it.
  HGDIOBJ oldBrush = SelectObject(dc, g_hHollowBrush);
  SetTextColor(dc, kGrey);
  SetBkMode(dc, OPAQUE);
  HGDIOBJ oldFont = SelectObject(dc, g_hFonts[F18]);
  Ellipse(dc, 10, 5, 110, 105);
  int heading = Truncate(std::fmod(g_GpsData.rmc.course, 360.0));
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  static const char16_t* kLetters[] = {u"N", u"W", u"S", u"E"};
  for (int i = 0; i < 4; ++i) {
    // Uses the same rotation as SkyOffset: at heading 0 the letters N, W, S, E go to the top,
    // right, bottom and left, matching the mirrored satellite positions.
    double a = double(heading + 90 * i) * kRad;
    ExtTextOutW(dc, int(55 + 50 * std::sin(a)), int(50 - 50 * std::cos(a)), ETO_OPAQUE, nullptr, kLetters[i], 1,
                nullptr);
  }
  // Half the outer radius, so this ring marks 45 degrees of elevation.
  Ellipse(dc, 35, 30, 85, 80);
  Ellipse(dc, 58, 53, 62, 57);
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, g_hFonts[F12]);
  for (const GSV_SATELLITE& s : g_GpsData.gsv.sat)
    if (s.prn && s.azimuth) DrawSatellite(s, dc, heading);
  BitBlt(window, 0, 0, 120, 110, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(panel, window);
}

// With the sky view on, latitude, longitude and HDOP move into the right-hand column, whose own
// fields are hidden to make room; HDOP also moves up a row. The positions for off must match those
// in kControls.
void ToggleSkyView() {
  g_bSkyView = g_bSkyView ? 0 : 1;
  bool on = g_bSkyView != 0;
  HWND* c = g_hControls;
  ShowWindow(c[CTL_SKY_PANEL], on ? SW_SHOW : SW_HIDE);
  if (on) SetWindowPos(c[CTL_SAT_COUNTS], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  int labelX = on ? 250 : 90, valueX = on ? 303 : 140, hdopY = on ? 374 : 396;
  MoveWindow(c[CTL_LAT_LABEL], labelX, 330, 50, 18, TRUE);
  MoveWindow(c[CTL_LAT_VALUE], valueX, 330, 100, 18, TRUE);
  MoveWindow(c[CTL_LON_LABEL], labelX, 352, 50, 18, TRUE);
  MoveWindow(c[CTL_LON_VALUE], valueX, 352, 100, 18, TRUE);
  MoveWindow(c[CTL_HDOP_LABEL], labelX, hdopY, 50, 18, TRUE);
  MoveWindow(c[CTL_HDOP_VALUE], valueX, hdopY, 100, 18, TRUE);
  for (SatviewControl h : {CTL_ALT_LABEL, CTL_ALT_VALUE, CTL_DATE_LABEL, CTL_DATE_VALUE, CTL_TIME_LABEL,
                           CTL_TIME_VALUE, CTL_SPEED_LABEL, CTL_SPEED_VALUE, CTL_HEADING_LABEL, CTL_HEADING_VALUE})
    ShowWindow(c[h], on ? SW_HIDE : SW_SHOW);
}

// ---- Buttons ---------------------------------------------------------------

CGpsButtonSkin::CGpsButtonSkin()
    : m_hWnd(nullptr), m_bTransparent(FALSE), m_KeyColour(0), m_pCustomLabel(nullptr), m_hBitmaps{} {}

CGpsButtonSkin::~CGpsButtonSkin() { FreeBitmaps(); }

void CGpsButtonSkin::LoadBitmaps() {
  // Fills only empty slots, so a repeated call neither reloads nor leaks a bitmap.
  for (int i = 0; i < 4; ++i)
    if (!m_hBitmaps[i]) m_hBitmaps[i] = LoadBitmapW(g_hSatviewInstance, MAKEINTRESOURCEW(105 + i));
}

void CGpsButtonSkin::FreeBitmaps() {
  for (HBITMAP& b : m_hBitmaps) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
}

void CGpsButtonSkin::SetWindow(HWND hWnd) { m_hWnd = hWnd; }

void CGpsButtonSkin::DrawBitmap(int key, int x, int y) {
  // Keys 111 to 114 stand for slots 0 to 3, loaded from resources 105 to 108. A button with key
  // 113 therefore shows 107 released, and 107 + 1 = 108 when pressed is added to the key.
  if (key < 111 || key > 114 || !m_hWnd || !m_hBitmaps[key - 111]) return;
  HBITMAP bitmap = m_hBitmaps[key - 111];
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  HDC window = GetDC(m_hWnd);
  HDC dc = CreateCompatibleDC(window);
  HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(window, x, y, info.bmWidth, info.bmHeight, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(m_hWnd, window);
}

void CGpsButtonSkin::DrawButtonText(const GPS_BUTTON& b, LPCWSTR text) {
  if (!m_hWnd) return;
  HDC window = GetDC(m_hWnd);
  SetBkMode(window, TRANSPARENT);
  SetTextColor(window, RGB(0, 0, 0));
  RECT r{b.x + 2, b.y, b.x + b.width - 3, b.y + b.height};
  DrawTextW(window, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ReleaseDC(m_hWnd, window);
}

// The caption is drawn straight onto the window, so it must follow the face. If the bitmap is
// missing, the caption still appears.
void CGpsButtonSkin::DrawButton(const GPS_BUTTON& b) {
  DrawBitmap(b.bitmapKey + b.pressed, b.x, b.y);
  DrawButtonText(b, ButtonLabel(b));
}

// A null table means g_GpsButtons; any other table must also end with a type -1 row.
void CGpsButtonSkin::DrawAllButtons(GPS_BUTTON* table) {
  for (GPS_BUTTON* b = table ? table : g_GpsButtons; b->type != -1; ++b) DrawButton(*b);
}

// ---- Messages --------------------------------------------------------------

int SatviewTouchUp(int x, int y) {
  int index = g_nPressedButton;
  g_nPressedButton = -1;
  if (index < 0) return -1;
  GPS_BUTTON& b = g_GpsButtons[index];
  b.pressed = 0;
  g_ButtonSkin.DrawButton(b);
  return Inside(b, x, y) ? b.type : -1;
}

// Returns TRUE when the message was handled, with the window procedure's answer in *result; FALSE
// leaves it to the caller.
BOOL SatviewScreenMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_PAINT:
      PaintMainWindow(hWnd);
      return TRUE;
    case WM_KEYDOWN:
      *result = OnKeyDown(hWnd, wParam, lParam);
      return TRUE;
    case WM_LBUTTONDOWN:
      // The casts to short keep negative coordinates negative.
      OnTouchDown(hWnd, short(LOWORD(lParam)), short(HIWORD(lParam)));
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      HWND control = reinterpret_cast<HWND>(lParam);
      SetBkMode(dc, TRANSPARENT);
      // Latitude, longitude and satellite counts are written in green until the fix state is
      // reached, then in black.
      bool green = g_bFixShown == 0 && (control == g_hControls[CTL_LAT_VALUE] ||
                                        control == g_hControls[CTL_LON_VALUE] || control == g_hControls[CTL_SAT_COUNTS]);
      SetTextColor(dc, green ? RGB(0, 255, 0) : RGB(0, 0, 0));
      bool white = IsValueField(control) || control == g_hControls[CTL_STATUS];
      *result = reinterpret_cast<LRESULT>(g_hBrushes[white ? BR_WHITE : BR_LIGHT_BLUE]);
      return TRUE;
    }
    case WM_CTLCOLORBTN:
      SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      *result = reinterpret_cast<LRESULT>(g_hBrushes[BR_BUTTON_BLUE]);
      return TRUE;
    case WM_TIMER:
      // Relies on the three timer ids being consecutive, in the order of g_StatusCounter.
      if (wParam >= kTimerNoSatellite && wParam <= kTimerFix) {
        std::atomic<int>& c = g_StatusCounter[wParam - kTimerNoSatellite];
        // After 1001 the count goes to 902, never to 0 or below the 61 and 301 limits, so the weak
        // signal text stays. Going from odd to even also keeps the dots alternating.
        c = c < 1001 ? c + 1 : c - 99;
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
