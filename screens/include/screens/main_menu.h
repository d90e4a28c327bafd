// The main menu (mode 1): thirteen buttons that each post a scenario, an
// analog clock drawn over its face from pre-turned hand pictures, and the date
// and time texts. The theme record that every screen reads lives here too.
#pragma once

#include <future>

#include "framework/window.h"
#include "kernel/time.h"
#include "kernel/types.h"
#include "mfc/cstring.h"
#include "shell/records.h"  // MainThemeConfig, g_MainThemeConfig

// Messages of the main-menu window and its frame timers.
enum : UINT {
  WM_MAINMENU_BUTTON_UP = 3524,
  WM_MAINMENU_BUTTON_DOWN = 3525,
  WM_MAINMENU_TOUCH_UP = 3526,
  WM_MAINMENU_OTHER = 3527,
};
#define TID_MAINMENU_UNLOCK 5187
#define TID_MAINMENU_CLOCK 5205

class MainMenuController {
 public:
  UINT m_nState = 0;  // 4 once a scenario has ended on the main menu

  UINT GetState() const { return m_nState; }
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The action of a released button 0..12; larger values do nothing.
  void OnCommand(UINT button);
  void OnButtonDown();
  void OnTimer(UINT_PTR id);
  // Window input off, and timer 5187 to turn it on again after ms.
  void LockInput(UINT ms);

 private:
  // The navigation buttons' card check; posts its popup and gives false when it fails.
  bool PassesCardCheck();
};

// The weekday names of the date text, by the clock's day of the week (0 Sunday).
const WCHAR* MainMenuWeekdayName(int dayOfWeek);

class MainMenuView {
 public:
  MainMenuView() = default;
  ~MainMenuView();
  MainMenuView(const MainMenuView&) = delete;
  MainMenuView& operator=(const MainMenuView&) = delete;

  // The main-menu window, child id 1 at 0,0,800,480, filled in eight steps.
  void Init(HWND parent);
  // Date and time texts from the local time into labels 0 and 1; repaints the window.
  void SetClockText();
  // What the scenario step calls on showing the menu: the clock texts anew.
  void UpdateStatus();
  // The paint callback: both hands, from their files, turned by quadrant. A hand
  // picture is decoded once and kept while its file keeps its size and last write.
  int PaintClock(CDC& dc);

  // Date and time as last built ("03월07일 수요일 01:05").
  const CString& GetClockText() const { return m_clock; }
  // The hand pictures the last clock paint loaded (device paths), for checks.
  const CString& LastHourFile() const { return m_lastHourFile; }
  const CString& LastMinuteFile() const { return m_lastMinuteFile; }
  UINT PaintCount() const { return m_nClockPaints; }

  // Quadrant and picture index of each hand for a time of day.
  struct HandChoice {
    int hourQuadrant, hourPicture, minuteQuadrant, minutePicture;
  };
  static HandChoice ChooseHands(int hour, int minute);
  // The clock's 12-hour time text ("%02d:%02d", hour 0 shown as 12).
  static CString TimeText(int hour, int minute);
  static CString DateText(const SYSTEMTIME& t);

  SYSTEMTIME m_time{};
  HBITMAP m_hHourHand = nullptr;
  HBITMAP m_hMinuteHand = nullptr;

 private:
  // The file a held hand picture was decoded from, as it was then.
  struct HandSource {
    CString path;
    ULONGLONG size = 0;
    FILETIME written{};
    bool held = false;
  };
  // Decodes `path` into `bitmap` unless its file is as `source` says it was
  // (looked at only when `recheck`, else while the path is the same it is taken
  // as unchanged); true when `bitmap` changed. Null when the file is missing or no picture.
  static bool RefreshHandPicture(HBITMAP& bitmap, HandSource& source, const CString& path, bool recheck);
  // Whether anything in the hands' folder may have changed since the last paint
  // looked: a change notification on the folder, opened anew after each change.
  bool HandFolderChanged(const CString& folder);
  // Forgets every held picture and layer.
  void DropHands();
  // A hand as the turn draws it: the part of the frame it covers (32 bits, black
  // where nothing is drawn) and what it was made from.
  struct HandLayer {
    HBITMAP bitmap = nullptr;
    int left = 0, top = 0, width = 0, height = 0;
    int x = 0, y = 0, size = 0, angle = 0;
    bool alt = false, made = false;
  };
  struct HandPlace {
    int x, y, size;
  };
  static void MakeHandLayer(HandLayer& layer, HDC like, HBITMAP picture, const HandPlace& at, int angle, bool alt);
  // Where each hand of a theme lies, and the folder and pictures it draws from.
  struct HandsDrawn {
    HandPlace hour, minute;
    CString folder, hourFile, minuteFile;
  };
  static HandsDrawn HandsFor(UINT theme, const HandChoice& c);
  // Both hands for one time, pictures decoded and turned, made apart from any window.
  struct PreparedHands {
    HandSource hourSource, minuteSource;
    HBITMAP hour = nullptr, minute = nullptr;
    HandLayer hourLayer, minuteLayer;
  };
  static PreparedHands PrepareHands(UINT theme, const SYSTEMTIME& now);
  // The hands turned by a helper while start-up goes on, taken by the first
  // paint (which keeps them while they are the ones it needs) or let go.
  void TakePreparedHands();

  HandSource m_hourSource, m_minuteSource;
  HandLayer m_hourLayer, m_minuteLayer;
  HANDLE m_handWatch = INVALID_HANDLE_VALUE;
  CString m_handWatchFolder;
  CString m_clock;
  CString m_lastHourFile, m_lastMinuteFile;
  UINT m_nClockPaints = 0;
  std::future<PreparedHands> m_prepared;
};

extern MainMenuController g_MainMenuController;
extern CUL2DWindow g_MainMenuWnd;
extern MainMenuView g_MainMenuView;
