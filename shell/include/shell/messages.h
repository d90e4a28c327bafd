// Registered window messages shared by the modules, the drivers and the other
// programs, and the shell's private message numbers.
#pragma once

#include "kernel/types.h"

// The standard set: sixteen names that many module files register, in this
// order, each into its own copy. One name gives one number in the whole root.
struct StandardMessageSet {
  UINT dmbAntlv = 0;         // "WM_DMBANTLV"
  UINT qvxTdmb = 0;          // "QVX_TDMB_MSG"
  UINT running = 0;          // "RUNNING_MSG"
  UINT solvangBroadcast = 0; // "SOLVANGTREKON_MSG_BROADCAST"
  UINT changeMode = 0;       // "CHANGE_MODE"
  UINT audioChange = 0;      // "QVX_TDMB_AUDIOCHANGE_MSG"
  UINT reconfig = 0;         // "QVX_TDMB_RECONFIG_MSG"
  UINT resetChannel = 0;     // "QVX_TDMB_RESET_CHANNEL_MSG"
  UINT multimediaResize = 0; // "QVX_MULTIMEDIA_RESIZE_MSG"
  UINT multimediaClose = 0;  // "QVX_MULTIMEDIA_CLOSE_MSG"
  UINT graphNotify = 0;      // "DSHOW_GRAPH_NOTIFY"
  UINT ews = 0;              // "QVX_TDMB_EWS_MSG"
  UINT suspendAck = 0;       // "QV_SUSPEND_ACK"
  UINT mapUpdateAck = 0;     // "QV_MAP_UPDATE_ACK"
  UINT scanCompleted = 0;    // "SCAN_COMPLETED_MSG"
  UINT scan = 0;             // "QVX_TDMB_SCAN_MSG"

  // Registers the sixteen names in order.
  void Register();
  static const WCHAR* const kNames[16];
};

// Private messages of the shell.
#define WM_SD_INSERTED 9742
#define WM_SD_REMOVED 9743
#define WM_USB_CHANGED 9744
#define WM_SCENARIO 9750
#define WM_VOYRA_VIDEO_STATUS 1536

// Start-up work of the module files, by their place in the program's link order.
enum StartupRow {
  kRowChromakey = 1,
  kRowApplication,
  kRowMainFrame,
  kRowClickSound,
  kRowScenarioController,
  kRowSkin,
  kRowCommandRelay,
  kRowGeneralConfig,
  kRowStorageStatus,
  kRowShellManager,
  kRowRearguide,
  kRowRearCamEvents,
  kRowNaviBar,
  kRowMusicScreen,
  kRowMovieScreen,
  kRowMainMenu,
  kRowAvin,
  kRowDmbScreen,
  kRowScreenSaver,
  kRowAvOut,
  kRowTextPopup,
  kRowFbt,
  kRowPopup,
  kRowNotice,
  kRowRemoteKeys,
  kRowVoyra,
  kRowSettings,
  kRowPhoto,
  kRowNavo,
  kRowDeviceControl,
  kRowMoviePlayback,
  kRowTdmbBackEnd,
  kRowMusicPlayback,
  kRowCameraPreview,
};
