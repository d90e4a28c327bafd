// What the scenario steps call of the T-DMB screen, until its own work:
// each call is traced and keeps the state the shell reads back.
#include "shell/general_config.h"
#include "shell/module_trace.h"
#include "shell/records.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"

using omnideck::TraceModuleCall;

DMBScreenState g_DMBScreenState;

// These methods cast UINT arguments to long before handing them to TraceModuleCall.
void DMBController::LockInput(UINT ms) { TraceModuleCall("DMBController::LockInput", long(ms)); }
void DMBController::ShowMainLayout() { TraceModuleCall("DMBController::ShowMainLayout"); }
void DMBController::ShowHalfLayout() { TraceModuleCall("DMBController::ShowHalfLayout"); }
void DMBController::StopScanning() { TraceModuleCall("DMBController::StopScanning"); }
void DMBController::StopAndSave() {
  TraceModuleCall("DMBController::StopAndSave");
  m_nState = 6;
}
void DMBController::EnterTpegOnlyMode() {
  TraceModuleCall("DMBController::EnterTpegOnlyMode");
  // The flag is kept by g_DTDMBPlayCtl rather than in a field of this controller, so a reader of
  // TPEG-only mode has to look at the play control object.
  g_DTDMBPlayCtl.SetOnlyTpegMode(1);
}
void DMBController::LeaveTpegOnlyMode() { TraceModuleCall("DMBController::LeaveTpegOnlyMode"); }
void DMBController::HideVideo() { TraceModuleCall("DMBController::HideVideo"); }
void DMBController::SetRenderRect(int x, int y, int w, int h) {
  // The trace receives x and y alone; the width and height of a call can be read back from
  // m_renderRect but not from the trace.
  TraceModuleCall("DMBController::SetRenderRect", x, y);
  m_renderRect = RECT{x, y, w, h};
}
void DMBController::SetVideoScreen(UINT layout) { TraceModuleCall("DMBController::SetVideoScreen", long(layout)); }
void DMBController::LoadChannelList() {
  TraceModuleCall("DMBController::LoadChannelList");
  // The list kind decides which saved position becomes current. DMB_LIST_DAB takes m_nDabIndex,
  // and any other kind falls to m_nDmbIndex. With a DAB index of 4 and a DMB index of 9, a DAB
  // list yields 4. The index is copied without a range check against the list.
  g_DMBScreenState.m_nCurrentChannel = g_DMBConfig.m_nListKind == DMB_LIST_DAB ? g_DMBConfig.m_nDabIndex
                                                                                 : g_DMBConfig.m_nDmbIndex;
}
void DMBController::StartScan() {
  TraceModuleCall("DMBController::StartScan");
  m_nScreenStatus = 2;
}
void DMBController::ChangeChannel(int index) { TraceModuleCall("DMBController::ChangeChannel", index); }
void DMBController::SetMute(BYTE mute) {
  TraceModuleCall("DMBController::SetMute", mute);
  // The mute value goes unchanged into the general configuration, so it outlives this controller's
  // own fields and is read back from there.
  g_GeneralConfigData.SetDmbMute(mute);
}

void DMBView::RefreshStatus() { TraceModuleCall("DMBView::RefreshStatus"); }
void DMBView::ShowFullLayout() { TraceModuleCall("DMBView::ShowFullLayout"); }
void DMBView::SetStatusText(UINT status) { TraceModuleCall("DMBView::SetStatusText", long(status)); }
void DMBView::ShowStatusPicture(int mode) { TraceModuleCall("DMBView::ShowStatusPicture", mode); }
void DMBView::UpdateGUIForPlayingMode() { TraceModuleCall("DMBView::UpdateGUIForPlayingMode"); }

