// The back end's globals in their construction order (one file, so the order
// holds); destroyed in reverse.
#include "tdmb/filter_data.h"
#include "tdmb/play_control.h"
#include "tdmb/playctl.h"
#include "tdmb/scan_control.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_player.h"
#include "tdmb/ts_wrappers.h"

CTDMBLabelQueue g_TDMBAddedLabels;
CDTDMBPlayCtl g_DTDMBPlayCtl;
CTDMBState g_TDMBState;
CTDMBVolume g_TDMBVolume;
CScanControl g_ScanControl;
CFilterData g_FilterData;
CTDMBPlayControl g_TDMBPlayControl;
CTDMBVideoWindow g_TDMBVideoWindow;
CTsPlayer g_TsPlayer(0, 6, 1, 0, 1);
CTDMBVideoOut g_TDMBVideoOut;
