// The tuner stand-in: a scripted band of frequency steps, each with the
// service descriptors found there, and a tuner that locks onto a frequency
// of the band and selects one of its services. Frequencies listed as
// unreachable never lock, and a service selection can be made to fail.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <set>
#include <vector>

#include "dshow/tuner.h"
#include "tdmb/filter_data.h"
#include "tdmb/ts_player.h"

struct TDMB_BAND_SCRIPT {
  std::vector<std::vector<TDMB_ENSEMBLE>> steps;
  std::set<int> unreachable;  // frequencies that never lock
  std::map<int, std::u16string> recordings;  // frequency: device path of the broadcast there
  std::map<int, int> dataPids;               // frequency: packet id of its data service
  bool failSelect = false;    // property 3 fails
  DWORD signal16[4] = {0, 0, 0, 0};  // property 8
  double signal88[11] = {};          // property 12: offset 0 and 64 are read
  TDMB_AUDIO_CHANGE audioChange{};
  bool hasAudioChange = false;
  DWORD stepDelayMs = 0;  // how long reading one frequency step takes
};

class CScriptedTuner : public ITDMBTuner {
 public:
  explicit CScriptedTuner(const TDMB_BAND_SCRIPT& script) : m_script(script) {}
  BOOL GetProperty(DWORD id, TDMB_PROPERTY* record) override;
  BOOL SetProperty(DWORD id, TDMB_PROPERTY* record) override;
  BOOL GetAudioChange(TDMB_AUDIO_CHANGE* out) override;
  std::u16string Recording() override;
  int DataPid() override;

 private:
  std::mutex m_lock;
  TDMB_BAND_SCRIPT m_script;
  int m_freq = 0;
  DWORD m_service = 0, m_subChannel = 0;
};

// The band the next tuner is made with. Until one is set, the root's tuner
// fixture gives it (platform/dshow/tuner.conf; an empty band without one).
void SetTDMBBandScript(const TDMB_BAND_SCRIPT& script);
// Back to the root's fixture for the next tuner.
void ResetTDMBBandScript();
// The band of a fixture: one frequency step per frequency, in the order met.
TDMB_BAND_SCRIPT BandFromFixture(const std::vector<platform::dshow::TunerService>& services);
// Every property set or got since the last clear, as "set 1 181280" lines.
std::vector<std::string> TunerPropertyLog();
void ClearTunerPropertyLog();
