// The remote keys: the key table, deferred actions on frame timers, volume
// with the speed-volume floor, brightness by the hour, layout and back keys.
#pragma once

#include "kernel/types.h"
#include "user/windows.h"

// Frame timers of the remote keys' deferred actions.
#define TID_KEY_VOLUME_UP 5135
#define TID_KEY_VOLUME_DOWN 5136
#define TID_KEY_MUTE 5137
#define TID_KEY_NAVI 5138
#define TID_KEY_MAINMENU 5139
#define TID_KEY_DMB 5140
#define TID_KEY_MUSIC 5141
#define TID_KEY_MOVIE 5142
#define TID_KEY_PHOTO 5143
#define TID_KEY_BACK 5146
#define TID_KEY_OK 5147
#define TID_KEY_NAVI_INDEX0 5148
#define TID_KEY_NAVI_INDEX1 5149

// The key code reserved for service: the current alert to AlertPane as a test,
// only while "\SDMMC DISK\kavo.mirt" exists.
#define REMOTE_KEY_SERVICE_ALERT 200

class RemoteKeyController {
 public:
  // Called only with the number "WM_REMOKEYEVENT" registers to.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void VolumeUp();
  void VolumeDown();
  void ToggleMute();
  void LayoutKeyA();
  void LayoutKeyB();
  void BackKey();
  // The volume of the current screen shown again; after a mute change the
  // settings screen refreshes its whole page.
  void RefreshVolumeDisplay(BOOL muteChanged);

 private:
  void NavigationKey(UINT timer, int index);
  void BrightnessKey(BOOL up);
};

extern RemoteKeyController g_RemoteKeyController;
