// Lenswatch's resources: the main dialog 102, the capture settings 130, the
// playback list 131, the please-wait box 132, the device choice 135, icon 128.
#include "lenswatch.h"

void AddLenswatchResources() {
  using platform::user::DialogItem;
  using platform::user::DialogTemplate;
  platform::user::ResourceTable t;
  t.icons.push_back({128, HU_LENSWATCH_RES "/lenswatch.bmp"});
  const DWORD push = BS_PUSHBUTTON | WS_TABSTOP;

  DialogTemplate main{u"Lenswatch", WS_POPUP, 0, 0, 320, 202, {}};
  main.items = {
      {u"button", 1000, u"Exit", push, 242, 122, 74, 21},
      {u"button", 1001, u"RearCam", push, 164, 76, 74, 21},
      {u"button", 1002, u"AV-In", push, 242, 76, 74, 21},
      {u"button", 1003, u"B-VOYRA", push, 164, 99, 74, 21},
      {u"button", 1004, u"BlackBox", push, 242, 99, 74, 21},
      {u"button", 1005, u"FrontCam", push, 164, 122, 74, 21},
      // Hidden: the dialog paints the key colour there, so the video shows through.
      {u"static", 1006, u"Preview Window", SS_CENTER, 0, 0, 160, 202, 0, true},
      {u"button", 1007, u"Record Time", BS_GROUPBOX, 162, 2, 156, 17},
      {u"static", 1008, u"00:00:00", SS_CENTER, 164, 11, 152, 6},
      {u"button", 1009, u"Video Recording", BS_GROUPBOX, 162, 21, 156, 30},
      {u"static", 1010, u"Input Size : 320x240", SS_LEFT, 164, 29, 152, 9},
      {u"static", 1011, u"Frame Rate : 30", SS_LEFT, 164, 40, 152, 8},
      {u"static", 1012, u"Input Size : 1600x1200", SS_LEFT, 164, 61, 152, 11},
      {u"button", 1013, u"Capture", BS_GROUPBOX, 162, 53, 156, 21},
      {u"button", 1014, u"Crop", BS_GROUPBOX, 162, 145, 156, 55},
      {u"static", 1015, u"Left", SS_LEFT, 164, 153, 52, 10},
      {u"static", 1016, u"Right", SS_LEFT, 164, 165, 52, 10},
      {u"static", 1017, u"Top", SS_LEFT, 164, 177, 52, 10},
      {u"static", 1018, u"Bottom", SS_LEFT, 164, 189, 52, 11},
  };
  for (int i = 0; i < 4; ++i) {
    main.items.push_back({u"edit", 1070 + 2 * i, u"0", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 218, 152 + 12 * i, 44, 10});
    main.items.push_back({UPDOWN_CLASS, 1071 + 2 * i, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_HORZ, 264,
                          152 + 12 * i, 52, 10});
  }
  t.dialogs.push_back({CLenswatchDlg::IDD, main});

  DialogTemplate setting{u"Capture Setting", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 186, 122, {}};
  setting.items = {
      {u"button", 1090, u"File Format", BS_GROUPBOX, 2, 2, 60, 46},
      {u"button", 1020, u"MP4", BS_AUTORADIOBUTTON | WS_GROUP, 5, 11, 52, 10},
      {u"button", 1021, u"TS", BS_AUTORADIOBUTTON, 5, 22, 52, 10},
      {u"button", 1022, u"AVI", BS_AUTORADIOBUTTON, 5, 33, 52, 10},
      {u"button", 1091, u"Storage", BS_GROUPBOX | WS_GROUP, 2, 51, 60, 56},
      {u"button", 1023, u"NAND", BS_AUTORADIOBUTTON | WS_GROUP, 5, 59, 52, 10},
      {u"button", 1024, u"SD", BS_AUTORADIOBUTTON, 5, 70, 52, 10},
      {u"button", 1025, u"SATA", BS_AUTORADIOBUTTON, 5, 81, 52, 10},
      {u"button", 1026, u"OTG", BS_AUTORADIOBUTTON, 5, 92, 52, 10},
      {u"button", 1092, u"Video Size", BS_GROUPBOX | WS_GROUP, 64, 2, 60, 63},
      {u"button", 1027, u"320x240(30fps)", BS_AUTORADIOBUTTON | WS_GROUP, 67, 11, 56, 10},
      {u"button", 1028, u"320x240(15fps)", BS_AUTORADIOBUTTON, 67, 21, 56, 10},
      {u"button", 1029, u"640x480(10fps)", BS_AUTORADIOBUTTON, 67, 32, 56, 10},
      {u"button", 1030, u"Reserved1", BS_AUTORADIOBUTTON, 67, 42, 56, 10},
      {u"button", 1031, u"Reserved2", BS_AUTORADIOBUTTON, 67, 53, 56, 10},
      {u"button", 1093, u"Capture Size", BS_GROUPBOX | WS_GROUP, 64, 67, 60, 40},
      {u"button", 1035, u"1600x1200", BS_AUTORADIOBUTTON | WS_GROUP, 67, 76, 56, 10},
      {u"button", 1036, u"800x600", BS_AUTORADIOBUTTON, 67, 86, 56, 10},
      {u"button", 1037, u"320x240", BS_AUTORADIOBUTTON, 67, 96, 56, 10},
      {u"button", 1094, u"Audio Codec", BS_GROUPBOX | WS_GROUP, 126, 2, 58, 42},
      {u"button", 1032, u"MP3", BS_AUTORADIOBUTTON | WS_GROUP, 129, 11, 52, 10},
      {u"button", 1033, u"AAC", BS_AUTORADIOBUTTON, 129, 21, 52, 10},
      {u"button", 1034, u"WMA", BS_AUTORADIOBUTTON, 129, 32, 52, 10},
      {u"button", 1095, u"Video Codec", BS_GROUPBOX | WS_GROUP, 126, 46, 58, 32},
      {u"button", 1084, u"AVC", BS_AUTORADIOBUTTON | WS_GROUP, 129, 55, 52, 10},
      {u"button", 1085, u"MPEG4", BS_AUTORADIOBUTTON, 129, 65, 52, 10},
      {u"button", IDOK, u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 126, 84, 28, 13},
      {u"button", IDCANCEL, u"Cancel", push, 156, 84, 28, 13},
  };
  t.dialogs.push_back({CCaptureSettingDlg::IDD, setting});

  DialogTemplate playback{u"Playback", WS_POPUP, 0, 0, 320, 202, {}};
  playback.items = {
      {u"static", 1050, u"Output Window", SS_CENTER, 0, 0, 205, 202},
      {u"button", 1051, u"Storage", push, 208, 2, 110, 17},
      {u"listbox", 1055, u"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 208, 21, 110, 105},
      {u"button", 1052, u"PLAY", push, 208, 128, 35, 17},
      {u"button", 1053, u"STOP", push, 245, 128, 35, 17},
      {u"button", 1054, u"DEL", push, 282, 128, 36, 17},
      {u"button", 1056, u"Play Time", BS_GROUPBOX, 208, 147, 110, 26},
      {u"static", 1057, u"- - : - - : - -", SS_CENTER, 210, 157, 106, 10},
      {u"button", IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 208, 177, 110, 21},
  };
  t.dialogs.push_back({CPlaybackDlg::IDD, playback});

  DialogTemplate wait{u"Capture", WS_POPUP | DS_MODALFRAME, 104, 67, 112, 68, {}};
  wait.items = {
      {u"static", 1058, u"Please, Wait....", SS_CENTER, 4, 13, 104, 10},
      {u"static", 1059, u"The captured image is being saved", SS_CENTER, 4, 25, 104, 10},
  };
  t.dialogs.push_back({CCaptureMsgDlg::IDD, wait});

  DialogTemplate device{u"Device Select", WS_POPUP, 0, 0, 320, 202, {}};
  const char16_t* captions[] = {u"MT9D112", u"TVP5150\nNTSC", u"TVP5150\nPAL", u"TW9900\nNTSC", u"TW9900\nPAL",
                                u"E X I T"};
  for (int i = 0; i < 6; ++i)
    device.items.push_back({u"button", 1060 + i, captions[i], push | BS_MULTILINE, 4 + (i % 3) * 106, 4 + (i / 3) * 67,
                            100, 63});
  device.items.push_back({u"button", 1066, u"Small Size Mode", BS_AUTOCHECKBOX | WS_TABSTOP, 4, 143, 120, 17});
  t.dialogs.push_back({CDeviceSelectDlg::IDD, device});
  platform::user::AddResources(t);
}
