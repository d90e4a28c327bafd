// Factory's resources: template 102, the banner bitmap 131 and icon 128.
#include "factory.h"

void AddFactoryResources() {
  using platform::user::DialogItem;
  platform::user::ResourceTable t;
  t.bitmaps.push_back({131, HU_FACTORY_RES "/banner.bmp"});
  t.icons.push_back({128, HU_FACTORY_RES "/banner.bmp"});
  const DWORD ro = WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
  // In dialog units of the dialog font (8 by 19 pixels a base unit): 400 by
  // 202 fill the 800×480 screen the dialog is moved to.
  platform::user::DialogTemplate d{u"Factory", WS_POPUP | WS_VISIBLE, 0, 0, 400, 202, {}};
  d.items = {
      {u"static", 1100, u"#131", SS_BITMAP, 0, 0, 400, 17},
      {u"static", 1102, u"OS", SS_LEFT, 6, 30, 33, 9},
      {u"edit", 1018, u"", ro, 40, 29, 75, 10},
      {u"edit", 1023, u"", ro, 117, 29, 75, 10},
      {u"static", 1103, u"EBOOT", SS_LEFT, 6, 42, 33, 9},
      {u"edit", 1019, u"", ro, 40, 40, 152, 11},
      {u"static", 1104, u"NBOOT", SS_LEFT, 6, 54, 33, 8},
      {u"edit", 1020, u"", ro, 40, 52, 152, 10},
      {u"static", 1105, u"SYSTEM", SS_LEFT, 6, 66, 33, 8},
      {u"edit", 1021, u"", ro, 40, 64, 75, 10},
      {u"edit", 1026, u"", ro, 117, 64, 75, 10},
      {u"listbox", 1016, u"", WS_BORDER | WS_VSCROLL, 7, 77, 185, 73},
      {u"button", 1035, u"Host", BS_RADIOBUTTON | WS_GROUP, 5, 163, 31, 10},
      {u"button", 1036, u"ActiveSync", BS_RADIOBUTTON, 37, 163, 59, 10},
      {u"edit", 1046, u"", ro | WS_GROUP, 105, 163, 37, 10},
      {u"edit", 1047, u"", ro, 155, 163, 37, 10},
      {u"static", 1110, u"Number :", SS_LEFT, 7, 188, 40, 8},
      {u"edit", 1049, u"", ro, 50, 186, 50, 10},
  };
  struct B {
    int id;
    const char16_t* caption;
  } buttons[] = {{1000, u"Navigation"}, {1001, u"MP3 Player"}, {1002, u"LCD"},      {1003, u"FMT"},
                 {1004, u"DMB"},        {1007, u"Photo Player"}, {1008, u"GPS"},     {1009, u"Sound"},
                 {1010, u"Video-In"},   {1011, u"Video Player"}, {1028, u"Serial"}, {1006, u"Initialization"},
                 {1012, u"Shell"}};
  for (int i = 0; i < 13; ++i)
    d.items.push_back({u"button", buttons[i].id, buttons[i].caption, BS_PUSHBUTTON | WS_TABSTOP, 203 + (i % 3) * 65,
                       21 + (i / 3) * 35, 62, 32});
  // The group boxes come last, below the controls they frame: a child is
  // clipped by the siblings above it, so a frame on top would hide them.
  d.items.insert(d.items.end(), {
      {u"button", 1101, u"SW VERSION", BS_GROUPBOX, 2, 19, 195, 134},
      {u"button", 1106, u"UBS Mode", BS_GROUPBOX, 2, 154, 95, 23},
      {u"button", 1107, u"ACC", BS_GROUPBOX, 100, 154, 47, 23},
      {u"button", 1108, u"PARKING", BS_GROUPBOX, 150, 154, 47, 23},
      {u"button", 1109, u"BOARD REVISION", BS_GROUPBOX, 2, 178, 195, 22},
  });
  t.dialogs.push_back({CFactoryDlg::IDD, d});
  platform::user::AddResources(t);
}
