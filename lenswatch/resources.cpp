// Lenswatch's resources: the main dialog 102, the capture settings 130, the
// playback list 131, the please-wait box 132, the device choice 135, icon 128.
#include "lenswatch.h"

void AddLenswatchResources() {
  using platform::user::DialogItem;
  using platform::user::DialogTemplate;
  platform::user::ResourceTable t;
  t.icons.push_back({128, HU_LENSWATCH_RES "/lenswatch.bmp"});
  const DWORD push = BS_PUSHBUTTON | WS_TABSTOP;

  DialogTemplate main{u"Lenswatch", WS_POPUP, 0, 0, 800, 480, {}};
  main.items = {
      {u"button", 1000, u"Exit", push, 605, 290, 185, 50},
      {u"button", 1001, u"RearCam", push, 410, 180, 185, 50},
      {u"button", 1002, u"AV-In", push, 605, 180, 185, 50},
      {u"button", 1003, u"B-VOYRA", push, 410, 235, 185, 50},
      {u"button", 1004, u"BlackBox", push, 605, 235, 185, 50},
      {u"button", 1005, u"FrontCam", push, 410, 290, 185, 50},
      // Hidden: the dialog paints the key colour there, so the video shows through.
      {u"static", 1006, u"Preview Window", SS_CENTER, 0, 0, 400, 480, 0, true},
      {u"button", 1007, u"Record Time", BS_GROUPBOX, 405, 5, 390, 40},
      {u"static", 1008, u"00:00:00", SS_CENTER, 410, 25, 380, 15},
      {u"button", 1009, u"Video Recording", BS_GROUPBOX, 405, 50, 390, 70},
      {u"static", 1010, u"Input Size : 320x240", SS_LEFT, 410, 70, 380, 20},
      {u"static", 1011, u"Frame Rate : 30", SS_LEFT, 410, 95, 380, 20},
      {u"static", 1012, u"Input Size : 1600x1200", SS_LEFT, 410, 145, 380, 25},
      {u"button", 1013, u"Capture", BS_GROUPBOX, 405, 125, 390, 50},
      {u"button", 1014, u"Crop", BS_GROUPBOX, 405, 345, 390, 130},
      {u"static", 1015, u"Left", SS_LEFT, 410, 363, 130, 24},
      {u"static", 1016, u"Right", SS_LEFT, 410, 392, 130, 24},
      {u"static", 1017, u"Top", SS_LEFT, 410, 421, 130, 24},
      {u"static", 1018, u"Bottom", SS_LEFT, 410, 450, 130, 24},
  };
  for (int i = 0; i < 4; ++i) {
    main.items.push_back({u"edit", 1070 + 2 * i, u"0", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 545, 360 + 29 * i, 110, 24});
    main.items.push_back({UPDOWN_CLASS, 1071 + 2 * i, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_HORZ, 660,
                          360 + 29 * i, 130, 24});
  }
  t.dialogs.push_back({CLenswatchDlg::IDD, main});

  DialogTemplate setting{u"Capture Setting", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 465, 290, {}};
  setting.items = {
      {u"button", 1090, u"File Format", BS_GROUPBOX, 5, 5, 150, 110},
      {u"button", 1020, u"MP4", BS_AUTORADIOBUTTON | WS_GROUP, 12, 25, 130, 24},
      {u"button", 1021, u"TS", BS_AUTORADIOBUTTON, 12, 52, 130, 24},
      {u"button", 1022, u"AVI", BS_AUTORADIOBUTTON, 12, 79, 130, 24},
      {u"button", 1091, u"Storage", BS_GROUPBOX | WS_GROUP, 5, 120, 150, 135},
      {u"button", 1023, u"NAND", BS_AUTORADIOBUTTON | WS_GROUP, 12, 140, 130, 24},
      {u"button", 1024, u"SD", BS_AUTORADIOBUTTON, 12, 166, 130, 24},
      {u"button", 1025, u"SATA", BS_AUTORADIOBUTTON, 12, 192, 130, 24},
      {u"button", 1026, u"OTG", BS_AUTORADIOBUTTON, 12, 218, 130, 24},
      {u"button", 1092, u"Video Size", BS_GROUPBOX | WS_GROUP, 160, 5, 150, 150},
      {u"button", 1027, u"320x240(30fps)", BS_AUTORADIOBUTTON | WS_GROUP, 167, 25, 140, 24},
      {u"button", 1028, u"320x240(15fps)", BS_AUTORADIOBUTTON, 167, 50, 140, 24},
      {u"button", 1029, u"640x480(10fps)", BS_AUTORADIOBUTTON, 167, 75, 140, 24},
      {u"button", 1030, u"Reserved1", BS_AUTORADIOBUTTON, 167, 100, 140, 24},
      {u"button", 1031, u"Reserved2", BS_AUTORADIOBUTTON, 167, 125, 140, 24},
      {u"button", 1093, u"Capture Size", BS_GROUPBOX | WS_GROUP, 160, 160, 150, 95},
      {u"button", 1035, u"1600x1200", BS_AUTORADIOBUTTON | WS_GROUP, 167, 180, 140, 24},
      {u"button", 1036, u"800x600", BS_AUTORADIOBUTTON, 167, 204, 140, 24},
      {u"button", 1037, u"320x240", BS_AUTORADIOBUTTON, 167, 228, 140, 24},
      {u"button", 1094, u"Audio Codec", BS_GROUPBOX | WS_GROUP, 315, 5, 145, 100},
      {u"button", 1032, u"MP3", BS_AUTORADIOBUTTON | WS_GROUP, 322, 25, 130, 24},
      {u"button", 1033, u"AAC", BS_AUTORADIOBUTTON, 322, 50, 130, 24},
      {u"button", 1034, u"WMA", BS_AUTORADIOBUTTON, 322, 75, 130, 24},
      {u"button", 1095, u"Video Codec", BS_GROUPBOX | WS_GROUP, 315, 110, 145, 75},
      {u"button", 1084, u"AVC", BS_AUTORADIOBUTTON | WS_GROUP, 322, 130, 130, 24},
      {u"button", 1085, u"MPEG4", BS_AUTORADIOBUTTON, 322, 155, 130, 24},
      {u"button", IDOK, u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 315, 200, 70, 30},
      {u"button", IDCANCEL, u"Cancel", push, 390, 200, 70, 30},
  };
  t.dialogs.push_back({CCaptureSettingDlg::IDD, setting});

  DialogTemplate playback{u"Playback", WS_POPUP, 0, 0, 800, 480, {}};
  playback.items = {
      {u"static", 1050, u"Output Window", SS_CENTER, 0, 0, 512, 480},
      {u"button", 1051, u"Storage", push, 520, 5, 275, 40},
      {u"listbox", 1055, u"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 520, 50, 275, 250},
      {u"button", 1052, u"PLAY", push, 520, 305, 88, 40},
      {u"button", 1053, u"STOP", push, 613, 305, 88, 40},
      {u"button", 1054, u"DEL", push, 706, 305, 88, 40},
      {u"button", 1056, u"Play Time", BS_GROUPBOX, 520, 350, 275, 60},
      {u"static", 1057, u"- - : - - : - -", SS_CENTER, 525, 372, 265, 24},
      {u"button", IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 520, 420, 275, 50},
  };
  t.dialogs.push_back({CPlaybackDlg::IDD, playback});

  DialogTemplate wait{u"Capture", WS_POPUP | DS_MODALFRAME, 260, 160, 280, 160, {}};
  wait.items = {
      {u"static", 1058, u"Please, Wait....", SS_CENTER, 10, 30, 260, 24},
      {u"static", 1059, u"The captured image is being saved", SS_CENTER, 10, 60, 260, 24},
  };
  t.dialogs.push_back({CCaptureMsgDlg::IDD, wait});

  DialogTemplate device{u"Device Select", WS_POPUP, 0, 0, 800, 480, {}};
  const char16_t* captions[] = {u"MT9D112", u"TVP5150\nNTSC", u"TVP5150\nPAL", u"TW9900\nNTSC", u"TW9900\nPAL",
                                u"E X I T"};
  for (int i = 0; i < 6; ++i)
    device.items.push_back({u"button", 1060 + i, captions[i], push | BS_MULTILINE, 10 + (i % 3) * 265, 10 + (i / 3) * 160,
                            250, 150});
  device.items.push_back({u"button", 1066, u"Small Size Mode", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 340, 300, 40});
  t.dialogs.push_back({CDeviceSelectDlg::IDD, device});
  platform::user::AddResources(t);
}
