#include "tdmb/ts_player.h"

#include "tdmb/ts_wrappers.h"

CTsPlayer g_TsPlayer;
CTDMBState g_TDMBState;

// The tuner filter comes with the graph; until a graph holds one there is
// nothing to take a property.
BOOL CTsPlayer::SetTunerProperty(DWORD /*id*/, TDMB_PROPERTY* /*record*/) { return 0; }

int TsGetChannelType(CTDMBState*) { return g_TsPlayer.GetChannelType(); }
BOOL TsSetTunerProperty(CTDMBState*, DWORD id, TDMB_PROPERTY* record) {
  return g_TsPlayer.SetTunerProperty(id, record);
}
BOOL TsSetService(CTDMBState* state, TDMB_PROPERTY* record) { return TsSetTunerProperty(state, 3, record); }
