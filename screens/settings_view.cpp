// The settings window: its 58 buttons, 5 icons and 11 labels, the page
// layouts, the value setters and the paint of the level bars.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "framework/effects.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/text.h"
#include "screens/main_menu.h"
#include "screens/settings.h"
#include "screens_private.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/storage.h"
#include "shell/views.h"
#include "user/windows.h"

namespace {

constexpr COLORREF kKey = 0xFF00FF;
// Markers are negative so that they cannot clash with picture numbers; Init treats any value of 0
// or more as a picture.
constexpr int kRadio = -2, kLeft = -3, kRight = -4, kNone = -1;

// Picture and touch area are separate so that a small picture can have a larger target: row 12
// draws 34 by 34 pixels but reacts on 97 by 53. A `disabled` of 0 means no special picture, and
// Init then picks a fallback. The row index is the number SettingController receives in its button
// messages, so rows cannot be reordered alone.
struct ButtonRow {
  int x, y, w, h;       // picture
  int tx, ty, tw, th;   // touch
  int normal, pressed, selected, disabled;  // or kRadio / kLeft / kRight / kNone in `normal`
};

// By index; rows of index 43 and 44 stay empty (no picture, no touch area).
constexpr ButtonRow kButtons[58] = {
    {82, 60, 138, 53, 82, 60, 138, 53, kNone, 0, 0, 0},            // 0 tab of page 0
    {224, 60, 138, 53, 224, 60, 138, 53, kNone, 0, 0, 0},          // 1 tab of page 1
    {365, 60, 138, 53, 365, 60, 138, 53, kNone, 0, 0, 0},          // 2 tab of page 2
    {647, 60, 138, 53, 647, 60, 138, 53, kNone, 0, 0, 0},          // 3 tab of page 3
    {505, 60, 138, 53, 505, 60, 138, 53, kNone, 0, 0, 0},          // 4 tab of page 4
    {18, 73, 47, 48, 0, 67, 80, 65, 98, 99, 98, 98},               // 5 home
    {18, 139, 47, 48, 0, 132, 80, 65, 102, 103, 102, 102},         // 6 navigation
    {18, 271, 47, 48, 0, 262, 80, 65, 100, 101, 100, 100},         // 7 music
    {18, 337, 47, 48, 0, 327, 80, 65, 106, 107, 106, 106},         // 8 movie
    {18, 205, 47, 48, 0, 197, 80, 65, 96, 97, 96, 96},             // 9 T-DMB
    {740, 0, 47, 42, 740, 0, 50, 42, 37, 38, 37, 37},              // 10 back
    {0, 404, 800, 76, 300, 404, 198, 76, 277, 278, 277, 0},        // 11 reset this page
    {422, 129, 34, 34, 422, 119, 97, 53, kRadio, 0, 0, 0},         // 12 boot: navigation
    {303, 129, 34, 34, 303, 119, 97, 53, kRadio, 0, 0, 0},         // 13 boot: main menu
    {541, 129, 34, 34, 541, 119, 97, 53, kRadio, 0, 0, 0},         // 14 boot: T-DMB
    {660, 129, 34, 34, 660, 119, 97, 53, kRadio, 0, 0, 0},         // 15 boot: music
    {303, 183, 34, 34, 303, 173, 107, 53, kRadio, 0, 0, 0},        // 16 guide lines on
    {422, 183, 34, 34, 422, 173, 122, 53, kRadio, 0, 0, 0},        // 17 guide lines off
    {612, 179, 154, 43, 612, 179, 154, 43, 303, 304, 303, 0},      // 18 adjust guide lines
    {303, 237, 34, 34, 303, 227, 107, 53, kRadio, 0, 0, 0},        // 19 drive recorder on
    {422, 237, 34, 34, 422, 227, 122, 53, kRadio, 0, 0, 0},        // 20 drive recorder off
    {302, 287, 154, 43, 302, 287, 154, 43, 279, 280, 279, 0},      // 21 touch calibration
    {457, 287, 154, 43, 457, 287, 154, 43, 301, 302, 301, 0},      // 22 AV-out settings
    {612, 233, 154, 43, 612, 233, 154, 43, 324, 325, 324, 0},      // 23 drive-recorder setup
    {302, 341, 154, 43, 302, 341, 154, 43, 279, 280, 279, 0},      // 24 notice
    {687, 125, 54, 43, 687, 125, 54, 43, kRight, 0, 0, 0},         // 25 manual brightness up
    {371, 125, 54, 43, 371, 125, 54, 43, kLeft, 0, 0, 0},          // 26 manual brightness down
    {458, 233, 54, 43, 458, 233, 54, 43, kRight, 0, 0, 0},         // 27 day start hour up
    {340, 233, 54, 43, 340, 233, 54, 43, kLeft, 0, 0, 0},          // 28 day start hour down
    {687, 233, 54, 43, 687, 233, 54, 43, kRight, 0, 0, 0},         // 29 night start hour up
    {569, 233, 54, 43, 569, 233, 54, 43, kLeft, 0, 0, 0},          // 30 night start hour down
    {687, 287, 54, 43, 687, 287, 54, 43, kRight, 0, 0, 0},         // 31 day brightness up
    {371, 287, 54, 43, 371, 287, 54, 43, kLeft, 0, 0, 0},          // 32 day brightness down
    {687, 341, 54, 43, 687, 341, 54, 43, kRight, 0, 0, 0},         // 33 night brightness up
    {371, 341, 54, 43, 371, 341, 54, 43, kLeft, 0, 0, 0},          // 34 night brightness down
    {303, 183, 34, 34, 303, 173, 146, 53, kRadio, 0, 0, 0},        // 35 automatic brightness on
    {462, 183, 34, 34, 462, 173, 146, 53, kRadio, 0, 0, 0},        // 36 automatic brightness off
    {687, 131, 54, 43, 687, 131, 54, 43, kRight, 0, 0, 0},         // 37 volume up
    {371, 131, 54, 43, 371, 131, 54, 43, kLeft, 0, 0, 0},          // 38 volume down
    {303, 339, 34, 34, 303, 329, 110, 53, kRadio, 0, 0, 0},        // 39 speed volume on
    {422, 339, 34, 34, 422, 329, 110, 53, kRadio, 0, 0, 0},        // 40 speed volume off
    {422, 203, 34, 34, 422, 193, 125, 53, kRadio, 0, 0, 0},        // 41 guidance mix off
    {303, 203, 34, 34, 303, 193, 136, 53, kRadio, 0, 0, 0},        // 42 guidance mix on
    {0, 0, 0, 0, 0, 0, 0, 0, kNone, 0, 0, 0},                      // 43 no element
    {0, 0, 0, 0, 0, 0, 0, 0, kNone, 0, 0, 0},                      // 44 no element
    {303, 271, 34, 34, 303, 261, 110, 53, kRadio, 0, 0, 0},        // 45 FM to car
    {422, 271, 34, 34, 422, 261, 110, 53, kRadio, 0, 0, 0},        // 46 FM to terminal car
    {541, 271, 34, 34, 541, 261, 110, 53, kRadio, 0, 0, 0},        // 47 dual sound
    {660, 271, 34, 34, 660, 261, 110, 53, kRadio, 0, 0, 0},        // 48 auto sound
    {617, 268, 124, 43, 617, 268, 124, 43, 283, 284, 283, 0},      // 49 software upgrade
    {617, 335, 124, 43, 617, 335, 124, 43, 281, 282, 281, 0},      // 50 reset all settings
    {303, 135, 34, 34, 303, 125, 130, 53, kRadio, 0, 0, 0},        // 51 driving warning on
    {462, 135, 34, 34, 462, 125, 130, 53, kRadio, 0, 0, 0},        // 52 driving warning off
    {462, 203, 34, 34, 462, 193, 130, 53, kRadio, 0, 0, 0},        // 53 screen saver off
    {303, 203, 34, 34, 303, 193, 130, 53, kRadio, 0, 0, 0},        // 54 screen saver on
    {303, 271, 34, 34, 299, 261, 135, 53, kRadio, 0, 0, 276},      // 55 theme 1
    {462, 271, 34, 34, 459, 261, 132, 53, kRadio, 0, 0, 276},      // 56 theme 2
    {621, 271, 34, 34, 618, 261, 132, 53, kRadio, 0, 0, 276},      // 57 theme 3
};

struct ImageRow {
  int index, skin, frames, x, y;
};
// Index 3 has no row; Init sets that image to no frames and hides it.
constexpr ImageRow kImages[4] = {{0, 35, 7, 410, 11}, {1, 63, 2, 433, 11}, {2, 64, 2, 456, 11}, {4, 62, 2, 479, 11}};

struct LabelRow {
  int x, y, w, h;
  // A COLORREF holds blue, green, red from the high byte down: 0x31EC91 is red 0x91, green 0xEC,
  // blue 0x31.
  COLORREF colour;
  int weight;
  BYTE transparent, visible;
};
// Labels 0 to 2 hold the manual, day and night levels, 3 and 4 the start hours, 5 the volume, 6
// the version and 7 the used percentage. Labels 8 to 10 (date, time, volume) stay visible on every
// page. The colour 0 of label 9 is replaced in Init by one that depends on the theme.
constexpr LabelRow kLabels[11] = {
    {309, 132, 42, 30, 0x31EC91, 700, 0, 0}, {309, 294, 42, 30, 0x31EC91, 700, 0, 0},
    {309, 348, 42, 30, 0x31EC91, 700, 0, 0}, {405, 240, 42, 30, 0x31EC91, 700, 0, 0},
    {634, 240, 42, 30, 0x31EC91, 700, 0, 0}, {309, 138, 42, 30, 0x31EC91, 700, 0, 0},
    {319, 138, 405, 30, 0xE8E8E8, 700, 0, 0}, {309, 207, 67, 30, 0x31EC91, 700, 0, 0},
    {551, 14, 133, 22, 0xDFDFDF, 400, 1, 1},  {685, 14, 43, 22, 0, 400, 1, 1},
    {502, 14, 20, 22, 0xDFDFDF, 400, 1, 1},
};

CUL2DWindow& W() { return g_SettingWnd; }

// Radio buttons draw from their current image set: 0 the empty circle, 1 the filled one.
void SetRadio(UINT i, int set) {
  // The count check makes a call before the buttons exist harmless. The index only takes effect on
  // screen with the next redraw.
  if (i < W().GetButtonCount()) W().m_buttons[i].m_imageSetIndex = set;
}

// A two-button switch: `onButton` filled for 1, `offButton` for 0; other values change nothing.
void SetPair(UINT onButton, UINT offButton, int on) {
  if (on == 1) SetRadio(onButton, 1), SetRadio(offButton, 0);
  else if (on == 0) SetRadio(onButton, 0), SetRadio(offButton, 1);
}

void RedrawButtons(std::initializer_list<UINT> buttons) {
  for (UINT b : buttons) W().RedrawButton(b);
}

void ShowButtons(int from, int to, bool show) {
  // There is no bounds check here, so the page layouts need the 58 buttons that Init creates.
  for (int i = from; i <= to; ++i) W().m_buttons[i].SetVisible(show ? 1 : 0);
}

// Buttons 11..57 and labels 0..7 hidden, the page's background set.
void ClearPage(int background) {
  W().SetBackgroundImage(background);
  // Pages share screen positions (buttons 22 and 32 overlap, for instance), so everything that
  // belongs to a page is hidden before the next one is shown. Tabs and quick buttons, 0 to 10,
  // stay as they are.
  ShowButtons(11, 57, false);
  for (int i = 0; i <= 7; ++i) W().m_labels[i].SetVisible(0);
}

void ShowLabels(int from, int to) {
  for (int i = from; i <= to; ++i) W().m_labels[i].SetVisible(1);
}

void EnableRange(int from, int to, bool enabled) {
  for (int i = from; i <= to; ++i) W().m_buttons[i].SetDisabled(enabled ? 0 : 1);
}

}  // namespace

void SettingView::Init(HWND parent) {
  CUL2DWindow& w = W();
  w.SetButtonDownMsg(WM_SETTING_BUTTON_DOWN);
  w.SetButtonUpMsg(WM_SETTING_BUTTON_UP);
  w.SetButtonLeaveMsg(WM_SETTING_BUTTON_LEAVE);
  w.SetUpMsg(WM_SETTING_TOUCH_UP);
  w.SetDownMsg(WM_SETTING_TOUCH_DOWN);
  w.SetDrawer(&g_Skin);
  w.SetBackgroundImage(290);
  // On failure m_hWnd is not set here, and Redraw does nothing without it.
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 2)) return;
  m_hWnd = w.m_hWnd;
  // The callback keeps a pointer to this view, so the view must outlive the window; g_SettingView
  // is a global.
  w.SetPaintCallback([this](CDC& dc) { return Paint(dc); });
  w.EnablePaintCallback(1);
  w.m_list.SetVisible(0);
  w.SetButtonCount(58);

  for (int i = 0; i < 58; ++i) {
    const ButtonRow& r = kButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetPos(r.x, r.y);
    b.SetSize(r.w, r.h);
    b.SetTouchPos(r.tx, r.ty);
    b.SetTouchSize(r.tw, r.th);
    b.SetDisabled(0);
    b.SetPressed(0);
    b.SetVisible(1);
    if (r.normal == kRadio) {
      b.SetImageSetCount(2);
      // Set 0 is the empty circle and set 1 the filled one; SetRadio switches between them. Both
      // use one picture for normal, pressed and selected, so a press does not change the look
      // until the setting does.
      b.SetImageSet(0, 275, 275, 275);
      b.SetImageSet(1, 276, 276, 276);
      // The theme rows name 276 and so show a filled circle when disabled; the other radio rows
      // fall back to the empty one.
      b.SetDisabledImage(r.disabled ? r.disabled : 275);
    } else if (r.normal == kLeft || r.normal == kRight) {
      b.SetImageSetCount(1);
      // Arrows have their own picture only for the pressed state; disabled looks like normal.
      if (r.normal == kLeft) b.SetImageSet(0, 273, 274, 273), b.SetDisabledImage(273);
      else b.SetImageSet(0, 269, 270, 269), b.SetDisabledImage(269);
    } else if (r.normal >= 0) {
      b.SetImageSetCount(1);
      b.SetImageSet(0, r.normal, r.pressed, r.selected);
      // For row 11 the 0 falls back to its normal picture, 277.
      b.SetDisabledImage(r.disabled ? r.disabled : r.normal);
    } else {
      b.SetImageSetCount(0);  // tabs and the two empty indexes draw nothing of their own
    }
    // Buttons 10 and 11 are drawn opaque, the others with the key colour left out.
    if (i != 10 && i != 11) {
      b.SetKeyColor(kKey);
      b.SetTransparent(1);
    } else {
      b.SetTransparent(0);
    }
  }

  w.SetImageCount(5);
  w.m_images[3].SetFrameCount(0);
  w.m_images[3].SetVisible(0);
  for (const ImageRow& r : kImages) {
    CUL2DImage& m = w.m_images[r.index];
    m.SetPos(r.x, r.y);
    m.SetSize(23, 25);
    m.SetImage(r.skin);
    m.SetFrameCount(r.frames);
    m.SetFrame(0);
    m.SetKeyColor(kKey);
    m.SetTransparent(1);
    m.SetVisible(1);
  }
  w.m_images[0].SetVisible(0);  // the antenna: never shown here

  w.SetLabelCount(11);
  UINT theme = g_MainThemeConfig.GetTheme();
  // Read once, when the window is set up. That is enough because a theme change restarts the
  // device.
  COLORREF timeColour = theme == 2 ? 0xBFAC9A : theme == 3 ? 0x9C9CB8 : 0xA2E9C9;
  for (int i = 0; i < 11; ++i) {
    const LabelRow& r = kLabels[i];
    w.m_labels[i].SetRect(r.x, r.y, r.w, r.h);
    w.SetLabelFont(UINT(i), u"DIR540", i == 9 ? timeColour : r.colour, r.weight, 20, 5);
    w.SetLabelTransparent(UINT(i), r.transparent);
    w.SetLabelDrawer(UINT(i));
    w.m_labels[i].SetVisible(r.visible);
  }
  // The loop above made every button visible, so a first layout is needed to hide those of the
  // other pages.
  ShowTab1();
}

// --- page layouts ---

void SettingView::ShowTab1() {
  ClearPage(290);
  ShowButtons(11, 24, true);
}

void SettingView::ShowTab2Auto() {
  ClearPage(268);
  ShowButtons(11, 11, true);
  // Both modes show the same buttons and labels; only the enabled rows differ, and Paint fades the
  // rest.
  ShowButtons(25, 36, true);
  ShowLabels(0, 4);
  EnableBrightnessRows(1);
}

void SettingView::ShowTab2Manual() {
  ClearPage(268);
  ShowButtons(11, 11, true);
  ShowButtons(25, 36, true);
  ShowLabels(0, 4);
  EnableBrightnessRows(0);
}

void SettingView::ShowTab3() {
  ClearPage(287);
  ShowButtons(11, 11, true);
  // The range runs across 43 and 44, which have neither picture nor touch area.
  ShowButtons(37, 48, true);
  ShowLabels(5, 5);
}

void SettingView::ShowTab4() {
  ClearPage(285);
  ShowButtons(49, 50, true);
  ShowLabels(6, 7);
}

void SettingView::ShowTab5() {
  ClearPage(326);
  ShowButtons(11, 11, true);
  ShowButtons(51, 57, true);
}

// --- value setters ---

void SettingView::SetBootMode(UINT mode) {
  // All four are cleared first, so an unknown mode leaves no circle filled.
  for (UINT i = 12; i <= 15; ++i) SetRadio(i, 0);
  switch (mode) {
    case 1: SetRadio(13, 1); break;
    case 4: SetRadio(14, 1); break;
    case 16: SetRadio(15, 1); break;
    case 512: SetRadio(12, 1); break;
    default: break;
  }
}
void SettingView::RedrawBootMode() { RedrawButtons({12, 13, 14, 15}); }

void SettingView::SetParkingLine(int on) { SetPair(16, 17, on); }
void SettingView::RedrawParkingLine() { RedrawButtons({16, 17}); }
void SettingView::SetVoyra(int on) { SetPair(19, 20, on); }
void SettingView::RedrawVoyra() { RedrawButtons({19, 20}); }
void SettingView::SetAutoBrightness(int on) { SetPair(35, 36, on); }
void SettingView::RedrawAutoBrightness() { RedrawButtons({35, 36}); }

// Manual mode enables the two brightness arrows 25 and 26; automatic mode enables 27 to 34, the
// hours and the day and night levels. The radio pair 35 and 36 stays usable in both.
void SettingView::EnableBrightnessRows(int autoOn) {
  EnableRange(25, 26, autoOn == 0);
  EnableRange(27, 34, autoOn != 0);
}

// The text setters only change a label; showing it takes the matching redraw method or Redraw.
void SettingView::SetBrightnessText(UINT level) { W().SetLabelText(0, CString(IntToText(int(level)))); }
void SettingView::RedrawBrightnessText() { W().RedrawLabel(0); }
void SettingView::SetDayBrightnessText(UINT level) { W().SetLabelText(1, CString(IntToText(int(level)))); }
void SettingView::RedrawDayBrightnessText() { W().RedrawLabel(1); }
void SettingView::SetNightBrightnessText(UINT level) { W().SetLabelText(2, CString(IntToText(int(level)))); }
void SettingView::RedrawNightBrightnessText() { W().RedrawLabel(2); }
void SettingView::SetDayHourText(UINT hour) { W().SetLabelText(3, CString(IntToText(int(hour)))); }
void SettingView::RedrawDayHourText() { W().RedrawLabel(3); }
void SettingView::SetNightHourText(UINT hour) { W().SetLabelText(4, CString(IntToText(int(hour)))); }
void SettingView::RedrawNightHourText() { W().RedrawLabel(4); }

// The volume appears twice, on its page and in the top bar, and both labels get the same text.
// Mute wins over the step: step 7 with mute shows "0" and icon frame 0, the same as step 0.
void SettingView::SetVolumeText(int step, BYTE mute) {
  m_volumeText = mute ? CString(u"0") : CString(IntToText(step));
  W().SetLabelText(5, m_volumeText);
  W().SetLabelText(10, m_volumeText);
  W().m_images[4].SetFrame(!mute && step > 0 ? 1 : 0);
}

void SettingView::RedrawVolume() {
  W().RedrawLabel(5);
  W().RedrawLabel(10);
  W().RedrawImage(4);
}

void SettingView::SetGuidanceMix(int on) { SetPair(42, 41, on); }
void SettingView::RedrawGuidanceMix() { RedrawButtons({41, 42}); }

void SettingView::SetSoundOutput(UINT value) {
  // -1 marks a value outside 0 to 3, for which no circle is filled either.
  m_nSoundOutput = value <= 3 ? int(value) : -1;
  for (UINT i = 45; i <= 48; ++i) SetRadio(i, 0);
  // Indexed by the output value: 0 is button 46 and 1 is button 45, so the first two are swapped
  // against the button order.
  static const UINT kButtonOf[4] = {46, 45, 47, 48};
  if (value <= 3) SetRadio(kButtonOf[value], 1);
}
void SettingView::RedrawSoundOutput() { RedrawButtons({45, 46, 47, 48}); }

void SettingView::SetSpeedVolume(int on) { SetPair(39, 40, on); }
void SettingView::RedrawSpeedVolume() { RedrawButtons({39, 40}); }
void SettingView::SetWarning(int on) { SetPair(51, 52, on); }
void SettingView::RedrawWarning() { RedrawButtons({51, 52}); }
// The on button is 54 and the off button 53, the reverse of the warning pair.
void SettingView::SetScreenSaver(int on) { SetPair(54, 53, on); }
void SettingView::RedrawScreenSaver() { RedrawButtons({53, 54}); }

void SettingView::SetTheme(UINT theme) {
  // An invalid theme keeps the circles as they were, unlike SetBootMode, which clears them.
  if (theme < 1 || theme > 3) return;
  for (UINT i = 0; i < 3; ++i) SetRadio(55 + i, i + 1 == theme ? 1 : 0);
}
void SettingView::RedrawTheme() { RedrawButtons({55, 56, 57}); }

// Reads the file again on each call, so every RefreshAll does too. If it cannot be read, the label
// becomes empty.
void SettingView::SetVersionText() { W().SetLabelText(6, ReadVersionText()); }
void SettingView::RedrawVersionText() { W().RedrawLabel(6); }

void SettingView::SetPercentText() {
  W().SetLabelText(7, CString(platform::FormatWide(u"%u%%", g_StorageStatus.GetSDUsedPercent())));
}

// Frame 0 means present and frame 1 absent, the opposite sense to the volume icon. Only the value
// 1 counts as present.
void SettingView::SetSDIcon(int present) { W().m_images[1].SetFrame(present == 1 ? 0 : 1); }
void SettingView::RedrawSDIcon() { W().RedrawImage(1); }
void SettingView::SetUSBIcon(int any) { W().m_images[2].SetFrame(any == 1 ? 0 : 1); }
void SettingView::RedrawUSBIcon() { W().RedrawImage(2); }

void SettingView::SetClockText(const CString& date, const CString& time) {
  m_clockText = date + CString(u" ") + time;
  W().SetLabelText(8, date);
  W().SetLabelText(9, time);
}

void SettingView::RedrawClock() {
  W().RedrawLabel(8);
  W().RedrawLabel(9);
}

void SettingView::SetAntennaFrame(int frame) { W().m_images[0].SetFrame(frame); }

void SettingView::DisableQuickButtons() { EnableRange(5, 10, false); }
void SettingView::EnableQuickButtons() { EnableRange(5, 10, true); }

void SettingView::Redraw() {
  // UpdateWindow paints before it returns, so callers must have stored the values that Paint reads
  // from the config before they call this.
  if (!m_hWnd) return;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::UpdateWindow(m_hWnd);
}

// Puts the third line of the file into *out and returns true. On failure *out is left alone, which
// SettingController::ReadVersionText relies on to keep its old text.
bool ReadInstalledVersionLine(CString* out) {
  FILE* f = fopen("ResidentFlash\\System\\INFO.txt", "r");
  if (!f) {
    NKDbgPrintfW(u"\nError opening file\n");
    return false;
  }
  // The line buffer holds 29 characters: a longer third line keeps its first 28.
  char line[29];
  int lineNo = 0;
  bool atStart = true;
  bool found = false;
  // The version is on the third line: a file without one in its first 4 KB has none.
  while (!found && ftell(f) < 4096 && fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    // fgets delivers a long line in pieces, and only a piece at the start of a line is counted. A
    // first line of 40 characters comes as 28 and then 12, but raises lineNo just once.
    if (atStart && ++lineNo == 3) {
      // strcspn gives the full length when there is no line end, so a cut line merely has its
      // terminator written again.
      line[std::strcspn(line, "\r\n")] = 0;
      *out = CString(static_cast<LPCSTR>(line));
      found = true;
    }
    // False after a piece without a line end, so that the next piece counts as a continuation.
    atStart = n > 0 && line[n - 1] == '\n';
  }
  fclose(f);
  return found;
}

CString SettingView::ReadVersionText() {
  CString text;
  return ReadInstalledVersionLine(&text) ? text : CString();
}

// --- paint ---

void SettingView::DrawLevelBar(CDC& dc, UINT level, int x, int y) {
  if (level > 10) level = 10;
  // Each level has its own complete picture, 49 for level 0 up to 59 for level 10. The clamp keeps
  // a larger stored value from picking an unrelated picture.
  g_Skin.DrawImagePart(&dc, 49 + int(level), x, y, 238, 18, 0, 0, SRCCOPY);
}

void SettingView::DrawPercentBar(CDC& dc, UINT percent) {
  if (percent > 100) percent = 100;
  // The 50 rounds to the nearest pixel of a 346 pixel bar: 1 percent gives 396 / 100 = 3 pixels,
  // 50 percent gives 173 and 100 percent gives 346. At 0 the width is 0 and nothing is drawn.
  int width = int((percent * 346 + 50) / 100);
  if (width > 0) g_Skin.DrawImagePart(&dc, 286, 392, 212, width, 18, 0, 0, SRCCOPY);
}

int SettingView::Paint(CDC& dc) {
  const GeneralConfigData& c = g_GeneralConfigData;
  // The bars are not widgets: they are drawn here from the stored config on each paint, so
  // changing a label does not move them.
  switch (g_SettingController.m_nPage) {
    case 1:
      DrawLevelBar(dc, c.GetBrightness(), 437, 137);
      DrawLevelBar(dc, c.GetDayBrightness(), 437, 299);
      DrawLevelBar(dc, c.GetNightBrightness(), 437, 353);
      // The fade comes after the bars so that the unused rows are dimmed together with theirs: the
      // manual row in automatic mode, the hour and day and night rows otherwise.
      if (c.IsAutoBrightness())
        FadeDC(dc.GetSafeHdc(), 82, 124, 705, 49, dc.GetSafeHdc(), 82, 124, 100);
      else
        FadeDC(dc.GetSafeHdc(), 82, 228, 705, 155, dc.GetSafeHdc(), 82, 228, 100);
      break;
    case 2:
      // Mute draws an empty bar, in line with the "0" that SetVolumeText shows.
      DrawLevelBar(dc, c.IsMute() ? 0 : c.GetVolume(), 437, 143);
      break;
    case 3:
      DrawPercentBar(dc, g_StorageStatus.GetSDUsedPercent());
      break;
    default:
      break;
  }
  return 0;
}
