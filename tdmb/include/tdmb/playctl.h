// The T-DMB back end's facade and the objects the shell's start-up reaches.
#pragma once

#include "kernel/types.h"

// The values InitTDMB hands the back end.
struct CTDMBState {
  DWORD m_nValue[3] = {};
};

// The stream player; its volume table comes from "DmbVolume.cfg".
class CTsPlayer {
 public:
  void Construct();
};

class CDTDMBPlayCtl {
 public:
  // COM on this thread, the three values into the state object, the
  // data-service parser started unless its window exists, and "QVX_TDMB_MSG"
  // 600 (init done) posted to the notify window. 1 on success.
  BOOL InitTDMB(DWORD a, DWORD b, DWORD c, HWND notify, DWORD reserved);
  // On a change of mode: play stops, this thread sleeps 1000 ms, then the
  // flag is stored.
  void SetOnlyTpegMode(BYTE flag);
  BOOL IsTpegOnlyMode() const { return m_bTpegOnly; }
  // First handler of the frame's fan-out; acts only on the T-DMB numbers.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}

  HWND m_hNotify = nullptr;
  BYTE m_bTpegOnly = 0;
};

extern CDTDMBPlayCtl g_DTDMBPlayCtl;
extern CTDMBState g_TDMBState;
extern CTsPlayer g_TsPlayer;
extern int g_DmbVolumeTable[11];
