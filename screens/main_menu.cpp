/*
 * Builds the main menu window, answers its thirteen buttons and paints an analogue clock over its
 * face picture. Released buttons arrive through OnMessage at OnCommand, which starts a scenario or
 * a popup, often after locking input for a second. Init creates the window and starts a helper
 * thread that loads and turns the two clock hands for the current minute. PaintClock, DropHands
 * and the destructor collect that result first, because the helper's bitmaps have no other owner.
 * After that the view keeps each hand as a cut-out layer and rebuilds it only when its picture,
 * place or turn changes.
 */
#include "screens/main_menu.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "board/halport.h"
#include "framework/effects.h"
#include "gdi/bitmaps.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/text.h"
#include "mfc/app.h"
#include "neighbours.h"
#include "screens_private.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "shell/click_sound.h"
#include "shell/drive_recorder.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
#include "tdmb/dmb.h"
#include "user/windows.h"

MainMenuController g_MainMenuController;
CUL2DWindow g_MainMenuWnd;
MainMenuView g_MainMenuView;

namespace {
platform::mfc::StartupRegistration s_row(kRowMainMenu, "main menu", nullptr);

// Popup kinds the main menu asks for.
constexpr int kPopupDmbWarning = 7;
constexpr int kPopupMovieWarning = 9;

struct ButtonRow {
  int x, y, w, h, normal, pressed;
};
// OnCommand has one case for each row, 0 to 12 in this order, so moving a row here means moving
// its case there.
constexpr ButtonRow kButtons[13] = {
    {52, 60, 170, 85, 9, 10},    {578, 60, 170, 85, 3, 4},    {630, 146, 170, 85, 5, 6},
    {578, 318, 170, 85, 7, 8},   {630, 232, 170, 85, 11, 12}, {0, 232, 170, 85, 0, 1},
    {640, 419, 160, 61, 15, 16}, {52, 318, 170, 85, 13, 14},  {0, 146, 170, 85, 17, 18},
    {0, 419, 160, 61, 19, 20},   {160, 419, 160, 61, 21, 22}, {320, 419, 160, 61, 23, 24},
    {480, 419, 160, 61, 25, 26},
};

// COLORREF holds blue in the high byte and red in the low one: 0xA2E9C9 is red C9, green E9, blue
// A2.
COLORREF TimeColour(UINT theme) {
  if (theme == 2) return 0xBFAC9A;
  if (theme == 3) return 0x9C9CB8;
  return 0xA2E9C9;
}


void Popup(int kind) { g_ScenarioController.RunScenario(SCENARIO_POPUP, kind); }
}  // namespace

const WCHAR* MainMenuWeekdayName(int dayOfWeek) {
  // Built on first use, as the clock text is.
  static const WCHAR* const names[7] = {u"일요일", u"월요일", u"화요일", u"수요일", u"목요일", u"금요일", u"토요일"};
  // The double remainder keeps the index in 0..6 even for negative input: -1 gives (-1 + 7) % 7 =
  // 6, Saturday, and 7 gives 0, Sunday.
  return names[((dayOfWeek % 7) + 7) % 7];
}

// --- controller ---

void MainMenuController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MAINMENU_BUTTON_UP: OnCommand(UINT(wParam)); break;
    case WM_MAINMENU_BUTTON_DOWN: OnButtonDown(); break;
    case WM_MAINMENU_TOUCH_UP:
    case WM_MAINMENU_OTHER: break;
    default: break;
  }
}

void MainMenuController::OnButtonDown() { g_ClickSound.Play(); }

// Setting a timer with the same window and id replaces the running one, so a second call while
// locked restarts the wait and input returns ms after the last call.
void MainMenuController::LockInput(UINT ms) {
  g_MainMenuWnd.SetInputDisabled(1);
  if (HWND frame = ScreensFrame()) ::SetTimer(frame, TID_MAINMENU_UNLOCK, ms, nullptr);
}

void MainMenuController::OnTimer(UINT_PTR id) {
  if (id == TID_MAINMENU_UNLOCK) {
    // A window timer repeats until killed, so the unlock timer is ended at its first tick; the
    // clock timer below is left running.
    if (HWND frame = ScreensFrame()) ::KillTimer(frame, TID_MAINMENU_UNLOCK);
    g_MainMenuWnd.SetInputDisabled(0);
  } else if (id == TID_MAINMENU_CLOCK) {
    // Only asks for a repaint: PaintClock reads the time itself and turns the hands, while the
    // text of the two labels changes in SetClockText.
    if (g_MainMenuWnd.m_hWnd) ::InvalidateRect(g_MainMenuWnd.m_hWnd, nullptr, TRUE);
  }
}

// A negative answer means there is nothing to report. Any other value, 0 included, is the kind of
// popup to show, and the caller must then give up the start.
bool MainMenuController::PassesCardCheck() {
  const int popup = g_NavoController.NavigationStartPopup();
  if (popup >= 0) Popup(popup);
  return popup < 0;
}

void MainMenuController::OnCommand(UINT button) {
  switch (button) {
    case 0:
      LockInput(1000);
      if (!PassesCardCheck()) return;
      // State 4 is tested in a fixed order, and the first match decides which picture-in-picture
      // scenario runs: T-DMB, then movie, then music. With none in that state navigation starts
      // alone.
      if (g_DMBController.m_nState == 4) g_ScenarioController.RunScenario(SCENARIO_DMB_PIP, 0);
      else if (g_MovieController.m_nState == 4) g_ScenarioController.RunScenario(SCENARIO_MOVIE_PIP, 0);
      else if (g_MusicController.m_nState == 4) g_ScenarioController.RunScenario(SCENARIO_MUSIC_PIP, 0);
      else g_ScenarioController.RunScenario(SCENARIO_NAVO, 0);
      return;
    case 1:
      LockInput(1000);
      // With the warning on, the popup takes the place of the direct start; the scenario is not
      // run from here in that case.
      if (g_GeneralConfigData.IsWarningOn() == 1) Popup(kPopupDmbWarning);
      else g_ScenarioController.RunScenario(SCENARIO_DMB, 0);
      return;
    case 2:
      // Tested before the lock, so a press dropped while T-DMB scans or waits for its first frame
      // does not disable the menu for a second.
      if (neighbours::IsDmbBusy()) return;
      LockInput(1000);
      if (g_GeneralConfigData.IsWarningOn() == 1) Popup(kPopupMovieWarning);
      else g_ScenarioController.RunScenario(SCENARIO_MOVIE, 0);
      return;
    case 3:
      if (neighbours::IsDmbBusy()) return;
      LockInput(1000);
      g_ScenarioController.RunScenario(SCENARIO_MUSIC, 0);
      return;
    case 4:
      LockInput(1000);
      g_ScenarioController.RunScenario(SCENARIO_PHOTO, 0);
      return;
    case 5:
      if (neighbours::IsDmbBusy()) return;
      LockInput(1000);
      g_ScenarioController.RunScenario(SCENARIO_AVIN, 0);
      return;
    case 6:
      SetLCDPower(0);
      return;
    case 7:
      g_ScenarioController.RunScenario(SCENARIO_SETTING, 0);
      return;
    case 8:
      NKDbgPrintfW(u"\n\n MAINMENU___ID_MAIN_BTN_VOYRA up");
      if (g_GeneralConfigData.IsVoyraOn() == 1) g_VOYRAController.StartVoyra(1, 1);
      return;
    case 9:
    case 10:
    case 11:
    case 12:
      LockInput(1000);
      if (!PassesCardCheck()) return;
      // Buttons 9 to 12 become the scenario arguments 1 to 4 (9 - 8 = 1, 12 - 8 = 4); button 0
      // uses the same scenario with 0.
      g_ScenarioController.RunScenario(SCENARIO_NAVO, int(button) - 8);
      return;
    default:
      return;
  }
}

// --- view ---

// The change watch is left to the process's end: the kernel's handle table may be gone by now.
MainMenuView::~MainMenuView() {
  // Waits for a helper that still runs and moves its bitmaps into the members, or deletes them, so
  // that the deletes below release everything.
  TakePreparedHands();
  if (m_hHourHand) DeleteObject(m_hHourHand);
  if (m_hMinuteHand) DeleteObject(m_hMinuteHand);
  if (m_hourLayer.bitmap) DeleteObject(m_hourLayer.bitmap);
  if (m_minuteLayer.bitmap) DeleteObject(m_minuteLayer.bitmap);
}

void MainMenuView::Init(HWND parent) {
  DropHands();  // a new window may stand on another device root
  CUL2DWindow& w = g_MainMenuWnd;
  w.SetButtonDownMsg(WM_MAINMENU_BUTTON_DOWN);
  w.SetButtonUpMsg(WM_MAINMENU_BUTTON_UP);
  w.SetUpMsg(WM_MAINMENU_TOUCH_UP);
  w.SetDrawer(&g_Skin);
  w.SetBackgroundImage(2);
  // Without a window nothing further is set up: no buttons, no labels, no clock timer and no
  // helper.
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, ID_MAINMENU_VIEW)) return;

  w.SetButtonCount(13);
  for (int i = 0; i < 13; ++i) {
    const ButtonRow& r = kButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetPos(r.x, r.y);
    b.SetSize(r.w, r.h);
    b.SetTouchPos(r.x, r.y);
    b.SetTouchSize(r.w, r.h);
    b.SetImageSetCount(1);
    b.SetImageSet(0, r.normal, r.pressed, r.normal);
    // The normal picture doubles as the disabled one, so a disabled button looks the same as an
    // idle one.
    b.SetDisabledImage(r.normal);
    b.SetDisabled(0);
    b.SetVisible(1);
  }

  w.SetImageCount(2);
  CUL2DImage& face = w.m_images[0];
  // The face's centre is at 215 + 185 = 400 across and 49 + 185 = 234 down. The squares in
  // HandsFor are laid around this point, so moving the face means moving them too.
  face.SetPos(215, 49), face.SetSize(370, 370), face.SetFrameCount(1), face.SetImage(27), face.SetFrame(0);
  face.SetVisible(1);
  CUL2DImage& brand = w.m_images[1];
  brand.SetPos(0, 0), brand.SetSize(215, 45), brand.SetFrameCount(1), brand.SetImage(30), brand.SetFrame(0);
  brand.SetVisible(1);

  w.SetLabelCount(2);
  w.m_labels[0].SetRect(599, 11, 133, 22);
  w.m_labels[1].SetRect(733, 11, 43, 22);
  w.SetLabelFont(0, u"DIR540", 0xD2D2D2, 400, 20, 5);
  w.SetLabelFont(1, u"DIR540", TimeColour(g_MainThemeConfig.GetTheme()), 400, 20, 5);
  for (int i = 0; i < 2; ++i) {
    w.m_labels[i].SetVisible(1);
    w.SetLabelTransparent(UINT(i), 1);
    w.SetLabelDrawer(UINT(i));
  }

  w.SetPaintCallback([this](CDC& dc) { return PaintClock(dc); });
  w.EnablePaintCallback(1);
  ::SetTimer(parent, TID_MAINMENU_CLOCK, 60000, nullptr);

  SetClockText();
  // The hands' pictures and turns take longer than the rest of the first paint:
  // a helper makes them for this minute meanwhile.
  SYSTEMTIME now;
  GetLocalTime(&now);
  try {
    // The theme and the time are copied into the call and PrepareHands fills a struct of its own,
    // so the helper shares no member with the window's thread. The launch policy forces a real
    // thread; a deferred call would do the work inside the paint.
    m_prepared = std::async(std::launch::async, PrepareHands, g_MainThemeConfig.GetTheme(), now);
  } catch (const std::system_error&) {
    // No thread to spare: the paint makes them itself.
  }
  ::InvalidateRect(w.m_hWnd, nullptr, TRUE);
  ::UpdateWindow(w.m_hWnd);
}

// Month and day are padded to two digits: 3 July, a Wednesday, gives "07월03일 수요일".
CString MainMenuView::DateText(const SYSTEMTIME& t) {
  CString month(platform::FormatWide(u"%02d", int(t.wMonth)));
  CString day(platform::FormatWide(u"%02d", int(t.wDay)));
  CString text(platform::FormatWide(u"%s월%s일 ", month.GetString(), day.GetString()));
  return text + MainMenuWeekdayName(t.wDayOfWeek);
}

// Twelve-hour form without a morning or afternoon mark: hour 0 and hour 12 both show 12, and 13:05
// shows "01:05".
CString MainMenuView::TimeText(int hour, int minute) {
  int h = hour % 12;
  if (h == 0) h = 12;
  return CString(platform::FormatWide(u"%02d:%02d", h, minute));
}

void MainMenuView::SetClockText() {
  GetLocalTime(&m_time);
  CString date = DateText(m_time);
  CString time = TimeText(m_time.wHour, m_time.wMinute);
  g_MainMenuWnd.SetLabelText(1, time);
  g_MainMenuWnd.SetLabelText(0, date);
  m_clock = date + CString(u" ") + time;
  if (g_MainMenuWnd.m_hWnd) {
    ::InvalidateRect(g_MainMenuWnd.m_hWnd, nullptr, TRUE);
    ::UpdateWindow(g_MainMenuWnd.m_hWnd);
  }
}

void MainMenuView::UpdateStatus() { SetClockText(); }

// The pictures cover one quarter of the dial and the quadrant turns them to the rest. At 16:50 the
// hour is 4, so the hour hand takes quadrant 1 and picture 1 * 60 + 50 = 110, and the minute hand
// quadrant 3 and picture 5. Hour pictures run 0..179, minute pictures 0..14.
MainMenuView::HandChoice MainMenuView::ChooseHands(int hour, int minute) {
  int h = hour % 12, m = minute;
  return {h / 3, (h % 3) * 60 + m, m / 15, m % 15};
}

void MainMenuView::DropHands() {
  // Must come first: a result collected later would bring hands made before the drop back into the
  // emptied members.
  TakePreparedHands();
  if (m_handWatch != INVALID_HANDLE_VALUE) FindCloseChangeNotification(m_handWatch);
  m_handWatch = INVALID_HANDLE_VALUE;
  for (HBITMAP* b : {&m_hHourHand, &m_hMinuteHand, &m_hourLayer.bitmap, &m_minuteLayer.bitmap}) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
  m_hourSource = m_minuteSource = {};
  // Clearing the sources and layers also clears held and made, so the next paint loads and turns
  // both hands anew. The bitmaps have to be deleted before this, since the layers hold their only
  // handles.
  m_hourLayer = m_minuteLayer = {};
}

bool MainMenuView::HandFolderChanged(const CString& folder) {
  // The zero timeout only polls the watch. False needs a live watch on the same folder that has
  // not been signalled; everything else makes the caller look at the files.
  if (m_handWatch != INVALID_HANDLE_VALUE && m_handWatchFolder == folder && WaitForSingleObject(m_handWatch, 0) != WAIT_OBJECT_0)
    return false;
  // A new watch (the folder itself may have gone and come back), then a look at the files.
  if (m_handWatch != INVALID_HANDLE_VALUE) FindCloseChangeNotification(m_handWatch);
  // Opened before the files are looked at, so a change made during that look signals this watch
  // and is found at the next paint. If it cannot be opened, the handle stays invalid and each
  // later call answers true.
  m_handWatch = FindFirstChangeNotificationW(folder, FALSE,
                                             FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES);
  m_handWatchFolder = folder;
  return true;
}

// Brings the held bitmap in line with the file and tells whether it was replaced, in which case
// the caller must rebuild the layer. A file counts as the same when path, size and last write time
// all match.
bool MainMenuView::RefreshHandPicture(HBITMAP& bitmap, HandSource& source, const CString& path, bool recheck) {
  if (!recheck && source.path == path) return false;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(path, &found);
  const bool file = find != INVALID_HANDLE_VALUE && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  const ULONGLONG size = (ULONGLONG(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  if (file && source.held && source.path == path && source.size == size &&
      source.written.dwLowDateTime == found.ftLastWriteTime.dwLowDateTime &&
      source.written.dwHighDateTime == found.ftLastWriteTime.dwHighDateTime)
    return false;
  // A file that was missing before and still is counts as unchanged; otherwise its layer would be
  // rebuilt at every recheck.
  if (!file && !source.held && !bitmap && source.path == path) return false;
  if (bitmap) DeleteObject(bitmap);
  bitmap = file ? SHLoadDIBitmap(path) : nullptr;
  // held records that the file existed, not that it could be loaded. A file that gives no bitmap
  // is therefore not tried again until its size, time or path changes.
  source = {path, size, found.ftLastWriteTime, file};
  return true;
}

namespace {

// The caller owns the bitmap. The device context may be null, as it is from PrepareHands, because
// it matters only for palette colours and DIB_RGB_COLORS uses none.
HBITMAP CreateDib32(HDC like, int w, int h, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // rows top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HBITMAP bitmap = CreateDIBSection(like, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (bitmap && !*bits) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

}  // namespace

// The turn drawn once over black, cut to what it covers: drawing that part
// with black transparent leaves what drawing the turn itself would. Only the
// part of the frame the turn can reach is made and searched.
void MainMenuView::MakeHandLayer(HandLayer& layer, HDC like, HBITMAP picture, const HandPlace& at, int angle,
                                 bool alt) {
  if (layer.bitmap) DeleteObject(layer.bitmap);
  layer = {};
  // made is set before any of the early returns, so a turn that yields no bitmap is remembered and
  // not attempted again at every paint.
  layer.x = at.x, layer.y = at.y, layer.size = at.size, layer.angle = angle, layer.alt = alt, layer.made = true;
  const RECT reach = RotatedDCArea(0, 0, 800, 480, at.x, at.y, at.size, at.size, angle, alt);
  const int reachW = reach.right - reach.left, reachH = reach.bottom - reach.top;
  if (reachW <= 0 || reachH <= 0) return;
  void* bits = nullptr;
  HBITMAP frame = CreateDib32(like, reachW, reachH, &bits);
  if (!frame) return;  // a new DIB section is black
  HDC frameDc = CreateCompatibleDC(like);
  HGDIOBJ oldFrame = SelectObject(frameDc, frame);
  SetViewportOrgEx(frameDc, -reach.left, -reach.top, nullptr);  // frame coordinates land in the reach
  HDC mem = CreateCompatibleDC(like);
  HGDIOBJ old = picture ? SelectObject(mem, picture) : nullptr;
  if (alt)
    DrawRotatedDCAlt(frameDc, 0, 0, 800, 480, mem, at.x, at.y, at.size, at.size, angle);
  else
    DrawRotatedDC(frameDc, 0, 0, 800, 480, mem, at.x, at.y, at.size, at.size, angle);
  if (old) SelectObject(mem, old);
  DeleteDC(mem);
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  // The box starts inside out, with left and top at the far edges and right and bottom at 0. If no
  // row has a lit pixel, right stays below left and no part is made.
  int left = reachW, top = reachH, right = 0, bottom = 0;
  for (int y = 0; y < reachH; ++y) {
    const uint32_t* row = px + size_t(y) * reachW;
    // Most rows are black throughout: one pass that the compiler widens tells them.
    uint32_t any = 0;
    for (int x = 0; x < reachW; ++x) any |= row[x];
    // The mask drops the high byte of the pixel, which carries no colour in this format. Past this
    // test the row has a lit pixel, so the two searches below need no bounds check.
    if (!(any & 0xFFFFFF)) continue;
    int first = 0, last = reachW - 1;
    while (!(row[first] & 0xFFFFFF)) ++first;
    while (!(row[last] & 0xFFFFFF)) --last;
    // right and bottom are one past the last lit pixel: columns 10 to 14 give left 10, right 15
    // and a width of 5.
    left = std::min(left, first), right = std::max(right, last + 1);
    top = std::min(top, y), bottom = std::max(bottom, y + 1);
  }
  if (right > left) {
    void* partBits = nullptr;
    if (HBITMAP part = CreateDib32(like, right - left, bottom - top, &partBits)) {
      HDC partDc = CreateCompatibleDC(like);
      HGDIOBJ oldPart = SelectObject(partDc, part);
      // The source is given in screen coordinates because the frame's origin was shifted:
      // reach.left + left lands on column left of the bitmap.
      BitBlt(partDc, 0, 0, right - left, bottom - top, frameDc, reach.left + left, reach.top + top, SRCCOPY);
      SelectObject(partDc, oldPart);
      DeleteDC(partDc);
      layer.bitmap = part;
      layer.left = reach.left + left, layer.top = reach.top + top;
      layer.width = right - left, layer.height = bottom - top;
    }
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(frameDc, oldFrame);
  DeleteDC(frameDc);
  DeleteObject(frame);
}

MainMenuView::HandsDrawn MainMenuView::HandsFor(UINT theme, const HandChoice& c) {
  const WCHAR* folder = theme == 1 ? u"Main" : u"Main2";
  HandsDrawn d;
  d.folder = CString(platform::FormatWide(u"\\ResidentFlash\\System\\Images\\%s\\Clock", folder));
  // Each square is centred on the face: 334 + 132 / 2 = 400 and 168 + 66 = 234 for theme 1. In
  // quadrant 2 its hour hand sits three pixels further right.
  d.hour = theme == 1 ? HandPlace{c.hourQuadrant == 2 ? 337 : 334, 168, 132} : HandPlace{330, 164, 139};
  d.minute = theme == 1 ? HandPlace{297, 131, 206} : HandPlace{296, 130, 207};
  d.hourFile = CString(platform::FormatWide(u"\\ResidentFlash\\System\\Images\\%s\\Clock\\main_clock_hour_%d.bmp",
                                            folder, c.hourPicture));
  d.minuteFile = CString(platform::FormatWide(u"\\ResidentFlash\\System\\Images\\%s\\Clock\\main_clock_min_%d.bmp",
                                              folder, c.minutePicture));
  return d;
}

MainMenuView::PreparedHands MainMenuView::PrepareHands(UINT theme, const SYSTEMTIME& now) {
  const HandChoice c = ChooseHands(now.wHour, now.wMinute);
  const HandsDrawn d = HandsFor(theme, c);
  PreparedHands p;
  RefreshHandPicture(p.hour, p.hourSource, d.hourFile, true);
  RefreshHandPicture(p.minute, p.minuteSource, d.minuteFile, true);
  // The angle and the last argument must match what PaintClock passes for the same hand; a
  // difference would make the first paint throw this layer away and turn the hand again.
  MakeHandLayer(p.hourLayer, nullptr, p.hour, d.hour, -90 * c.hourQuadrant, false);
  MakeHandLayer(p.minuteLayer, nullptr, p.minute, d.minute, -90 * c.minuteQuadrant, true);
  return p;
}

void MainMenuView::TakePreparedHands() {
  if (!m_prepared.valid()) return;
  // Blocks until the helper is done and leaves the future invalid, so later calls return at once.
  PreparedHands p = m_prepared.get();
  // The result is adopted only while the view holds nothing at all, which keeps newer hands from
  // being overwritten. Hands made for an earlier minute may be adopted: PaintClock compares path
  // and angle and replaces what no longer fits.
  if (!m_hourSource.held && !m_hHourHand && !m_hourLayer.made && !m_minuteSource.held && !m_hMinuteHand &&
      !m_minuteLayer.made) {
    m_hourSource = p.hourSource, m_minuteSource = p.minuteSource;
    m_hHourHand = p.hour, m_hMinuteHand = p.minute;
    m_hourLayer = p.hourLayer, m_minuteLayer = p.minuteLayer;
    return;
  }
  // Not adopted, so these four bitmaps are still this function's to delete.
  for (HBITMAP b : {p.hour, p.minute, p.hourLayer.bitmap, p.minuteLayer.bitmap})
    if (b) DeleteObject(b);
}

int MainMenuView::PaintClock(CDC& dc) {
  // In another mode nothing is painted, and the helper's result stays waiting for a later paint.
  if (g_GeneralConfigData.GetCurrentMode() != ID_MAINMENU_VIEW) return 0;
  TakePreparedHands();
  SYSTEMTIME now;
  GetLocalTime(&now);
  HandChoice c = ChooseHands(now.wHour, now.wMinute);
  UINT theme = g_MainThemeConfig.GetTheme();
  const HandsDrawn drawn = HandsFor(theme, c);
  const HandPlace hour = drawn.hour, minute = drawn.minute;
  m_lastHourFile = drawn.hourFile;
  m_lastMinuteFile = drawn.minuteFile;
  ++m_nClockPaints;

  // Positive angles turn counter-clockwise: a quadrant is a quarter turn clockwise.
  // A hand is turned again only when its picture, place or turn changed.
  const bool recheck = HandFolderChanged(drawn.folder);
  // Refreshes the picture, rebuilds the layer if anything it depends on differs, then copies the
  // layer with black transparent. A hand with no lit pixels has no bitmap and is skipped.
  auto drawHand = [&](HBITMAP& held, HandSource& source, HandLayer& layer, const CString& path, const HandPlace& at,
                      int quadrant, bool alt) {
    const int angle = -90 * quadrant;
    const bool changed = RefreshHandPicture(held, source, path, recheck);
    if (changed || !layer.made || layer.x != at.x || layer.y != at.y || layer.size != at.size ||
        layer.angle != angle || layer.alt != alt)
      MakeHandLayer(layer, dc.GetSafeHdc(), held, at, angle, alt);
    if (layer.bitmap)
      TransparentImage(dc.GetSafeHdc(), layer.left, layer.top, layer.width, layer.height, layer.bitmap, 0, 0,
                       layer.width, layer.height, 0);
  };
  drawHand(m_hHourHand, m_hourSource, m_hourLayer, m_lastHourFile, hour, c.hourQuadrant, false);
  drawHand(m_hMinuteHand, m_minuteSource, m_minuteLayer, m_lastMinuteFile, minute, c.minuteQuadrant, true);

  // Drawn after both hands so that it covers the middle where they meet. White is the transparent
  // colour here, whereas the hand layers use black.
  if (theme == 2 || theme == 3) {
    CUL2DMemDC cap;
    cap.Create(dc, 18, 18);
    g_Skin.DrawImageRect(&cap, 29, 0, 0, 18, 18);
    TransparentImage(dc.GetSafeHdc(), 393, 228, 18, 18, cap.GetSafeHdc(), 0, 0, 18, 18, 0xFFFFFF);
  }
  return 0;
}
