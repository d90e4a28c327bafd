// The back end's global objects, built in this order and destroyed in reverse.
#include "tdmb/filter_data.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_player.h"
#include "tdmb/ts_wrappers.h"

CTDMBLabelQueue g_TDMBAddedLabels;
CTDMBState g_TDMBState;
CTDMBVolume g_TDMBVolume;
CFilterData g_FilterData;
CTsPlayer g_TsPlayer(0, 6, 1, 0, 1);
CTDMBVideoOut g_TDMBVideoOut;
