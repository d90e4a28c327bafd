// The T-DMB back end's facade and the objects the shell's start-up reaches.
#pragma once

#include "kernel/types.h"
#include "mfc/cstring.h"
#include "tdmb/ts_player.h"

class CDTDMBPlayCtl {
 public:
  // COM on this thread, the three values kept, the
  // data-service parser started unless its window exists, and "QVX_TDMB_MSG"
  // 600 (init done) posted to the notify window. 1 on success.
  BOOL InitTDMB(DWORD a, DWORD b, DWORD c, HWND notify, DWORD reserved);
  // On a change of mode: play stops, this thread sleeps 1000 ms, then the
  // flag is stored.
  void SetOnlyTpegMode(BYTE flag);
  BOOL IsTpegOnlyMode() const { return m_bTpegOnly; }
  // The stored alert texts joined into one.
  void GetEWSText(CString& text);
  // Nonzero while TPEG data is on.
  BOOL GetTpegState() const { return m_bTpegState; }
  // First handler of the frame's fan-out; acts only on the T-DMB numbers.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}

  HWND m_hNotify = nullptr;
  DWORD m_dwInitValues[3] = {};  // what InitTDMB was handed
  BYTE m_bTpegOnly = 0;
  BYTE m_bTpegState = 0;
};

extern CDTDMBPlayCtl g_DTDMBPlayCtl;
extern int g_DmbVolumeTable[11];
