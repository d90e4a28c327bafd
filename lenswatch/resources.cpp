// Lenswatch's resources: the main dialog 102, the capture settings 130, the
// playback list 131, the please-wait box 132, the device choice 135, icon 128.
// In dialog units of the dialog font (8 by 19 pixels a base unit): 400 by 202
// fill the 800×480 screen, so the device choice covers it and the please-wait
// box, with its progress bar placed in pixels, stands in its middle.
#include "lenswatch.h"

// Builds the icon entry and five dialog templates in a local table and registers them together
// with one closing call. The main program runs it from a static initialiser placed before the
// application object, so the templates exist when the dialogs look them up by number. The control
// ids are a contract with the dialog classes: the main dialog's message map, data exchange and
// layout code use the same numbers, so an id changed here has to change there too.
void AddLenswatchResources() {
  using platform::user::DialogItem;
  using platform::user::DialogTemplate;
  platform::user::ResourceTable t;
  t.icons.push_back({128, HU_LENSWATCH_RES "/lenswatch.bmp"});
  // Shared by the plain push buttons below; the tab stop lets the keyboard reach them.
  const DWORD push = BS_PUSHBUTTON | WS_TABSTOP;

  // A horizontal unit is a quarter of the 8-pixel base and a vertical one an eighth of the
  // 19-pixel base: 400 * 8 / 4 = 800, and 202 * 19 / 8 = 479.75, about 480.
  DialogTemplate main{u"Lenswatch", WS_POPUP, 0, 0, 400, 202, {}};
  // These places are starting values; LayoutControls moves the controls in pixels when a layout
  // shows them. The texts of 1008 and 1010 to 1012 are likewise replaced in OnInitDialog.
  main.items = {
      {u"button", 1000, u"Exit", push, 302, 122, 93, 21},
      {u"button", 1001, u"RearCam", push, 205, 76, 93, 21},
      {u"button", 1002, u"AV-In", push, 302, 76, 93, 21},
      {u"button", 1003, u"B-VOYRA", push, 205, 99, 93, 21},
      {u"button", 1004, u"BlackBox", push, 302, 99, 93, 21},
      {u"button", 1005, u"FrontCam", push, 205, 122, 93, 21},
      // Hidden: the dialog paints the key colour there, so the video shows through.
      {u"static", 1006, u"Preview Window", SS_CENTER, 0, 0, 200, 202, 0, true},
      {u"button", 1007, u"Record Time", BS_GROUPBOX, 202, 2, 196, 17},
      {u"static", 1008, u"00:00:00", SS_CENTER, 205, 11, 190, 6},
      {u"button", 1009, u"Video Recording", BS_GROUPBOX, 202, 21, 196, 30},
      {u"static", 1010, u"Input Size : 320x240", SS_LEFT, 205, 29, 190, 9},
      {u"static", 1011, u"Frame Rate : 30", SS_LEFT, 205, 40, 190, 8},
      {u"static", 1012, u"Input Size : 1600x1200", SS_LEFT, 205, 61, 190, 11},
      {u"button", 1013, u"Capture", BS_GROUPBOX, 202, 53, 196, 21},
      {u"button", 1014, u"Crop", BS_GROUPBOX, 202, 145, 196, 55},
      {u"static", 1015, u"Left", SS_LEFT, 205, 153, 65, 10},
      {u"static", 1016, u"Right", SS_LEFT, 205, 165, 65, 10},
      {u"static", 1017, u"Top", SS_LEFT, 205, 177, 65, 10},
      {u"static", 1018, u"Bottom", SS_LEFT, 205, 189, 65, 11},
  };
  // Makes four edit and spin pairs, 12 units apart: 1070 and 1071 at 152, down to 1076 and 1077 at
  // 188, in the order of the labels Left, Right, Top, Bottom.
  for (int i = 0; i < 4; ++i) {
    main.items.push_back({u"edit", 1070 + 2 * i, u"0", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 272, 152 + 12 * i, 56, 10});
    // UDS_AUTOBUDDY ties a spin to the window just before it, so each must directly follow its
    // edit. UDS_SETBUDDYINT writes the position into that edit, and the change notice then reaches
    // the dialog's crop handlers.
    main.items.push_back({UPDOWN_CLASS, 1071 + 2 * i, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_HORZ, 330,
                          152 + 12 * i, 65, 10});
  }
  t.dialogs.push_back({CLenswatchDlg::IDD, main});

  DialogTemplate setting{u"Capture Setting", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 232, 122, {}};
  // WS_GROUP on the first radio button of a set starts a group, and the one on the next box ends
  // it; without them, choosing a storage would clear the file format. The capture sizes stand in
  // the order of ApplyCaptureSize's cases: 0 is 1600x1200, 1 is 800x600, 2 is 320x240.
  setting.items = {
      {u"button", 1090, u"File Format", BS_GROUPBOX, 2, 2, 76, 46},
      {u"button", 1020, u"MP4", BS_AUTORADIOBUTTON | WS_GROUP, 6, 11, 65, 10},
      {u"button", 1021, u"TS", BS_AUTORADIOBUTTON, 6, 22, 65, 10},
      {u"button", 1022, u"AVI", BS_AUTORADIOBUTTON, 6, 33, 65, 10},
      {u"button", 1091, u"Storage", BS_GROUPBOX | WS_GROUP, 2, 51, 76, 56},
      {u"button", 1023, u"NAND", BS_AUTORADIOBUTTON | WS_GROUP, 6, 59, 65, 10},
      {u"button", 1024, u"SD", BS_AUTORADIOBUTTON, 6, 70, 65, 10},
      {u"button", 1025, u"SATA", BS_AUTORADIOBUTTON, 6, 81, 65, 10},
      {u"button", 1026, u"OTG", BS_AUTORADIOBUTTON, 6, 92, 65, 10},
      {u"button", 1092, u"Video Size", BS_GROUPBOX | WS_GROUP, 80, 2, 75, 63},
      {u"button", 1027, u"320x240(30fps)", BS_AUTORADIOBUTTON | WS_GROUP, 84, 11, 70, 10},
      {u"button", 1028, u"320x240(15fps)", BS_AUTORADIOBUTTON, 84, 21, 70, 10},
      {u"button", 1029, u"640x480(10fps)", BS_AUTORADIOBUTTON, 84, 32, 70, 10},
      {u"button", 1030, u"Reserved1", BS_AUTORADIOBUTTON, 84, 42, 70, 10},
      {u"button", 1031, u"Reserved2", BS_AUTORADIOBUTTON, 84, 53, 70, 10},
      {u"button", 1093, u"Capture Size", BS_GROUPBOX | WS_GROUP, 80, 67, 75, 40},
      {u"button", 1035, u"1600x1200", BS_AUTORADIOBUTTON | WS_GROUP, 84, 76, 70, 10},
      {u"button", 1036, u"800x600", BS_AUTORADIOBUTTON, 84, 86, 70, 10},
      {u"button", 1037, u"320x240", BS_AUTORADIOBUTTON, 84, 96, 70, 10},
      {u"button", 1094, u"Audio Codec", BS_GROUPBOX | WS_GROUP, 158, 2, 72, 42},
      {u"button", 1032, u"MP3", BS_AUTORADIOBUTTON | WS_GROUP, 161, 11, 65, 10},
      {u"button", 1033, u"AAC", BS_AUTORADIOBUTTON, 161, 21, 65, 10},
      {u"button", 1034, u"WMA", BS_AUTORADIOBUTTON, 161, 32, 65, 10},
      {u"button", 1095, u"Video Codec", BS_GROUPBOX | WS_GROUP, 158, 46, 72, 32},
      {u"button", 1084, u"AVC", BS_AUTORADIOBUTTON | WS_GROUP, 161, 55, 65, 10},
      {u"button", 1085, u"MPEG4", BS_AUTORADIOBUTTON, 161, 65, 65, 10},
      {u"button", IDOK, u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 158, 84, 34, 13},
      {u"button", IDCANCEL, u"Cancel", push, 195, 84, 35, 13},
  };
  t.dialogs.push_back({CCaptureSettingDlg::IDD, setting});

  DialogTemplate playback{u"Playback", WS_POPUP, 0, 0, 400, 202, {}};
  // The output window is 256 units wide, 512 pixels, and the controls fill the column from 260 to
  // 398.
  playback.items = {
      {u"static", 1050, u"Output Window", SS_CENTER, 0, 0, 256, 202},
      {u"button", 1051, u"Storage", push, 260, 2, 138, 17},
      {u"listbox", 1055, u"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 260, 21, 138, 105},
      {u"button", 1052, u"PLAY", push, 260, 128, 44, 17},
      {u"button", 1053, u"STOP", push, 306, 128, 44, 17},
      {u"button", 1054, u"DEL", push, 353, 128, 44, 17},
      {u"button", 1056, u"Play Time", BS_GROUPBOX, 260, 147, 138, 26},
      {u"static", 1057, u"- - : - - : - -", SS_CENTER, 262, 157, 133, 10},
      {u"button", IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 260, 177, 138, 21},
  };
  t.dialogs.push_back({CPlaybackDlg::IDD, playback});

  // Centred on the 400 by 202 screen: 130 + 140 / 2 = 200 and 67 + 68 / 2 = 101.
  DialogTemplate wait{u"Capture", WS_POPUP | DS_MODALFRAME, 130, 67, 140, 68, {}};
  wait.items = {
      {u"static", 1058, u"Please, Wait....", SS_CENTER, 5, 13, 130, 10},
      {u"static", 1059, u"The captured image is being saved", SS_CENTER, 5, 25, 130, 10},
  };
  t.dialogs.push_back({CCaptureMsgDlg::IDD, wait});

  DialogTemplate device{u"Device Select", WS_POPUP, 0, 0, 400, 202, {}};
  // The order follows module types 1 to 5, with the exit button last. The line breaks take effect
  // through BS_MULTILINE below.
  const char16_t* captions[] = {u"MT9D112", u"TVP5150\nNTSC", u"TVP5150\nPAL", u"TW9900\nNTSC", u"TW9900\nPAL",
                                u"E X I T"};
  // Three columns and two rows: i = 4 falls in column 1, row 1, so button 1064 stands at 5 + 132 =
  // 137 and 4 + 67 = 71.
  for (int i = 0; i < 6; ++i)
    device.items.push_back({u"button", 1060 + i, captions[i], push | BS_MULTILINE, 5 + (i % 3) * 132, 4 + (i / 3) * 67,
                            125, 63});
  // Takes the id after the loop's last, 1065, and sits below the second row, which ends at 71 + 63
  // = 134.
  device.items.push_back({u"button", 1066, u"Small Size Mode", BS_AUTOCHECKBOX | WS_TABSTOP, 5, 143, 150, 17});
  t.dialogs.push_back({CDeviceSelectDlg::IDD, device});
  platform::user::AddResources(t);
}
