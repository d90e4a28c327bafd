/*
 * Keeps two equalizer settings, one rebuilt from a preset table and one changed by the user, and
 * copies one out on request. Index 5 asks for the user's setting, which counts only once
 * SetUserGain has enabled it.
 */
#include "playback/deq.h"

#include "kernel/debug.h"

CDeqSettings g_DEQParam;

namespace {

struct Preset {
  const char* name;
  BYTE enable;
  ULONG frequency[5], q[5], type[5];
  LONG gain[5];
};

const Preset kPresets[5] = {
    {"Off", 0, {62, 250, 1000, 4000, 16000}, {9, 9, 9, 9, 9}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
    {"ROCK", 1, {100, 600, 3000, 12000, 16000}, {9, 4, 7, 9, 9}, {0, 1, 1, 1, 1}, {6, -4, 4, 4, 0}},
    {"Classic", 1, {80, 320, 3000, 13000, 16000}, {9, 9, 6, 6, 9}, {0, 1, 1, 1, 1}, {2, 2, -1, -3, 0}},
    {"POP", 1, {100, 700, 5000, 14000, 16000}, {9, 4, 9, 9, 9}, {0, 1, 1, 2, 1}, {-1, 4, -1, -2, 0}},
    {"JAZZ", 1, {80, 220, 3000, 13000, 16000}, {4, 9, 9, 9, 9}, {1, 1, 1, 1, 1}, {5, 1, 3, 4, 0}},
};

void Fill(DEQ_PARAM& r, const Preset& p) {
  // Clears the fields that a preset doesn't carry.
  r = DEQ_PARAM{};
  r.enable = p.enable;
  for (int i = 0; i < 5; ++i) {
    r.frequency[i] = p.frequency[i];
    r.q[i] = p.q[i];
    r.type[i] = p.type[i];
    r.gain[i] = p.gain[i];
  }
}

}  // namespace

CDeqSettings::CDeqSettings() {
  Fill(m_current, kPresets[0]);
  // The user's setting starts as a copy of "Off", so its enable is 0.
  m_user = m_current;
}

DEQ_PARAM* CDeqSettings::GetPreset(DEQ_PARAM* out, UINT index) {
  if (index == 5 && m_user.enable) {
    printf("DEQ:[%d] : User EQ\n", 5);
    *out = m_user;
    return out;
  }
  // Without a user setting, 5 falls back to "Off". An index of 6 or more skips the fill and
  // returns the setting chosen last.
  if (index == 5) index = 0;
  if (index < 5) {
    Fill(m_current, kPresets[index]);
    printf("DEQ[%d] : %s\n", int(index), kPresets[index].name);
  }
  *out = m_current;
  return out;
}

// band runs from 0 to 4.
void CDeqSettings::SetUserGain(int band, LONG gain) {
  m_user.gain[band] = gain;
  m_user.enable = 1;
}
