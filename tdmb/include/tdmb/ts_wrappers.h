// The free wrappers through which the T-DMB back end reaches the graph; each
// takes the state object first and ignores it. Only those in use so far.
#pragma once

#include "tdmb/ts_player.h"

int TsGetChannelType(CTDMBState* state);
BOOL TsSetTunerProperty(CTDMBState* state, DWORD id, TDMB_PROPERTY* record);
// Tuner property 3: the service to decode (words 1 and 2 service and sub-channel).
BOOL TsSetService(CTDMBState* state, TDMB_PROPERTY* record);
