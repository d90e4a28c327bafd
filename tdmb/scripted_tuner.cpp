/*
 * Simulates a tuner by answering numbered property calls from a script instead of from hardware.
 * The script is either set explicitly or built from the tuner fixture when a tuner is made. Tuning
 * to a frequency and then selecting a service decide the current broadcast, which Broadcast hands
 * to the player, and they also start the time base for the signal readings. The global script and
 * property log share one lock, while the tuned state of a tuner sits behind its own m_lock.
 */
#include "tdmb/scripted_tuner.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/clock.h"
#include "tdmb/buffer_token.h"

namespace {

// Guards the script, its set flag and the log, which are shared by all tuners. SetProperty
// releases it inside Note before taking m_lock, so the two locks are not nested there.
std::mutex g_scriptLock;
TDMB_BAND_SCRIPT g_script;
bool g_scriptSet = false;
std::vector<std::string> g_log;

// Writes kind, id, word 1 and word 2 separated by spaces: selecting service 5 in subchannel 2
// through property 3 gives "set 3 5 2". It reads the record without a check, so callers must
// reject null first.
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

// Groups services by frequency in order of first appearance, because the position in steps is the
// scan step number. Frequencies 100, 200, 100 give two steps: step 0 with two services and step 1
// with one.
TDMB_BAND_SCRIPT BandFromFixture(const std::vector<platform::dshow::TunerService>& services) {
  TDMB_BAND_SCRIPT band;
  std::vector<int> order;
  for (const auto& s : services) {
    auto at = std::find(order.begin(), order.end(), s.frequency);
    if (at == order.end()) {
      order.push_back(s.frequency);
      band.steps.emplace_back();
      // The push_back may have moved the vector's storage, so the iterator from find can't be used
      // any more and is taken again.
      at = order.end() - 1;
    }
    TDMB_ENSEMBLE e{};
    e.Ensemble_Id = s.ensembleId;
    e.Ensemble_Band = 82;
    e.Ensemble_Freq = s.frequency;
    e.Service_Id = s.serviceId;
    // The record was zeroed above, so a label shorter than the field is followed by zero bytes.
    std::memcpy(e.Label, s.label.data(), std::min(s.label.size(), sizeof e.Label));  // 20 bytes: no terminator
    e.Channel_Id = s.channelId;
    e.Channel_Type = s.type;
    e.Channel_BitRate = s.bitRate;
    band.steps[size_t(at - order.begin())].push_back(e);
    // The key is the pair of frequency and service id. A repeated pair overwrites these values,
    // although its entry is still appended to the scan step.
    TDMB_SERVICE_SCRIPT& own = band.services[{s.frequency, s.serviceId}];
    own.broadcast.recording = s.recording;
    own.broadcast.pids = s.pids;
    own.broadcast.dataPid = s.dataPid;
    own.broadcast.loops = s.loops;
    own.snr = s.snr;
    own.ber = s.ber;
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
      // An unreachable frequency is stored as 0, which property 2 then reports. The call itself
      // still succeeds, so the caller learns of the failure by reading back.
      m_freq = m_script.unreachable.count(freq) ? 0 : freq;
      // The ensemble as a whole: the first of its recordings, until a service is chosen.
      m_current = m_freq ? m_script.anyService : platform::dshow::TunerBroadcast();
      m_currentScript = nullptr;
      m_tunedAt = platform::clock::NowMs();
      // Keys are ordered by frequency and then service id, so the walk starts at the lowest
      // service of this frequency and ends at the next frequency.
      for (auto it = m_script.services.lower_bound({m_freq, 0}); it != m_script.services.end() && it->first.first == m_freq; ++it)
        if (!it->second.broadcast.recording.empty()) {
          m_current = it->second.broadcast;
          m_currentScript = &it->second;
          break;
        }
      return 1;
    }
    case 3: {
      // Leaves before the service and subchannel are stored, so property 4 keeps reporting the
      // previous selection.
      if (m_script.failSelect) return 0;
      m_service = r->word[1];
      m_subChannel = r->word[2];
      // A service recorded on its own is decoded from its recording; one carried in
      // another's (a data service) adds only its data.
      auto it = m_script.services.find({m_freq, m_service});
      if (it != m_script.services.end() && !it->second.broadcast.recording.empty()) {
        m_current = it->second.broadcast;
        m_currentScript = &it->second;
        m_tunedAt = platform::clock::NowMs();
      } else if (it != m_script.services.end() && it->second.broadcast.dataPid >= 0)
        m_current.dataPid = it->second.broadcast.dataPid;
      return 1;
    }
    default:
      return 0;
  }
}

BOOL CScriptedTuner::GetProperty(DWORD id, TDMB_PROPERTY* r) {
  if (!r) return 0;
  // The delay comes before m_lock is taken, so other calls to this tuner don't wait for a slow
  // scan step.
  if (id == 19 && r->word[1] == 1 && m_script.stepDelayMs) Sleep(m_script.stepDelayMs);
  std::lock_guard<std::mutex> lock(m_lock);
  switch (id) {
    case 2: r->word[1] = DWORD(m_freq); break;
    case 4: r->word[1] = m_service; r->word[2] = m_subChannel; break;
    case 5: r->word[1] = 0; r->word[2] = DWORD(m_script.steps.size()); break;
    case 8: {
      // The scripted bytes are the fallback; a live reading then replaces words 1 and 2, with
      // fractions cut off, so 12.7 becomes 12.
      std::memcpy(r->word, m_script.signal16, sizeof r->word);
      double snr, ber;
      if (Reading(&snr, &ber)) {
        r->word[1] = DWORD(snr);
        r->word[2] = DWORD(ber);
      }
      break;
    }
    case 12: {
      auto* buffer = static_cast<double*>(TdmbBufferFromToken(r->word[3]));
      // Word 1 gives the buffer size in bytes and must cover the full 88-byte record that is
      // copied.
      if (!buffer || r->word[1] < 88) return 0;
      std::memcpy(buffer, m_script.signal88, 88);
      double snr, ber;
      if (Reading(&snr, &ber)) {
        buffer[0] = snr;
        // A lost signal's 20000 becomes 0.2 here.
        buffer[8] = ber / 100000.0;  // the record carries the error rate
      }
      break;
    }
    case 19: {
      if (r->word[1] != 1) break;  // begin and end
      size_t step = r->word[2];
      auto* buffer = static_cast<TDMB_ENSEMBLE*>(TdmbBufferFromToken(r->word[3]));
      if (!buffer || step >= m_script.steps.size()) return 0;
      const auto& found = m_script.steps[step];
      // The copy stops at ten entries. With 12 services found, ten are written and word 1 reports
      // 12, so a reader has to cap the count itself.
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

void CScriptedTuner::Receives(IBaseFilter* tuner) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_filter = tuner;
}

// Takes no lock, so callers must hold m_lock. False means there is no reading and the scripted
// signal bytes stand.
bool CScriptedTuner::Reading(double* snr, double* ber) {
  // No broadcast received (none there, unreadable, ended, out of sync): the signal is lost.
  if (m_filter && !platform::dshow::TunerHasSignal(m_filter)) {
    *snr = 0;
    *ber = 20000;
    return true;
  }
  if (!m_currentScript || (m_currentScript->snr.empty() && m_currentScript->ber.empty())) return false;
  const uint64_t seconds = (platform::clock::NowMs() - m_tunedAt) / 1000;
  auto at = [&](const std::vector<platform::dshow::TunerReading>& readings) {
    double v = 0;
    // The last entry that has already begun wins, so entries must be in ascending time order. With
    // 20 from second 0 and 8 from second 5, 4.9 seconds gives 20 and 5 seconds gives 8. Before the
    // first entry the value is 0.
    for (const auto& x : readings)
      if (uint64_t(x.fromSecond) <= seconds) v = x.value;
    return v;
  };
  *snr = at(m_currentScript->snr);
  *ber = at(m_currentScript->ber);
  return true;
}

platform::dshow::TunerBroadcast CScriptedTuner::Broadcast() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_current;
}
