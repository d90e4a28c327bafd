// Portcheck's resources: the title and class strings, icon 101, accelerator
// table 3, the About dialog 103 and menu 102 (which the program never attaches).
#include "portcheck.h"

void AddPortcheckResources() {
  platform::user::ResourceTable t;
  t.strings = {{IDS_TITLE, u"Gps Serial Test Program"}, {IDS_CLASS, u"PORTCHECK"}};
  t.icons.push_back({IDI_PORTCHECK, HU_PORTCHECK_RES "/portcheck.bmp"});
  // Alt with the character "/" (a character entry), and Alt+F4 (a virtual-key entry).
  t.accelerators.push_back({IDR_ACCELERATORS, {{FALT, u'/', IDM_ABOUT}, {FVIRTKEY | FALT, VK_F4, IDM_EXIT}}});
  t.menus.push_back({IDR_MENU, {{IDM_START, u"Start"}, {IDM_GPS_OPEN, u"GPS Port"}, {0, u""},
                                {IDM_ABOUT, u"About..."}, {IDM_EXIT, u"Exit"}}});
  platform::user::DialogTemplate about{u"About Portcheck", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                       0, 0, 100, 40, {}};
  // The version text takes 16.5 to 18 average character widths in the faces
  // that stand in for the dialog font, whatever their size: 74 units hold it
  // on one line (4 units are one average width).
  about.items = {
      {u"static", 1000, u"#101", SS_ICON, 5, 5, 13, 14},
      {u"static", 1001, u"Portcheck Version 1.0", SS_LEFT | SS_NOPREFIX, 22, 8, 74, 8},
      {u"button", IDOK, u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 70, 24, 24, 11},
  };
  t.dialogs.push_back({IDD_ABOUT, about});
  platform::user::AddResources(t);
}
