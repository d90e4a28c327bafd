// The popup message box, the paged-text popup, the notice window and the
// first-boot-time window: what the shell's frame calls of them.
#pragma once

#include <cstdint>

#include "framework/window.h"
#include "kernel/types.h"
#include "screens/paged_text.h"

class PopupController {
 public:
  // Each acts only on the popup's own numbers and ids.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
  void OnTimer(UINT_PTR id) {}
  // Shows the layout of that popup kind.
  void Show(UINT kind);
  // Input of the popup window off for that long.
  void LockInput(UINT ms);
  UINT m_nState = 0;  // 4 while the popup (mode 256) is shown
  UINT m_nKind = 0;   // the kind shown last
};

class PopupView {
 public:
  // The popup window, child id 256 at 0,0,800,480.
  void Init(HWND parent);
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
