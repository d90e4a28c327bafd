/*
 * Turns sixteen fixed names into window message numbers, which are the same in every program that
 * registers the same string. Register pairs the name table with the member slots by position, so
 * both must keep one order.
 */
#include "shell/messages.h"

#include "user/messages.h"

const WCHAR* const StandardMessageSet::kNames[16] = {
    u"WM_DMBANTLV",
    u"QVX_TDMB_MSG",
    u"RUNNING_MSG",
    u"SOLVANGTREKON_MSG_BROADCAST",
    u"CHANGE_MODE",
    u"QVX_TDMB_AUDIOCHANGE_MSG",
    u"QVX_TDMB_RECONFIG_MSG",
    u"QVX_TDMB_RESET_CHANNEL_MSG",
    u"QVX_MULTIMEDIA_RESIZE_MSG",
    u"QVX_MULTIMEDIA_CLOSE_MSG",
    u"DSHOW_GRAPH_NOTIFY",
    u"QVX_TDMB_EWS_MSG",
    u"QV_SUSPEND_ACK",
    u"QV_MAP_UPDATE_ACK",
    u"SCAN_COMPLETED_MSG",
    u"QVX_TDMB_SCAN_MSG",
};

void StandardMessageSet::Register() {
  UINT* slots[16] = {&dmbAntlv,    &qvxTdmb,         &running,         &solvangBroadcast, &changeMode, &audioChange,
                     &reconfig,    &resetChannel,    &multimediaResize, &multimediaClose, &graphNotify, &ews,
                     &suspendAck,  &mapUpdateAck,    &scanCompleted,   &scan};
  // RegisterWindowMessageW returns 0 on failure, and that 0 then lands in the slot.
  for (int i = 0; i < 16; ++i) *slots[i] = RegisterWindowMessageW(kNames[i]);
}
