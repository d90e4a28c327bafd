// Rear-camera events and the command relay: two small handlers of the main
// frame's fan-out.
#pragma once

#include "kernel/types.h"

class RearCamEventHandler {
 public:
  // "WM_CAMIN_EVENT": 1,1 camera on; 0,2 camera off; anything else ignored.
  // Ignored in the first 3 s after start-up, and acted on only when the
  // board's camera status agrees with the event.
  void OnCamInEvent(UINT message, WPARAM wParam, LPARAM lParam);
  // What camera-on and camera-off do; camera-on while the camera is on does nothing.
  void CameraOn();
  void CameraOff();
  UINT GetMessageNumber() const { return m_nCamInEvent; }
  void RegisterMessage();

  BYTE m_bCameraOn = 0;

 private:
  UINT m_nCamInEvent = 0;
};

class CCommandRelay {
 public:
  // 9732..9735 do nothing; 9736 shows a subtitle text, taken only from
  // Omnideck's own process.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnVolumeChanged(int volume) {}
};

extern RearCamEventHandler g_RearCamEventHandler;
extern CCommandRelay g_CommandRelay;
