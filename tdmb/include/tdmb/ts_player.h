// The TS player graph and the shared play state: only what the TPEG hand-off
// and the channel store use of them so far (the graph work completes them).
#pragma once

#include "kernel/types.h"

// A tuner property record: word 0 is not interpreted, words 1-3 carry values.
struct TDMB_PROPERTY {
  DWORD word[4];
};
static_assert(sizeof(TDMB_PROPERTY) == 16);

class CTsPlayer {
 public:
  // 1 DAB radio, 2 DMB television, 3 TPEG data only; -1 before any.
  void SetChannelType(int type) { m_nChannelType = type; }
  int GetChannelType() const { return m_nChannelType; }
  // 0 without a tuner in the graph; else the tuner's answer (1 when it took it).
  BOOL SetTunerProperty(DWORD id, TDMB_PROPERTY* record);

 private:
  int m_nChannelType = -1;
};

class CTDMBState {
 public:
  BOOL IsTpegOnlyMode() const { return m_bTpegOnly != 0; }
  void SetTpegOnlyMode(BYTE on) { m_bTpegOnly = on; }
  int GetPlayMode() const { return m_nPlayMode; }
  void SetPlayMode(int mode) { m_nPlayMode = mode; }

 private:
  int m_nPlayMode = 0;  // 1 DAB, 2 DMB
  BYTE m_bTpegOnly = 0;
};

extern CTsPlayer g_TsPlayer;
extern CTDMBState g_TDMBState;
