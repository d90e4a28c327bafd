// The popup message box, the paged-text popup, the notice window and the
// first-boot-time window: what the shell's frame calls of them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "framework/window.h"
#include "kernel/types.h"
#include "screens/paged_text.h"

// Popup kinds, passed with SCENARIO_POPUP.
enum : UINT {
  POPUP_NAVO_NOTICE = 0,
  POPUP_RESET_SETTING = 1,
  POPUP_UPGRADE_CONFIRM = 2,
  POPUP_UPGRADE_CONFIRM_ALT = 3,
  POPUP_UPGRADE_NO_SDCARD = 5,
  POPUP_UPGRADE_STARTED = 6,
  POPUP_DMB_WARNING = 7,
  POPUP_DMB_PIP_WARNING = 8,
  POPUP_MOVIE_WARNING = 9,
  POPUP_MOVIE_PIP_WARNING = 10,
  POPUP_NAVO_REMOVED = 11,
  POPUP_SDCARD_LOCKED = 12,
  POPUP_MOVIE_ERROR_NEXT = 13,
  POPUP_MOVIE_ERROR_PREV = 14,
  POPUP_MOVIE_ERROR_NEXT_PIP = 15,
  POPUP_MOVIE_ERROR_PREV_PIP = 16,
  POPUP_MOVIE_ERROR_NEXT_NODELETE = 17,
  POPUP_MOVIE_ERROR_PREV_NODELETE = 18,
  POPUP_VOYRA_NO_SDCARD = 19,
  POPUP_VOYRA_NOT_FOUND = 20,
  POPUP_VOYRASETUP_NOT_FOUND = 21,
  POPUP_THEME_CHANGE = 22,
};

// Button indexes of the popup window with a name of their own.
enum : UINT {
  ID_POPUP_BTN_NAVIGATION_OK = 0,
  ID_POPUP_BTN_RESET_SETTING_YES = 1,
  ID_POPUP_BTN_RESET_SETTING_OK = 3,
  ID_BTN_UPGRADE_YES = 4,
  ID_BTN_UPGRADE_NO = 5,
  ID_BTN_UPGRADE_NOSDCARD_OK = 6,
  ID_BTN_UPGRADE_OK = 7,
  ID_BTN_NAVO_REMOVE_OK = 12,
  ID_POPUP_BTN_SDCARD_LOCKED = 13,
};

// A screen zone of the hidden service taps (x, y, width, height).
struct ServiceTapZone {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class PopupController {
 public:
  // 9701 touch released, 9702 button pressed, 9703 button released.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Auto-close (deferred while the rear camera is on), block, input lock.
  void OnTimer(UINT_PTR id);
  // Arms the 10 ms block, then the kind's layout.
  void Show(UINT kind);
  // Stores the kind, applies its layout, arms its auto-close, sets its return mode.
  void ShowLayout(UINT kind);
  void OnButton(UINT index);
  // The remote OK key, while the popup is the current mode.
  void OnOkKey();
  // Input of the popup window off for that long.
  void LockInput(UINT ms);
  // The hidden service taps on the reset confirmation.
  void OnTouch(int x, int y);
  void StartUpgrade();
  void ReturnToSource();
  // The current movie's file and its list entries; nothing without a current item,
  // and the entries stay when the file does.
  BOOL DeleteCurrentMovie();
  void FactoryReset();
  // The zones of the four service taps, in order; ours unless set.
  void SetServiceTapZones(const ServiceTapZone (&zones)[4]);
  const ServiceTapZone* GetServiceTapZones() const { return m_tapZones; }

  UINT m_nState = 0;    // 4 while the popup (mode 256) is shown
  UINT m_nTapStep = 0;  // 0..3, the service taps matched so far
  UINT m_nKind = 0;     // the kind shown last (as the view's)

 private:
  ServiceTapZone m_tapZones[4] = {{0, 0, 100, 100}, {700, 0, 100, 100}, {700, 380, 100, 100}, {0, 380, 100, 100}};
};

class PopupView {
 public:
  // The popup window, child id 256 at 0,0,800,480: 29 buttons, 14 pictures, all hidden.
  void Init(HWND parent);
  // One layout per kind; the flag picks the backward kind's buttons.
  void ShowLayout0();
  void ShowLayout1();
  void ShowLayout2();
  void ShowLayout3();
  void ShowLayout5();
  void ShowLayout6();
  void ShowLayout7();
  void ShowLayout8();
  void ShowLayout9();
  void ShowLayout10();
  void ShowLayout11();
  void ShowLayout12();
  void ShowLayout13(BYTE backward);
  void ShowLayout15(BYTE backward);
  void ShowLayout17(BYTE backward);
  void ShowLayout19();
  void ShowLayout20();
  void ShowLayout21();
  void ShowLayout22();
  // The result layouts that belong to no kind.
  void ShowResetDoneLayout();
  void ShowCannotUpgradeLayout();

  UINT m_nReturnMode = 0;  // 1 main menu, 2 settings
  UINT m_nKind = 0;        // the kind last given to ShowLayout

 private:
  void Apply(int background, int picture, std::initializer_list<int> buttons, bool keepButton23 = false);
  void MovePicture(UINT i, int x, int y);
};

class NoticeView {
 public:
  // The notice window, child id 32771 at 70,109, 660 by 263.
  void Init(HWND parent);
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
};

// The date stamp the board keeps in NAND area 4, as the shell writes it.
// Satlink's own record shares the first 12 bytes: year to minute at the same
// offsets, its marker in the leading word.
#pragma pack(push, 1)
struct FBT_RECORD {
  uint32_t dwLead;   // 0 as the shell writes it
  int16_t nYear;
  int8_t nMonth;
  int8_t nDay;
  int8_t nHour;
  int8_t nMinute;
  uint8_t reserved[2];
  uint32_t dwStamp;  // 1 as the shell writes it
  uint32_t dwTrail;
};
#pragma pack(pop)
static_assert(sizeof(FBT_RECORD) == 20, "the date stamp is 20 bytes");

class FBTView {
 public:
  // The date-stamp window, child id 32772 at 0,0,800,480, with one label.
  void Init(HWND parent);
  // Writes the stamp through "\NandArea_WriteData.bin" and area 4, then shows it;
  // 0 when the hand-off file cannot be made.
  BYTE WriteRecord();
  // Area 4 back through "\NandArea_ReadData.bin"; a short file leaves the rest
  // of the last read record. 0 when the file cannot be opened.
  BYTE ReadRecord();
  // The window on top, with the record read back as its label.
  void ShowRecord();
  // A touch press (9758) hides the window.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Hide();
  const CString& GetLabelText() const { return m_text; }

  FBT_RECORD m_written{};
  FBT_RECORD m_read{};
  CString m_text;
};

// "FBT : yyyy. m. dd hh:mm" of a record, each byte field a signed number.
CString FormatFbtLabel(const FBT_RECORD& record);

extern CUL2DWindow g_TextPopupWnd;
extern TextPopupController g_TextPopupController;
extern CUL2DWindow g_FBTWnd;
extern FBTView g_FBTView;
extern PopupController g_PopupController;
extern CUL2DWindow g_PopupWnd;
extern PopupView g_PopupView;
extern CUL2DWindow g_NoticeWnd;
extern NoticeView g_NoticeView;
