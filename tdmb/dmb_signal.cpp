// The T-DMB screen's signal monitor, volume and mute, the hidden signal
// readout and the slide display.
#include "dmb_internal.h"
#include "kernel/debug.h"
#include "screens/settings.h"
#include "shell/general_config.h"
#include "shell/module_trace.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"
#include "tdmb/tdmb_base.h"

using namespace dmbscreen;
using omnideck::TraceModuleCall;

namespace {
// The hidden readout's expected taps on the title region: left, left, right, right, left.
constexpr int kReadoutTaps[5] = {0, 0, 1, 1, 0};

// The slide that OnSLSDisplay would show: nothing in the unit sets it.
int s_slideWidth = 0, s_slideHeight = 0;
const BYTE* s_slidePixels = nullptr;
CString s_slideText;
}  // namespace

int DMBController::BerToLevel(DWORD pcBer) {
  if (pcBer >= 13000) return 0;
  if (pcBer >= 11000) return 1;
  if (pcBer >= 9000) return 2;
  if (pcBer >= 7000) return 3;
  if (pcBer >= 5000) return 4;
  if (pcBer >= 3000) return 5;
  return 6;
}

void DMBController::UpdateSignalLevel(BYTE force) {
  DWORD info[4] = {0, 0, 0, 0};
  g_DTDMBPlayCtl.GetSignalInfo(info);
  const int snr = int(info[0]);
  const DWORD ber = info[1];
  const double vber = 0;
  int level = BerToLevel(ber);
  DMBModuleState& m = g_DMBModule;
  if (force) {
    level = 0;
    m.noSignalCount = 6;
  }
  if (m_nLayout == DMB_FULL_VIEW)
    g_DMBView.SetSignalLevelFull(level);
  else
    g_DMBView.SetSignalLevel(level);
  g_GeneralConfigData.m_nDmbSignalLevel = uint32_t(level);
  g_SettingController.RefreshAll();
  CString readout;
  readout.Format(u"i-SNR [%d], pc-BER [%d],v-BER [%f]", snr, int(ber), vber);
  g_DMBWnd.SetLabelText(8, readout);
  if (m.readoutOn && m_nState == 4 && m_nLayout == DMB_MAIN_VIEW) g_DMBView.ShowSignalReadout();

  if (level == 0) {
    if (++m.noSignalCount > 6) {
      if (!m_bRescanPending) {
        m_bRescanPending = 1;
        ArmTimer(TID_DMB_RESCAN, 180000);
      }
      if (!m_bWeakSignalPending) {
        if (g_DTDMBPlayCtl.GetTotalChannelCount() >= 1 || !force) {
          m_bWeakSignalPending = 1;
          ArmTimer(TID_DMB_WEAK_TEXT, 5000);
        }
        ApplyVolume(0);
        m_bVolumeHeld = 1;
      }
      m.noSignalCount = m.goodSignalCount = 0;
      if (g_DTDMBPlayCtl.IsTpegOnlyMode() && !m_bTpegRescanPending) {
        m_bTpegRescanPending = 1;
        ArmTimer(TID_DMB_TPEG_RESCAN, 60000);
      }
    }
    return;
  }
  if (++m.goodSignalCount <= 5) return;
  m.noSignalCount = m.goodSignalCount = 0;
  if (m_bVolumeHeld == 1) {
    m_bVolumeHeld = 0;
    SetMute(BYTE(g_GeneralConfigData.IsDmbMute()));
  }
  if (g_DTDMBPlayCtl.IsTpegOnlyMode()) {
    m_bTpegRescanPending = 0;
    Kill(TID_DMB_TPEG_RESCAN);
  }
  if (g_DMBWnd.m_animation.GetMode() == ANIM_MODE_IMAGE && m_nScreenStatus == DMBSCREEN_WEAK_SIGNAL) {
    const UINT saved = g_DMBScreenState.m_nSavedStatus;
    if (m.playing && saved == DMBSCREEN_PLAYING) {
      m_nScreenStatus = DMBSCREEN_PLAYING;
      g_DMBView.UpdateGUIForPlayingMode();
    } else {
      const WCHAR* text = saved == DMBSCREEN_CHANGING_CHANNEL  ? DmbStatusText(DMBSCREEN_CHANGING_CHANNEL)
                          : saved == DMBSCREEN_SEARCH_COMPLETE ? DmbStatusText(DMBSCREEN_SEARCH_COMPLETE)
                                                               : u"";
      g_DMBView.ShowStatusLabel(text);
      m_nScreenStatus = saved;
      g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 1);
      g_DMBView.Redraw();
    }
  }
  m_bWeakSignalPending = 0;
  m_bRescanPending = 0;
  Kill(TID_DMB_WEAK_TEXT);
  Kill(TID_DMB_RESCAN);
}

void DMBController::SetMute(BYTE mute) {
  TraceModuleCall("DMBController::SetMute", mute);
  g_GeneralConfigData.SetDmbMute(mute);
  g_ShellManager.SaveGeneralConfig();
  const int volume = int(g_GeneralConfigData.GetDmbVolume());
  g_DMBView.UpdateMuteButtons(volume, BYTE(g_GeneralConfigData.IsDmbMute()));
  ApplyVolume(mute != 1 && volume != 0 ? volume : 0);
}

void DMBController::ApplyVolume(int level) {
  if (m_bVolumeHeld == 1) return;
  g_DTDMBPlayCtl.SetVolume(level);
}

BOOL DMBController::VolumeUp() {
  UINT v = g_GeneralConfigData.GetDmbVolume();
  if (v < 10) ++v;
  g_GeneralConfigData.SetDmbVolume(v);
  g_ShellManager.SaveGeneralConfig();
  SetMute(0);
  g_DMBView.SetVolumeLevelRedraw(int(v));
  return 1;
}

BOOL DMBController::VolumeDown() {
  UINT v = g_GeneralConfigData.GetDmbVolume();
  if (v > 10) v = 10;
  if (v > 0) --v;
  g_GeneralConfigData.SetDmbVolume(v);
  g_ShellManager.SaveGeneralConfig();
  SetMute(0);
  g_DMBView.SetVolumeLevelRedraw(int(v));
  return 1;
}

void DMBController::ResetVolume() {
  g_GeneralConfigData.SetDmbVolume(8);
  g_GeneralConfigData.SetDmbMute(0);
  g_DMBView.SetVolumeLevelRedraw(8);
  g_ShellManager.SaveGeneralConfig();
  g_ShellManager.SaveDmbConfig();
}

void DMBController::OnTitleTap(int kind) {
  DMBModuleState& m = g_DMBModule;
  if (!m.tapSequenceActive) {
    if (kind == kReadoutTaps[0]) {
      m.tapSequenceActive = 1;
      m.tapPosition = 1;
    }
    return;
  }
  if (kind != kReadoutTaps[m.tapPosition]) {
    m.tapSequenceActive = 0;
    m.tapPosition = 0;
    return;
  }
  if (++m.tapPosition == 5) {
    m.readoutOn = 1;
    m.tapSequenceActive = 0;
    m.tapPosition = 0;
    g_DMBView.ShowSignalReadout();
  }
}

void DMBController::OnSLSDisplay() {
  if (!InMode4() || !g_DMBModule.playing || g_DTDMBPlayCtl.GetPlayMode() != 1) return;
  platform::DebugPrintf("OnSLSDisplay \r\n");
  BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(m_pSlideHeader);
  *h = BITMAPINFOHEADER{};
  h->biSize = 40;
  h->biWidth = s_slideWidth;
  h->biHeight = s_slideHeight;
  h->biPlanes = 1;
  h->biBitCount = 24;
  if (s_slidePixels && s_slideWidth > 0 && s_slideHeight > 0) {
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(m_pSlideHeader);
    if (CUL2DMemDC* pic = g_DMBWnd.m_animation.GetMemDC(); pic->IsCreated())
      StretchDIBits(pic->GetSafeHdc(), 0, 0, 367, 290, 0, 0, s_slideWidth, s_slideHeight, s_slidePixels, info,
                    DIB_RGB_COLORS, SRCCOPY);
    if (g_DMBScreenState.m_slideSurface.IsCreated())
      StretchDIBits(g_DMBScreenState.m_slideSurface.GetSafeHdc(), 0, 0, 800, 480, 0, 0, s_slideWidth, s_slideHeight,
                    s_slidePixels, info, DIB_RGB_COLORS, SRCCOPY);
  }
  g_DMBScreenState.m_nSavedStatus = m_nScreenStatus;
  m_nScreenStatus = DMBSCREEN_PLAYING;
  g_DMBView.ShowSlideText(s_slideText);
  g_DMBView.Redraw();
}
