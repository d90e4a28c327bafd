#include "tdmb/scripted_tuner.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/clock.h"
#include "tdmb/buffer_token.h"

namespace {

std::mutex g_scriptLock;
TDMB_BAND_SCRIPT g_script;
bool g_scriptSet = false;
std::vector<std::string> g_log;

void Note(const char* kind, DWORD id, const TDMB_PROPERTY* r) {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  g_log.push_back(std::string(kind) + " " + std::to_string(id) + " " + std::to_string(r->word[1]) + " " +
                  std::to_string(r->word[2]));
}

}  // namespace

void SetTDMBBandScript(const TDMB_BAND_SCRIPT& script) {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  g_script = script;
  g_scriptSet = true;
}

void ResetTDMBBandScript() {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  g_script = {};
  g_scriptSet = false;
}

TDMB_BAND_SCRIPT BandFromFixture(const std::vector<platform::dshow::TunerService>& services) {
  TDMB_BAND_SCRIPT band;
  std::vector<int> order;
  for (const auto& s : services) {
    auto at = std::find(order.begin(), order.end(), s.frequency);
    if (at == order.end()) {
      order.push_back(s.frequency);
      band.steps.emplace_back();
      at = order.end() - 1;
    }
    TDMB_ENSEMBLE e{};
    e.Ensemble_Id = s.ensembleId;
    e.Ensemble_Band = 82;
    e.Ensemble_Freq = s.frequency;
    e.Service_Id = s.serviceId;
    std::memcpy(e.Label, s.label.data(), std::min(s.label.size(), sizeof e.Label - 1));
    e.Channel_Id = s.channelId;
    e.Channel_Type = s.type;
    e.Channel_BitRate = s.bitRate;
    band.steps[size_t(at - order.begin())].push_back(e);
    if (!s.recording.empty()) band.recordings.emplace(s.frequency, s.recording);
    if (s.dataPid >= 0) band.dataPids.emplace(s.frequency, s.dataPid);
  }
  return band;
}

std::vector<std::string> TunerPropertyLog() {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  return g_log;
}

void ClearTunerPropertyLog() {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  g_log.clear();
}

std::unique_ptr<ITDMBTuner> MakeScriptedTuner() {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  if (!g_scriptSet) return std::make_unique<CScriptedTuner>(BandFromFixture(platform::dshow::ReadTunerFixture()));
  return std::make_unique<CScriptedTuner>(g_script);
}

BOOL CScriptedTuner::SetProperty(DWORD id, TDMB_PROPERTY* r) {
  if (!r) return 0;
  Note("set", id, r);
  std::lock_guard<std::mutex> lock(m_lock);
  switch (id) {
    case 0: case 13: case 14: case 15: case 22:
      return 1;
    case 1: {
      int freq = int(r->word[1]);
      m_freq = m_script.unreachable.count(freq) ? 0 : freq;
      return 1;
    }
    case 3:
      if (m_script.failSelect) return 0;
      m_service = r->word[1];
      m_subChannel = r->word[2];
      return 1;
    default:
      return 0;
  }
}

BOOL CScriptedTuner::GetProperty(DWORD id, TDMB_PROPERTY* r) {
  if (!r) return 0;
  if (id == 19 && r->word[1] == 1 && m_script.stepDelayMs) Sleep(m_script.stepDelayMs);
  std::lock_guard<std::mutex> lock(m_lock);
  switch (id) {
    case 2: r->word[1] = DWORD(m_freq); break;
    case 4: r->word[1] = m_service; r->word[2] = m_subChannel; break;
    case 5: r->word[1] = 0; r->word[2] = DWORD(m_script.steps.size()); break;
    case 8: std::memcpy(r->word, m_script.signal16, sizeof r->word); break;
    case 12: {
      void* buffer = TdmbBufferFromToken(r->word[3]);
      if (!buffer || r->word[1] < 88) return 0;
      std::memcpy(buffer, m_script.signal88, 88);
      break;
    }
    case 19: {
      if (r->word[1] != 1) break;  // begin and end
      size_t step = r->word[2];
      auto* buffer = static_cast<TDMB_ENSEMBLE*>(TdmbBufferFromToken(r->word[3]));
      if (!buffer || step >= m_script.steps.size()) return 0;
      const auto& found = m_script.steps[step];
      for (size_t i = 0; i < found.size() && i < 10; ++i) buffer[i] = found[i];
      r->word[1] = DWORD(found.size());  // may report more than the buffer holds
      break;
    }
    default:
      return 0;
  }
  return 1;
}

BOOL CScriptedTuner::GetAudioChange(TDMB_AUDIO_CHANGE* out) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_script.hasAudioChange || !out) return 0;
  *out = m_script.audioChange;
  return 1;
}

std::u16string CScriptedTuner::Recording() {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_script.recordings.find(m_freq);
  return it == m_script.recordings.end() ? std::u16string() : it->second;
}

int CScriptedTuner::DataPid() {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_script.dataPids.find(m_freq);
  return it == m_script.dataPids.end() ? -1 : it->second;
}
