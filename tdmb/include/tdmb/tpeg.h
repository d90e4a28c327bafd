// The hand-off of the TPEG and TDC decoders ("Tpegdec_tdc.dll", "Tdcdec.dll")
// to the navigation window "NaVo": start and stop announced by the registered
// message "WM_DMBANTLV" (wParam 1 started, 0 stopped), and each finished output
// file by a WM_COPYDATA notice, TPEG_FILE_NOTICE (wParam 0; dwData the data kind, cbData twice
// the path's length without the terminator, lpData the UTF-16 path
// "<transfer path>\<file>").
#pragma once

#include "kernel/types.h"
#include "tdmb/ts_player.h"

// The decoders' output files, in table order.
extern const WCHAR* const g_TpegFileNames[15];

class CTpegControl {
 public:
  // Initialises both libraries; 0 at the first failing step (nothing undone).
  BOOL InitTpegModule(DWORD arg);
  // Stops decoding and releases both libraries; always 1.
  BOOL UninitTpegModule();
  // 0 while started (nothing called) or when a decoder fails to start.
  BOOL StartTpeg();
  // Stops both decoders from either state.
  BOOL StopTpeg();
  // Tunes the current channel's TPEG service and starts or stops decoding.
  BOOL SetTpegTune(TDMB_PROPERTY record, DWORD Ensemble_Id);
  // 1012 and 1013 start, 1005 stops; any other code returns 1.
  BOOL OnTpegCommand(int code, DWORD unused);
  // Sends (message, wParam, 0) to "NaVo" when that window exists.
  void SendDmbAntlv(UINT message, WPARAM wParam, LPARAM unused);
  // One decoder event: noted, its notice sent, then acknowledged.
  void OnDecoderEvent(int code, DWORD token);
  void SendDataToNavi(DWORD token, int code);

  BYTE m_bTpegStarted = 0;
  DWORD m_dwEventToken = 0;
  int m_nEventCode = 0;
};

extern CTpegControl g_TpegControl;

// Registered with the decoder; a null p drops the event unacknowledged.
void TpegEventCallback(void* p, int code, DWORD token);
