// The five-band equaliser's presets and the record last applied.
#pragma once

#include "dshow/qvx.h"

// Presets 0 Off, 1 ROCK, 2 Classic, 3 POP, 4 JAZZ; 5 the user record when it
// is enabled, else Off; a larger index repeats the record last asked for.
class CDeqSettings {
 public:
  CDeqSettings();
  DEQ_PARAM* GetPreset(DEQ_PARAM* out, UINT index);
  int GetBandCount() const { return 5; }
  int GetMaxGain() const { return 12; }
  int GetMinGain() const { return -12; }
  LONG GetUserGain(int band) const { return m_user.gain[band]; }
  void SetUserGain(int band, LONG gain);
  const LONG* GetUserGains() const { return m_user.gain; }

  DEQ_PARAM m_current;
  DEQ_PARAM m_user;
};

extern CDeqSettings g_DEQParam;
