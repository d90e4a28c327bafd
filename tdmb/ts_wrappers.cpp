/*
 * Gives the rest of the program plain functions over the single player object g_TsPlayer, and
 * builds volume control on top of them. The CTDMBState argument does not select a player: it is
 * read only to tell TPEG-only mode from normal mode and to supply a default renderer record.
 * Results come back from the player unchanged in nearly every wrapper. The CTDMBVolume methods
 * keep the level in the object and push it through TsSetAudioProperty, while QueryBoard bypasses
 * the player and talks to a device driver directly.
 */
#include "tdmb/ts_wrappers.h"

#include "kernel/devices.h"
#include "kernel/files.h"

void TsSetNotifyWindow(CTDMBState*, HWND window) { g_TsPlayer.SetNotifyWindow(window); }
HWND TsGetNotifyWindow(CTDMBState*) { return g_TsPlayer.GetNotifyWindow(); }
void TsSetChromaKey(CTDMBState*, BYTE red, BYTE green, BYTE blue) { g_TsPlayer.SetChromaKey(red, green, blue); }
DWORD TsGetChromaKey(CTDMBState*) { return g_TsPlayer.GetChromaKey(); }
void TsSetTunerParams(CTDMBState*, DWORD p, DWORD q, BYTE r) { g_TsPlayer.SetTunerParams(p, q, r); }
BOOL TsIsMapPIP(CTDMBState*) { return g_TsPlayer.mbMapPIP != 0; }
// Ignores the setting and reports success without touching the player.
BOOL TsSetRendererSetting(CTDMBState*, DWORD) { return 1; }
int TsGetChannelType(CTDMBState*) { return g_TsPlayer.GetChannelType(); }
BOOL TsStopGraph(CTDMBState*) { return g_TsPlayer.StopGraph(); }
BOOL TsResume(CTDMBState*) { return g_TsPlayer.Resume(); }
BOOL TsTogglePause(CTDMBState*) { return g_TsPlayer.TogglePause(); }
// The option travels in word[1] of an otherwise zeroed record, sent as property 22.
BOOL TsSetTunerOption(CTDMBState*, BYTE option) {
  TDMB_PROPERTY r{};
  r.word[1] = option;
  return g_TsPlayer.SetTunerProperty(22, &r);
}
BOOL TsCreateGraph(CTDMBState*) { return g_TsPlayer.CreateGraphBuilder(); }
BOOL TsDestroyGraph(CTDMBState*) { return g_TsPlayer.DestroyGraphBuilder(); }
// The property id depends on the player's signal kind: 12 when it is nonzero, 8 when it is zero.
BOOL TsGetSignalRecord(CTDMBState*, TDMB_PROPERTY* record) {
  return g_TsPlayer.GetTunerProperty(g_TsPlayer.GetSignalKind() ? 12 : 8, record);
}
BOOL TsSetTunerProperty(CTDMBState*, DWORD id, TDMB_PROPERTY* record) { return g_TsPlayer.SetTunerProperty(id, record); }
BOOL TsGetTunerProperty(CTDMBState*, DWORD id, TDMB_PROPERTY* record) { return g_TsPlayer.GetTunerProperty(id, record); }
BOOL TsSetFrequency(CTDMBState* s, TDMB_PROPERTY* r) { return TsSetTunerProperty(s, 1, r); }
BOOL TsGetFrequency(CTDMBState* s, TDMB_PROPERTY* r) { return TsGetTunerProperty(s, 2, r); }
BOOL TsSetService(CTDMBState* s, TDMB_PROPERTY* r) { return TsSetTunerProperty(s, 3, r); }
BOOL TsGetService(CTDMBState* s, TDMB_PROPERTY* r) { return TsGetTunerProperty(s, 4, r); }
BOOL TsGetScanRange(CTDMBState* s, TDMB_PROPERTY* r) { return TsGetTunerProperty(s, 5, r); }
// Goes through the getter although it is named as an action, so the record is handed to
// GetTunerProperty with id 19.
BOOL TsScan(CTDMBState* s, TDMB_PROPERTY* r) { return TsGetTunerProperty(s, 19, r); }
BOOL TsSetAudioProperty(CTDMBState*, DWORD code, const int* value) { return g_TsPlayer.SetAudioProperty(code, value); }
BOOL TsGetAudioProperty(CTDMBState*, DWORD code, int* out) { return g_TsPlayer.GetAudioProperty(code, out); }
void TsGetDLSText(CTDMBState*, WCHAR* out) { g_TsPlayer.GetDLSText(out); }
void TsSetDLSText(CTDMBState*, const WCHAR* text) { g_TsPlayer.OnDLSText(text); }
BOOL TsSetParserProperty(CTDMBState*, DWORD value) { return g_TsPlayer.SetParserProperty(value); }
// TPEG-only mode has its own connect call; TsCreateFilters branches on the same test, so the mode
// must not change between the two calls.
BOOL TsConnectFilters(CTDMBState* s) {
  return s->IsTpegOnlyMode() ? g_TsPlayer.ConnectDATAFilters() : g_TsPlayer.ConnectFilters();
}
BOOL TsDisconnectFilters(CTDMBState*) { return g_TsPlayer.DisconnectFilters(); }
BOOL TsCreateFilters(CTDMBState* s, int channelType) {
  if (s->IsTpegOnlyMode()) return g_TsPlayer.CreateDataFilter();
  return g_TsPlayer.CreateFilters(channelType);
}
// Disconnects with the call that matches the mode, then removes. The disconnect result is dropped,
// so the caller learns only whether the removal succeeded.
BOOL TsDisconnectAndRemove(CTDMBState* s) {
  if (s->IsTpegOnlyMode())
    g_TsPlayer.DisconnectDATAFilters();
  else
    g_TsPlayer.DisconnectFilters();
  return g_TsPlayer.DisconnectAndRemove();
}
BOOL TsSetAVParameter(CTDMBState*, const TDMB_CHANNEL* channel) { return g_TsPlayer.SetAVParameter(channel); }
// A null record means "use the one held by the state". It is copied into a local, which stays
// alive until the player call returns.
BOOL TsApplyRendererRecord(CTDMBState* s, const TDMB_RENDERER_RECORD* record) {
  TDMB_RENDERER_RECORD own;
  if (!record) {
    s->GetRendererRecord(&own);
    record = &own;
  }
  return g_TsPlayer.SetVideoRendererFlag(record);
}
BOOL TsGetRendererRecord(CTDMBState*, TDMB_RENDERER_RECORD* out) { return g_TsPlayer.GetRendererRecord(out); }
BOOL TsGetVideoSize(CTDMBState*, int* width, int* height) { return g_TsPlayer.GetVideoSize(width, height); }
BOOL TsGetGraphEvent(CTDMBState*, long* code) { return g_TsPlayer.GetGraphEvent(code); }
BOOL TsSetRendererChromakeyValue(CTDMBState*) { return g_TsPlayer.SetRendererChromakeyValue(); }
BOOL TsRemoveVideoPath(CTDMBState*) { return g_TsPlayer.RemoveVideoPath(); }
BOOL TsKeepDataPathOnly(CTDMBState*) { return g_TsPlayer.KeepDataPathOnly(); }
BOOL TsStop(CTDMBState*) { return g_TsPlayer.Stop(); }
BOOL TsRun(CTDMBState*) { return g_TsPlayer.Run(); }
BOOL TsPause(CTDMBState*) { return g_TsPlayer.Pause(); }
int TsGetState(CTDMBState*) { return g_TsPlayer.GetState(); }

void CTDMBVolume::Apply() { TsSetAudioProperty(&g_TDMBState, TDMB_AUDIO_VOLUME, &m_nLevel); }

void CTDMBVolume::SetLevel(int level) {
  m_nLevel = level;
  Apply();
}

// Muting leaves m_nLevel alone, so unmuting only has to send the stored level again.
void CTDMBVolume::SetMute(BOOL on) {
  if (on) {
    int zero = 0;
    TsSetAudioProperty(&g_TDMBState, TDMB_AUDIO_MUTE, &zero);
  } else {
    Apply();
  }
}

// Sends the second level when which is 1 and the main level for any other value; neither stored
// level changes.
void CTDMBVolume::ApplyLevel(int which) {
  TsSetAudioProperty(&g_TDMBState, TDMB_AUDIO_VOLUME, which == 1 ? &m_nSecondLevel : &m_nLevel);
}

// Stops at 0: from 1 it goes to 0, and a further call stays at 0 but still sends the level.
int CTDMBVolume::VolumeDown() {
  if (m_nLevel > 0) --m_nLevel;
  Apply();
  return m_nLevel;
}

int CTDMBVolume::VolumeUp() {
  ++m_nLevel;
  Apply();
  return m_nLevel;
}

BOOL CTDMBVideoOut::UpdateVideoOutput(BOOL) { return 0; }

// Opens the driver for this one query and closes it again. A result of 0 also stands for a failed
// open or a failed control call.
DWORD CTDMBVideoOut::QueryBoard() {
  HANDLE h = CreateFileW(u"QBI1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD out = 0, returned = 0;
  // Clears the buffer on failure, so a partly written value is not returned.
  if (!DeviceIoControl(h, 0x88542F0C, nullptr, 0, &out, sizeof out, &returned, nullptr)) out = 0;
  CloseHandle(h);
  return out;
}
