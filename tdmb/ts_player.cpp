#include "tdmb/ts_player.h"

#include <cstring>
#include <string_view>

#include "kernel/clock.h"
#include "kernel/strings.h"
#include "tdmb/tdmb_base.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_wrappers.h"
#include "user/windows.h"

std::unique_ptr<ITDMBTuner> MakeScriptedTuner();

namespace {
TDMBTunerFactory g_factory = &MakeScriptedTuner;
}

void SetTDMBTunerFactory(TDMBTunerFactory factory) { g_factory = factory ? factory : &MakeScriptedTuner; }

CTsPlayer::CTsPlayer(BYTE p13, DWORD p14, DWORD p15, BYTE signalKind, int /*unused*/)
    : m_bTunerParam13(p13), m_dwTunerParam14(p14), m_dwTunerParam15(p15), m_bSignalKind(signalKind) {}

CTsPlayer::~CTsPlayer() = default;

BOOL CTsPlayer::CreateGraphBuilder() {
  if (!m_bGraph) {
    m_bGraph = true;
    m_nGraphState = 0;
  }
  return CreateTunerFilter();
}

BOOL CTsPlayer::CreateTunerFilter() {
  if (!m_bGraph || m_pTuner) return 0;
  m_pTuner = g_factory();
  if (!m_pTuner) return 0;
  TDMB_PROPERTY r{};
  r.word[1] = m_bTunerParam13;
  m_pTuner->SetProperty(13, &r);
  r = {};
  r.word[1] = m_dwTunerParam14;
  r.word[2] = m_bSignalKind;
  m_pTuner->SetProperty(14, &r);
  r = {};
  r.word[1] = m_dwTunerParam15;
  m_pTuner->SetProperty(15, &r);
  m_nLastBandCode = 0;
  m_nLastBandWord = 0;
  return 1;
}

BOOL CTsPlayer::RemoveTunerFilter() {
  m_pTuner.reset();
  return 1;
}

BOOL CTsPlayer::DestroyGraphBuilder() {
  RemoveTunerFilter();
  Sleep(2000);
  DbgPrintColor(33, u"[%s - %d", u"CTsPlayer::DestroyGraphBuilder", 147);
  m_bGraph = false;
  m_nGraphState = 0;
  return 1;
}

BOOL CTsPlayer::SetTunerProperty(DWORD id, TDMB_PROPERTY* record) {
  if (!m_pTuner) return 0;
  return m_pTuner->SetProperty(id, record) ? 1 : 0;
}

BOOL CTsPlayer::GetTunerProperty(DWORD id, TDMB_PROPERTY* record) {
  if (!m_pTuner) return 0;
  return m_pTuner->GetProperty(id, record) ? 1 : 0;
}

BOOL CTsPlayer::SetBand(TDMB_PROPERTY* record) {
  if (!record) return 0;
  int code = int(record->word[1]), word = int(record->word[2]);
  if (code == m_nLastBandCode && word == m_nLastBandWord) return 1;
  m_nLastBandCode = code;
  m_nLastBandWord = word;
  return SetTunerProperty(0, record);
}

BOOL CTsPlayer::GetAudioChange(TDMB_AUDIO_CHANGE* out) {
  if (!m_pTuner) return 0;
  return m_pTuner->GetAudioChange(out);
}

BOOL CTsPlayer::SetAudioProperty(DWORD code, const int* value) {
  if (code == TDMB_AUDIO_VOLUME && value) m_nVolumeStep = *value < 0 ? 0 : (*value > 10 ? 10 : *value);
  if (code == TDMB_AUDIO_MUTE) m_nVolumeStep = 0;
  return 0;
}

BOOL CTsPlayer::GetAudioProperty(DWORD code, int* out) {
  if (!out) return 0;
  if (code == TDMB_AUDIO_VOLUME) *out = m_nVolumeStep;
  if (code == TDMB_AUDIO_STEPS) *out = 11;
  return 0;
}

BOOL CTsPlayer::Run() {
  if (!m_bGraph) return 0;
  m_nGraphState = 1;
  return 1;
}

BOOL CTsPlayer::Pause() {
  if (!m_bGraph) return 0;
  m_nGraphState = 2;
  return 1;
}

BOOL CTsPlayer::Stop() {
  if (!m_bGraph) return 0;
  m_nGraphState = 0;
  return 1;
}

int CTsPlayer::GetState() { return m_bGraph ? m_nGraphState : 4; }

BOOL CTsPlayer::Resume() {
  if (IsPaused()) return TogglePause();
  return Run();
}

BOOL CTsPlayer::TogglePause() {
  if (IsStopped()) return 0;
  return IsPaused() ? Run() : Pause();
}

BOOL CTsPlayer::StopGraph() {
  if (!IsStopped()) {
    Pause();
    Sleep(50);
    Stop();
  }
  return 1;
}

void CTsPlayer::OnDLSText(const WCHAR* text) {
  if (!text) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::u16string_view(m_szDLSText) == std::u16string_view(text).substr(0, 255)) return;
    wcsncpy(m_szDLSText, text, 255);
    m_szDLSText[255] = 0;
  }
  if (m_hNotifyWnd) InvalidateRect(m_hNotifyWnd, nullptr, FALSE);
  SendNotifyTdmbMsg(HWND_BROADCAST, TDMB_STATUS_NOTIFY, TDMB_DLS_CALLBACK);
}

void CTsPlayer::OnSlide() { SendNotifyTdmbMsg(HWND_BROADCAST, TDMB_STATUS_NOTIFY, TDMB_SLS_CALLBACK); }

void CTsPlayer::GetDLSText(WCHAR* out) {
  if (!out) return;
  std::lock_guard<std::mutex> lock(m_lock);
  std::memcpy(out, m_szDLSText, sizeof m_szDLSText);
}

void CTsPlayer::ClearDLSText() {
  std::lock_guard<std::mutex> lock(m_lock);
  std::memset(m_szDLSText, 0, sizeof m_szDLSText);
}
